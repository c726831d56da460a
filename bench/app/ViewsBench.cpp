// The viewer's windows, all made as the program makes them, with a card of
// camera-like recordings (4 cameras, 640x480, 15 fps, about 1 Mbit/s) listed.
// Run it on a virtual display to measure the window system's share too:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb taskset -c 2,3 app_bench
// (without a display it uses the offscreen platform).
//
// BM_SyncTick: one position tick with every view (chart cursor, speed and
// engine readouts, the map's script call, the contact lamps) on a 60-minute
// telemetry container, the thumb moving 100 ms of the recording per tick as in
// playback. Counters: ms = wall time per tick (the tick and the events it
// causes), period_share = ms / 100 (goal under 0.05); cpu_ms and cpu_share the
// same with the main thread's CPU time.
//
// BM_AtRest: the first recording cued, nothing touched, for 10 s from 20 s after
// the map page loaded (when its renderer has done its start-up work). Counters:
// paints_per_s (widgets painted per second, goal 0); cpu_share = the viewer's
// CPU seconds (its own threads and every process below it: the web engine's,
// the map page's renderer among them) per second, goal_share = 0.01, ratio =
// cpu_share / goal_share (goal under 1).
//
// BM_PlaybackCpu: the viewer's CPU time (counted as at rest) while it plays a
// 60 s recording at x1 with every view, against the ffmpeg program decoding the same recording's
// video with two threads. Counters: cpu_views = CPU seconds per second played,
// cpu_bare = the same with the views' timers off, ffmpeg = the ffmpeg
// program's CPU seconds per second of recording, ratio = cpu_views / ffmpeg
// (goal at most 6). Argument 0: the recorder's recording; 1: the same pictures
// and sound written by the ffmpeg program (another writer: a preroll of 3.1 s,
// B-frames, a key frame a second, 1 Mbit/s).
//
// BM_X16Steps: x16 through the card (its rows in turn), the picture in the main
// window (arguments 0, 1) or in the enlarged window (2, 3), key frames every
// second (0, 2) or every four seconds (1, 3), or through a card of the ffmpeg
// program's recordings of the first card's pictures (4 main window, 5 enlarged
// window); run it on two cores. Each step
// (its tick's work through the decoding of the picture it asked for) against
// the 200 ms tick. Counters: steps; over = steps over 200 ms and late = ticks
// more than 20 ms behind their period (goal 0 each); median_ms, max_ms of the
// steps; rows = rows stepped into; stalls = rows on which the stepping stopped
// for 3 s, skipped = rows passed over (goal 0 each).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Drives.h>
#include <win/Handles.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "bench/FfmpegDecodeCpu.h"
#include "bench/HeadlessEnv.h"
#include "bench/app/ProcessTimes.h"
#include "playback/Form1.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/PlayControl.h"
#include "playback/SettenControl.h"
#include "recording/AsfFileInfo.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCardRows = 4;
constexpr int kTickMs = 200;

int Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
  return rc;
}

// CPU seconds of this process and of every process below it (the web
// engine's, the map page's renderer among them).
double CpuSeconds() { return TreeCpuSeconds(getpid()); }

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The application's message loop for ms, waiting for events as the program's
// own loop does (a polling loop would cost CPU of its own).
void Pump(int ms) {
  bool done = false;
  TTimer stop(nullptr);
  stop.Interval = static_cast<unsigned>(ms);
  stop.OnTimer = [&](TObject*) { done = true; };
  stop.Enabled = true;
  while (!done) Application->HandleMessage();
}

// The pictures and sound of a recording written again by the ffmpeg program,
// as it writes ASF by default (a preroll of 3.1 s, B-frames) at the
// recorder's rate and key-frame interval, starting at `when`.
bool Reencode(const std::string& from, const std::string& to, const std::string& when) {
  return Run("ffmpeg -v error -y -i '" + from +
             "' -map 0:v:0 -map 0:a:0 -c:v libx264 -preset veryfast -b:v 1M -g 15 -c:a wmav2 -b:a 32k "
             "-metadata creation_time=" +
             when + " -f asf '" + to + "'") == 0;
}

// The viewer's windows in an application folder of their own, with two cards
// (key frames every second and every four seconds) and a 60 s recording.
struct Viewer {
  std::unique_ptr<AppFolder> app;
  std::unique_ptr<testsupport::ScopedEnv> audio, data, cache, drives;
  std::string card[2], recording;
  // The same pictures and sound written by the ffmpeg program: the first card and the 60 s recording.
  std::string ffmpegCard, ffmpegRecording;
  bool ok = false;
  std::string error = "the viewer could not be set up";
  // When the map page had loaded.
  Clock::time_point mapLoaded;

