// Standard controls on Qt widgets: labels, buttons, check boxes and radio
// buttons, group boxes, scroll bars, the dialog keys; the text helpers of the
// controls (captions, alignment, line breaks).
#include <vcl/StdCtrls.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>

#include "Internal.h"

using vcl_detail::FromCrLf;
using vcl_detail::FromQ;
using vcl_detail::HAlign;
using vcl_detail::MakeWidget;
using vcl_detail::StripAccel;
using vcl_detail::ToCrLf;
using vcl_detail::ToQ;

namespace vcl_detail {

// Drops each single & and turns a doubled && into one literal &. For example, "Save && &Quit"
// gives "Save & Quit". A lone & at the end is dropped too.
QString StripAccel(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// Any value other than right-justify or centre gives AlignLeft, taLeftJustify included.
Qt::Alignment HAlign(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Works in three steps. CR LF collapses to LF first so it is not doubled, then a lone CR becomes
// LF, then every LF becomes CR LF. For example, "a\rb\r\nc" becomes "a\nb\nc", then "a\r\nb\r\nc".
String ToCrLf(const QString& text) {
  QString t = text;
  t.replace(u"\r\n"_qs, u"\n"_qs);
  t.replace(u'\r', u'\n');
  t.replace(u"\n"_qs, u"\r\n"_qs);
  return FromQ(t);
}

// Does the reverse for Qt: every CR LF pair and every lone CR ends up as a single LF.
QString FromCrLf(const String& text) {
  QString t = ToQ(text);
  t.replace(u"\r\n"_qs, u"\n"_qs);
  t.replace(u'\r', u'\n');
  return t;
}

}  // namespace vcl_detail

namespace {

// Draws the label on a plain widget and then hands over to ControlWidget's paintEvent, so
// events::Painted and any paint hook draw on top of the text.
class LabelWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit LabelWidget(TLabel* label) : ControlWidget<QWidget>(label) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    // Control() is null once the holder has been detached, so a paint that comes later draws
    // nothing.
    if (auto* label = static_cast<TLabel*>(Control())) label->PaintLabel(&painter);
    // The painter ends before the base paintEvent runs, because the paint hook gets a painter of
    // its own on this same widget.
    painter.end();
    ControlWidget<QWidget>::paintEvent(e);
  }
};

// Horizontal alignment comes from Alignment. Vertical alignment comes from Layout, where tlTop and
// any other value give AlignTop. Tabs are expanded, and wrapping is added when WordWrap is on.
int LabelTextFlags(const TLabel* label) {
  int flags = static_cast<int>(HAlign(label->GetAlignment())) | Qt::TextExpandTabs;
  switch (label->GetLayout()) {
    case tlCenter: flags |= Qt::AlignVCenter; break;
    case tlBottom: flags |= Qt::AlignBottom; break;
    default: flags |= Qt::AlignTop; break;
  }
  if (label->GetWordWrap()) flags |= Qt::TextWordWrap;
  return flags;
}

QString LabelText(const TLabel* label) {
  QString t = FromCrLf(label->GetCaption());
  // Accelerator marks are removed only when ShowAccelChar is on. Otherwise each & is drawn as it
  // stands.
  return label->GetShowAccelChar() ? StripAccel(t) : t;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner, (vcl_qt::EnsureApplication(), new LabelWidget(this))) {
  // Takes the parent's colour by default and starts at 65 by 17. ApplyFontToWidget then passes the
  // font on to the widget.
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
  ApplyFontToWidget();
}

TLabel::~TLabel() = default;

// Fills the background only when the label is opaque and its colour is not clNone. The text is
// drawn in the font colour, or in clGrayText while the label is disabled.
void TLabel::PaintLabel(void* p) {
  auto* painter = static_cast<QPainter*>(p);
  QRect r(0, 0, GetWidth(), GetHeight());
  if (!transparent_ && GetColor() != clNone) painter->fillRect(r, vcl_qt::ToQColor(GetColor()));
  painter->setFont(vcl_qt::ToQFont(GetFont()));
  painter->setPen(GetEnabled() ? vcl_qt::ToQColor(GetFont()->GetColor()) : vcl_qt::ToQColor(clGrayText));
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->drawText(r, LabelTextFlags(this), LabelText(this));
}

// Measures the text with the label's font, left- and top-aligned. Without WordWrap the text is
// measured on an empty rectangle, so it gets its natural width and height. With WordWrap it is
// wrapped at the current width (at least 1) inside a very tall box, and only the height follows
// the text.
void TLabel::AdjustBounds() {
  QFontMetrics fm(vcl_qt::ToQFont(GetFont()));
  QString text = LabelText(this);
  // An empty caption is measured as one space, so the label keeps the height of one line instead
  // of shrinking to zero.
  if (text.isEmpty()) text = QStringLiteral(" ");
  // The alignment bits are cleared so that the measured rectangle starts at 0,0 and carries only
  // the text's own size.
  int flags = LabelTextFlags(this) & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignRight | Qt::AlignHCenter);
  QRect bounds = wordWrap_ ? fm.boundingRect(QRect(0, 0, std::max(GetWidth(), 1), 100000), flags, text)
                           : fm.boundingRect(QRect(0, 0, 0, 0), flags, text);
  int w = wordWrap_ ? GetWidth() : bounds.width();
  int h = bounds.height();
  int left = GetLeft();
  // A right-justified label without wrapping keeps its right edge. For example, left 100 and width
  // 80 with a new width of 50 gives left 130.
  if (alignment_ == taRightJustify && !wordWrap_) left = GetLeft() + GetWidth() - w;
  SetBounds(left, GetTop(), w, h);
}

