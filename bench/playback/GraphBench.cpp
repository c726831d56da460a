// graph_bench: what the chart strip costs the main window's position timer
// per tick (cursor moved, time axis paged when due, both readouts set, the
// front chart drawn) over the records of a 60-minute recording (one GPS,
// G-sensor, speed-pulse and engine-pulse record per second), as a fraction of
// the timer's 100 ms period (counter tick_fraction, goal under 0.05 for all
// views together).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/Screenshot.h>
#include <vcl/TestHook.h>

#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "playback/GraphControl.h"
#include "recording/AsfFileInfo.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 60 * 60;
constexpr int kTickMs = 100;

// A loaded container of kSeconds seconds of a drive.
void Fill(TAsfFileInfo& info) {
  auto* id = new TIdInfo();
  id->m_SpeedCoef = 40;
  id->m_EngineCoef = 20;
  info.AddIdInfo(id);
  for (int s = 0; s < kSeconds; ++s) {
    const int t = s * 1000;
    const double kmh = 60 + 40 * std::sin(s / 30.0);
    auto* gps = new TGpsInfo();
    gps->m_Time = t;
    gps->m_Speed = AnsiString(std::to_string(kmh).c_str());
    info.AddGpsInfo(gps);
    auto* g = new TGSensorInfo();
    g->m_Time = t;
    g->m_GUpDown = static_cast<float>(0.1 * std::sin(s / 3.0));
    g->m_GLeftRight = static_cast<float>(0.3 * std::sin(s / 7.0));
    g->m_GFrontBack = static_cast<float>(0.2 * std::cos(s / 11.0));
    info.AddGSensorInfo(g);
    auto* sp = new TSpcntInfo();
    sp->m_Time = t;
    sp->m_SpeedPulses = static_cast<float>(kmh * 2548 / 3600);
    info.AddSpcntInfo(sp);
    auto* en = new TEncntInfo();
    en->m_Time = t;
    en->m_EnginePulses = static_cast<float>(30 + kmh / 2);
    info.AddEncntInfo(en);
  }
  info.m_Loaded = true;
}

void BM_GraphTick(benchmark::State& state) {
  char pattern[] = "/tmp/corvalen-graphbench-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string app = pattern;
  std::filesystem::create_directories(app + "/Icon");
  std::filesystem::create_directories(app + "/registry");
  setenv("CORVALEN_REGISTRY_DIR", (app + "/registry").c_str(), 1);
  setenv("CORVALEN_DRIVES", ("C=/;E=" + app).c_str(), 1);
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  AppPath = UnicodeString(app);
  MyLogModule = new TMyLogModule();
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::GraphControl});
  MainForm->Show();
  TBitmap picture;
  TAsfFileInfo info;
  Fill(info);
  GraphControl->SetGraphData(&info);

  int64_t pos = 0;
  long long ticks = 0;
  double total = 0;
  for (auto _ : state) {
    pos = (pos + kTickMs) % (static_cast<int64_t>(kSeconds) * 1000);
    const AnsiString speed(IntToStr(static_cast<int>(pos / 1000 % 120)));
    const AnsiString engine(IntToStr(static_cast<int>(1000 + pos / 100 % 3000)));
    const auto t0 = Clock::now();
    GraphControl->SetPos(pos);
    GraphControl->SetSpeedVal(speed);
    GraphControl->SetEnjinVal(engine);
    // The drawing the changes ask for, into a picture: the offscreen screen
    // draws nothing on its own.
    CaptureControl(GraphControl->ChartSD, &picture);
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++ticks;
  }
  state.counters["points"] = static_cast<double>(GraphControl->ChartSD->Series[graphseries::Speed]->Count());
  state.counters["tick_ms"] = ticks ? total * 1000 / ticks : 0;
  state.counters["tick_fraction"] = ticks ? total * 1000 / ticks / kTickMs : 0;
  vcl_test::ResetApplication();
  ForgetViewerWindows();
  std::filesystem::remove_all(app);
}
// Six minutes of playback: six pages of the 60 s time axis.
BENCHMARK(BM_GraphTick)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
