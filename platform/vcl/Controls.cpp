// Components, controls and graphic controls on QWidget.
#include <vcl/Controls.h>

#include <QCursor>
#include <QPalette>
#include <QWidget>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include <rtl/Exception.h>
#include <vcl/Forms.h>

#include "Internal.h"

using vcl_detail::ControlAccess;
using vcl_detail::PaintHooks;
using vcl_detail::ToQ;

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  MarkDestroying();
  // Iterates a copy because a Notification handler may call RemoveFreeNotification and so change
  // freeNotifies_. Each partner is told of the removal, then loses its link back to this.
  for (TComponent* c : std::vector<TComponent*>(freeNotifies_)) {
    c->Notification(this, opRemove);
    auto& list = c->freeNotifies_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  freeNotifies_.clear();
  // Owned components are freed after the partners were notified, and before this leaves its own
  // owner.
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// An empty name never matches, not even a component whose own name is empty. The comparison
// upper-cases both sides, so "button1" finds "Button1".
TComponent* TComponent::FindComponent(const String& name) const {
  if (name.IsEmpty()) return nullptr;
  String upper = name.UpperCase();
  for (TComponent* c : components_)
    if (c->name_.UpperCase() == upper) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // Inserting a component this owner already holds does nothing. A component held by another owner
  // is first removed there, which fires that owner's Notification opRemove before this one's
  // opInsert.
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  // The owner is notified while the component is still in its list and still has this as owner.
  Notification(component, opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  // Clearing owner_ makes the component's destructor skip RemoveComponent when DestroyComponents
  // frees it.
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // Takes the last entry each time, so components go in reverse order of insertion.
  // RemoveComponent runs first, so the list shrinks even if Free runs more code.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    RemoveComponent(c);
    c->Free();
  }
}

// The link is kept on both sides: whichever of the two is destroyed first notifies the other and
// removes itself from the other's list. Repeated calls add no duplicates, and a component never
// registers itself.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
  auto& other = component->freeNotifies_;
  other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::AfterConstruction() { constructed_ = true; }

void TComponent::BeforeDestruction() { beforeDestructionDone_ = true; }

// Only Free runs BeforeDestruction; a plain delete goes straight to the destructors. The flag
// keeps the hook from running twice.
void TComponent::Free() {
  if (!beforeDestructionDone_) BeforeDestruction();
  delete this;
}

String TComponent::ClassName() const {
  // typeid of *this gives the most derived type. __cxa_demangle allocates with malloc, hence
  // std::free. If demangling fails, the raw mangled name is returned.
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  String name = status == 0 && demangled ? String(demangled) : String(mangled);
  std::free(demangled);
  return name;
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner), widget_(widget), font_(std::make_unique<TFont>()) {
  anchors_ << akLeft << akTop;
  // A change made through the font itself ends font inheritance. A change copied by
  // ParentFontChanged sets applyingParentFont_ and keeps parentFont_.
  font_->OnChange = [this](TObject*) {
    if (!applyingParentFont_) parentFont_ = false;
    ApplyFontToWidget();
    FontChanged();
  };
  // The widget stays hidden until SetParent shows it according to visible_. The initial size is
  // taken from the widget.
  if (widget_) {
    widget_->hide();
    width_ = widget_->width();
    height_ = widget_->height();
  }
}

TControl::~TControl() {
  // Set first, so EventsAllowed on this control and on all its children returns false for the rest
  // of the teardown.
  destroying_ = true;
  MarkDestroying();
  PaintHooks().erase(this);
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  if (widget_) {
    if (auto* holder = dynamic_cast<vcl_qt::ControlHolder*>(widget_)) holder->Detach();
    // Signals are blocked, and widget_ is cleared before the delete, so nothing the deletion
    // triggers reaches this half-destroyed control through its widget.
    widget_->blockSignals(true);
    QWidget* w = widget_;
    widget_ = nullptr;
    delete w;
  }
}

bool TControl::EventsAllowed() const {
  // Any ancestor being destroyed also blocks events.
  for (const TControl* c = this; c; c = c->parent_)
    if (c->destroying_ || c->Destroying()) return false;
  return true;
}

void TControl::Fire(const std::function<void()>& handler) {
  if (!EventsAllowed()) return;
  vcl_detail::Guard(this, handler);
}

// The client area is the whole bounds here; overrides may subtract borders.
int TControl::GetClientWidth() const { return width_; }
int TControl::GetClientHeight() const { return height_; }
void TControl::SetClientWidth(int v) { SetWidth(v); }
void TControl::SetClientHeight(int v) { SetHeight(v); }

// Stores clamped values only, with no widget update, realign or OnResize.
void TControl::SetBoundsFields(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Clamping happens before the comparison, so SetWidth(-5) on a control 0 wide changes nothing.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  SetBoundsFields(left, top, width, height);
  // Records the distances to the parent's right and bottom edges. For example, a client area 300
  // wide with left 10 and width 100 gives anchorRight_ 190.
  if (parent_) {
    QSize client = parent_->ClientWidget() ? parent_->ClientWidget()->size() : QSize();
    anchorRight_ = client.width() - (left_ + width_);
    anchorBottom_ = client.height() - (top_ + height_);
  }
  ApplyGeometry();
  // The aligning_ check stops the SetBounds calls made by Realign itself from starting another
  // Realign.
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
  // OnResize fires for size changes only, not for moves.
  if (resized) Resized();
}

void TControl::ApplyGeometry() {
  if (!widget_) return;
  widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::Resized() {
  if (OnResize) Fire([&] { OnResize(this); });
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) { anchors_ = anchors; }

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Without a parent only the flag changes; SetParent applies visible_ to the widget later.
  if (widget_ && parent_) widget_->setVisible(visible);
  VisibleChanged();
  if (parent_ && align_ != alNone) parent_->Realign();
}

bool TControl::GetShowing() const {
  if (!visible_) return false;
  if (parent_) return parent_->GetShowing();
  // A control without a parent shows only if its widget is a visible top-level window.
  return widget_ && widget_->isWindow() && widget_->isVisible();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (widget_) {
    // The focus stays on a control disabled while it has it.
    if (!enabled) vcl_detail::KeepFocusOnDisable(widget_);
    widget_->setEnabled(enabled);
    if (enabled) vcl_detail::GiveKeptFocusBack(widget_);
  }
  EnabledChanged();
}

void TControl::SetHint(const String& hint) {
  hint_ = hint;
  UpdateHint();
}

void TControl::SetShowHint(bool show) {
  showHint_ = show;
  // Setting ShowHint explicitly stops inheriting it.
  parentShowHint_ = false;
  UpdateHint();
}

void TControl::SetParentShowHint(bool v) {
  parentShowHint_ = v;
  UpdateHint();
}

void TControl::UpdateHint() {
  bool show = showHint_;
  if (parentShowHint_) {
    show = false;
    // Uses the ShowHint of the nearest ancestor that either does not inherit or has no parent.
    // Button and panel both inheriting on a form with ShowHint true gives true.
    for (const TControl* p = parent_; p; p = p->parent_) {
      if (!p->parentShowHint_ || !p->parent_) {
        show = p->showHint_;
        break;
      }
    }
  }
  if (widget_) widget_->setToolTip(show ? ToQ(hint_) : QString());
  // Children that inherit are refreshed recursively, since their result may depend on this
  // control.
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : ControlAccess::Children(w))
      if (c->parentShowHint_) c->UpdateHint();
}

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (!widget_) return;
  // crDefault removes the widget's own cursor so it takes the one its parent shows.
  if (cursor == crDefault)
    widget_->unsetCursor();
  else
    widget_->setCursor(QCursor(vcl_detail::CursorShape(cursor)));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Walks up from the new parent. Meeting this control would close a loop, so the call throws
  // before anything changes.
  for (TWinControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (!widget_) return;
  if (parent) {
    // Order matters: the widget joins the parent's client widget and controls list, then takes
    // inherited font, colour and hint. Geometry and visibility are applied after that.
    widget_->setParent(parent->ClientWidget());
    parent->InsertControl(this);
    if (parentFont_) ParentFontChanged();
    if (parentColor_) ParentColorChanged();
    UpdateHint();
    ApplyGeometry();
    widget_->setVisible(visible_);
    // A windowless control is placed under its windowed siblings.
    if (IsGraphic()) parent->RestackGraphic(this);
    QSize client = parent->ClientWidget()->size();
    anchorRight_ = client.width() - (left_ + width_);
    anchorBottom_ = client.height() - (top_ + height_);
    if (align_ != alNone) parent->Realign();
  } else {
    // A control taken off its parent keeps no visible top-level widget.
    widget_->setParent(nullptr);
    widget_->hide();
  }
}

