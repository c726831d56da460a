// The views that follow the play position.
//
// BM_SyncTick: one position tick with every view (chart cursor, speed and
// engine readouts, the map's script call, the contact lamps) on a 60-minute
// telemetry container, the thumb moving 100 ms of the recording per tick as in
// playback. Counters: ms = wall time per tick (the tick and the events it
// causes), period_share = ms / 100 (goal under 0.05); cpu_ms and cpu_share the
// same with the main thread's CPU time (wall time also counts waiting for a
// core on a busy machine).
//
// BM_PlaybackCpu: the viewer's CPU time (its own threads and the web engine's
// processes) while it plays a camera-like 4-camera recording at x1 with every
// view, against the same playback with the views off, in the same process.
// Counters: cpu_views, cpu_bare = CPU seconds per second played; ratio =
// cpu_views / cpu_bare (goal at most 1.3).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Drives.h>
#include <win/Handles.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ProgForm.h"
#include "app/SDDlg.h"
#include "app/core/Globals.h"
#include "app/core/MyLogModule.h"
#include "app/core/ViewerIni.h"
#include "playback/Form1.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/PlayControl.h"
#include "playback/SettenControl.h"
#include "recording/AsfFileInfo.h"
#include "recordlist/ListControl.h"
#include "support/TestSupport.h"

namespace {

int Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// CPU seconds of this process and of its child processes (the web engine's).
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  double total = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  const long ticks = sysconf(_SC_CLK_TCK);
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return total;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state, ppid, skip;
    fields >> state >> ppid;
    if (ppid != self) continue;
    for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp .. cmajflt
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
  }
  closedir(proc);
  return total;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The viewer's windows in an application folder of their own.
struct Viewer {
  std::unique_ptr<AppFolder> app;
  std::unique_ptr<testsupport::ScopedEnv> audio, data, cache;
  std::string recording;
  bool ok = false;

  Viewer() {
    app = std::make_unique<AppFolder>();
    audio = std::make_unique<testsupport::ScopedEnv>("CORVALEN_AUDIO", "null");
    data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app->path() + "/data");
    cache = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app->path() + "/cache");
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    DriveLetter = DriveLetterOfPath(AppPath);
    const std::string bin = CORVALEN_BIN_DIR, lib = CORVALEN_LIB_DIR;
    std::filesystem::create_directories(app->path() + "/ffdshow");
    recording = app->path() + "/trip.asf";
    if (Run(bin + "/asfgen --quiet --dummy '" + app->path() + "/ffdshow/'") != 0) return;
    if (Run(bin + "/regsvr32 /s " + lib + "/ffdshow.ax") != 0) return;
    if (Run(bin + "/regsvr32 /s " + lib + "/Sarnette_01.ax") != 0) return;
    if (Run(bin + "/asfgen --quiet --scramble --seconds 40 '" + recording + "'") != 0) return;
    testsupport::InstallMapPage(app->path() + "/Icon");
    MyLogModule = new TMyLogModule();
    vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
    Application->CreateForm(MainForm);
    Application->CreateForm(SDDlg);
    Application->CreateForm(ProgForm);
    Application->CreateForm(PlayControl);
    Application->CreateForm(Form1);
    Application->CreateForm(MapControl);
    Application->CreateForm(GraphControl);
    Application->CreateForm(ListControl);
    Application->CreateForm(SettenControl);
    MainForm->Show();
    // The map page loaded: a script runs.
    ok = vcl_test::ProcessUntil([&] { return MapControl->EdgeBrowser1->ExecuteScript(u"0"); }, 60000);
  }
};

Viewer& TheViewer() {
  static Viewer viewer;
  return viewer;
}