  Viewer() {
    app = std::make_unique<AppFolder>();
    audio = std::make_unique<testsupport::ScopedEnv>("CORVALEN_AUDIO", "null");
    data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app->path() + "/data");
    cache = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app->path() + "/cache");
    drives = std::make_unique<testsupport::ScopedEnv>(
        "CORVALEN_DRIVES", "C=/;E=" + app->path() + ";F=" + app->path() + "/cards:removable");
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetBrowserEnv();
    DriveLetter = DriveLetterOfPath(AppPath);
    const std::string bin = CORVALEN_BIN_DIR, lib = CORVALEN_LIB_DIR;
    std::filesystem::create_directories(app->path() + "/ffdshow");
    recording = app->path() + "/trip.asf";
    const std::string gen = bin + "/asfgen --quiet ";
    error = "asfgen or the registration tool failed";
    if (Run(gen + "--dummy '" + app->path() + "/ffdshow/'") != 0) return;
    if (Run(bin + "/regsvr32 /s " + lib + "/ffdshow.ax") != 0) return;
    if (Run(bin + "/regsvr32 /s " + lib + "/Sarnette_01.ax") != 0) return;
    if (Run(gen + "--seconds 60 --index '" + recording + "'") != 0) return;
    for (int k = 0; k < 2; ++k) {
      const std::string root = app->path() + "/cards/key" + std::to_string(k == 0 ? 1 : 4);
      std::filesystem::create_directories(root);
      if (Run(gen + "--card '" + root + "' --count " + std::to_string(kCardRows) + " --seconds 30 --index --keyint " +
              (k == 0 ? "1" : "4") + " --start '2026-05-06 07:58:00'") != 0)
        return;
      card[k] = root + "/DATA";
    }
    error = "the ffmpeg program could not write its recordings";
    ffmpegRecording = app->path() + "/trip-ffmpeg.asf";
    if (!Reencode(recording, ffmpegRecording, "2026-05-06T07:08:09")) return;
    ffmpegCard = app->path() + "/cards/ffmpeg/DATA";
    std::filesystem::create_directories(ffmpegCard);
    for (const auto& entry : std::filesystem::directory_iterator(card[0])) {
      // REC_YYYYMMDD_hhmmss.asf (or SAVx_...): the row's time, as the list reads it from the header.
      const std::string name = entry.path().filename().string(), d = name.substr(5, 8), t = name.substr(14, 6);
      const std::string when = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + t.substr(0, 2) +
                               ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
      if (!Reencode(entry.path().string(), ffmpegCard + "/" + name, when)) return;
    }
    testsupport::InstallMapPage(app->path() + "/Icon");
    testsupport::WriteFileBytes(app->icon("view"),
                                "[SYSTEM]\r\nscreen=4\r\nshowspeedset=0\r\nTIMESET=0\r\nOPENPATH=" + card[0] + "\r\n");
    MyLogModule = new TMyLogModule();
    vcl_test::SetScreenSize(1920, 1200, Rect(0, 0, 1920, 1160));
    // Every window as the program makes them, the list's first scan included.
    StartupUnlocked = true;
    CreateViewerWindows(AllViewerWindows());
    MainForm->Show();
    error = "the map page did not load";
    // The map page loaded: a script runs.
    if (!vcl_test::ProcessUntil([&] { return MapControl->EdgeBrowser1->ExecuteScript(u"0"); }, 60000)) return;
    mapLoaded = Clock::now();
    error = "the card's first row was not cued";
    ok = vcl_test::ProcessUntil([] { return ListControl->FCurrentRow == 0 && PlayControl->FFileLoaded; }, 30000);
  }
};

Viewer& TheViewer() {
  static Viewer viewer;
  return viewer;
}

