// Panels, images, shapes, radio groups and timers.
#include <vcl/ExtCtrls.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/StdCtrls.h>

#include "Internal.h"

using vcl_detail::FromQ;
using vcl_detail::ToQ;

namespace {

// Draws `width` nested one-pixel frames: light lines on the top and left, dark on the bottom and
// right. `r` shrinks by one pixel on each side per pass, and the caller keeps the shrunken
// rectangle. `bvLowered` swaps the two colours, and `bvSpace` draws with transparent lines.
// Example: width 2 on a rectangle from 0 to 99 leaves `r` from 2 to 97.
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width) {
  if (cut == bvNone || width <= 0) return;
  QColor light = vcl_qt::ToQColor(clBtnHighlight), dark = vcl_qt::ToQColor(clBtnShadow);
  if (cut == bvLowered) std::swap(light, dark);
  if (cut == bvSpace) light = dark = QColor(Qt::transparent);
  for (int i = 0; i < width; ++i) {
    p.setPen(light);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(dark);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
}

// A Qt widget that hands each paint event to a member of the control, named by the template
// argument. It paints only while `Live()` yields a control, and the base widget's painting always
// runs after it. The member takes `void*`, so the header needs no Qt type.
template <class C, void (C::*Paint)(void*)>
class PaintedWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit PaintedWidget(C* control) : ControlWidget<QWidget>(control) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (auto* c = static_cast<C*>(Live())) {
      // The painter ends with this block, before the base class's `paintEvent` runs, so the base
      // class can open a painter of its own on the widget.
      QPainter painter(this);
      (c->*Paint)(&painter);
    }
    ControlWidget<QWidget>::paintEvent(e);
  }
};

// The colour a transparent bitmap leaves out: its own, or its lower left pixel's.
QRgb KeyColor(TGraphic* g, const QImage& image) {
  // Only a `TBitmap` has a key colour; any other graphic gives 0. `PaintImage` also passes
  // `clearKey` false for those graphics, so nothing is cleared.
  auto* bitmap = dynamic_cast<TBitmap*>(g);
  if (!bitmap) return 0;
  // `clDefault` means the pixel in the lower-left corner, at x 0 and y height−1, supplies the key.
  return bitmap->GetTransparentColor() == clDefault ? image.pixel(0, image.height() - 1)
                                                    : vcl_qt::ToQColor(bitmap->GetTransparentColor()).rgb();
}

// The picture as an image draws it: the key colour cleared (a transparent
// bitmap), scaled smoothly to its size.
QImage PreparedPicture(QImage image, QSize size, bool clearKey, QRgb key) {
  // After conversion to ARGB32, each scan line can be read as `QRgb` words. Only the low 24 bits
  // (RGB) are compared, so alpha is ignored. Each matching pixel becomes 0, a fully transparent
  // black.
  if (clearKey) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
  }
  // A target of the same size, or an empty one, returns the image as it is (keyed or not), without
  // scaling.
  if (size == image.size() || size.isEmpty()) return image;
  // Images with alpha are scaled into a premultiplied target that starts transparent, since a new
  // `QImage`'s pixels hold no set value. Opaque images go into RGB32.
  QImage scaled(size, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.hasAlphaChannel()) scaled.fill(Qt::transparent);
  QPainter q(&scaled);
  // The smooth transform filters the scaled pixels instead of picking the nearest ones.
  q.setRenderHint(QPainter::SmoothPixmapTransform, true);
  q.drawImage(QRect(QPoint(0, 0), size), image);
  return scaled;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // The panel takes no keyboard focus, neither from Qt nor from the tab order. Its default size is
  // 185 by 41.
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  SetBounds(0, 0, 185, 41);
  ApplyFontToWidget();
}

