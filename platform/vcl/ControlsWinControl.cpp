// Windowed controls (window handles, children, focus), custom controls and
// the control canvas.
#include <vcl/Controls.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <rtl/Exception.h>
#include <vcl/Forms.h>

#include "Internal.h"

namespace {

// Guards every access to g_handles: GetHandle adds entries, the destructor erases them and
// FindControl looks them up.
std::mutex g_handlesMutex;
// Maps each message window made by GetHandle to its control. It is heap-allocated and never
// destroyed, so a control destroyed during static teardown still erases its entry from a live map.
auto& g_handles = *new std::unordered_map<HWND, TWinControl*>;

}  // namespace

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {
  // A widget that never takes focus starts outside the tab order, and SetTabStop leaves its
  // NoFocus policy as it is.
  if (widget_ && widget_->focusPolicy() == Qt::NoFocus) tabStop_ = false;
}

TWinControl::~TWinControl() {
  // Set before the children go, so RemoveControl skips Realign for each leaving child,
  // AlignControls returns early and the window procedure drops further messages.
  destroying_ = true;
  MarkDestroying();
  // The loop ends only once each freed child has left controls_; taking back() each time frees the
  // children from last to first.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    c->destroying_ = true;
    c->Free();
  }
  if (hwnd_) {
    {
      std::lock_guard<std::mutex> lock(g_handlesMutex);
      // The entry is erased before the window is destroyed, so FindControl never returns this
      // half-destroyed control for that handle.
      g_handles.erase(hwnd_);
    }
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

QWidget* TWinControl::ClientWidget() const { return widget_; }

TRect TWinControl::AlignRect() const { return GetClientRect(); }

// The message window is made on the first call only. Each message is copied into a TMessage and
// handed to WndProc, and m.Result goes back to the caller. Once destruction has begun, a message
// is dropped with result 0.
HWND TWinControl::GetHandle() {
  if (!hwnd_) {
    hwnd_ = CreateMessageWindow([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      TMessage m;
      m.Msg = msg;
      m.WParam = wParam;
      m.LParam = lParam;
      if (destroying_ || Destroying()) return 0;
      // A form whose constructed_ flag is still false gets AfterConstruction run before its first
      // message reaches WndProc.
      if (!constructed_) {
        if (auto* form = dynamic_cast<TCustomForm*>(this)) form->AfterConstruction();
      }
      vcl_detail::Guard(this, [&] { WndProc(m); });
      return m.Result;
    });
    // If no window was made, nothing is registered and hwnd_ stays null, so the next call tries
    // again.
    if (hwnd_) {
      std::lock_guard<std::mutex> lock(g_handlesMutex);
      g_handles[hwnd_] = this;
    }
  }
  return hwnd_;
}

TControl* TWinControl::GetControls(int index) const {
  // Valid indexes are 0 to count-1. For example, with 3 children, index 3 or -1 throws EListError.
  if (index < 0 || index >= static_cast<int>(controls_.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return controls_[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  // Every child goes into controls_. Only windowed children also join tabList_, at its end, and
  // then the Qt tab chain is rebuilt.
  controls_.push_back(control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(w);
    ApplyTabOrder();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
  // Only a child that held an alignment frees space worth re-laying out. During the parent's own
  // destruction this is skipped.
  if (!destroying_ && control->align_ != alNone) Realign();
}

// Gives the position in the parent's tabList_, or -1 when there is no parent or this control is
// not listed.
int TWinControl::GetTabOrder() const {
  if (!GetParent()) return -1;
  const auto& list = GetParent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Example: the list is [A,B,C] and B.SetTabOrder(5) is called. Erasing gives [A,C], the order is
// clamped to 2, and the result is [A,C,B]. Negative orders go to the front.
void TWinControl::SetTabOrder(int order) {
  TWinControl* parent = GetParent();
  if (!parent) return;
  auto& list = parent->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
  parent->ApplyTabOrder();
}

// Links each focusable widget to the next one that can take focus. Widgets without a widget_ or
// with NoFocus are skipped without breaking the chain.
void TWinControl::ApplyTabOrder() {
  QWidget* previous = nullptr;
  for (TWinControl* c : tabList_) {
    if (!c->widget_ || c->widget_->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, c->widget_);
    previous = c->widget_;
  }
}

void TWinControl::SetTabStop(bool v) {
  tabStop_ = v;
  if (!widget_ || widget_->focusPolicy() == Qt::NoFocus) return;
  // StrongFocus takes focus by tab and by click. ClickFocus keeps click focus but leaves the tab
  // chain.
  widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::SetParentBackground(bool v) {
  parentBackground_ = v;
  if (widget_) widget_->update();
}

// Walks up the parent chain. Every control must be visible and enabled, and the topmost one must
// own a widget that is a visible top-level window; a control on a hidden form cannot take focus.
bool TWinControl::CanFocus() const {
  if (!widget_ || widget_->focusPolicy() == Qt::NoFocus) return false;
  for (const TControl* c = this; c; c = c->GetParent()) {
    if (!c->GetVisible() || !c->GetEnabled()) return false;
    if (!c->GetParent() && !(c->QtWidget() && c->QtWidget()->isWindow() && c->QtWidget()->isVisible())) return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  QWidget* window = widget_->window();
  // The window is activated first, so the focus change lands in the active window rather than one
  // in the background.
  if (window && QApplication::activeWindow() != window) window->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
  if (!widget_) return false;
  if (widget_->hasFocus()) return true;
  QWidget* window = widget_->window();
  // Also counts as focused when the widget is its window's focus widget and no window of the
  // application is active.
  return window && window->focusWidget() == widget_ && QApplication::activeWindow() == nullptr;
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::AlignControls() {
  // aligning_ makes a nested call return at once while children are being placed.
  if (aligning_ || destroying_) return;
  aligning_ = true;
  // Each alignment group takes its space from the remaining rectangle r, in the order top, bottom,
  // left, right, client. Example: a 200x100 client with a top child 20 high and a left child 50
  // wide gives top (0,0,200,20), left (0,20,50,80) and client (50,20,150,80).
  TRect r = AlignRect();
  // Negative sizes are clamped to zero. A child already at its target is left alone, and Resized
  // runs only when the size changed.
  auto place = [&](TControl* c, int l, int t, int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    bool resized = w != c->width_ || h != c->height_;
    if (l == c->left_ && t == c->top_ && !resized) return;
    c->SetBoundsFields(l, t, w, h);
    c->ApplyGeometry();
    if (resized) c->Resized();
  };
  // Gathers the visible children of one alignment, stably sorted so their current placement
  // decides the order. Bottom and right children sort by far edge descending, so the lowest or
  // rightmost is placed at the edge first; ties keep controls_ order.
  auto byAlign = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->align_ == a && c->visible_) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->top_ < y->top_;
        case alBottom: return x->top_ + x->height_ > y->top_ + y->height_;
        case alLeft: return x->left_ < y->left_;
        case alRight: return x->left_ + x->width_ > y->left_ + y->width_;
        default: return false;
      }
    });
    return list;
  };
  for (TControl* c : byAlign(alTop)) {
    place(c, r.Left, r.Top, r.Width(), c->height_);
    r.Top += c->height_;
  }
  for (TControl* c : byAlign(alBottom)) {
    place(c, r.Left, r.Bottom - c->height_, r.Width(), c->height_);
    r.Bottom -= c->height_;
  }
  for (TControl* c : byAlign(alLeft)) {
    place(c, r.Left, r.Top, c->width_, r.Height());
    r.Left += c->width_;
  }
  for (TControl* c : byAlign(alRight)) {
    place(c, r.Right - c->width_, r.Top, c->width_, r.Height());
    r.Right -= c->width_;
  }
  // Every visible alClient child gets the same remaining rectangle.
  for (TControl* c : byAlign(alClient)) place(c, r.Left, r.Top, r.Width(), r.Height());
  aligning_ = false;
}

void TWinControl::Resized() {
  // Anchored children keep their distance to the right and bottom edges.
  if (widget_) {
    // Example: the client is 300 wide, anchorRight_ is 10 and a child is 80 wide. Anchored right
    // only, it moves to left 300-10-80=210. Anchored left and right, it keeps its left edge and
    // its width becomes 300-10-left.
    QSize client = ClientWidget()->size();
    for (TControl* c : controls_) {
      if (c->align_ != alNone) continue;
      bool right = c->anchors_.Contains(akRight), bottom = c->anchors_.Contains(akBottom);
      if (!right && !bottom) continue;
      int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
      if (right) {
        if (c->anchors_.Contains(akLeft))
          w = client.width() - c->anchorRight_ - l;
        else
          l = client.width() - c->anchorRight_ - w;
      }
      if (bottom) {
        if (c->anchors_.Contains(akTop))
          h = client.height() - c->anchorBottom_ - t;
        else
          t = client.height() - c->anchorBottom_ - h;
      }
      bool resized = w != c->width_ || h != c->height_;
      c->SetBoundsFields(l, t, w, h);
      c->ApplyGeometry();
      if (resized) c->Resized();
    }
  }
  // Anchored children are placed first, then aligned ones, then the base class reacts to the new
  // size.
  AlignControls();
  TControl::Resized();
}

void TWinControl::FontChanged() {
  // Only children with parentFont_ set follow this control's font.
  for (TControl* c : controls_)
    if (c->parentFont_) c->ParentFontChanged();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* c : controls_)
    if (c->parentColor_) c->ParentColorChanged();
}

void TWinControl::EnabledChanged() {}

void TWinControl::RestackGraphic(TControl* control) {
  // A child without a widget has nothing to restack.
  if (!control->widget_) return;
  // Under the lowest windowed sibling, above the other windowless ones.
  QWidget* lowestWindowed = nullptr;
  QWidget* client = ClientWidget();
  // Takes the first widget in the client's child list that belongs to a windowed control of this
  // parent. The graphic widget goes right under it; without such a sibling it is raised to the
  // top.
  for (QObject* o : client->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == control->widget_) continue;
    TControl* c = vcl_qt::ControlOf(w);
    if (c && !c->IsGraphic() && c->GetParent() == this) {
      lowestWindowed = w;
      break;
    }
  }
  if (lowestWindowed)
    control->widget_->stackUnder(lowestWindowed);
  else
    control->widget_->raise();
}

void TWinControl::ManualDock(TWinControl* site, TControl*, TAlign align) {
  SetParent(site);
  // A dock with no alignment fills the site, and the site re-lays out its children.
  SetAlign(align == alNone ? alClient : align);
  SetVisible(true);
  if (site) site->Realign();
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) Fire([&] { OnKeyDown(this, key, shift); });
  // A handler consumes the key by setting it to zero, and the caller is then told the key was
  // handled.
  return key == 0;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) Fire([&] { OnKeyUp(this, key, shift); });
  return key == 0;
}

