// Forms (top-level windows, modal runs, closing, window states) and data
// modules.
#include <vcl/Forms.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <set>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Messages.h>

#include "Internal.h"
#include "TestHookInternal.h"

using vcl_detail::ControlAccess;
using vcl_detail::FormList;
using vcl_detail::ToQ;

namespace {

// Registries live until the process ends (forms are freed at exit, after
// the statics made later than the exit handler are gone).
std::set<TCustomForm*>& LiveForms() {
  // Posted callbacks below look a form up in this set before touching it, so a form freed in the
  // meantime is skipped.
  static auto* forms = new std::set<TCustomForm*>;
  return *forms;
}

// The last window that was active while shown.
QPointer<QWidget>& LastShownActive() {
  // A `QPointer` becomes null when its widget is deleted, so a destroyed window is never handed
  // back.
  static auto* window = new QPointer<QWidget>;
  return *window;
}

// The window the program counts as active: Qt's active window, but while that
// is a hidden one, the window that was active before it.
QWidget* ProgramActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  // Example: a progress window that is activated and hidden at once still counts as active in Qt,
  // but here the window before it is returned.
  return active && !active->isVisible() ? LastShownActive().data() : active;
}

// The top-level widget of a form. It turns Qt's close, window-state, activation and move events
// into calls on the form.
class FormWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit FormWidget(TCustomForm* form) : ControlWidget<QWidget>(form) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  TCustomForm* Form() const { return static_cast<TCustomForm*>(Live()); }

  void closeEvent(QCloseEvent* e) override {
    // Qt's close is always ignored. The form decides through `WM_CLOSE`, whose default handling
    // calls `Close`, which may hide, minimize, free or refuse.
    e->ignore();
    if (TCustomForm* f = Form()) f->CloseRequested();
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    TCustomForm* f = Form();
    // A docked form, which is not a window, ignores these events.
    if (!f || !isWindow()) return;
    if (e->type() == QEvent::WindowStateChange) {
      Qt::WindowStates s = windowState();
      // When both flags are set, minimized wins over maximized.
      TWindowState state = (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
      f->WindowStateRequested(state);
    } else if (e->type() == QEvent::ActivationChange) {
      QWidget* now = QApplication::activeWindow();
      if (now == this && !isVisible()) {
        // The window system's late answer to an activation asked for while the
        // window showed (shown and hidden with no events between, as a short
        // operation's progress window): a hidden window is never active, so the
        // window that was active is active again, and the program sees
        // neither change.
        QWidget* back = LastShownActive();
        if (back && back->isVisible()) back->activateWindow();
        return;
      }
      if (now && now->isVisible()) LastShownActive() = now;
      const bool active = ProgramActiveWindow() == this;
      // `toldActive_` stops the same state from being reported twice, for example when activation
      // moves between two other windows.
      if (active == toldActive_) return;
      toldActive_ = active;
      // Activation counts as by mouse while any mouse button is down.
      f->DoActivate(active, QGuiApplication::mouseButtons() != Qt::NoButton);
    }
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    TCustomForm* f = Form();
    // A top-level widget's geometry excludes the frame; `UserMoved` subtracts the frame extents to
    // get the form's position.
    if (f && isWindow()) f->UserMoved(geometry().x(), geometry().y());
  }

 private:
  // Whether the program was last told that the window is active.
  bool toldActive_ = false;
};

}  // namespace

namespace vcl_detail {

// Every form in order of creation; each form's destructor removes it.
std::vector<TCustomForm*>& FormList() {
  static auto* forms = new std::vector<TCustomForm*>;
  return *forms;
}

// While painting, the canvas draws through the painter; otherwise it draws to the form's widget
// target.
void ControlAccess::SetFormCanvasTarget(TCustomForm* f, QPainter* p, QSize size) {
  if (p)
    f->canvas_->SetTarget(std::make_unique<PainterTarget>(p, size));
  else
    f->canvas_->SetTarget(std::make_unique<WidgetTarget>(f));
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new FormWidget(this))),
      canvas_(std::make_unique<TCanvas>(std::make_unique<vcl_detail::WidgetTarget>(this))),
      icon_(std::make_unique<TIcon>()) {
  borderIcons_ << biSystemMenu << biMinimize << biMaximize;
  // The window icon follows every change of `Icon`.
  icon_->OnChange = [this](TObject*) {
    if (widget_) widget_->setWindowIcon(QIcon(QPixmap::fromImage(vcl_qt::Image(icon_.get()))));
  };
  // A new form starts hidden with an outer size of 320 by 240.
  SetVisibleFlag(false);
  SetBoundsFields(0, 0, 320, 240);
  widget_->setWindowFlags(Qt::Window);
  ApplyWindowFlags();
  ApplyText();
  ApplyGeometry();
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, vcl_qt::ToQColor(GetColor()));
  widget_->setPalette(pal);
  ApplyFontToWidget();
  LiveForms().insert(this);
  FormList().push_back(this);
  GetHandle();
  // A form made with `new` gets OnCreate once the constructor has returned.
  TCustomForm* self = this;
  // `LiveForms` skips a form freed before this runs. `createFired_` skips a form that `Show` or
  // `ShowModal` already built.
  vcl_detail::PostToMain([self] {
    if (LiveForms().count(self) && !self->createFired_) self->AfterConstruction();
  });
}

