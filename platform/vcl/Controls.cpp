// Components, controls and windowed controls on QWidget.
#include <vcl/Controls.h>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QWidget>
#include <QPalette>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#include <rtl/Exception.h>
#include <vcl/Forms.h>

#include "Internal.h"

using vcl_detail::ControlAccess;
using vcl_detail::FromQ;
using vcl_detail::ToQ;

namespace {

std::mutex g_handlesMutex;
auto& g_handles = *new std::unordered_map<HWND, TWinControl*>;

std::map<TControl*, std::function<void(QPainter&)>>& PaintHooks() {
  static auto* hooks = new std::map<TControl*, std::function<void(QPainter&)>>;
  return *hooks;
}

}  // namespace

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  MarkDestroying();
  for (TComponent* c : std::vector<TComponent*>(freeNotifies_)) {
    c->Notification(this, opRemove);
    auto& list = c->freeNotifies_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  freeNotifies_.clear();
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::GetComponents(int index) const {
  if (index < 0 || index >= static_cast<int>(components_.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.IsEmpty()) return nullptr;
  String upper = name.UpperCase();
  for (TComponent* c : components_)
    if (c->name_.UpperCase() == upper) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  Notification(component, opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    RemoveComponent(c);
    c->Free();
  }
}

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

void TComponent::BeforeDestruction() {
  beforeDestructionDone_ = true;
}

void TComponent::Free() {
  if (!beforeDestructionDone_) BeforeDestruction();
  delete this;
}

String TComponent::ClassName() const {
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
  font_->OnChange = [this](TObject*) {
    if (!applyingParentFont_) parentFont_ = false;
    ApplyFontToWidget();
    FontChanged();
  };
  if (widget_) {
    widget_->hide();
    width_ = widget_->width();
    height_ = widget_->height();
  }
}

TControl::~TControl() {
  destroying_ = true;
  MarkDestroying();
  PaintHooks().erase(this);
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  if (widget_) {
    if (auto* holder = dynamic_cast<vcl_qt::ControlHolder*>(widget_)) holder->Detach();
    widget_->blockSignals(true);
    QWidget* w = widget_;
    widget_ = nullptr;
    delete w;
  }
}

bool TControl::EventsAllowed() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (c->destroying_ || c->Destroying()) return false;
  return true;
}

void TControl::Fire(const std::function<void()>& handler) {
  if (!EventsAllowed()) return;
  vcl_detail::Guard(this, handler);
}

int TControl::GetClientWidth() const { return width_; }
int TControl::GetClientHeight() const { return height_; }
void TControl::SetClientWidth(int v) { SetWidth(v); }
void TControl::SetClientHeight(int v) { SetHeight(v); }

void TControl::SetBoundsFields(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  SetBoundsFields(left, top, width, height);
  if (parent_) {
    QSize client = parent_->ClientWidget() ? parent_->ClientWidget()->size() : QSize();
    anchorRight_ = client.width() - (left_ + width_);
    anchorBottom_ = client.height() - (top_ + height_);
  }
  ApplyGeometry();
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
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
  if (widget_ && parent_) widget_->setVisible(visible);
  VisibleChanged();
  if (parent_ && align_ != alNone) parent_->Realign();
}

bool TControl::GetShowing() const {
  if (!visible_) return false;
  if (parent_) return parent_->GetShowing();
  return widget_ && widget_->isWindow() && widget_->isVisible();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (widget_) widget_->setEnabled(enabled);
  EnabledChanged();
}

void TControl::SetHint(const String& hint) {
  hint_ = hint;
  UpdateHint();
}

void TControl::SetShowHint(bool show) {
  showHint_ = show;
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
    for (const TControl* p = parent_; p; p = p->parent_) {
      if (!p->parentShowHint_ || !p->parent_) {
        show = p->showHint_;
        break;
      }
    }
  }
  if (widget_) widget_->setToolTip(show ? ToQ(hint_) : QString());
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : ControlAccess::Children(w))
      if (c->parentShowHint_) c->UpdateHint();
}

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (!widget_) return;
  if (cursor == crDefault)
    widget_->unsetCursor();
  else
    widget_->setCursor(QCursor(vcl_detail::CursorShape(cursor)));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  for (TWinControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (!widget_) return;
  if (parent) {
    widget_->setParent(parent->ClientWidget());
    parent->InsertControl(this);
    if (parentFont_) ParentFontChanged();
    if (parentColor_) ParentColorChanged();
    UpdateHint();
    ApplyGeometry();
    widget_->setVisible(visible_);
    if (IsGraphic()) parent->RestackGraphic(this);
    QSize client = parent->ClientWidget()->size();
    anchorRight_ = client.width() - (left_ + width_);
    anchorBottom_ = client.height() - (top_ + height_);
    if (align_ != alNone) parent->Realign();
  } else {
    widget_->setParent(nullptr);
    widget_->hide();
  }
}

