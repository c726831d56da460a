// The application object: its Qt set-up, the message pump that drains the
// message core from the Qt event loop, and exception reports.
#include <vcl/Forms.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QStyleFactory>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Messages.h>

#include "Internal.h"
#include "TestHookInternal.h"

using vcl_detail::ToQ;

// Created during static initialisation with no owner, so code that runs before the program's main
// code can already reach the application object.
TApplication* Application = new TApplication(nullptr);

namespace {
// Message boxes of code outside the forms go through the forms layer from the
// start of the program.
const bool g_messageBoxesInstalled = [] {
  SetMessageBoxHandler([](HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    return vcl_detail::ShowMessageBox(owner, text, caption, flags);
  });
  // The value itself is never read; the flag exists so that the lambda runs once, during static
  // initialisation, before any form is made.
  return true;
}();
}  // namespace

namespace {

// Lives on the thread that created it and turns any number of wake-up requests into one queued
// call of DrainMessages on that thread's Qt event loop.
class Pump : public QObject {
 public:
  void Wake() {
    // exchange returns the previous value: when a drain is already queued, a second request is
    // dropped. Because the flag is atomic, wake-ups may come from other threads as well.
    if (scheduled_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before draining, not after, so a message posted while the drain runs queues a
          // fresh pass instead of being left in the queue.
          scheduled_ = false;
          vcl_detail::DrainMessages();
        },
        Qt::QueuedConnection);
  }

 private:
  // True from the moment a drain is queued until that drain starts.
  std::atomic<bool> scheduled_{false};
};

// Null until InstallPump runs; every wake callback checks it so early wake-ups do nothing.
Pump* g_pump = nullptr;
// Keeps std::atexit from registering CleanupAtExit again when Run is entered more than once.
bool g_cleanupRegistered = false;

// Frees the application's components at process exit, but only while the Qt application still
// exists and exit runs on its thread, since the components own Qt widgets.
void CleanupAtExit() {
  if (!QCoreApplication::instance()) return;
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  if (Application) Application->DestroyComponents();
}

// Without a display the toolkit ends the process with an abort while it
// starts; say why and end with an error instead.
QtMessageHandler g_startupPreviousHandler = nullptr;

// Installed only while QApplication is being constructed. A fatal message there prints the display
// variables and leaves through _Exit(1), which skips atexit handlers and the toolkit's abort.
// Every other message goes to the previous handler, or is printed in Qt's own log format.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      // An unset or empty variable prints as "(not set)".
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

// Qt's own texts (file dialogs, calendars, standard buttons) speak the
// program's language: the Qt libraries' translations from the system, and the
// Japanese locale for dates, day and month names. Without the translations
// those texts stay in English.
void UseJapanese() {
  // Made the default locale, so every QLocale built afterwards formats dates and day or month
  // names in Japanese.
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(japanese);
  // Parented to the application object, which then owns and deletes the translator.
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Qt composes the file name from the prefix "qtbase", the separator "_" and the locale's
  // language, which is qtbase_ja.qm in the system translations folder.
  if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    QCoreApplication::installTranslator(translator);
    return;
  }
  // Not installed, so it is freed here rather than left to the application.
  delete translator;
  std::fprintf(stderr, "The Qt translations (qtbase_ja.qm) are not in %s: Qt's own texts stay in English.\n",
               qPrintable(folder));
}

}  // namespace

// ---------------------------------------------------------------------------
// Application set-up, pump and helpers