bool TWinControl::DoKeyPress(char16_t& key) {
  if (OnKeyPress) Fire([&] { OnKeyPress(this, key); });
  return key == 0;
}

void TWinControl::DoEnter() {
  if (OnEnter) Fire([&] { OnEnter(this); });
}

void TWinControl::DoExit() {
  if (OnExit) Fire([&] { OnExit(this); });
}

// ---------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner)
    : TCustomControl(AOwner, (vcl_qt::EnsureApplication(), new vcl_qt::ControlWidget<QWidget>(this))) {}

// This runs after TWinControl's constructor, whose tabStop_ check saw the widget's focus policy
// before StrongFocus was set here. New custom controls start at 100x100 in the top-left corner.
TCustomControl::TCustomControl(TComponent* AOwner, QWidget* widget)
    : TWinControl(AOwner, widget),
      canvas_(std::make_unique<TCanvas>(std::make_unique<vcl_detail::WidgetTarget>(this))) {
  widget_->setFocusPolicy(Qt::StrongFocus);
  SetBounds(0, 0, 100, 100);
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {
  if (OnPaint) Fire([&] { OnPaint(this); });
}

// ---------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::TControlCanvas() : TCanvas(std::make_unique<vcl_detail::WidgetTarget>(nullptr)) {}

void TControlCanvas::SetControl(TControl* control) {
  // The canvas target is kept pointing at the same control, so drawing goes to its widget.
  control_ = control;
  static_cast<vcl_detail::WidgetTarget*>(Target())->SetControl(control);
}

// ---------------------------------------------------------------------------

TWinControl* FindControl(HWND handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  // Unknown handles give nullptr, including handles of controls already destroyed.
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? nullptr : it->second;
}

TCustomForm* GetParentForm(TControl* control) {
  // Climbs to the top of the parent chain. It gives nullptr for null input or when the topmost
  // control is not a form.
  if (!control) return nullptr;
  while (control->GetParent()) control = control->GetParent();
  return dynamic_cast<TCustomForm*>(control);
}
