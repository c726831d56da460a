// The viewer program itself, started as a user starts it, on an X display
// (run it under xvfb-run -a -s "-screen 0 1920x1200x24"; pin it with taskset):
// an application folder laid out as scripts/run does, whose card's first
// recording paints its four cameras red, green, blue and yellow, so that the
// screen tells when that picture is shown.
//
// BM_StartToFirstPicture: from the program's start to the first recording's
// picture on the screen. Counters: ms (median of the runs), min_ms, max_ms,
// goal_ms (800) and ratio = ms / goal_ms (goal at most 1).
//
// BM_AtRest: the viewer's CPU time (its own and every process's below it, from
// /proc) over 10 s with the first recording cued and nothing touched, from 20 s
// after the start (the map page's renderer goes on with its own start-up work, code
// and memory upkeep after the page has loaded, about 15 s on 2 cores).
// Counters: cpu_share (CPU seconds per second, the whole tree), viewer_share
// (the viewer's process alone), goal_share (0.01) and ratio = cpu_share /
// goal_share (goal under 1).
//
// CORVALEN_VIEWER names another viewer program to measure (its folder must
// hold the registration program and the installation file, as a build's bin
// folder does).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/HeadlessEnv.h"
#include "bench/app/ProcessTimes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalStartMs = 800;
constexpr double kGoalRestShare = 0.01;

int Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The application folder, its card and the environment the viewer runs in.
struct Setup {
  std::string dir, app, viewer, error;
  std::vector<std::string> env;

  Setup() {
    if (!std::getenv("DISPLAY")) {
      error = "no X display: run under xvfb-run -a -s \"-screen 0 1920x1200x24\"";
      return;
    }
    char tmpl[] = "/tmp/corvalen-viewerbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    app = dir + "/app";
    const std::string bin = CORVALEN_BIN_DIR, lib = CORVALEN_LIB_DIR;
    viewer = std::getenv("CORVALEN_VIEWER") ? std::getenv("CORVALEN_VIEWER") : bin + "/Corvalener II";
    const std::string viewerBin = fs::path(viewer).parent_path().string();
    const std::string card = app + "/card", data = card + "/DATA";
    fs::create_directories(app + "/Icon");
    fs::create_directories(app + "/ffdshow/Sarnette");
    fs::create_directories(data);
    for (const char* sub : {"/reg", "/config", "/data", "/cache"}) fs::create_directories(dir + sub);
    fs::create_directories(dir + "/run");
    chmod((dir + "/run").c_str(), 0700);
    std::ofstream(app + "/Icon/view") << "[SYSTEM]\r\nscreen=4\r\nshowspeedset=0\r\nTIMESET=0\r\nOPENPATH=" << data
                                      << "\r\n";
    fs::copy(CORVALEN_MAP_PAGE_DIR, app + "/Icon", fs::copy_options::recursive);
    const std::string gen = bin + "/asfgen --quiet ";
    if (Run(gen + "--dummy " + Quote(app + "/ffdshow/DummyFile.ASF")) != 0 ||
        Run(gen + "--solid --index --seconds 30 --start '2026-05-06 07:58:00' " +
            Quote(data + "/REC_20260506_075800.asf")) != 0 ||
        Run(gen + "--card " + Quote(card) + " --count 3 --seconds 30 --index --start '2026-05-06 08:00:00'") != 0) {
      error = "asfgen failed";
      return;
    }
    fs::copy_file(lib + "/ffdshow.ax", app + "/ffdshow/ffdshow.ax");
    fs::copy_file(lib + "/Sarnette_01.ax", app + "/ffdshow/Sarnette/Sarnette_01.ax");
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    auto set = [&](const std::string& name, const std::string& value) {
      std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
      env.push_back(name + "=" + value);
    };
    set("CORVALEN_REGISTRY_DIR", dir + "/reg");
    set("CORVALEN_DRIVES", "C=/;E=" + card + ":removable");
    set("XDG_CONFIG_HOME", dir + "/config");
    set("XDG_DATA_HOME", dir + "/data");
    set("XDG_CACHE_HOME", dir + "/cache");
    set("XDG_RUNTIME_DIR", dir + "/run");
    set("CORVALEN_AUDIO", "null");
    if (BrowserSandboxMustBeOff()) set(kBrowserSandboxOff, "1");
    // The filters registered as an installation does.
    std::string envText;
    for (const std::string& e : env)
      if (e.rfind("CORVALEN_REGISTRY_DIR=", 0) == 0) envText = e;
    if (Run("cd " + Quote(app) + " && " + envText + " " + Quote(viewerBin + "/Quenmoor")) != 0) {
      error = "the registration program failed";
      return;
    }
  }
  ~Setup() {
    if (!dir.empty()) Run("rm -rf " + Quote(dir));
  }
  bool ok() const { return error.empty() && !dir.empty(); }
};

Setup& Env() {
  static Setup s;
  return s;
}