namespace vcl_qt {

// False before any QApplication exists, so code running that early never counts as the main
// thread.
bool IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Idempotent: returns at once when the pump is installed. It also returns when called from another
// thread while Qt is already running.
void EnsureApplication() {
  // Guards against re-entry: the steps below, ToQFont at 149 for one, call EnsureApplication again
  // before g_pump is set.
  static bool starting = false;
  if (g_pump || starting) return;
  if (QCoreApplication::instance() && !IsMainThread()) return;
  starting = true;
  if (!QCoreApplication::instance()) {
    // QApplication keeps references to argc and argv for as long as it lives, so both must be
    // static rather than locals.
    static int argc = 1;
    static char name[] = "corvalen";
    static char* argv[] = {name, nullptr};
    // The display check applies only to construction; the previous handler is restored right after
    // it.
    g_startupPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
    new QApplication(argc, argv);
    qInstallMessageHandler(g_startupPreviousHandler);
  }
  // Closing the last window does not end the Qt loop; the program ends only through Terminate and
  // Run's loop.
  QApplication::setQuitOnLastWindowClosed(false);
  UseJapanese();
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  // Font names common in the forms resolve to DejaVu faces, with an IPA Japanese face as the
  // second choice for characters the first lacks.
  const QStringList western{"DejaVu Sans", "IPAPGothic"};
  for (const char* name : {"Tahoma", "Arial", "Arial Unicode MS", "Trebuchet MS", "Segoe UI", "MS Sans Serif",
                           "Microsoft Sans Serif", "Verdana", "MS Shell Dlg", "MS Shell Dlg 2"})
    QFont::insertSubstitutions(name, western);
  QFont::insertSubstitutions("Courier New", {"DejaVu Sans Mono", "IPAGothic"});
  QFont::insertSubstitutions("Times New Roman", {"DejaVu Serif", "IPAMincho"});
  // A default TFont gives the widgets the same font as any form that keeps its defaults.
  TFont defaultFont;
  QApplication::setFont(ToQFont(&defaultFont));
  // Last, so that a message drained at once already finds the locale, style and fonts set.
  vcl_detail::InstallPump();
  starting = false;
}

}  // namespace vcl_qt

namespace vcl_detail {

// Connects the message core to the Qt loop: both wake callbacks, for the queue and for the main
// thread, queue one Pump::Wake.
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
  // Replaces the handler installed during static initialisation with an identical one.
  SetMessageBoxHandler([](HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    return ShowMessageBox(owner, text, caption, flags);
  });
  // Drains whatever was posted before the pump existed.
  g_pump->Wake();
}

// Runs on the main thread from Pump's queued call and from ProcessMessages. CheckSynchronize(0)
// brackets the batch, so work it serves that was queued during dispatch runs in the same pass.
void DrainMessages() {
  CheckSynchronize(0);
  MSG msg;
  int n = 0;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is not dispatched; it only ends Run's loop, and draining goes on with the messages
      // after it.
      Application->Terminate();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // At most 100 messages per pass. For example, 250 queued messages drain as 100, 100 and 50
    // over three queued calls, with Qt's events handled between them.
    if (++n >= 100) {
      // Let the Qt events of the loop run in between; the rest comes next.
      if (g_pump) g_pump->Wake();
      break;
    }
  }
  CheckSynchronize(0);
}

void PostToMain(std::function<void()> fn) {
  // Ensures g_pump exists when the first post comes from the main thread before start-up; the call
  // is then queued on the pump's thread.
  vcl_qt::EnsureApplication();
  QMetaObject::invokeMethod(g_pump, std::move(fn), Qt::QueuedConnection);
}

// Runs an event handler so that any exception it throws is reported through
// Application->HandleException, with sender passed on, and not propagated into Qt.
void Guard(TObject* sender, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    Application->HandleException(sender);
  }
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// Frees the message window that GetHandle may have created.
TApplication::~TApplication() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void TApplication::Initialize() { vcl_qt::EnsureApplication(); }

// The first form created becomes the main form; forms created later never replace it.
void TApplication::FormCreated(TComponent* component) {
  if (!mainForm_)
    if (auto* form = dynamic_cast<TCustomForm*>(component)) mainForm_ = form;
}

// FormDestroyed and Notification both clear mainForm_, so no later call uses a freed form.
void TApplication::FormDestroyed(TCustomForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

// The title names the application (task list, message boxes); it is not the
// desktop's application display name, which the desktop would append to every
// window's caption.
void TApplication::SetTitle(const String& title) {
  // Stored before forms are updated, since ApplyText on an untitled form reads the new title.
  title_ = title;
  // Untitled windows are titled with it.
  for (TCustomForm* form : vcl_detail::FormList())
    if (form->GetText().IsEmpty()) vcl_detail::ControlAccess::ApplyText(form);
}

String TApplication::GetExeName() const {
  char path[4096];
  // readlink writes no terminating zero; one byte is kept free for it, and a failure or empty
  // result gives an empty string.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return String();
  path[n] = 0;
  return String(std::string(path));
}

HWND TApplication::GetHandle() {
  // Created on first use only. WM_CLOSE sent to this window ends Run's loop, and every other
  // message is answered with 0.
  if (!hwnd_) {
    vcl_qt::EnsureApplication();
    hwnd_ = CreateMessageWindow([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_CLOSE) Application->Terminate();
      return 0;
    });
  }
  return hwnd_;
}