// With AutoSize on, the bounds follow the new text before the repaint.
void TLabel::TextChanged() {
  if (autoSize_) AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  if (autoSize_) AdjustBounds();
  Invalidate();
}

// Turning AutoSize on sizes the label at once. Turning it off leaves the current bounds as they
// are.
void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) AdjustBounds();
}
// Alignment and Layout only move the text inside the bounds, so they repaint without resizing.
void TLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout v) {
  layout_ = v;
  Invalidate();
}
// Wrapping changes the measured height, so AutoSize measures again.
void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  if (autoSize_) AdjustBounds();
  Invalidate();
}
void TLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
// Hiding or showing the & marks changes the text's width, so AutoSize measures again.
void TLabel::SetShowAccelChar(bool v) {
  showAccelChar_ = v;
  if (autoSize_) AdjustBounds();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Buttons

void TButtonControl::ApplyText() {
  // Only a QAbstractButton widget gets the text, and the text is passed unchanged, so Qt reads &
  // as its own mnemonic mark.
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(ToQ(GetText()));
}

void TButtonControl::FontChanged() { TWinControl::FontChanged(); }

// Passes a new QPushButton to the protected constructor, which derived buttons call with their own
// widget.
TButton::TButton(TComponent* AOwner) : TButton(AOwner, MakeWidget<QPushButton>(this)) {}

TButton::TButton(TComponent* AOwner, QWidget* widget) : TButtonControl(AOwner, widget) {
  auto* b = static_cast<QPushButton*>(widget_);
  // autoDefault is off so that Qt does not make a focused button the default. Only Default, stored
  // in default_, is read by DialogKey.
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::StrongFocus);
  // Qt emits clicked after a full press and release by the user. The click goes through Click, so
  // ModalResult reaches the form before OnClick runs.
  QObject::connect(b, &QPushButton::clicked, [this] {
    if (EventsAllowed()) Click();
  });
  SetBounds(0, 0, 75, 25);
  ApplyFontToWidget();
}

