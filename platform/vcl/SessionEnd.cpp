// The end of the session: SIGTERM, SIGINT and SIGHUP, and the desktop's request
// to save before a logout, end the application's session (TApplication::
// EndSession): its main form is closed as its close box does (its OnCloseQuery
// and OnClose run on the main thread, knowing that nobody is there to answer),
// so the program ends through its own closing. A second signal of the same kind
// ends the process at once (the system's default action is back after the first).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <vcl/Forms.h>

#include "Internal.h"

namespace {

int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
const int g_signals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signo) {
  // Only async-signal-safe calls here: the main thread does the rest.
  unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

void EndSession() {
  if (Application) Application->EndSession();
}

void OnSignalArrived() {
  unsigned char byte = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(byte, &plain, nullptr);
    EndSession();
  }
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
  action.sa_flags = SA_RESTART;
  for (int signo : g_signals) ::sigaction(signo, &action, nullptr);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, [](QSessionManager&) { EndSession(); });
  }
}

}  // namespace vcl_detail