// Draws through the canvas's painter target. When the canvas is not a `PainterTarget`, or
// `Begin()` gives no painter, nothing is drawn. The order is: fill, single frame, outer bevel,
// `BorderWidth` gap, inner bevel, caption in what remains, then the base painting.
void TPanel::Paint() {
  QWidget* w = widget_;
  if (!w) return;
  TCanvas* canvas = GetCanvas();
  auto* target = dynamic_cast<vcl_detail::PainterTarget*>(canvas->Target());
  QPainter* p = target ? target->Begin() : nullptr;
  if (!p) return;
  QRect r(0, 0, GetWidth(), GetHeight());
  // The panel fills itself only when it does not show its parent's background and its colour is
  // not `clNone`.
  const bool filled = !GetParentBackground() && GetColor() != clNone;
  if (filled) p->fillRect(r, vcl_qt::ToQColor(GetColor()));
  // A panel that fills itself leaves what lies under it alone when it repaints.
  w->setAttribute(Qt::WA_OpaquePaintEvent, filled);
  if (borderStyle_ == bsSingle) {
    p->setPen(vcl_qt::ToQColor(clWindowFrame));
    p->drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  // `inner` is one pixel shorter than `r` at the right and bottom. Example: a 185×41 panel with no
  // frame gives an `inner` from 0..183 by 0..39. A raised bevel of width 1 draws on those edges
  // and leaves 1..182 by 1..38.
  QRect inner = r.adjusted(0, 0, -1, -1);
  DrawBevel(*p, inner, bevelOuter_, bevelWidth_);
  // The border width is an undrawn gap between the outer and inner bevels.
  inner.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
  DrawBevel(*p, inner, bevelInner_, bevelWidth_);
  // The caption is drawn on one line, in the rectangle inside both bevels. A disabled panel draws
  // it in `clGrayText` instead of the font colour.
  if (showCaption_ && !GetCaption().IsEmpty()) {
    int flags = Qt::TextSingleLine;
    flags |= alignment_ == taLeftJustify    ? Qt::AlignLeft
             : alignment_ == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    flags |= verticalAlignment_ == taAlignTop      ? Qt::AlignTop
             : verticalAlignment_ == taAlignBottom ? Qt::AlignBottom
                                                   : Qt::AlignVCenter;
    p->setFont(vcl_qt::ToQFont(GetFont()));
    p->setPen(GetEnabled() ? vcl_qt::ToQColor(GetFont()->GetColor()) : vcl_qt::ToQColor(clGrayText));
    p->drawText(inner, flags, vcl_detail::StripAccel(ToQ(GetCaption())));
  }
  // The base class's painting comes after the panel's own, so whatever it draws lies on top.
  TCustomControl::Paint();
}

// The inset is `BorderWidth`, plus `BevelWidth` for each bevel that is not `bvNone`, plus 1 for
// `bsSingle`. Example: border 2, both bevels raised with width 1, and `bsSingle` give an inset of
// 5, so a 185×41 client lays out children in 5..180 by 5..36.
TRect TPanel::AlignRect() const {
  TRect r = GetClientRect();
  int inset = borderWidth_ + (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0) +
              (borderStyle_ == bsSingle ? 1 : 0);
  return Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

// The bevel and border setters call `Realign` because they change the inset that `AlignRect` gives
// to the children. The alignment and caption setters only repaint.
void TPanel::SetBevelInner(TBevelCut v) {
  bevelInner_ = v;
  Realign();
  Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut v) {
  bevelOuter_ = v;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int v) {
  // A bevel width below 1 becomes 1.
  bevelWidth_ = std::max(v, 1);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int v) {
  // A negative border width becomes 0.
  borderWidth_ = std::max(v, 0);
  Realign();
  Invalidate();
}
void TPanel::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  Realign();
  Invalidate();
}
void TPanel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}
void TPanel::SetVerticalAlignment(TVerticalAlignment v) {
  verticalAlignment_ = v;
  Invalidate();
}
void TPanel::SetShowCaption(bool v) {
  showCaption_ = v;
  Invalidate();
}

// ---------------------------------------------------------------------------
// TImage

struct TImage::PaintCache {
  // The picture as last prepared for drawing.
  QImage picture;
  // The `cacheKey` of the source image that `picture` was made from.
  qint64 source = 0;
  // The size `picture` was scaled to.
  QSize size;
  // Whether `picture` had its key colour cleared.
  bool transparent = false;
  // The key colour that was cleared, or 0.
  QRgb keyColor = 0;
};

// The comma expression makes sure the application exists before the widget is constructed in the
// base initializer. The default size is 105 by 105.
TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner, (vcl_qt::EnsureApplication(), new PaintedWidget<TImage, &TImage::PaintImage>(this))),
      picture_(std::make_unique<TPicture>()),
      paintCache_(std::make_unique<PaintCache>()) {
  // Every change of the picture goes through `PictureChanged`, which sizes the image and repaints
  // it.
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(0, 0, 105, 105);
}