void TButton::Click() {
  // With no parent form, only the base Click runs. A ModalResult of 0 is passed to the form as
  // well.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

// The flag that FindButton reads is default_. setDefault only tells the Qt button that it is the
// default.
void TButton::SetDefault(bool v) {
  default_ = v;
  if (auto* b = qobject_cast<QPushButton*>(widget_)) b->setDefault(v);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner, MakeWidget<QCheckBox>(this)) {
  auto* b = static_cast<QCheckBox*>(widget_);
  b->setFocusPolicy(Qt::StrongFocus);
  // Qt emits clicked for user actions and not for setCheckState, so UserToggled only ever sees the
  // user's toggles.
  QObject::connect(b, &QCheckBox::clicked, [this] {
    if (EventsAllowed()) UserToggled();
  });
  SetBounds(0, 0, 97, 17);
  ApplyFontToWidget();
}

// Reads the state Qt has already moved to and maps it onto the three states. Click runs only when
// the result differs from state_.
void TCheckBox::UserToggled() {
  auto* b = static_cast<QCheckBox*>(widget_);
  TCheckBoxState next;
  switch (b->checkState()) {
    case Qt::Checked: next = cbChecked; break;
    case Qt::PartiallyChecked: next = cbGrayed; break;
    default: next = cbUnchecked; break;
  }
  if (next == state_) return;
  state_ = next;
  Click();
}

// Grayed becomes unchecked unless AllowGrayed is on. The widget follows with its signals blocked,
// and Click then runs once directly. For example, SetState(cbGrayed) on an unchecked box with
// AllowGrayed off changes nothing and runs no OnClick.
void TCheckBox::SetState(TCheckBoxState state) {
  if (state == cbGrayed && !allowGrayed_) state = cbUnchecked;
  if (state == state_) return;
  state_ = state;
  if (auto* b = qobject_cast<QCheckBox*>(widget_)) {
    QSignalBlocker block(b);
    b->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  Click();
}

void TCheckBox::SetAllowGrayed(bool v) {
  allowGrayed_ = v;
  // setTristate lets the user reach the partial state by clicking only while AllowGrayed is on.
  if (auto* b = qobject_cast<QCheckBox*>(widget_)) b->setTristate(v);
}

void TCheckBox::SetAlignment(TAlignment v) {
  alignment_ = v;
  // taLeftJustify puts the caption to the left of the box by mirroring the widget right-to-left.
  // Any other value keeps Qt's order of box, then text.
  if (widget_) widget_->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner, MakeWidget<QRadioButton>(this)) {
  auto* b = static_cast<QRadioButton*>(widget_);
  b->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(b, &QRadioButton::clicked, [this] {
    if (EventsAllowed()) UserClicked();
  });
  SetBounds(0, 0, 113, 17);
  ApplyFontToWidget();
}

// Unchecks every other checked radio button with the same parent, without running Click for them.
// Auto-exclusivity is switched off around setChecked(false), because Qt will not uncheck an
// auto-exclusive button that is checked. Signals are blocked so that no UserClicked follows.
void TRadioButton::TurnSiblingsOff() {
  if (!GetParent()) return;
  // Only direct children of the parent are looked at, so the radio buttons inside a child group
  // box form a group of their own.
  for (int i = 0; i < GetParent()->GetControlCount(); ++i) {
    auto* r = dynamic_cast<TRadioButton*>(GetParent()->GetControls(i));
    if (r && r != this && r->checked_) {
      r->checked_ = false;
      if (auto* b = qobject_cast<QRadioButton*>(r->QtWidget())) {
        QSignalBlocker block(b);
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
      }
    }
  }
}

void TRadioButton::UserClicked() {
  auto* b = static_cast<QRadioButton*>(widget_);
  // Goes on only when Qt now shows the button checked and checked_ was still false.
  if (!b->isChecked() || checked_) {
    // Qt keeps it checked; the class library ignores a click on the checked one.
    return;
  }
  // The siblings are cleared before checked_ is set and Click runs, so OnClick already sees one
  // checked button.
  TurnSiblingsOff();
  checked_ = true;
  SetTabStop(true);
  Click();
}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  if (auto* b = qobject_cast<QRadioButton*>(widget_)) {
    QSignalBlocker block(b);
    // Exclusivity is lifted for the same reason as in TurnSiblingsOff, so that setting false also
    // reaches the widget.
    b->setAutoExclusive(false);
    b->setChecked(v);
    b->setAutoExclusive(true);
  }
  // Unchecking from code clears only this button and runs no Click.
  if (v) {
    TurnSiblingsOff();
    Click();
  }
}

void TRadioButton::SetAlignment(TAlignment v) {
  alignment_ = v;
  // taLeftJustify puts the caption to the left of the button by mirroring the widget, as the check
  // box does.
  if (widget_) widget_->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---------------------------------------------------------------------------
// TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, MakeWidget<QGroupBox>(this)) {
  // The box itself takes no focus and is no tab stop. Only its children can be reached with Tab.
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  SetBounds(0, 0, 185, 105);
  ApplyFontToWidget();
}

void TGroupBox::ApplyText() {
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(ToQ(GetText()));
}

// Children are aligned inside a 2-pixel margin on the left, right and bottom, and below a title
// band one font line high. For example, a 185 by 105 client area with 16-pixel lines gives 2,16 to
// 183,103.
TRect TGroupBox::AlignRect() const {
  QFontMetrics fm(vcl_qt::ToQFont(GetFont()));
  TRect r = GetClientRect();
  r.Left += 2;
  r.Right -= 2;
  r.Top += fm.height();
  r.Bottom -= 2;
  return r;
}

// ---------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner, MakeWidget<QScrollBar>(this)) {
  auto* s = static_cast<QScrollBar*>(widget_);
  s->setOrientation(Qt::Horizontal);
  // Pushes the default range 0..100 onto the Qt bar before the handlers below are connected.
  ApplyRange();
  // UserAction computes the new position itself and sets the slider with its signals blocked.
  QObject::connect(s, &QAbstractSlider::actionTriggered, [this](int action) {
    if (EventsAllowed()) UserAction(action);
  });
  QObject::connect(s, &QAbstractSlider::valueChanged, [this](int value) {
    // Any move the action did not already report (dragging the thumb).
    if (!EventsAllowed() || value == position_) return;
    // Keeps position_ in step with a drag before OnChange runs, so the handler reads the new
    // Position.
    position_ = value;
    if (OnChange) Fire([&] { OnChange(this); });
  });
  SetBounds(0, 0, 121, 17);
}