void TControl::SetColor(TColor color) {
  // An explicit colour always ends colour inheritance, even when the colour is unchanged.
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  parentColor_ = v;
  // Turning inheritance off keeps the current colour.
  if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parent_) return;
  color_ = parent_->color_;
  ColorChanged();
}

void TControl::ColorChanged() {
  if (!widget_) return;
  // The Window palette role is changed only for widgets that fill their background.
  if (widget_->autoFillBackground()) {
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, vcl_qt::ToQColor(color_));
    widget_->setPalette(pal);
  }
  widget_->update();
}

void TControl::SetParentFont(bool v) {
  parentFont_ = v;
  if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parent_) return;
  // The flag lets the font's OnChange handler, if Assign fires it, keep parentFont_ true.
  applyingParentFont_ = true;
  font_->Assign(parent_->font_.get());
  applyingParentFont_ = false;
  parentFont_ = true;
}

void TControl::ApplyFontToWidget() {
  if (!widget_) return;
  widget_->setFont(vcl_qt::ToQFont(font_.get()));
  QPalette pal = widget_->palette();
  QColor c = vcl_qt::ToQColor(font_->GetColor());
  // The font colour goes into the WindowText, Text and ButtonText palette roles.
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  pal.setColor(QPalette::ButtonText, c);
  widget_->setPalette(pal);
  widget_->update();
}