// Clearing the handler means no change during the members' destruction can reach `PictureChanged`
// on an image that is being destroyed.
TImage::~TImage() { picture_->OnChange = nullptr; }

// `AutoSize` only follows a picture with a positive width and height; an empty picture leaves the
// bounds as they are.
void TImage::PictureChanged() {
  if (autoSize_ && picture_->GetWidth() > 0 && picture_->GetHeight() > 0)
    SetBounds(GetLeft(), GetTop(), picture_->GetWidth(), picture_->GetHeight());
  Invalidate();
}

// `g` is read back from the picture after `SetGraphic`, not taken from the local bitmap, which is
// freed when this block ends.
TCanvas* TImage::GetCanvas() {
  TGraphic* g = picture_->GetGraphic();
  if (!g) {
    auto bitmap = std::make_unique<TBitmap>(GetWidth(), GetHeight());
    picture_->SetGraphic(bitmap.get());
    g = picture_->GetGraphic();
  }
  auto* bitmap = dynamic_cast<TBitmap*>(g);
  // An icon or any other graphic that is not a bitmap raises an error instead of giving a canvas.
  if (!bitmap) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bitmap->GetCanvas();
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  proportional_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  center_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  transparent_ = v;
  // The current graphic gets the flag as well. A graphic set later is marked in `PaintImage`.
  if (TGraphic* g = picture_->GetGraphic()) g->SetTransparent(v);
  Invalidate();
}
void TImage::SetAutoSize(bool v) {
  autoSize_ = v;
  // Turning `AutoSize` on sizes the image at once; turning it off keeps the current size.
  if (v) PictureChanged();
}

// Works out where the picture goes and how big it is, then draws it from the cache. Example: a
// 200×100 picture in a 100×100 image with `Proportional` and no `Stretch`: 200 > 100, so the scale
// is min(0.5, 1.0, capped at 1) = 0.5, giving 100×50. With `Center` it moves to (0, 25). `Stretch`
// without `Proportional` fills the whole control.
void TImage::PaintImage(void* painter) {
  auto* p = static_cast<QPainter*>(painter);
  TGraphic* g = picture_->GetGraphic();
  if (!g || g->GetEmpty()) return;
  // A graphic assigned after `Transparent` was set still becomes transparent here. This step only
  // ever turns the flag on.
  if (transparent_ && !g->GetTransparent()) g->SetTransparent(true);
  QImage image = vcl_qt::Image(g);
  int w = GetWidth(), h = GetHeight();
  int iw = image.width(), ih = image.height();
  QRect dest(0, 0, iw, ih);
  // `Proportional` alone shrinks pictures that are too big and leaves smaller ones at their own
  // size. `Stretch` with `Proportional` also enlarges them, keeping their shape.
  if (stretch_ || (proportional_ && (iw > w || ih > h))) {
    if (proportional_ && iw > 0 && ih > 0) {
      double scale = std::min(double(w) / iw, double(h) / ih);
      if (!stretch_) scale = std::min(scale, 1.0);
      dest.setSize(QSize(int(iw * scale), int(ih * scale)));
    } else {
      dest.setSize(QSize(w, h));
    }
  }
  if (center_) dest.moveTo((w - dest.width()) / 2, (h - dest.height()) / 2);
  // The picture as drawn (its key colour cleared, scaled to its place) is
  // kept while neither the picture nor its size nor the way it is drawn changed.
  const QRgb keyColor = transparent_ ? KeyColor(g, image) : 0;
  PaintCache& cache = *paintCache_;
  // The cache is rebuilt when any of its inputs differs. `QImage::cacheKey` changes whenever the
  // image data is altered.
  if (cache.picture.isNull() || cache.source != image.cacheKey() || cache.size != dest.size() ||
      cache.transparent != transparent_ || cache.keyColor != keyColor) {
    cache.picture = PreparedPicture(image, dest.size(), transparent_ && dynamic_cast<TBitmap*>(g), keyColor);
    cache.source = image.cacheKey();
    cache.size = dest.size();
    cache.transparent = transparent_;
    cache.keyColor = keyColor;
  }
  // Drawn at the top-left of `dest`; the cached picture already has `dest`'s size.
  p->drawImage(dest.topLeft(), cache.picture);
}