TCustomForm::~TCustomForm() {
  // Removed from both registries here so that posted callbacks skip it from now on.
  destroying_ = true;
  LiveForms().erase(this);
  auto& list = FormList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Application->FormDestroyed(this);
  if (widget_) widget_->hide();
}

// Runs once. When `Visible` was set before this point, `SetVisible` only stored the flag. The flag
// is cleared first because `SetVisible` returns at once when the flag already matches.
void TCustomForm::AfterConstruction() {
  if (createFired_) return;
  createFired_ = true;
  TWinControl::AfterConstruction();
  if (OnCreate) Fire([&] { OnCreate(this); });
  if (GetVisible() && !shownOnce_) {
    // Visible was set while the form was being built: show it now.
    SetVisibleFlag(false);
    SetVisible(true);
  }
}

void TCustomForm::BeforeDestruction() {
  // `OnDestroy` fires unless destruction is already marked. A modal form gets `mrCancel` so its
  // loop ends.
  if (!Destroying() && OnDestroy) Fire([&] { OnDestroy(this); });
  if (modal_) modalResult_ = mrCancel;
  TWinControl::BeforeDestruction();
  MarkDestroying();
}

// Fixed frame sizes for each border style; a docked form or `bsNone` has none. Example:
// `bsSizeable` at 320×240 gives a 304×202 client.
void TCustomForm::FrameExtents(int& left, int& top, int& right, int& bottom) const {
  left = top = right = bottom = 0;
  if (!IsTopLevel()) return;
  switch (borderStyle_) {
    case bsNone: return;
    case bsSizeable:
      left = right = bottom = 8;
      top = 30;
      return;
    case bsSizeToolWin:
      left = right = bottom = 8;
      top = 25;
      return;
    case bsToolWindow:
      left = right = bottom = 3;
      top = 22;
      return;
    case bsSingle:
    case bsDialog:
      left = right = bottom = 3;
      top = 26;
      return;
  }
}

int TCustomForm::GetClientWidth() const {
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  // The client size is never negative, even when the window is smaller than its frame.
  return std::max(GetWidth() - l - r, 0);
}
int TCustomForm::GetClientHeight() const {
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  return std::max(GetHeight() - t - b, 0);
}
void TCustomForm::SetClientWidth(int v) {
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  // Example: a client width of 304 under `bsSizeable` sets the outer width to 320.
  SetWidth(v + l + r);
}
void TCustomForm::SetClientHeight(int v) {
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  SetHeight(v + t + b);
}

MINMAXINFO TCustomForm::TrackLimits() {
  MINMAXINFO info;
  int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  info.ptMaxSize = POINT{sw, sh};
  info.ptMaxPosition = POINT{0, 0};
  info.ptMinTrackSize = POINT{0, 0};
  // The default limits are the screen for maximizing and 0 to four times the screen for tracking;
  // a `WM_GETMINMAXINFO` handler may change them. A zero-sized screen still gives a positive
  // maximum.
  info.ptMaxTrackSize = POINT{std::max(sw, 1) * 4, std::max(sh, 1) * 4};
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  if (IsTopLevel() && widget_) {
    MINMAXINFO info = TrackLimits();
    // Example: a handler setting a minimum of 400 and a maximum of 300 makes 400 the upper bound
    // too, so any width becomes 400.
    width = std::clamp(width, static_cast<int>(info.ptMinTrackSize.x),
                       std::max(static_cast<int>(info.ptMaxTrackSize.x), static_cast<int>(info.ptMinTrackSize.x)));
    height = std::clamp(height, static_cast<int>(info.ptMinTrackSize.y),
                        std::max(static_cast<int>(info.ptMaxTrackSize.y), static_cast<int>(info.ptMinTrackSize.y)));
  }
  TWinControl::SetBounds(left, top, width, height);
}