// The viewer started in its application folder, in a process group of its own.
class Viewer {
 public:
  explicit Viewer(const Setup& s) {
    std::vector<char*> argv{const_cast<char*>(s.viewer.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : s.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, s.app.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    start_ = Clock::now();
    if (posix_spawn(&pid_, s.viewer.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid_ = 0;
    pgid_ = pid_;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // Ends the viewer as the desktop's logout does, then whatever of its group is left.
  ~Viewer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pgid_, SIGKILL);
    if (pid_) waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  double MsSinceStart() const { return std::chrono::duration<double, std::milli>(Clock::now() - start_).count(); }

 private:
  pid_t pid_ = 0;
  pid_t pgid_ = 0;
  Clock::time_point start_;
};

// The screen, read through shared memory when the server offers it.
class Screen {
 public:
  Screen() {
    // The server may be busy closing the connections of a viewer just ended.
    for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
      display_ = XOpenDisplay(nullptr);
      if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    if (!XShmQueryExtension(display_)) return;
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                             nullptr, &shm_, width_, height_);
    if (!image_) return;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
    void* at = shm_.shmid >= 0 ? shmat(shm_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (at == reinterpret_cast<void*>(-1)) {
      if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
      XDestroyImage(image_);
      image_ = nullptr;
      return;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(at);
    shm_.readOnly = False;
    shared_ = XShmAttach(display_, &shm_);
    XSync(display_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
  }
  ~Screen() {
    if (!display_) return;
    if (image_) {
      if (shared_) XShmDetach(display_, &shm_);
      image_->data = nullptr;
      XDestroyImage(image_);
      shmdt(shm_.shmaddr);
    }
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // The four camera colours of the first recording, each over a good part of a quarter picture.
  bool ShowsFirstPicture() {
    XImage* image = nullptr;
    if (shared_ && XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes)) {
      image = image_;
    } else {
      image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, width_, height_, AllPlanes, ZPixmap);
      if (!image) return false;
    }
    int counts[4] = {};
    for (int y = 0; y < height_; y += 4) {
      const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < width_; x += 4) {
        const uint32_t p = row[x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 200 && g < 60 && b < 60) ++counts[0];
        if (g > 200 && r < 60 && b < 60) ++counts[1];
        if (b > 200 && r < 60 && g < 60) ++counts[2];
        if (r > 200 && g > 200 && b < 60) ++counts[3];
      }
    }
    if (image != image_) XDestroyImage(image);
    return std::all_of(std::begin(counts), std::end(counts), [](int n) { return n > 300; });
  }

 private:
  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shared_ = false;
  int width_ = 0, height_ = 0;
};

// Waits until the screen no longer shows a picture of a viewer just ended, so
// that the next run does not take it for its own.
bool WaitForEmptyScreen(Screen& screen, int timeoutMs = 10000) {
  const auto start = Clock::now();
  while (screen.ShowsFirstPicture()) {
    if (Clock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for the first picture; its time since the viewer's start in ms, or a negative value.
double WaitForFirstPicture(const Viewer& v, Screen& screen, int timeoutMs = 60000) {
  while (v.MsSinceStart() < timeoutMs) {
    if (screen.ShowsFirstPicture()) return v.MsSinceStart();
    if (waitpid(v.pid(), nullptr, WNOHANG) == v.pid()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartToFirstPicture(benchmark::State& state) {
  Setup& s = Env();
  if (!s.ok()) return state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
  Screen screen;
  if (!screen.ok()) return state.SkipWithError("the screen cannot be read");
  std::vector<double> runs;
  for (auto _ : state) {
    if (!WaitForEmptyScreen(screen)) return state.SkipWithError("the last viewer's picture stays on the screen");
    Viewer v(s);
    const double ms = WaitForFirstPicture(v, screen);
    if (ms < 0) return state.SkipWithError("no picture");
    runs.push_back(ms);
  }
  const double median = Median(runs);
  state.counters["ms"] = median;
  state.counters["min_ms"] = *std::min_element(runs.begin(), runs.end());
  state.counters["max_ms"] = *std::max_element(runs.begin(), runs.end());
  state.counters["goal_ms"] = kGoalStartMs;
  state.counters["ratio"] = median / kGoalStartMs;
}
BENCHMARK(BM_StartToFirstPicture)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_AtRest(benchmark::State& state) {
  Setup& s = Env();
  if (!s.ok()) return state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
  Screen screen;
  if (!screen.ok()) return state.SkipWithError("the screen cannot be read");
  std::vector<double> shares, own;
  for (auto _ : state) {
    if (!WaitForEmptyScreen(screen)) return state.SkipWithError("the last viewer's picture stays on the screen");
    Viewer v(s);
    if (WaitForFirstPicture(v, screen) < 0) return state.SkipWithError("no picture");
    // The map page and the list settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20000) -
                                std::chrono::milliseconds(static_cast<int>(v.MsSinceStart())));
    const double c0 = TreeCpuSeconds(v.pid()), o0 = OwnCpuSeconds(v.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = TreeCpuSeconds(v.pid()) - c0, o = OwnCpuSeconds(v.pid()) - o0;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    shares.push_back(cpu / seconds);
    own.push_back(o / seconds);
  }
  const double share = Median(shares);
  state.counters["cpu_share"] = share;
  state.counters["viewer_share"] = Median(own);
  state.counters["goal_share"] = kGoalRestShare;
  state.counters["ratio"] = share / kGoalRestShare;
}
BENCHMARK(BM_AtRest)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
