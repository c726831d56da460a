// A virtual display of its own for a test (see VirtualDesktop.h).
#include "support/VirtualDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/TestSupport.h"

namespace testdesktop {

namespace {

// Casts the untyped display_ back to Xlib's Display, which keeps Xlib out of the header.
Display* X(void* display) { return static_cast<Display*>(display); }

// The program's path in PATH, or "".
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound includes dirs.size() so that the entry after the last colon is tried too; an empty
  // entry, as in "/a::/b", gives "/name".
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// Starts a program with arguments and extra environment entries, its output
// dropped; its id, or -1. It ends with this process, however this one ends.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1) {
  // The parent's id is taken before fork so that the child can tell whether it was already
  // orphaned.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died between fork and prctl would never trigger the signal, so the child quits
  // instead.
  if (getppid() != parent) _exit(127);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  // Descriptors 3 to 255 are closed except keepFd, through which the server reports its display
  // number.
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv does no PATH search, so callers pass FindProgram's full path; 127 reports a failed exec.
  execv(args[0], args.data());
  _exit(127);
}

void End(pid_t& pid) {
  // Zero or -1 means there is nothing to end, and End leaves -1 behind, so a second call does
  // nothing.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

VirtualDesktop::VirtualDesktop(int width, int height) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    why_ = "no Xvfb";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe";
    return;
  }
  // The server picks a free display number and writes it to the pipe.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {}, fds[1]);
  // Closing this end lets a server that dies without writing give end-of-file instead of a wait.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Bytes are read until a newline, end-of-file or kEventBoundMs without data; "12\n" gives the
  // name ":12".
  while (poll(&p, 1, testsupport::kEventBoundMs) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not start";
    End(server_);
    return;
  }
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) {
    why_ = "cannot open " + name_;
    End(server_);
    return;
  }
  // Without a window manager the server and the connection stay up, but Ready() is false.
  const std::string wm = FindProgram("openbox");
  if (wm.empty()) {
    why_ = "no window manager (openbox)";
    return;
  }
  wmEnv_ = "DISPLAY=" + name_;
  manager_ = Spawn({wm, "--sm-disable"}, {wmEnv_});
  // WaitUntil polls until the manager has set its check window on the root.
  if (!testsupport::WaitUntil([this] { return ManagerRunning(); })) why_ = "the window manager did not start";
}

// The server is not ended here; it ends with this process through its parent-death signal.
VirtualDesktop::~VirtualDesktop() {
  End(manager_);
  if (display_) XCloseDisplay(X(display_));
}

std::vector<unsigned long> VirtualDesktop::ListProperty(unsigned long window, const char* property,
                                                        unsigned long type) const {
  std::vector<unsigned long> out;
  if (!display_) return out;
  Display* d = X(display_);
  Atom actual;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 4096, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    // Xlib returns format-32 data as C longs, so the items are read as unsigned long.
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::vector<unsigned long> VirtualDesktop::WindowList(const char* property) const {
  if (!display_) return {};
  return ListProperty(DefaultRootWindow(X(display_)), property, XA_WINDOW);
}

bool VirtualDesktop::ManagerRunning() const { return !WindowList("_NET_SUPPORTING_WM_CHECK").empty(); }

std::vector<unsigned long> VirtualDesktop::Stacking() const { return WindowList("_NET_CLIENT_LIST_STACKING"); }

unsigned long VirtualDesktop::Active() const {
  std::vector<unsigned long> w = WindowList("_NET_ACTIVE_WINDOW");
  return w.empty() ? 0 : w[0];
}

bool VirtualDesktop::HasState(unsigned long window, const char* state) const {
  if (!display_) return false;
  // Interning with False creates the atom if needed, so an unknown state name matches nothing.
  const unsigned long wanted = XInternAtom(X(display_), state, False);
  const std::vector<unsigned long> states = ListProperty(window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), wanted) != states.end();
}

void VirtualDesktop::Click(int x, int y) const {
  Display* d = X(display_);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

void VirtualDesktop::Key(const char* name) const {
  Display* d = X(display_);
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

void VirtualDesktop::OnScreen(unsigned long window, int x, int y, int* screenX, int* screenY) const {
  Display* d = X(display_);
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, screenX, screenY, &child);
}

void VirtualDesktop::TakeThisProgramsWindows() const {
  // Only connections opened after this call, such as a later Qt application, use this display; xcb
  // makes Qt use X.
  setenv("DISPLAY", name_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

VirtualDesktop& SharedDesktop(int width, int height) {
  // The object is never deleted, so its destructor never runs and the first call's size holds;
  // later arguments are ignored.
  static VirtualDesktop* desktop = new VirtualDesktop(width, height);
  return *desktop;
}

}  // namespace testdesktop