// The widget holds only the client area, placed at the form's position plus the frame. Example:
// `bsSingle` at (100, 50), 320×240 gives the widget (103, 76, 314, 211). Sizeable styles take
// their limits from `TrackLimits`; others get a fixed size.
void TCustomForm::ApplyGeometry() {
  if (!widget_) return;
  if (!IsTopLevel()) {
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    TWinControl::ApplyGeometry();
    return;
  }
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  int cw = GetClientWidth(), ch = GetClientHeight();
  bool sizeable = borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin;
  if (sizeable) {
    MINMAXINFO info = TrackLimits();
    widget_->setMinimumSize(std::max(static_cast<int>(info.ptMinTrackSize.x) - l - r, 0),
                            std::max(static_cast<int>(info.ptMinTrackSize.y) - t - b, 0));
    widget_->setMaximumSize(std::clamp(static_cast<int>(info.ptMaxTrackSize.x) - l - r, 1, QWIDGETSIZE_MAX),
                            std::clamp(static_cast<int>(info.ptMaxTrackSize.y) - t - b, 1, QWIDGETSIZE_MAX));
  } else {
    widget_->setFixedSize(cw, ch);
  }
  widget_->setGeometry(GetLeft() + l, GetTop() + t, cw, ch);
}

void TCustomForm::SetToolWindow(bool on) {
  if (toolWindow_ == on) return;
  toolWindow_ = on;
  ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags() {
  if (!widget_ || !IsTopLevel()) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    case bsDialog: flags = Qt::Dialog; break;
    default: break;
  }
  if (borderStyle_ != bsNone) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons_.Contains(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // The minimize button appears only for `bsSingle` and `bsSizeable`; the maximize button only
    // for `bsSizeable`.
    if (borderIcons_.Contains(biMinimize) && borderStyle_ != bsDialog && borderStyle_ != bsToolWindow &&
        borderStyle_ != bsSizeToolWin)
      flags |= Qt::WindowMinimizeButtonHint;
    if (borderIcons_.Contains(biMaximize) && borderStyle_ == bsSizeable) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // `ToolWindow` makes the window a tool window whatever its border style.
  if (toolWindow_) flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
  // A window of another window: the desktop keeps a plain window in front of
  // the one it is transient for only when it is of the dialog kind.
  if (popupParent_ && (flags & Qt::WindowType_Mask) == Qt::Window) flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
  if (widget_->windowFlags() == flags) return;
  bool shown = widget_->isVisible();
  // `setWindowFlags` hides a shown widget, which is why it is shown again below.
  widget_->setWindowFlags(flags);
  // New flags may give the form a new native window, which is made transient again.
  if (popupParent_) ApplyPopupParent();
  if (shown) widget_->show();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  // The client area keeps its size; the outer size follows the frame.
  int cw = GetClientWidth(), ch = GetClientHeight();
  borderStyle_ = style;
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  SetBoundsFields(GetLeft(), GetTop(), cw + l + r, ch + t + b);
  ApplyWindowFlags();
  ApplyGeometry();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  ApplyWindowFlags();
}

void TCustomForm::ApplyText() {
  if (!widget_) return;
  // An untitled window names the application (the desktop would name it by the
  // program file otherwise).
  String text = GetText();
  if (text.IsEmpty() && IsTopLevel()) text = Application->GetTitle();
  widget_->setWindowTitle(vcl_detail::StripAccel(ToQ(text)));
}

void TCustomForm::SetPopupMode(TPopupMode m) {
  popupMode_ = m;
  // `pmNone` also drops any popup parent.
  if (m == pmNone) SetPopupParent(nullptr);
}

void TCustomForm::SetPopupParent(TCustomForm* parent) {
  // A form cannot be its own popup parent, so itself counts as none. The free notification clears
  // the parent when that form is freed.
  if (parent == this) parent = nullptr;
  if (popupParent_ == parent) return;
  if (popupParent_) popupParent_->RemoveFreeNotification(this);
  popupParent_ = parent;
  if (parent) {
    parent->FreeNotification(this);
    popupMode_ = pmExplicit;
  }
  ApplyWindowFlags();
  ApplyPopupParent();
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The freed popup parent is forgotten; the flags are recomputed unless this form is going away
  // too.
  if (operation == opRemove && component == popupParent_) {
    popupParent_ = nullptr;
    if (!Destroying()) ApplyWindowFlags();
  }
}

void TCustomForm::ApplyPopupParent() {
  if (!widget_ || !IsTopLevel()) return;
  QWidget* over = nullptr;
  if (popupParent_ && popupParent_->QtWidget()) over = popupParent_->QtWidget()->window();
  // With no parent and no native window yet, there is no transient parent to set or clear.
  if (!over && !widget_->windowHandle()) return;
  // Both need their native windows for the one to be transient for the other.
  widget_->winId();
  QWindow* window = widget_->windowHandle();
  QWindow* parentWindow = nullptr;
  if (over) {
    over->winId();
    parentWindow = over->windowHandle();
  }
  if (window && window->transientParent() != parentWindow) window->setTransientParent(parentWindow);
}

// Moves a normal top-level window left or up until it fits the work area, then right or down so
// its top-left is on it. Example: area 1920×1040 from (0, 0), form 400×300 at (1700, 900): it
// moves to (1520, 740). A form larger than the area keeps its top-left at the area's corner.
void TCustomForm::KeepOnWorkArea() {
  if (!IsTopLevel() || windowState_ != wsNormal) return;
  const TRect area = Screen->GetWorkAreaRect();
  if (area.Width() <= 0 || area.Height() <= 0) return;
  const int w = GetWidth(), h = GetHeight();
  int left = GetLeft(), top = GetTop();
  if (left + w > area.Right) left = area.Right - w;
  if (top + h > area.Bottom) top = area.Bottom - h;
  left = std::max(left, static_cast<int>(area.Left));
  top = std::max(top, static_cast<int>(area.Top));
  if (left != GetLeft() || top != GetTop()) SetBoundsFields(left, top, w, h);
}

void TCustomForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // Waking the event dispatcher lets the `HandleMessage` that `ShowModal` waits in return, so the
  // loop sees the result.
  if (modal_ && result != mrNone)
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

TWinControl* TCustomForm::GetActiveControl() const {
  if (!widget_) return nullptr;
  QWidget* focus = vcl_detail::ProgramFocus(widget_->focusWidget());
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    // The first widget up from the focus that belongs to a `TWinControl` gives the result; the
    // form itself gives null.
    if (auto* c = dynamic_cast<TWinControl*>(vcl_qt::ControlOf(w))) return c == this ? nullptr : c;
  }
  return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (!control || !control->QtWidget()) return;
  // A form that is not showing only has the focus recorded in Qt.
  if (GetShowing())
    control->SetFocus();
  else
    control->QtWidget()->setFocus(Qt::OtherFocusReason);
}