// ---------------------------------------------------------------------------
// TShape

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner, (vcl_qt::EnsureApplication(), new PaintedWidget<TShape, &TShape::PaintShape>(this))),
      brush_(std::make_unique<TBrush>()),
      pen_(std::make_unique<TPen>()) {
  // Any change to the brush or pen repaints the shape. The default size is 65 by 65.
  brush_->OnChange = [this](TObject*) { Invalidate(); };
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() {
  // Handlers are cleared so the members' destruction cannot reach `Invalidate` on a shape that is
  // being destroyed.
  brush_->OnChange = nullptr;
  pen_->OnChange = nullptr;
}

void TShape::SetShape(TShapeType v) {
  shape_ = v;
  Invalidate();
}

// Insets the shape by half the pen width so the stroke stays inside the control. Square, round
// square and circle use the smaller side, centred. Example: `stSquare` in 100×60 with pen width 1:
// x = y = 0, w 99, h 59, side 59, x becomes 20, and the rectangle drawn is (20, 0, 58, 58).
void TShape::PaintShape(void* painter) {
  auto* p = static_cast<QPainter*>(painter);
  // `psClear` means no pen at all; any other style draws at least one pixel wide.
  int penWidth = pen_->GetStyle() == psClear ? 0 : std::max(pen_->GetWidth(), 1);
  int x = penWidth / 2, y = penWidth / 2;
  int w = GetWidth() - penWidth, h = GetHeight() - penWidth;
  // With no pen, the shape uses the whole control.
  if (penWidth == 0) {
    w = GetWidth();
    h = GetHeight();
  }
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    int side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = h = side;
  }
  QPen pen = penWidth == 0 ? QPen(Qt::NoPen) : QPen(vcl_qt::ToQColor(pen_->GetColor()), penWidth);
  QBrush brush = brush_->GetStyle() == bsClear ? QBrush(Qt::NoBrush) : QBrush(vcl_qt::ToQColor(brush_->GetColor()));
  p->setPen(pen);
  p->setBrush(brush);
  // Qt's outlined rectangle reaches one pixel past its width and height, so one pixel is taken off
  // whenever a pen is drawn.
  int right = penWidth ? 1 : 0;
  QRect r(x, y, std::max(w - right, 0), std::max(h - right, 0));
  switch (shape_) {
    case stRectangle:
    case stSquare: p->drawRect(r); break;
    case stRoundRect:
    case stRoundSquare: {
      p->setRenderHint(QPainter::Antialiasing, true);
      // The corner radius is a quarter of the smaller side; for example, 60×40 gives 10.
      int radius = std::min(w, h) / 4;
      p->drawRoundedRect(r, radius, radius);
      break;
    }
    case stEllipse:
    case stCircle:
      // Only rounded shapes and ellipses are antialiased; rectangles keep hard edges.
      p->setRenderHint(QPainter::Antialiasing, true);
      p->drawEllipse(r);
      break;
  }
}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QGroupBox>(this))),
      items_(std::make_unique<TStringList>()) {
  // The group box itself takes no focus. Every change to `Items` rebuilds the buttons.
  widget_->setFocusPolicy(Qt::NoFocus);
  items_->OnChange = [this](TObject*) { Rebuild(); };
  SetBounds(0, 0, 185, 105);
  ApplyFontToWidget();
}

TRadioGroup::~TRadioGroup() {
  // After this, the `Items` list, which is destroyed after this body, no longer rebuilds the
  // buttons.
  destroying_ = true;
  items_->OnChange = nullptr;
}

void TRadioGroup::ApplyText() {
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(ToQ(GetText()));
}

// Makes one button per item. It removes surplus buttons from the end, adds missing ones, refreshes
// every caption and enabled state, and then the checks. `updating_` stops the checks set here from
// changing `ItemIndex` or running `OnClick`. Example: going from 3 items to 2 with `ItemIndex` 2
// deletes the third button, and `ItemIndex` becomes −1.
void TRadioGroup::Rebuild() {
  updating_ = true;
  while (buttons_.size() > static_cast<size_t>(items_->Count())) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (buttons_.size() < static_cast<size_t>(items_->Count())) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    int index = static_cast<int>(buttons_.size());
    // The index is captured when the button is made. Buttons are only removed from the end, so
    // button i always stands for item i.
    b->OnClick = [this, index](TObject*) {
      if (updating_) return;
      itemIndex_ = index;
      Click();
    };
    buttons_.push_back(b);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Strings(static_cast<int>(i)));
    buttons_[i]->SetEnabled(GetEnabled());
  }
  if (itemIndex_ >= static_cast<int>(buttons_.size())) itemIndex_ = -1;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(static_cast<int>(i) == itemIndex_);
  updating_ = false;
  Arrange();
}

