// The end of the session: SIGTERM, SIGINT and SIGHUP, and the desktop's request
// to save before a logout, end the application's session (TApplication::
// EndSession): every modal box is answered as its cancel, and its main form is
// closed as its close box does (its OnCloseQuery and OnClose run on the main
// thread, knowing that nobody is there to answer), so the program ends through
// its own closing, whatever box was up. A second signal of the same kind
// ends the process at once, as the system's default action does: the default is
// back from the moment the first is delivered, whether or not the main thread
// has taken it from the pipe yet (a step that lets no messages through).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <vcl/Forms.h>

#include "Internal.h"

namespace {

int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
const int g_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs with the signal's default action back already (SA_RESETHAND).
void OnSignal(int signo) {
  // Only async-signal-safe calls here: the main thread does the rest. The
  // interrupted code's errno is kept whatever the write does.
  const int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

void EndSession() {
  if (Application) Application->EndSession();
}

void OnSignalArrived() {
  unsigned char byte = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) EndSession();
}

}  // namespace

namespace vcl_detail {

void WatchSessionEnd() {
  if (g_notifier || !QCoreApplication::instance()) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(g_notifier, &QSocketNotifier::activated, [] { OnSignalArrived(); });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signo : g_signals) ::sigaction(signo, &action, nullptr);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, [](QSessionManager&) { EndSession(); });
  }
}

}  // namespace vcl_detail