bool TCustomForm::GetActive() const { return widget_ && widget_->isActiveWindow(); }

void TCustomForm::SetParent(TWinControl* parent) {
  if (parent == GetParent()) return;
  bool wasTop = IsTopLevel();
  // A docked form has no frame, so its client size becomes its outer size.
  if (parent && wasTop) {
    // Docked: the outer size becomes the panel content's size.
    int cw = GetClientWidth(), ch = GetClientHeight();
    SetBoundsFields(GetLeft(), GetTop(), cw, ch);
  }
  TWinControl::SetParent(parent);
  if (!widget_) return;
  if (parent) {
    widget_->setWindowFlags(Qt::Widget);
    ApplyGeometry();
    // The widget is shown only once the form is built and `Visible` is set.
    widget_->setVisible(GetVisible() && createFired_);
  } else {
    widget_->setWindowFlags(Qt::Window);
    ApplyWindowFlags();
    ApplyPopupParent();
    ApplyText();
    ApplyGeometry();
    widget_->setVisible(GetVisible() && createFired_);
  }
}

// Example: `poScreenCenter` with a 400×300 form on a 1920×1080 screen gives (760, 390).
// `poOwnerFormCenter` falls back to the main form when the owner is not a visible form, then to
// the screen. `poDefault` centres only on the first show.
void TCustomForm::PlaceForShow() {
  if (!IsTopLevel()) return;
  int w = GetWidth(), h = GetHeight();
  auto centerOn = [&](int left, int top, int width, int height) {
    SetBoundsFields(left + (width - w) / 2, top + (height - h) / 2, w, h);
  };
  TCustomForm* over = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter: centerOn(0, 0, Screen->GetWidth(), Screen->GetHeight()); break;
    case poOwnerFormCenter: over = dynamic_cast<TCustomForm*>(GetOwner()); [[fallthrough]];
    case poMainFormCenter:
      if (!over || !over->GetVisible()) over = Application->GetMainForm();
      if (over && over != this && over->GetVisible()) {
        // Centring uses the top-level form that contains `over`.
        TCustomForm* top = GetParentForm(over);
        if (!top) top = over;
        centerOn(top->GetLeft(), top->GetTop(), top->GetWidth(), top->GetHeight());
      } else {
        centerOn(0, 0, Screen->GetWidth(), Screen->GetHeight());
      }
      break;
    case poDefault:
    case poDefaultPosOnly:
      if (!shownOnce_) centerOn(0, 0, Screen->GetWidth(), Screen->GetHeight());
      break;
    default: break;
  }
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == GetVisible()) return;
  if (!createFired_) {
    // Shown once the form has been built (after OnCreate).
    SetVisibleFlag(visible);
    return;
  }
  // The order for showing: flag, `OnShow`, placement, keeping on the work area, flags, popup
  // parent, geometry, showing in the stored state, then raising and activating.
  if (visible) {
    SetVisibleFlag(true);
    DoShow();
    if (!GetVisible()) return;  // OnShow hid it again
    shownOnce_ = true;
    if (widget_) {
      if (IsTopLevel()) {
        PlaceForShow();
        KeepOnWorkArea();
        ApplyWindowFlags();
        ApplyPopupParent();
        ApplyGeometry();
        if (windowState_ == wsMinimized)
          widget_->showMinimized();
        else if (windowState_ == wsMaximized)
          widget_->showMaximized();
        else
          widget_->show();
        if (!vcl_detail::Headless()) widget_->raise();
        widget_->activateWindow();
      } else {
        widget_->show();
      }
    }
    // A parent that aligns this form lays its children out again.
    if (GetParent() && GetAlign() != alNone) GetParent()->Realign();
  } else {
    HideWindow();
  }
}

