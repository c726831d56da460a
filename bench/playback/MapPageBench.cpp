// map_page_bench: how long the map page takes from Navigate until it has
// loaded and until a picture of it is painted, in a new browser each run (a
// fresh page, as at the viewer's start-up; the engine itself started once
// before).
//
// Counters (min and median over the runs): load_ms = Navigate to the page's
// load event, painted_ms = Navigate to the capture asked for with it (the
// capture waits for the load and a frame drawn after it); land_share_min = the
// least share of a picture showing land (the outline drawn; 0 for a blank map). The page is the one laid out by the
// target mappage, or the folder named by CORVALEN_MAP_PAGE (to time another layout).
//
// Run under a display for real-window figures:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bin/map_page_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <browser/EdgeBrowser.h>
#include <browser/TestHook.h>
#include <rtl/Classes.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/TestHook.h>

#include "bench/HeadlessEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string PageFolder() {
  const char* chosen = std::getenv("CORVALEN_MAP_PAGE");
  return chosen && *chosen ? chosen : CORVALEN_MAP_PAGE_DIR;
}

struct Run {
  double loadMs = -1;
  double paintedMs = -1;
  double landShare = 0;
};

Run LoadOnce(const std::string& page) {
  Run run;
  TForm* form = new TForm(Application);
  form->SetBounds(0, 0, 560, 420);
  auto* browser = new TEdgeBrowser(form);
  browser->Parent = form;
  browser->Align = alClient;
  form->Show();
  TMemoryStream picture;
  bool captured = false;
  const Clock::time_point start = Clock::now();
  browser->OnNavigationCompleted = [&](TObject*, bool) {
    run.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  browser->OnCapturePreviewCompleted = [&](TObject*, HRESULT) {
    run.paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    captured = true;
  };
  browser->Navigate(String(page + "/googleMap.html"));
  browser->CapturePreview(&picture, cpfPng);
  vcl_test::ProcessUntil([&] { return captured; }, 60000);
  if (picture.Size() > 0) {
    picture.SetPosition(0);
    TPngImage png;
    png.LoadFromStream(&picture);
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(png.Width, png.Height);
    bitmap.Canvas->Draw(0, 0, &png);
    int land = 0;
    for (int y = 0; y < bitmap.Height; ++y)
      for (int x = 0; x < bitmap.Width; ++x) {
        const TColor c = bitmap.Canvas->Pixels[x][y];
        if (std::abs(GetRValue(c) - 0xf1) < 12 && std::abs(GetGValue(c) - 0xec) < 12 &&
            std::abs(GetBValue(c) - 0xdc) < 12)
          ++land;
      }
    if (bitmap.Width > 0 && bitmap.Height > 0)
      run.landShare = static_cast<double>(land) / (bitmap.Width * bitmap.Height);
  }
  delete form;
  return run;
}

void BM_MapPageLoad(benchmark::State& state) {
  const std::string page = PageFolder();
  if (!std::filesystem::exists(page + "/googleMap.html")) {
    state.SkipWithError("the map page is not laid out (build the target mappage)");
    return;
  }
  LoadOnce(page);  // the engine's start
  std::vector<double> load, painted;
  double land = 1;
  for (auto _ : state) {
    const Run run = LoadOnce(page);
    state.SetIterationTime(run.paintedMs / 1000);
    load.push_back(run.loadMs);
    painted.push_back(run.paintedMs);
    land = std::min(land, run.landShare);
  }
  auto minMedian = [&](std::vector<double>& v, const char* name) {
    std::sort(v.begin(), v.end());
    state.counters[std::string(name) + "_min"] = v.empty() ? 0 : v.front();
    state.counters[std::string(name) + "_median"] = v.empty() ? 0 : v[v.size() / 2];
  };
  minMedian(load, "load_ms");
  minMedian(painted, "painted_ms");
  state.counters["land_share_min"] = land;
}
BENCHMARK(BM_MapPageLoad)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  SetBrowserEnv();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