void TControl::SetText(const String& text) {
  if (text == text_) return;
  text_ = text;
  // The widget gets the text before TextChanged runs.
  ApplyText();
  TextChanged();
}

void TControl::BringToFront() {
  if (!widget_) return;
  // Graphic controls cannot rise above windowed ones, so the parent restacks them instead.
  if (IsGraphic() && parent_)
    parent_->RestackGraphic(this);
  else
    widget_->raise();
}

void TControl::SendToBack() {
  if (!widget_) return;
  widget_->lower();
  if (IsGraphic() || !parent_) return;
  // Windowed controls stay above the windowless ones: put those back under it,
  // keeping their own order.
  std::vector<QWidget*> graphics;
  for (QObject* o : parent_->ClientWidget()->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    TControl* c = w ? vcl_qt::ControlOf(w) : nullptr;
    if (c && c->IsGraphic() && c->parent_ == parent_) graphics.push_back(w);
  }
  // Lowering in reverse keeps the order. Children [g1, g2, w] after w->lower() become [w, g1, g2];
  // lowering g2 then g1 gives [g1, g2, w].
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) (*it)->lower();
}

// update() only schedules a paint; Repaint and Update paint at once.
void TControl::Invalidate() {
  if (widget_) widget_->update();
}

void TControl::Repaint() {
  if (widget_) widget_->repaint();
}

void TControl::Update() {
  if (widget_) widget_->repaint();
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
  // Without a widget the point is returned unchanged.
  if (!widget_) return p;
  QPoint q = widget_->mapToGlobal(QPoint(p.X, p.Y));
  return TPoint(q.x(), q.y());
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
  if (!widget_) return p;
  QPoint q = widget_->mapFromGlobal(QPoint(p.X, p.Y));
  return TPoint(q.x(), q.y());
}

// Each event method does nothing when its handler is empty. Otherwise it goes through Fire, which
// skips it during destruction.
void TControl::Click() {
  if (OnClick) Fire([&] { OnClick(this); });
}

void TControl::DblClick() {
  if (OnDblClick) Fire([&] { OnDblClick(this); });
}

void TControl::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) Fire([&] { OnMouseDown(this, button, shift, x, y); });
}

void TControl::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) Fire([&] { OnMouseUp(this, button, shift, x, y); });
}

void TControl::DoMouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) Fire([&] { OnMouseMove(this, shift, x, y); });
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  // Result starts at 0 and keeps whatever WndProc or a handler stores in it.
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) { Dispatch(Message); }

void TControl::Dispatch(TMessage& Message) {
  auto it = handlers_.find(Message.Msg);
  if (it != handlers_.end() && it->second) {
    // The handler is called through a copy, so it may replace or remove itself with
    // SetMessageHandler while running. A registered handler replaces DefaultHandler rather than
    // running before it.
    TMessageHandler handler = it->second;
    handler(Message);
    return;
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

void TControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  // An empty function erases the entry, so Dispatch falls back to DefaultHandler.
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

// ---------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner, QWidget* widget)
    : TControl(AOwner, widget), canvas_(std::make_unique<TCanvas>(std::make_unique<vcl_detail::WidgetTarget>(this))) {}

// Members are destroyed before the base destructor runs, so the canvas goes before TControl
// deletes the widget.
TGraphicControl::~TGraphicControl() = default;