void TCustomForm::HideWindow() {
  // Does nothing when already hidden; `OnHide` runs after the widget is hidden.
  if (!GetVisible()) return;
  SetVisibleFlag(false);
  if (widget_) widget_->hide();
  DoHide();
  if (GetParent() && GetAlign() != alNone) GetParent()->Realign();
}

void TCustomForm::VisibleChanged() {}

void TCustomForm::DoShow() {
  if (OnShow) Fire([&] { OnShow(this); });
}

void TCustomForm::DoHide() {
  if (OnHide) Fire([&] { OnHide(this); });
}

void TCustomForm::DoActivate(bool active, bool byMouse) {
  if (!EventsAllowed()) return;
  // Activation by mouse sends `WA_CLICKACTIVE`. The window messages go first, then the form's
  // event, then the application's.
  Perform(WM_ACTIVATE, active ? (byMouse ? WA_CLICKACTIVE : WA_ACTIVE) : WA_INACTIVE, 0);
  Perform(active ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  if (active) {
    if (OnActivate) Fire([&] { OnActivate(this); });
    if (Application->OnActivate) vcl_detail::Guard(Application, [&] { Application->OnActivate(Application); });
  } else {
    if (OnDeactivate) Fire([&] { OnDeactivate(this); });
    if (Application->OnDeactivate) vcl_detail::Guard(Application, [&] { Application->OnDeactivate(Application); });
  }
}

void TCustomForm::DoPaint(void* painter) {
  auto* p = static_cast<QPainter*>(painter);
  // The canvas is bound to the painter only while `OnPaint` runs.
  ControlAccess::SetFormCanvasTarget(this, p, widget_ ? widget_->size() : QSize());
  if (OnPaint) Fire([&] { OnPaint(this); });
  ControlAccess::SetFormCanvasTarget(this, nullptr, QSize());
}

void TCustomForm::Resized() { TWinControl::Resized(); }

// A docked form compares its outer size. A top-level form converts the client size to outer size,
// and a `WM_SIZING` handler may change it. A changed size is applied to the widget later, from the
// event loop. `WM_SIZE` packs the client height in the high 16 bits and the width in the low 16:
// 304×202 gives (202 << 16) | 304.
void TCustomForm::UserResized(int clientWidth, int clientHeight) {
  if (!IsTopLevel()) {
    if (clientWidth != GetWidth() || clientHeight != GetHeight())
      SetBounds(GetLeft(), GetTop(), clientWidth, clientHeight);
    return;
  }
  if (clientWidth == GetClientWidth() && clientHeight == GetClientHeight()) return;
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  // The user's new size goes through WM_SIZING, which may change it.
  RECT rect{GetLeft(), GetTop(), GetLeft() + clientWidth + l + r, GetTop() + clientHeight + t + b};
  RECT proposed = rect;
  Perform(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&rect));
  SetBoundsFields(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (rect.left != proposed.left || rect.top != proposed.top || rect.right != proposed.right ||
      rect.bottom != proposed.bottom) {
    TCustomForm* self = this;
    vcl_detail::PostToMain([self] {
      if (LiveForms().count(self)) self->ApplyGeometry();
    });
  }
  Perform(WM_SIZE, windowState_ == wsMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
          static_cast<LPARAM>((GetClientHeight() << 16) | (GetClientWidth() & 0xFFFF)));
  Resized();
}

void TCustomForm::UserMoved(int x, int y) {
  if (!IsTopLevel()) return;
  int l, t, r, b;
  FrameExtents(l, t, r, b);
  // Example: a `bsSizeable` widget at (108, 130) puts the form at (100, 100).
  if (x - l == GetLeft() && y - t == GetTop()) return;
  SetBoundsFields(x - l, y - t, GetWidth(), GetHeight());
  Perform(WM_MOVE, 0, static_cast<LPARAM>((y << 16) | (x & 0xFFFF)));
}

void TCustomForm::SetWindowState(TWindowState state) {
  TWindowState old = windowState_;
  windowState_ = state;
  // The state is always stored, but only a visible top-level window shows it; hidden forms take it
  // on their next show.
  if (widget_ && IsTopLevel() && GetVisible()) {
    if (state == wsMinimized)
      widget_->showMinimized();
    else if (state == wsMaximized)
      widget_->showMaximized();
    else
      widget_->showNormal();
  }
  if (old != state) Application->NotifyWindowState(this, old, state);
}

// A window-state change from the user goes through `WM_SYSCOMMAND`. It is accepted only when the
// message reaches `DefaultHandler`, which sets `defaultHandled_`. Otherwise the window is put back
// in its old state from the event loop.
void TCustomForm::WindowStateRequested(TWindowState state) {
  if (state == windowState_) return;
  WPARAM command = state == wsMinimized ? SC_MINIMIZE : state == wsMaximized ? SC_MAXIMIZE : SC_RESTORE;
  defaultHandled_ = false;
  restoreState_ = windowState_;
  Perform(WM_SYSCOMMAND, command, 0);
  if (defaultHandled_) {
    TWindowState old = windowState_;
    windowState_ = state;
    Application->NotifyWindowState(this, old, state);
  } else {
    // Refused: back to the state the window had.
    TCustomForm* self = this;
    vcl_detail::PostToMain([self] {
      if (!LiveForms().count(self) || !self->widget_) return;
      TWindowState s = self->windowState_;
      if (s == wsMinimized)
        self->widget_->showMinimized();
      else if (s == wsMaximized)
        self->widget_->showMaximized();
      else
        self->widget_->showNormal();
    });
  }
}

void TCustomForm::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    // `WM_CLOSE` closes the form; `WM_SYSCOMMAND` only marks the command as accepted.
    case WM_CLOSE: Close(); return;
    case WM_SYSCOMMAND: defaultHandled_ = true; return;
    default: TWinControl::DefaultHandler(Message);
  }
}

