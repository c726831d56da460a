// Forms, the application object, the screen and the message pump.
#include <vcl/Forms.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QMetaObject>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Messages.h>

#include "Internal.h"
#include "TestHookInternal.h"

using vcl_detail::ControlAccess;
using vcl_detail::FromQ;
using vcl_detail::ToQ;

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// Message boxes of code outside the forms go through the forms layer from the
// start of the program.
const bool g_messageBoxesInstalled = [] {
  SetMessageBoxHandler([](HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    return vcl_detail::ShowMessageBox(owner, text, caption, flags);
  });
  return true;
}();
}  // namespace

namespace {

// Registries live until the process ends (forms are freed at exit, after
// the statics made later than the exit handler are gone).
std::set<TCustomForm*>& LiveForms() {
  static auto* forms = new std::set<TCustomForm*>;
  return *forms;
}
std::vector<TCustomForm*>& FormList() {
  static auto* forms = new std::vector<TCustomForm*>;
  return *forms;
}

class Pump : public QObject {
 public:
  void Wake() {
    if (scheduled_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          scheduled_ = false;
          vcl_detail::DrainMessages();
        },
        Qt::QueuedConnection);
  }

 private:
  std::atomic<bool> scheduled_{false};
};

Pump* g_pump = nullptr;
bool g_cleanupRegistered = false;

void CleanupAtExit() {
  if (!QCoreApplication::instance()) return;
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  if (Application) Application->DestroyComponents();
}

class FormWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit FormWidget(TCustomForm* form) : ControlWidget<QWidget>(form) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  TCustomForm* Form() const { return static_cast<TCustomForm*>(Live()); }

  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (TCustomForm* f = Form()) f->CloseRequested();
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    TCustomForm* f = Form();
    if (!f || !isWindow()) return;
    if (e->type() == QEvent::WindowStateChange) {
      Qt::WindowStates s = windowState();
      TWindowState state = (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
      f->WindowStateRequested(state);
    } else if (e->type() == QEvent::ActivationChange) {
      f->DoActivate(isActiveWindow(), QGuiApplication::mouseButtons() != Qt::NoButton);
    }
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    TCustomForm* f = Form();
    if (f && isWindow()) f->UserMoved(geometry().x(), geometry().y());
  }
};

// The screen size, as the test hook or CORVALEN_SCREEN ("1920x1080" or
// "1920x1080:0,0,1920,1040") sets it, or as Qt reports it.
std::optional<QSize> g_screenSize;
std::optional<QRect> g_workArea;
bool g_screenEnvRead = false;

void ReadScreenEnv() {
  if (g_screenEnvRead) return;
  g_screenEnvRead = true;
  const char* env = std::getenv("CORVALEN_SCREEN");
  if (!env || !*env) return;
  int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
  int n = std::sscanf(env, "%dx%d:%d,%d,%d,%d", &w, &h, &l, &t, &r, &b);
  if (n >= 2 && w > 0 && h > 0) {
    if (!g_screenSize) g_screenSize = QSize(w, h);
    if (n == 6 && !g_workArea) g_workArea = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
  }
}

// Without a display the toolkit ends the process with an abort while it
// starts; say why and end with an error instead.
QtMessageHandler g_startupPreviousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return v && *v ? v : "(not set)";
    };
    std::fprintf(stderr,
                 "The program cannot open a display (DISPLAY %s, WAYLAND_DISPLAY %s, QT_QPA_PLATFORM %s).\n"
                 "Start it on a desktop, or without one under xvfb-run.\n",
                 env("DISPLAY"), env("WAYLAND_DISPLAY"), env("QT_QPA_PLATFORM"));
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (g_startupPreviousHandler)
    g_startupPreviousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Application set-up, pump and helpers

namespace vcl_qt {

bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void EnsureApplication() {
  static bool starting = false;
  if (g_pump || starting) return;
  if (QCoreApplication::instance() && !IsMainThread()) return;
  starting = true;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "corvalen";
    static char* argv[] = {name, nullptr};
    g_startupPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
    new QApplication(argc, argv);
    qInstallMessageHandler(g_startupPreviousHandler);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  const QStringList western{"DejaVu Sans", "IPAPGothic"};
  for (const char* name : {"Tahoma", "Arial", "Arial Unicode MS", "Trebuchet MS", "Segoe UI", "MS Sans Serif",
                           "Microsoft Sans Serif", "Verdana", "MS Shell Dlg", "MS Shell Dlg 2"})
    QFont::insertSubstitutions(name, western);
  QFont::insertSubstitutions("Courier New", {"DejaVu Sans Mono", "IPAGothic"});
  QFont::insertSubstitutions("Times New Roman", {"DejaVu Serif", "IPAMincho"});
  TFont defaultFont;
  QApplication::setFont(ToQFont(&defaultFont));
  vcl_detail::InstallPump();
  starting = false;
}

}  // namespace vcl_qt