void TControl::SetColor(TColor color) {
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  parentColor_ = v;
  if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parent_) return;
  color_ = parent_->color_;
  ColorChanged();
}

void TControl::ColorChanged() {
  if (!widget_) return;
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
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  pal.setColor(QPalette::ButtonText, c);
  widget_->setPalette(pal);
  widget_->update();
}

void TControl::SetText(const String& text) {
  if (text == text_) return;
  text_ = text;
  ApplyText();
  TextChanged();
}

void TControl::BringToFront() {
  if (!widget_) return;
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
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) (*it)->lower();
}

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
  if (!widget_) return p;
  QPoint q = widget_->mapToGlobal(QPoint(p.X, p.Y));
  return TPoint(q.x(), q.y());
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
  if (!widget_) return p;
  QPoint q = widget_->mapFromGlobal(QPoint(p.X, p.Y));
  return TPoint(q.x(), q.y());
}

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
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) { Dispatch(Message); }

void TControl::Dispatch(TMessage& Message) {
  auto it = handlers_.find(Message.Msg);
  if (it != handlers_.end() && it->second) {
    TMessageHandler handler = it->second;
    handler(Message);
    return;
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

void TControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

// ---------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner, QWidget* widget)
    : TControl(AOwner, widget),
      canvas_(std::make_unique<TCanvas>(std::make_unique<vcl_detail::WidgetTarget>(this))) {}

TGraphicControl::~TGraphicControl() = default;

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {
  if (widget_ && widget_->focusPolicy() == Qt::NoFocus) tabStop_ = false;
}

TWinControl::~TWinControl() {
  destroying_ = true;
  MarkDestroying();
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    c->destroying_ = true;
    c->Free();
  }
  if (hwnd_) {
    {
      std::lock_guard<std::mutex> lock(g_handlesMutex);
      g_handles.erase(hwnd_);
    }
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
}

QWidget* TWinControl::ClientWidget() const { return widget_; }

TRect TWinControl::AlignRect() const { return GetClientRect(); }

HWND TWinControl::GetHandle() {
  if (!hwnd_) {
    hwnd_ = CreateMessageWindow([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      TMessage m;
      m.Msg = msg;
      m.WParam = wParam;
      m.LParam = lParam;
      if (destroying_ || Destroying()) return 0;
      if (!constructed_) {
        if (auto* form = dynamic_cast<TCustomForm*>(this)) form->AfterConstruction();
      }
      vcl_detail::Guard(this, [&] { WndProc(m); });
      return m.Result;
    });
    if (hwnd_) {
      std::lock_guard<std::mutex> lock(g_handlesMutex);
      g_handles[hwnd_] = this;
    }
  }
  return hwnd_;
}

TControl* TWinControl::GetControls(int index) const {
  if (index < 0 || index >= static_cast<int>(controls_.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return controls_[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(w);
    ApplyTabOrder();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
  if (!destroying_ && control->align_ != alNone) Realign();
}

int TWinControl::GetTabOrder() const {
  if (!GetParent()) return -1;
  const auto& list = GetParent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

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
  widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::SetParentBackground(bool v) {
  parentBackground_ = v;
  if (widget_) widget_->update();
}

bool TWinControl::CanFocus() const {
  if (!widget_ || widget_->focusPolicy() == Qt::NoFocus) return false;
  for (const TControl* c = this; c; c = c->GetParent()) {
    if (!c->GetVisible() || !c->GetEnabled()) return false;
    if (!c->GetParent() && !(c->QtWidget() && c->QtWidget()->isWindow() && c->QtWidget()->isVisible()))
      return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  QWidget* window = widget_->window();
  if (window && QApplication::activeWindow() != window) window->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
  if (!widget_) return false;
  if (widget_->hasFocus()) return true;
  QWidget* window = widget_->window();
  return window && window->focusWidget() == widget_ && QApplication::activeWindow() == nullptr;
}

bool TWinControl::ContainsControl(TControl* control) const {
  for (TControl* c = control; c; c = c->GetParent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::FindChildControl(const String& name) const {
  String upper = name.UpperCase();
  for (TControl* c : controls_)
    if (c->GetName().UpperCase() == upper) return c;
  return nullptr;
}

void TWinControl::EnableAlign() {
  if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::AlignControls() {
  if (alignDisabled_ > 0 || aligning_ || destroying_) return;
  aligning_ = true;
  TRect r = AlignRect();
  auto place = [&](TControl* c, int l, int t, int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    bool resized = w != c->width_ || h != c->height_;
    if (l == c->left_ && t == c->top_ && !resized) return;
    c->SetBoundsFields(l, t, w, h);
    c->ApplyGeometry();
    if (resized) c->Resized();
  };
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
  for (TControl* c : byAlign(alClient)) place(c, r.Left, r.Top, r.Width(), r.Height());
  aligning_ = false;
}

void TWinControl::Resized() {
  // Anchored children keep their distance to the right and bottom edges.
  if (widget_) {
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
  AlignControls();
  TControl::Resized();
}

void TWinControl::FontChanged() {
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
  if (!control->widget_) return;
  // Under the lowest windowed sibling, above the other windowless ones.
  QWidget* lowestWindowed = nullptr;
  QWidget* client = ClientWidget();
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
  SetAlign(align == alNone ? alClient : align);
  SetVisible(true);
  if (site) site->Realign();
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) Fire([&] { OnKeyDown(this, key, shift); });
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
  control_ = control;
  static_cast<vcl_detail::WidgetTarget*>(Target())->SetControl(control);
}

// ---------------------------------------------------------------------------

TWinControl* FindControl(HWND handle) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? nullptr : it->second;
}

TCustomForm* GetParentForm(TControl* control) {
  if (!control) return nullptr;
  while (control->GetParent()) control = control->GetParent();
  return dynamic_cast<TCustomForm*>(control);
}

// ---------------------------------------------------------------------------
// Event routing from the widgets

namespace vcl_detail {

TCustomForm* ControlAccess::FormOf(TControl* c) { return GetParentForm(c); }

void ControlAccess::PaintCustom(TCustomControl* c, QPainter* p, QSize size) {
  auto* target = dynamic_cast<PainterTarget*>(c->canvas_->Target());
  if (!target) {
    c->canvas_->SetTarget(std::make_unique<PainterTarget>(p, size));
  } else {
    target->SetPainter(p, size);
  }
  c->Paint();
  c->canvas_->SetTarget(std::make_unique<WidgetTarget>(c));
}

}  // namespace vcl_detail

namespace vcl_qt {

ControlHolder::~ControlHolder() {
  if (control_) ControlAccess::SetWidgetGone(control_);
}

TControl* ControlHolder::Live() const {
  if (!control_ || !control_->EventsAllowed()) return nullptr;
  return control_;
}

TControl* ControlOf(const QWidget* widget) {
  auto* holder = dynamic_cast<const ControlHolder*>(widget);
  return holder ? holder->Control() : nullptr;
}

void SetPaintHook(TControl* control, std::function<void(QPainter&)> hook) {
  if (hook)
    PaintHooks()[control] = std::move(hook);
  else
    PaintHooks().erase(control);
  if (control && control->QtWidget()) control->QtWidget()->update();
}

namespace events {

namespace {
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}
}  // namespace

void MousePress(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) ControlAccess::Pressed(c) = true;
  ControlAccess::DoMouseDown(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

void MouseRelease(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  bool click = false;
  if (e->button() == Qt::LeftButton) {
    bool& pressed = ControlAccess::Pressed(c);
    click = pressed && p.x() >= 0 && p.y() >= 0 && p.x() < c->GetWidth() && p.y() < c->GetHeight();
    pressed = false;
  }
  if (click) {
    if (ControlAccess::ClicksOnRelease(c)) c->Click();
    c = holder->Live();
    if (!c) return;
  }
  ControlAccess::DoMouseUp(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

void MouseDoubleClick(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  shift << ssDouble;
  QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    ControlAccess::Pressed(c) = false;
    c->DblClick();
    c = holder->Live();
    if (!c) return;
  }
  ControlAccess::DoMouseDown(c, ButtonOf(e->button()), shift, p.x(), p.y());
}

void MouseMove(ControlHolder* holder, QMouseEvent* e) {
  TControl* c = holder->Live();
  if (!c || !c->OnMouseMove) return;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), e->buttons());
  QPoint p = e->position().toPoint();
  ControlAccess::DoMouseMove(c, shift, p.x(), p.y());
}

void Enter(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (c && c->OnMouseEnter) vcl_detail::Guard(c, [&] { c->OnMouseEnter(c); });
}

void Leave(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (c && c->OnMouseLeave) vcl_detail::Guard(c, [&] { c->OnMouseLeave(c); });
}

bool KeyPress(ControlHolder* holder, QKeyEvent* e, QKeyEvent** replacement) {
  auto* c = dynamic_cast<TWinControl*>(holder->Live());
  if (!c) return false;
  e->accept();
  WORD key = vcl_detail::VirtualKey(e->key());
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), Qt::NoButton);
  TCustomForm* form = GetParentForm(c);
  if (key != 0) {
    if (form && form != c && form->GetKeyPreview() && form->DoKeyDown(key, shift)) return true;
    if (!holder->Live()) return true;
    if (c->DoKeyDown(key, shift)) return true;
    if (!holder->Live()) return true;
  }
  QString text = e->text();
  if (text.size() == 1) {
    char16_t ch = text.at(0).unicode();
    char16_t original = ch;
    if (form && form != c && form->GetKeyPreview() && form->DoKeyPress(ch)) return true;
    if (!holder->Live()) return true;
    if (c->DoKeyPress(ch)) return true;
    if (!holder->Live()) return true;
    if (ch != original) *replacement = new QKeyEvent(e->type(), e->key(), e->modifiers(), QString(QChar(ch)));
  }
  if (form && (key == VK_RETURN || key == VK_ESCAPE) && vcl_detail::DialogKey(form, c, key)) return true;
  return false;
}

bool KeyRelease(ControlHolder* holder, QKeyEvent* e) {
  auto* c = dynamic_cast<TWinControl*>(holder->Live());
  if (!c) return false;
  e->accept();
  WORD key = vcl_detail::VirtualKey(e->key());
  if (key == 0) return false;
  TShiftState shift = vcl_detail::ShiftFromModifiers(e->modifiers(), Qt::NoButton);
  TCustomForm* form = GetParentForm(c);
  if (form && form != c && form->GetKeyPreview() && form->DoKeyUp(key, shift)) return true;
  if (!holder->Live()) return true;
  return c->DoKeyUp(key, shift);
}

void FocusIn(ControlHolder* holder, Qt::FocusReason reason) {
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  if (auto* c = dynamic_cast<TWinControl*>(holder->Live())) c->DoEnter();
}

void FocusOut(ControlHolder* holder, Qt::FocusReason reason) {
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  if (auto* c = dynamic_cast<TWinControl*>(holder->Live())) c->DoExit();
}

void Resized(ControlHolder* holder) {
  TControl* c = holder->Live();
  if (!c || !c->QtWidget()) return;
  if (auto* form = dynamic_cast<TCustomForm*>(c)) {
    QSize s = c->QtWidget()->size();
    form->UserResized(s.width(), s.height());
    return;
  }
  QSize s = c->QtWidget()->size();
  if (s.width() != c->GetWidth() || s.height() != c->GetHeight()) {
    c->SetBounds(c->GetLeft(), c->GetTop(), s.width(), s.height());
  }
}

void Painted(ControlHolder* holder, QWidget* widget) {
  TControl* c = holder->Live();
  if (!c) return;
  auto hook = PaintHooks().find(c);
  bool custom = dynamic_cast<TCustomControl*>(c) != nullptr;
  auto* form = dynamic_cast<TCustomForm*>(c);
  bool formPaint = form && form->OnPaint;
  if (hook == PaintHooks().end() && !custom && !formPaint) return;
  QPainter painter(widget);
  if (custom) {
    painter.save();
    ControlAccess::PaintCustom(static_cast<TCustomControl*>(c), &painter, widget->size());
    painter.restore();
  }
  if (formPaint) {
    painter.save();
    form->DoPaint(&painter);
    painter.restore();
  }
  hook = PaintHooks().find(c);
  if (hook != PaintHooks().end()) hook->second(painter);
}

}  // namespace events
}  // namespace vcl_qt