// True while any window of this application has the focus.
bool TApplication::GetActive() const { return QApplication::activeWindow() != nullptr; }

void TApplication::Run() {
  vcl_qt::EnsureApplication();
  vcl_detail::WatchSessionEnd();
  // When Terminate came before Run, pending messages are handled once and the main form is never
  // shown.
  if (terminated_) {
    ProcessMessages();
    return;
  }
  if (mainForm_ && showMainForm_) {
    try {
      // A failure while showing is reported, and the loop still starts.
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

// The flag alone would not be seen while HandleMessage blocks; waking the event dispatcher makes
// processEvents return so Run checks terminated_.
void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance())
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

// Runs once per session: open message boxes are ended first, then the main form gets WM_CLOSE
// through the queue, as if the user had closed it.
void TApplication::EndSession() {
  if (sessionEnding_) return;
  sessionEnding_ = true;
  vcl_detail::EndModalBoxes();
  if (mainForm_) PostMessage(mainForm_->Handle, WM_CLOSE, 0, 0);
}

// Drain, Qt events, drain again: messages posted by Qt event handlers are dispatched within the
// same call.
void TApplication::ProcessMessages() {
  vcl_qt::EnsureApplication();
  vcl_detail::DrainMessages();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  vcl_detail::DrainMessages();
}

// Blocks until at least one Qt event has been handled; queued messages arrive as the pump's queued
// calls.
void TApplication::HandleMessage() {
  vcl_qt::EnsureApplication();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int TApplication::MessageBox(const String& text, const String& caption, int flags) {
  vcl_qt::EnsureApplication();
  // Owned by the main form when there is one, otherwise without an owner.
  HWND owner = mainForm_ ? mainForm_->GetHandle() : nullptr;
  return vcl_detail::ShowMessageBox(owner, text, caption, static_cast<UINT>(flags));
}

void TApplication::ShowException(const Exception* e) {
  String message = e ? e->Message : String();
  // Indices start at 1, so this is the last character. A last character above '.' gets a full
  // stop: "Disk full" becomes "Disk full.", while "Done!" stays as it is because '!' sorts below
  // '.'.
  if (!message.IsEmpty() && message[message.Length()] > u'.') message += u'.';
  String title = title_;
  // Without a title, the executable's name after its last slash is used: "/opt/tools/prog" gives
  // "prog".
  if (title.IsEmpty()) {
    String exe = GetExeName();
    int slash = exe.LastDelimiter("/");
    title = exe.SubString(slash + 1, exe.Length());
  }
  MessageBox(message, title, MB_OK | MB_ICONSTOP);
}

void TApplication::ShowException(const std::exception& e) {
  // The standard exception's what() text becomes the message of a framework Exception, so both
  // overloads end in one dialog.
  Exception wrapped(String(e.what()));
  ShowException(&wrapped);
}

void TApplication::HandleException(TObject* sender) {
  // Only meaningful inside a catch block; with no exception in flight it does nothing.
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    // Rethrown to sort the exception by type: EAbort is silent, an Exception is passed on as it
    // is, a std::exception is wrapped with its what() text, and anything else is wrapped with an
    // empty message. OnException, when set, replaces the dialog in every case.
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
  // Only a minimized main form is restored; a maximized one keeps its state.
  if (mainForm_ && mainForm_->GetWindowState() == wsMinimized) mainForm_->SetWindowState(wsNormal);
}

void TApplication::BringToFront() {
  if (mainForm_) mainForm_->BringToFront();
}

// Only transitions of the main form count, into or out of the minimized state; minimized_ follows
// them and the handlers run guarded.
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