void TCustomForm::CloseRequested() { Perform(WM_CLOSE, 0, 0); }

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) {
    bool failed = true;
    Fire([&] {
      OnCloseQuery(this, canClose);
      failed = false;
    });
    // When `Fire` returns without `OnCloseQuery` having finished, `failed` stays true and the
    // close is refused.
    if (failed) return false;
  }
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only sets `mrCancel`; its loop does the closing through `CloseModal`.
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  // The default action is `caHide`, or `caMinimize` for an MDI child. `caNone` keeps the form
  // open; any other action on the main form ends the application.
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  if (OnClose) Fire([&] { OnClose(this, action); });
  if (action == caNone) return;
  if (Application->GetMainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

// A refusal or `caNone` resets the result to `mrNone`, so the modal loop goes on. `caFree` frees
// the form later. An exception also resets the result and is reported.
void TCustomForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      if (OnClose) Fire([&] { OnClose(this, action); });
    }
    if (action == caNone)
      modalResult_ = mrNone;
    else if (action == caFree)
      Release();
  } catch (...) {
    modalResult_ = mrNone;
    Application->HandleException(this);
  }
}

TModalResult TCustomForm::ShowModal() {
  if (!createFired_) AfterConstruction();
  // Only a hidden, non-modal and enabled form can be run modally.
  if (GetVisible() || modal_ || !GetEnabled()) throw EInvalidOperation("Cannot make a visible window modal");
  modalResult_ = mrNone;
  if (vcl_detail::ModalBoxesRefused()) {
    // Nobody is there to answer: it is not shown.
    modalResult_ = mrCancel;
    return mrCancel;
  }
  if (auto answer = vcl_detail::ModalHookAnswer(this)) {
    // Answered by the test hook: the form is not put on the screen.
    modal_ = true;
    SetVisibleFlag(true);
    DoShow();
    TModalResult r = mrCancel;
    vcl_detail::Guard(this, [&] { r = (*answer)(this); });
    // The form's own result wins; otherwise the hook's answer is used, with `mrNone` becoming
    // `mrCancel`.
    if (modalResult_ == mrNone) modalResult_ = r != mrNone ? r : mrCancel;
    TModalResult result = modalResult_;
    CloseModal();
    modal_ = false;
    SetVisibleFlag(false);
    DoHide();
    // `CloseModal` may reset the result to `mrNone`, so the result saved before it is restored and
    // returned.
    modalResult_ = result;
    return result;
  }
  modal_ = true;
  if (widget_ && IsTopLevel()) widget_->setWindowModality(Qt::ApplicationModal);
  TModalResult result = mrCancel;
  vcl_detail::ModalBoxScope above(widget_);
  try {
    SetVisible(true);
    // Each pass checks for termination, then a result, and otherwise handles one message.
    for (;;) {
      // The end of the application or of its session ends it whatever its
      // close handlers would say.
      if (Application->GetTerminated() || vcl_detail::ModalBoxesRefused())
        modalResult_ = mrCancel;
      else if (modalResult_ != mrNone)
        CloseModal();
      if (modalResult_ != mrNone) break;
      Application->HandleMessage();
    }
    result = modalResult_;
  } catch (...) {
    // On an exception, the modal state is undone and the window hidden before it is rethrown.
    modal_ = false;
    if (widget_) widget_->setWindowModality(Qt::NonModal);
    HideWindow();
    throw;
  }
  modal_ = false;
  HideWindow();
  if (widget_) widget_->setWindowModality(Qt::NonModal);
  return result;
}