namespace vcl_detail {

void InstallPump() {
  if (g_pump) return;
  g_pump = new Pump;
  EnsureThreadQueue();
  SetQueueWakeup([] {
    if (g_pump) g_pump->Wake();
  });
  SetWakeMainThread([] {
    if (g_pump) g_pump->Wake();
  });
  SetMessageBoxHandler([](HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    return ShowMessageBox(owner, text, caption, flags);
  });
  g_pump->Wake();
}

void DrainMessages() {
  CheckSynchronize(0);
  MSG msg;
  int n = 0;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Application->Terminate();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (++n >= 100) {
      // Let the Qt events of the loop run in between; the rest comes next.
      if (g_pump) g_pump->Wake();
      break;
    }
  }
  CheckSynchronize(0);
}

void PostToMain(std::function<void()> fn) {
  vcl_qt::EnsureApplication();
  QMetaObject::invokeMethod(g_pump, std::move(fn), Qt::QueuedConnection);
}

void Guard(TObject* sender, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    Application->HandleException(sender);
  }
}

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

WORD VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WORD>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WORD>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    default: return 0;
  }
}

TShiftState ShiftFromModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s;
  if (modifiers & Qt::ShiftModifier) s << ssShift;
  if (modifiers & Qt::ControlModifier) s << ssCtrl;
  if (modifiers & Qt::AltModifier) s << ssAlt;
  if (buttons & Qt::LeftButton) s << ssLeft;
  if (buttons & Qt::RightButton) s << ssRight;
  if (buttons & Qt::MiddleButton) s << ssMiddle;
  return s;
}

Qt::CursorShape CursorShape(TCursor cursor) {
  switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

void ControlAccess::SetFormCanvasTarget(TCustomForm* f, QPainter* p, QSize size) {
  if (p)
    f->canvas_->SetTarget(std::make_unique<PainterTarget>(p, size));
  else
    f->canvas_->SetTarget(std::make_unique<WidgetTarget>(f));
}

void SetScreenOverride(int width, int height, const TRect* workArea) {
  ReadScreenEnv();
  if (width > 0 && height > 0)
    g_screenSize = QSize(width, height);
  else
    g_screenSize.reset();
  if (workArea)
    g_workArea = QRect(workArea->Left, workArea->Top, workArea->Width(), workArea->Height());
  else
    g_workArea.reset();
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new FormWidget(this))),
      canvas_(std::make_unique<TCanvas>(std::make_unique<vcl_detail::WidgetTarget>(this))),
      icon_(std::make_unique<TIcon>()) {
  borderIcons_ << biSystemMenu << biMinimize << biMaximize;
  icon_->OnChange = [this](TObject*) {
    if (widget_) widget_->setWindowIcon(QIcon(QPixmap::fromImage(vcl_qt::Image(icon_.get()))));
  };
  SetVisibleFlag(false);
  SetBoundsFields(0, 0, 320, 240);
  widget_->setWindowFlags(Qt::Window);
  ApplyWindowFlags();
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
  vcl_detail::PostToMain([self] {
    if (LiveForms().count(self) && !self->createFired_) self->AfterConstruction();
  });
}

TCustomForm::~TCustomForm() {
  destroying_ = true;
  LiveForms().erase(this);
  auto& list = FormList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Application->FormDestroyed(this);
  if (widget_) widget_->hide();
}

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
  if (!Destroying() && OnDestroy) Fire([&] { OnDestroy(this); });
  if (modal_) modalResult_ = mrCancel;
  TWinControl::BeforeDestruction();
  MarkDestroying();
}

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
  info.ptMaxTrackSize = POINT{std::max(sw, 1) * 4, std::max(sh, 1) * 4};
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  if (IsTopLevel() && widget_) {
    MINMAXINFO info = TrackLimits();
    width = std::clamp(width, static_cast<int>(info.ptMinTrackSize.x),
                       std::max(static_cast<int>(info.ptMaxTrackSize.x), static_cast<int>(info.ptMinTrackSize.x)));
    height = std::clamp(height, static_cast<int>(info.ptMinTrackSize.y),
                        std::max(static_cast<int>(info.ptMaxTrackSize.y), static_cast<int>(info.ptMinTrackSize.y)));
  }
  TWinControl::SetBounds(left, top, width, height);
}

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
    if (borderIcons_.Contains(biMinimize) && borderStyle_ != bsDialog && borderStyle_ != bsToolWindow &&
        borderStyle_ != bsSizeToolWin)
      flags |= Qt::WindowMinimizeButtonHint;
    if (borderIcons_.Contains(biMaximize) && borderStyle_ == bsSizeable) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (widget_->windowFlags() == flags) return;
  bool shown = widget_->isVisible();
  widget_->setWindowFlags(flags);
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
  if (widget_) widget_->setWindowTitle(vcl_detail::StripAccel(ToQ(GetText())));
}

void TCustomForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  if (modal_ && result != mrNone)
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

TWinControl* TCustomForm::GetActiveControl() const {
  if (!widget_) return nullptr;
  QWidget* focus = widget_->focusWidget();
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    if (auto* c = dynamic_cast<TWinControl*>(vcl_qt::ControlOf(w))) return c == this ? nullptr : c;
  }
  return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (!control || !control->QtWidget()) return;
  if (GetShowing())
    control->SetFocus();
  else
    control->QtWidget()->setFocus(Qt::OtherFocusReason);
}

bool TCustomForm::GetActive() const { return widget_ && widget_->isActiveWindow(); }

void TCustomForm::SetParent(TWinControl* parent) {
  if (parent == GetParent()) return;
  bool wasTop = IsTopLevel();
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
    widget_->setVisible(GetVisible() && createFired_);
  } else {
    widget_->setWindowFlags(Qt::Window);
    ApplyWindowFlags();
    ApplyGeometry();
    widget_->setVisible(GetVisible() && createFired_);
  }
}

void TCustomForm::PlaceForShow() {
  if (!IsTopLevel()) return;
  int w = GetWidth(), h = GetHeight();
  auto centerOn = [&](int left, int top, int width, int height) {
    SetBoundsFields(left + (width - w) / 2, top + (height - h) / 2, w, h);
  };
  TCustomForm* over = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      centerOn(0, 0, Screen->GetWidth(), Screen->GetHeight());
      break;
    case poOwnerFormCenter:
      over = dynamic_cast<TCustomForm*>(GetOwner());
      [[fallthrough]];
    case poMainFormCenter:
      if (!over || !over->GetVisible()) over = Application->GetMainForm();
      if (over && over != this && over->GetVisible()) {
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
    default:
      break;
  }
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == GetVisible()) return;
  if (!createFired_) {
    // Shown once the form has been built (after OnCreate).
    SetVisibleFlag(visible);
    return;
  }
  if (visible) {
    SetVisibleFlag(true);
    DoShow();
    if (!GetVisible()) return;  // OnShow hid it again
    shownOnce_ = true;
    if (widget_) {
      if (IsTopLevel()) {
        PlaceForShow();
        ApplyWindowFlags();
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
    if (GetParent() && GetAlign() != alNone) GetParent()->Realign();
  } else {
    HideWindow();
  }
}

void TCustomForm::HideWindow() {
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
  ControlAccess::SetFormCanvasTarget(this, p, widget_ ? widget_->size() : QSize());
  if (OnPaint) Fire([&] { OnPaint(this); });
  ControlAccess::SetFormCanvasTarget(this, nullptr, QSize());
}

void TCustomForm::Resized() { TWinControl::Resized(); }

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
  if (x - l == GetLeft() && y - t == GetTop()) return;
  SetBoundsFields(x - l, y - t, GetWidth(), GetHeight());
  Perform(WM_MOVE, 0, static_cast<LPARAM>((y << 16) | (x & 0xFFFF)));
}

void TCustomForm::SetWindowState(TWindowState state) {
  TWindowState old = windowState_;
  windowState_ = state;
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
    case WM_CLOSE:
      Close();
      return;
    case WM_SYSCOMMAND:
      defaultHandled_ = true;
      return;
    default:
      TWinControl::DefaultHandler(Message);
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
    if (failed) return false;
  }
  return canClose;
}