// Lays buttons out in columns, top to bottom and then left to right. Example: 5 items, 2 columns,
// 185×105 and a font 16 high give 3 buttons per column, each 87 wide and 28 high, with a top
// margin of 17. The fourth button sits at (95, 17).
void TRadioGroup::Arrange() {
  if (buttons_.empty()) return;
  int count = static_cast<int>(buttons_.size());
  int columns = std::max(columns_, 1);
  int perColumn = (count + columns - 1) / columns;
  int fontHeight = QFontMetrics(vcl_qt::ToQFont(GetFont())).height();
  int buttonWidth = (GetWidth() - 10) / columns;
  int space = GetHeight() - fontHeight - 5;
  int buttonHeight = space / perColumn;
  int topMargin = fontHeight + 1 + (space % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    buttons_[static_cast<size_t>(i)]->SetBounds((i / perColumn) * buttonWidth + 8,
                                                (i % perColumn) * buttonHeight + topMargin, buttonWidth, buttonHeight);
}

// The buttons are laid out before the base class handles the resize.
void TRadioGroup::Resized() {
  Arrange();
  TWinControl::Resized();
}

// The group's enabled state is copied onto every button.
void TRadioGroup::EnabledChanged() {
  for (TRadioButton* b : buttons_) b->SetEnabled(GetEnabled());
}

// Clamps the index to −1..count−1, so 7 with 3 buttons becomes 2, and any index in an empty group
// becomes −1. The old button is unchecked under `updating_` so that change is not reported.
// Setting −1 checks nothing and runs no click.
void TRadioGroup::SetItemIndex(int index) {
  if (index < -1) index = -1;
  if (index >= static_cast<int>(buttons_.size())) index = static_cast<int>(buttons_.size()) - 1;
  if (index == itemIndex_) return;
  if (itemIndex_ >= 0) {
    updating_ = true;
    buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
    updating_ = false;
  }
  itemIndex_ = index;
  // Checking the button runs its click, and so the group's.
  if (index >= 0) buttons_[static_cast<size_t>(index)]->SetChecked(true);
}

void TRadioGroup::SetColumns(int columns) {
  // The column count is kept between 1 and 16.
  columns_ = std::clamp(columns, 1, 16);
  Arrange();
}

TRadioButton* TRadioGroup::GetButtons(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return buttons_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// TTimer

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  vcl_qt::EnsureApplication();
  impl_ = std::make_unique<Impl>();
  // The `QTimer` is moved to the application's thread so it ticks on the main event loop even when
  // the `TTimer` is made elsewhere. `Update` then starts it with the defaults: enabled, 1000 ms.
  impl_->timer.moveToThread(QCoreApplication::instance()->thread());
  QObject::connect(&impl_->timer, &QTimer::timeout, [this] { Tick(); });
  Update();
}

TTimer::~TTimer() {
  // Marked as destroying before the timer stops, so a tick already queued finds `Destroying()`
  // true and does nothing.
  MarkDestroying();
  impl_->timer.stop();
}

// `QTimer::start` restarts a running timer, so every call begins a fresh interval. From another
// thread, the change runs on the main thread, and this call waits until it has run.
void TTimer::Update() {
  auto apply = [this] {
    if (enabled_ && interval_ > 0)
      impl_->timer.start(static_cast<int>(interval_));
    else
      impl_->timer.stop();
  };
  if (vcl_qt::IsMainThread()) {
    apply();
  } else {
    // Timers live on the main thread.
    QMetaObject::invokeMethod(&impl_->timer, apply, Qt::BlockingQueuedConnection);
  }
}

void TTimer::SetEnabled(bool v) {
  enabled_ = v;
  Update();
}

void TTimer::SetInterval(unsigned v) {
  // An interval of 0 stops the timer.
  interval_ = v;
  Update();
}

void TTimer::Tick() {
  // Ticks that arrive after disabling, during destruction, or with no handler are dropped.
  if (!enabled_ || Destroying() || !OnTimer) return;
  vcl_detail::Guard(this, [&] { OnTimer(this); });
}