void TCustomForm::Release() {
  TCustomForm* self = this;
  // The form is freed later from the event loop. A second `Release` finds it gone from `LiveForms`
  // and frees nothing.
  vcl_detail::PostToMain([self] {
    if (LiveForms().count(self)) self->Free();
  });
}

void TCustomForm::Show() {
  // Builds the form now when `Show` comes before the posted `AfterConstruction`.
  if (!createFired_) AfterConstruction();
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (widget_ && IsTopLevel()) {
    if (!vcl_detail::Headless()) widget_->raise();
    widget_->activateWindow();
  } else {
    TWinControl::BringToFront();
  }
}

void TCustomForm::SetFocus() {
  if (widget_ && IsTopLevel()) {
    // A top-level form must be visible and enabled to take the focus.
    if (!GetVisible() || !GetEnabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    widget_->activateWindow();
    widget_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A form inside another window hands the focus on to its control that had
  // it last, as the system's forms do; to its first control in tab order that
  // takes the focus when none of them had it yet.
  QWidget* last = widget_ ? widget_->focusWidget() : nullptr;
  TWinControl::SetFocus();
  auto takes = [this](QWidget* w) {
    // A widget takes the focus only if it lies inside this form and is enabled and visible within
    // it.
    return w && w != widget_ && widget_->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(widget_);
  };
  if (!takes(last)) {
    last = nullptr;
    for (QWidget* w = widget_->nextInFocusChain(); w && w != widget_; w = w->nextInFocusChain())
      if ((w->focusPolicy() & Qt::TabFocus) && takes(w)) {
        last = w;
        break;
      }
  }
  if (last) last->setFocus(Qt::OtherFocusReason);
}