void TCustomForm::Close() {
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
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
  if (GetVisible() || modal_ || !GetEnabled())
    throw EInvalidOperation("Cannot make a visible window modal");
  modalResult_ = mrNone;
  if (auto answer = vcl_detail::ModalHookAnswer(this)) {
    // Answered by the test hook: the form is not put on the screen.
    modal_ = true;
    SetVisibleFlag(true);
    DoShow();
    TModalResult r = mrCancel;
    vcl_detail::Guard(this, [&] { r = (*answer)(this); });
    if (modalResult_ == mrNone) modalResult_ = r != mrNone ? r : mrCancel;
    TModalResult result = modalResult_;
    CloseModal();
    modal_ = false;
    SetVisibleFlag(false);
    DoHide();
    modalResult_ = result;
    return result;
  }
  modal_ = true;
  if (widget_ && IsTopLevel()) widget_->setWindowModality(Qt::ApplicationModal);
  TModalResult result = mrCancel;
  try {
    SetVisible(true);
    for (;;) {
      if (Application->GetTerminated())
        modalResult_ = mrCancel;
      else if (modalResult_ != mrNone)
        CloseModal();
      if (modalResult_ != mrNone) break;
      Application->HandleMessage();
    }
    result = modalResult_;
  } catch (...) {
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
  vcl_detail::PostToMain([self] {
    if (LiveForms().count(self)) self->Free();
  });
}

void TCustomForm::Show() {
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
    if (!GetVisible() || !GetEnabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    widget_->activateWindow();
    widget_->setFocus(Qt::OtherFocusReason);
    return;
  }
  TWinControl::SetFocus();
}

// ---------------------------------------------------------------------------
// TDataModule

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
TDataModule::~TDataModule() = default;

void TDataModule::AfterConstruction() {
  if (constructed_) return;
  TComponent::AfterConstruction();
  if (OnCreate) vcl_detail::Guard(this, [&] { OnCreate(this); });
}

void TDataModule::BeforeDestruction() {
  if (OnDestroy && !Destroying()) vcl_detail::Guard(this, [&] { OnDestroy(this); });
  TComponent::BeforeDestruction();
  MarkDestroying();
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void TApplication::Initialize() { vcl_qt::EnsureApplication(); }

void TApplication::FormCreated(TComponent* component) {
  if (!mainForm_)
    if (auto* form = dynamic_cast<TCustomForm*>(component)) mainForm_ = form;
}

void TApplication::FormDestroyed(TCustomForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::SetTitle(const String& title) {
  title_ = title;
  if (QCoreApplication::instance()) QGuiApplication::setApplicationDisplayName(ToQ(title));
}

String TApplication::GetExeName() const {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return String();
  path[n] = 0;
  return String(std::string(path));
}

HWND TApplication::GetHandle() {
  if (!hwnd_) {
    vcl_qt::EnsureApplication();
    hwnd_ = CreateMessageWindow([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_CLOSE) Application->Terminate();
      return 0;
    });
  }
  return hwnd_;
}

bool TApplication::GetActive() const { return QApplication::activeWindow() != nullptr; }

void TApplication::Run() {
  vcl_qt::EnsureApplication();
  if (terminated_) {
    ProcessMessages();
    return;
  }
  if (mainForm_ && showMainForm_) {
    try {
      mainForm_->Show();
    } catch (...) {
      HandleException(this);
    }
  }
  while (!terminated_) HandleMessage();
  // The application frees its forms when the program ends. The handler is
  // registered now, so that it runs before everything made until now is gone.
  if (!g_cleanupRegistered) {
    g_cleanupRegistered = true;
    std::atexit(CleanupAtExit);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance())
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

void TApplication::ProcessMessages() {
  vcl_qt::EnsureApplication();
  vcl_detail::DrainMessages();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  vcl_detail::DrainMessages();
}

void TApplication::HandleMessage() {
  vcl_qt::EnsureApplication();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int TApplication::MessageBox(const String& text, const String& caption, int flags) {
  vcl_qt::EnsureApplication();
  HWND owner = mainForm_ ? mainForm_->GetHandle() : nullptr;
  return vcl_detail::ShowMessageBox(owner, text, caption, static_cast<UINT>(flags));
}

void TApplication::ShowException(const Exception* e) {
  String message = e ? e->Message : String();
  if (!message.IsEmpty() && message[message.Length()] > u'.') message += u'.';
  String title = title_;
  if (title.IsEmpty()) {
    String exe = GetExeName();
    int slash = exe.LastDelimiter("/");
    title = exe.SubString(slash + 1, exe.Length());
  }
  MessageBox(message, title, MB_OK | MB_ICONSTOP);
}

void TApplication::ShowException(const std::exception& e) {
  Exception wrapped(String(e.what()));
  ShowException(&wrapped);
}

void TApplication::HandleException(TObject* sender) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnException)
      OnException(sender, &e);
    else
      ShowException(&e);
  } catch (const std::exception& e) {
    Exception wrapped(String(e.what()));
    if (OnException)
      OnException(sender, &wrapped);
    else
      ShowException(&wrapped);
  } catch (...) {
    Exception wrapped{String()};
    if (OnException)
      OnException(sender, &wrapped);
    else
      ShowException(&wrapped);
  }
}

void TApplication::Minimize() {
  if (mainForm_) mainForm_->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  if (mainForm_ && mainForm_->GetWindowState() == wsMinimized) mainForm_->SetWindowState(wsNormal);
}

void TApplication::BringToFront() {
  if (mainForm_) mainForm_->BringToFront();
}

void TApplication::NotifyWindowState(TCustomForm* form, TWindowState oldState, TWindowState newState) {
  if (form != mainForm_) return;
  if (newState == wsMinimized && oldState != wsMinimized) {
    minimized_ = true;
    if (OnMinimize) vcl_detail::Guard(this, [&] { OnMinimize(this); });
  } else if (oldState == wsMinimized && newState != wsMinimized) {
    minimized_ = false;
    if (OnRestore) vcl_detail::Guard(this, [&] { OnRestore(this); });
  }
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

int TScreen::GetWidth() const {
  ReadScreenEnv();
  if (g_screenSize) return g_screenSize->width();
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int TScreen::GetHeight() const {
  ReadScreenEnv();
  if (g_screenSize) return g_screenSize->height();
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

TRect TScreen::GetWorkAreaRect() const {
  ReadScreenEnv();
  if (g_workArea) return Bounds(g_workArea->x(), g_workArea->y(), g_workArea->width(), g_workArea->height());
  if (g_screenSize) return Rect(0, 0, g_screenSize->width(), g_screenSize->height());
  vcl_qt::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  QRect r = s ? s->availableGeometry() : QRect();
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

void TScreen::SetCursor(TCursor cursor) {
  vcl_qt::EnsureApplication();
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  cursor_ = cursor;
  if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(vcl_detail::CursorShape(cursor)));
}

int TScreen::GetFormCount() const { return static_cast<int>(FormList().size()); }

TCustomForm* TScreen::GetForms(int index) const {
  const auto& list = FormList();
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return list[static_cast<size_t>(index)];
}

TCustomForm* TScreen::GetActiveForm() const {
  if (!QCoreApplication::instance()) return nullptr;
  QWidget* w = QApplication::activeWindow();
  return w ? dynamic_cast<TCustomForm*>(vcl_qt::ControlOf(w)) : nullptr;
}

TWinControl* TScreen::GetActiveControl() const {
  if (!QCoreApplication::instance()) return nullptr;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* c = dynamic_cast<TWinControl*>(vcl_qt::ControlOf(w))) return c;
  return nullptr;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  TWinControl* c = FindControl(handle);
  if (!c || !rect) return FALSE;
  if (!c->GetParent()) {
    rect->left = c->GetLeft();
    rect->top = c->GetTop();
  } else {
    TPoint p = c->ClientToScreen(TPoint(0, 0));
    rect->left = p.X;
    rect->top = p.Y;
  }
  rect->right = rect->left + c->GetWidth();
  rect->bottom = rect->top + c->GetHeight();
  return TRUE;
}

BOOL IsWindowVisible(HWND handle) {
  TWinControl* c = FindControl(handle);
  return c && c->GetShowing() ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND handle) {
  auto* form = dynamic_cast<TCustomForm*>(FindControl(handle));
  if (!form) return FALSE;
  if (QWidget* w = form->QtWidget()) {
    if (!vcl_detail::Headless()) w->window()->raise();
    w->window()->activateWindow();
  }
  return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
  TWinControl* c = FindControl(handle);
  if (!c) return FALSE;
  BOOL wasVisible = c->GetVisible() ? TRUE : FALSE;
  auto* form = dynamic_cast<TCustomForm*>(c);
  switch (command) {
    case SW_HIDE: c->SetVisible(false); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (form) form->SetWindowState(wsMinimized);
      c->SetVisible(true);
      break;
    case SW_SHOWMAXIMIZED:
      if (form) form->SetWindowState(wsMaximized);
      c->SetVisible(true);
      break;
    default:
      if (form && form->GetWindowState() != wsNormal && command == SW_SHOWNORMAL) form->SetWindowState(wsNormal);
      c->SetVisible(true);
      break;
  }
  return wasVisible;
}

BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  TRect r = Screen->GetWorkAreaRect();
  auto* rect = static_cast<RECT*>(pvParam);
  rect->left = r.Left;
  rect->top = r.Top;
  rect->right = r.Right;
  rect->bottom = r.Bottom;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Screen->GetWidth();
    case SM_CYSCREEN: return Screen->GetHeight();
    default: return 0;
  }
}