// An hour of telemetry, one record of each kind a second, driving north-east.
void FillHour(TAsfFileInfo* info) {
  info->m_Loaded = false;
  auto* id = new TIdInfo();
  id->m_SpeedCoef = 25480;
  id->m_EngineCoef = 20;
  info->AddIdInfo(id);
  for (int s = 0; s < 3600; ++s) {
    const int t = s * 1000;
    auto* g = new TGpsInfo();
    g->m_Time = t;
    g->m_Latitude = AnsiString(FloatToStr(35.0 + s * 0.0001));
    g->m_Longitude = AnsiString(FloatToStr(139.0 + s * 0.0001));
    g->m_Speed = "43.2";
    g->m_Course = 45;
    info->AddGpsInfo(g);
    auto* p = new TSpcntInfo();
    p->m_Time = t;
    p->m_SpeedPulses = 30 + s % 20;
    info->AddSpcntInfo(p);
    auto* e = new TEncntInfo();
    e->m_Time = t;
    e->m_EnginePulses = 80 + s % 30;
    info->AddEncntInfo(e);
    auto* pin = new TPinInfo();
    pin->m_Time = t;
    pin->m_Pin1 = static_cast<float>((s / 7) % 2);
    pin->m_Pin2 = static_cast<float>((s / 11) % 2);
    pin->m_Pin3 = static_cast<float>((s / 13) % 2);
    pin->m_Pin4 = 0;
    info->AddPinInfo(pin);
    auto* gs = new TGSensorInfo();
    gs->m_Time = t;
    gs->m_GUpDown = 0.05f;
    gs->m_GLeftRight = 0.1f * static_cast<float>(s % 5);
    gs->m_GFrontBack = -0.1f;
    info->AddGSensorInfo(gs);
  }
  info->m_GpsIndex = 0;
  info->m_Loaded = true;
}

void BM_SyncTick(benchmark::State& state) {
  Viewer& v = TheViewer();
  if (!v.ok) {
    state.SkipWithError("the viewer could not be set up");
    return;
  }
  TAsfFileInfo* info = PlayControl->FAsfFileInfo;
  info->Clear();
  FillHour(info);
  GraphControl->SetGraphData(info);
  MainForm->FLastGpsTime = -1;
  MainForm->FLastGraphPos = -1;
  // One pixel of thumb travel is 100 ms of the recording.
  MainForm->FTrackScale = 1.0 / 1000000;
  int step = 0;
  double seconds = 0, cpu = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    MainForm->ImageTrack->Left = MainForm->FTrackMinX + (step++ % 35000);
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuSeconds();
    MainForm->TimerGpsTimer(nullptr);
    SettenControl->TimerSettenTimer(nullptr);
    Application->ProcessMessages();
    cpu += ThreadCpuSeconds() - c0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++ticks;
  }
  const double ms = ticks ? seconds * 1000 / static_cast<double>(ticks) : 0;
  state.counters["ms"] = ms;
  state.counters["period_share"] = ms / 100;
  const double cpuMs = ticks ? cpu * 1000 / static_cast<double>(ticks) : 0;
  state.counters["cpu_ms"] = cpuMs;
  state.counters["cpu_share"] = cpuMs / 100;
}
BENCHMARK(BM_SyncTick)->Iterations(3000)->Unit(benchmark::kMillisecond);

// Plays the recording from its start for `seconds`; CPU seconds per second played.
double PlayFor(double seconds, bool views) {
  TPlayControl* player = PlayControl;
  player->HandleTrackbar(0);
  if (!views) {
    MainForm->TimerGps->Enabled = false;
    SettenControl->TimerSetten->Enabled = false;
  } else {
    MainForm->TimerGps->Enabled = true;
    SettenControl->TimerSetten->Enabled = true;
  }
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  player->RunMedia();
  player->Timer1->Enabled = true;
  vcl_test::ProcessUntil([] { return false; }, static_cast<int>(seconds * 1000));
  const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  player->PauseMedia();
  player->Timer1->Enabled = false;
  return (CpuSeconds() - cpu0) / played;
}

void BM_PlaybackCpu(benchmark::State& state) {
  Viewer& v = TheViewer();
  if (!v.ok) {
    state.SkipWithError("the viewer could not be set up");
    return;
  }
  ListControl->FPlayFilePath = UnicodeString(v.recording);
  PlayControl->PlayFile(true);
  vcl_test::ProcessUntil([] { return MainForm->TimerGps->Enabled && PlayControl->FAsfFileInfo->m_Loaded; }, 60000);
  double bare = 0, withViews = 0;
  for (auto _ : state) {
    bare += PlayFor(10, false);
    withViews += PlayFor(10, true);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_bare"] = bare / n;
  state.counters["cpu_views"] = withViews / n;
  state.counters["ratio"] = bare > 0 ? withViews / bare : 0;
}
BENCHMARK(BM_PlaybackCpu)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