// Qt's maximum is the top of the thumb, so the page is subtracted. For example, min 0, max 100 and
// PageSize 10 give a Qt range of 0..91. The page step is the larger of PageSize and LargeChange.
// Signals are blocked, so none of these calls runs OnChange.
void TScrollBar::ApplyRange() {
  auto* s = qobject_cast<QScrollBar*>(widget_);
  if (!s) return;
  QSignalBlocker block(s);
  s->setRange(min_, std::max(min_, max_ - std::max(pageSize_ - 1, 0)));
  s->setPageStep(std::max(pageSize_, largeChange_));
  s->setSingleStep(smallChange_);
  s->setValue(position_);
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  kind_ = kind;
  if (auto* s = qobject_cast<QScrollBar*>(widget_))
    s->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
  // Swaps width and height, so a horizontal 121 by 17 bar turned vertical becomes 17 by 121.
  SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
}

// Throws before anything is stored. The change is judged against the clamped position. For
// example, Position 80 with SetMax(50) moves Position to 50 and runs OnChange.
void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  ApplyRange();
  if (changed && OnChange) Fire([&] { OnChange(this); });
}

void TScrollBar::SetPageSize(int v) {
  // Negative page sizes count as 0.
  pageSize_ = std::max(v, 0);
  ApplyRange();
}
void TScrollBar::SetSmallChange(int v) {
  smallChange_ = v;
  ApplyRange();
}
void TScrollBar::SetLargeChange(int v) {
  largeChange_ = v;
  ApplyRange();
}

// Maps Qt's slider action to a scroll code and computes the target from position_, using
// SmallChange and LargeChange rather than Qt's steps. Other actions, such as a slider release, do
// nothing. For example, position 95 with LargeChange 10 and Max 100 on a page-add action gives
// 100.
void TScrollBar::UserAction(int action) {
  auto* s = static_cast<QScrollBar*>(widget_);
  TScrollCode code;
  int pos = position_;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      code = scLineUp;
      pos -= smallChange_;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = scLineDown;
      pos += smallChange_;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = scPageUp;
      pos -= largeChange_;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = scPageDown;
      pos += largeChange_;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = scTop;
      pos = min_;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = scBottom;
      pos = max_;
      break;
    case QAbstractSlider::SliderMove:
      code = scTrack;
      pos = s->sliderPosition();
      break;
    default: return;
  }
  pos = std::clamp(pos, min_, max_);
  // ScrollPos is passed by reference, so OnScroll can change the target.
  if (OnScroll) Fire([&] { OnScroll(this, code, pos); });
  // When events are no longer allowed after OnScroll, the slider and Position stay as they were.
  if (!EventsAllowed()) return;
  // Clamped again because OnScroll may have written any value into pos.
  pos = std::clamp(pos, min_, max_);
  {
    // Blocked so that the valueChanged handler does not report this move. OnChange below reports
    // it once.
    QSignalBlocker block(s);
    s->setSliderPosition(pos);
  }
  if (pos != position_) {
    position_ = pos;
    if (OnChange) Fire([&] { OnChange(this); });
  }
}

// ---------------------------------------------------------------------------

namespace vcl_detail {

namespace {
// Searches depth-first in child order for the first button that is showing, enabled and marked
// Default, or marked Cancel when wantDefault is false. A button inside a panel is only reached
// after the panel's earlier siblings.
TButton* FindButton(TWinControl* parent, bool wantDefault) {
  for (int i = 0; i < parent->GetControlCount(); ++i) {
    TControl* c = parent->GetControls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if ((wantDefault ? b->GetDefault() : b->GetCancel()) && b->GetShowing() && b->GetEnabled()) return b;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TButton* found = FindButton(w, wantDefault)) return found;
  }
  return nullptr;
}
}  // namespace

// Return clicks the focused button itself. A focused memo keeps Return, and otherwise the form's
// Default button is clicked. Escape clicks the Cancel button. True means the key was used.
bool DialogKey(TCustomForm* form, TWinControl* focused, WORD key) {
  if (key == VK_RETURN) {
    if (auto* b = dynamic_cast<TButton*>(focused)) {
      b->Click();
      return true;
    }
    if (dynamic_cast<TMemo*>(focused)) return false;
    if (TButton* b = FindButton(form, true)) {
      b->Click();
      return true;
    }
  } else if (key == VK_ESCAPE) {
    if (TButton* b = FindButton(form, false)) {
      b->Click();
      return true;
    }
  }
  return false;
}

}  // namespace vcl_detail