// Lists a card and waits for its first row's telemetry.
bool ShowCard(const std::string& folder) {
  if (PlayControl->TimerSpeed->Enabled || !PlayControl->FNotPlaying) PlayControl->ImageStopClick(nullptr);
  if (Form1->Showing) Form1->Close();
  ListControl->FFolderPath = UnicodeString(folder);
  ListControl->ListRefresh(ListControl->FFolderPath);
  return vcl_test::ProcessUntil(
      [] {
        return ListControl->FCurrentRow == 0 && MainForm->TimerGps->Enabled && PlayControl->FAsfFileInfo->m_Loaded;
      },
      30000);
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
  if (!v.ok) return state.SkipWithError(v.error.c_str());
  TAsfFileInfo* info = PlayControl->FAsfFileInfo;
  MainForm->TimerGps->Enabled = false;
  info->Clear();
  FillHour(info);
  GraphControl->SetGraphData(info);
  MainForm->FLastGpsTime = -1;
  MainForm->FLastGraphPos = -1;
  // One pixel of thumb travel is 100 ms of the recording.
  const double scale = MainForm->FTrackScale;
  MainForm->FTrackScale = 1.0 / 1000000;
  int step = 0;
  double seconds = 0, cpu = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    MainForm->ImageTrack->Left = MainForm->FTrackMinX + (step++ % 35000);
    auto t0 = Clock::now();
    const double c0 = ThreadCpuSeconds();
    MainForm->TimerGpsTimer(nullptr);
    SettenControl->TimerSettenTimer(nullptr);
    Application->ProcessMessages();
    cpu += ThreadCpuSeconds() - c0;
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++ticks;
  }
  MainForm->FTrackScale = scale;
  const double ms = ticks ? seconds * 1000 / static_cast<double>(ticks) : 0;
  state.counters["ms"] = ms;
  state.counters["period_share"] = ms / 100;
  const double cpuMs = ticks ? cpu * 1000 / static_cast<double>(ticks) : 0;
  state.counters["cpu_ms"] = cpuMs;
  state.counters["cpu_share"] = cpuMs / 100;
}

void BM_AtRest(benchmark::State& state) {
  Viewer& v = TheViewer();
  if (!v.ok) return state.SkipWithError(v.error.c_str());
  if (!ShowCard(v.card[0])) return state.SkipWithError("the card's first row did not load");
  // The map page's renderer goes on with its start-up work (code and memory
  // upkeep) for about 15 s after the page has loaded: rest begins after it.
  const auto settled = v.mapLoaded + std::chrono::seconds(20);
  if (Clock::now() < settled)
    Pump(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(settled - Clock::now()).count()));
  double cpu = 0, seconds = 0;
  long paints = 0;
  for (auto _ : state) {
    Pump(3000);  // what the load and the list started settles
    vcl_test::PaintCounter counter;
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    Pump(10000);
    cpu += CpuSeconds() - c0;
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    paints += counter.Count();
  }
  const double share = cpu / seconds;
  state.counters["paints_per_s"] = static_cast<double>(paints) / seconds;
  state.counters["cpu_share"] = share;
  state.counters["goal_share"] = 0.01;
  state.counters["ratio"] = share / 0.01;
}

// Plays the recording from its start for `seconds`; CPU seconds per second played.
double PlayFor(double seconds, bool views) {
  TPlayControl* player = PlayControl;
  player->HandleTrackbar(0);
  MainForm->TimerGps->Enabled = views;
  SettenControl->TimerSetten->Enabled = views;
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  player->RunMedia();
  player->Timer1->Enabled = true;
  Pump(static_cast<int>(seconds * 1000));
  const double played = std::chrono::duration<double>(Clock::now() - t0).count();
  player->PauseMedia();
  player->Timer1->Enabled = false;
  return (CpuSeconds() - cpu0) / played;
}

void BM_PlaybackCpu(benchmark::State& state) {
  Viewer& v = TheViewer();
  if (!v.ok) return state.SkipWithError(v.error.c_str());
  if (!ShowCard(v.card[0])) return state.SkipWithError("the card's first row did not load");
  const std::string& recording = state.range(0) == 1 ? v.ffmpegRecording : v.recording;
  const double ffmpeg = FfmpegCpuPerSecond(recording, 60);
  ListControl->FPlayFilePath = UnicodeString(recording);
  PlayControl->PlayFile(true);
  vcl_test::ProcessUntil([] { return MainForm->TimerGps->Enabled && PlayControl->FAsfFileInfo->m_Loaded; }, 60000);
  double bare = 0, withViews = 0;
  for (auto _ : state) {
    bare += PlayFor(10, false);
    withViews += PlayFor(10, true);
  }
  MainForm->TimerGps->Enabled = true;
  SettenControl->TimerSetten->Enabled = true;
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_bare"] = bare / n;
  state.counters["cpu_views"] = withViews / n;
  state.counters["ffmpeg"] = ffmpeg;
  state.counters["ratio"] = ffmpeg > 0 ? withViews / n / ffmpeg : 0;
  state.SetLabel(state.range(0) == 1 ? "the ffmpeg program's recording" : "the recorder's recording");
}

void BM_X16Steps(benchmark::State& state) {
  Viewer& v = TheViewer();
  if (!v.ok) return state.SkipWithError(v.error.c_str());
  const int kind = static_cast<int>(state.range(0));
  const bool enlarged = kind == 2 || kind == 3 || kind == 5;
  const std::string& card = kind >= 4 ? v.ffmpegCard : v.card[kind % 2];
  if (!ShowCard(card)) return state.SkipWithError("the card's first row did not load");
  TPlayControl* player = PlayControl;
  while (player->FPlaySpeed < 16.0f) MainForm->ImageSpeedUpClick(nullptr);
  // Each step: its tick's start, and its work through the decoding of the
  // picture it asked for; the row and position after it.
  std::vector<Clock::time_point> started;
  std::vector<double> work;
  std::vector<int> rowAfter;
  std::vector<LONGLONG> positionAfter;
  TNotifyEvent step = player->TimerSpeed->OnTimer;
  player->TimerSpeed->OnTimer = [&](TObject* sender) {
    const auto t0 = Clock::now();
    started.push_back(t0);
    step(sender);
    OAFilterState cued;
    if (player->FMediaControl) player->FMediaControl->GetState(1000, &cued);
    work.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    rowAfter.push_back(ListControl->FCurrentRow);
    LONGLONG pos = 0;
    if (player->FMediaSeeking) player->FMediaSeeking->GetCurrentPosition(&pos);
    positionAfter.push_back(pos);
  };
  int stalls = 0, skipped = 0, rows = 0;
  for (auto _ : state) {
    MainForm->ImagePlayClick(nullptr);
    if (enlarged) player->Panel9DblClick(nullptr);
    // Twice round the card (30 s rows, 3.2 s a step: about ten steps a row).
    int row = ListControl->FCurrentRow;
    while (rows < 2 * kCardRows) {
      if (!vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row; }, 30000)) {
        ++stalls;
        break;
      }
      // A row on which the steps stopped for 3 s counts as stalled, also when
      // something moved it on later.
      const int next = ListControl->FCurrentRow;
      if (next != (row + 1) % kCardRows) ++skipped;
      row = next;
      ++rows;
    }
    MainForm->ImageStopClick(nullptr);
    if (Form1->Showing) Form1->Close();
  }
  player->TimerSpeed->OnTimer = step;
  while (player->FPlaySpeed > 1.0f) MainForm->ImageSpeedDownClick(nullptr);
  // Stalls inside a row: ticks that did not move the position for 3 s on one row.
  for (size_t i = 0, since = 0; i < positionAfter.size(); ++i) {
    if (i > since && (rowAfter[i] != rowAfter[since] || positionAfter[i] != positionAfter[since])) since = i;
    if ((i - since) * kTickMs >= 3000) {
      ++stalls;
      since = i;
    }
  }
  // A tick later than its period by more than a tenth came after a step that
  // overran (a step that opened the next row starts the timer afresh).
  int late = 0;
  for (size_t i = 2; i < started.size(); ++i)
    if (rowAfter[i - 1] == rowAfter[i - 2] &&
        std::chrono::duration<double, std::milli>(started[i] - started[i - 1]).count() > kTickMs * 1.1)
      ++late;
  std::vector<double> sorted = work;
  std::sort(sorted.begin(), sorted.end());
  state.counters["steps"] = static_cast<double>(work.size());
  state.counters["over"] =
      static_cast<double>(std::count_if(work.begin(), work.end(), [](double ms) { return ms > kTickMs; }));
  state.counters["late"] = late;
  state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  state.counters["max_ms"] = sorted.empty() ? 0 : sorted.back();
  state.counters["rows"] = rows;
  state.counters["stalls"] = stalls;
  state.counters["skipped"] = skipped;
  static const char* const kLabels[] = {"main window, key 1 s",        "main window, key 4 s",
                                        "enlarged, key 1 s",           "enlarged, key 4 s",
                                        "main window, ffmpeg program", "enlarged, ffmpeg program"};
  state.SetLabel(kLabels[state.range(0)]);
}

BENCHMARK(BM_AtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyncTick)->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackCpu)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_X16Steps)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
