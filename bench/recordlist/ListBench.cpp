// recordlist_bench: the recording scan of a folder of 10,000 recordings (the
// walk, the header reads and the sort) against a bare directory walk that stats
// the same files: scan_ms and walk_ms, their ratio vs_bare_walk (goal at most
// 2.5), and beside them the floor a walk reaches that opens each file relative
// to its folder, reads its header and takes the entry's type from the listing
// (floor_vs_bare), and the scan with its system calls made one by one, as where
// the system offers no batches (one_by_one_vs_bare, goal at most 2.5, and
// one_by_one_vs_floor, goal at most 1.2). Counter batched and the label say
// which path the scan took (CORVALEN_NO_IORING set for the run, or a system
// without batches, makes both scans one by one). Times are the process's
// CPU time (the system's workers that serve its batched calls included), best
// of rounds that run the four walks in turn, so that a busy machine weighs on
// none of them. And filling the list with 10,000 rows through the list form,
// its player included (counter fill_ms, goal under 1000).
//
// The recordings are 100 folders of 100 files, each a synthesized recording's
// header (its start moved per file) in a sparse file of a minute's size.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <media/Mixer.h>
#include <rtl/IoRing.h>
#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/TestHook.h>
#include <win/Drives.h>

#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "bench/HeadlessEnv.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "playback/PlayControl.h"
#include "recordlist/FileList.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFolders = 100;
constexpr int kPerFolder = 100;
constexpr long long kRecordingBytes = 7'500'000;  // about a minute at 1 Mbit/s
constexpr uint64_t kMinute = 600'000'000ULL;      // 100-ns units

int Run(const std::string& command) {
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Card {
  std::string app;   // the application folder
  std::string data;  // its recordings
  bool ok = false;

  Card() {
    char pattern[] = "/tmp/corvalen-listbench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    app = pattern;
    data = app + "/DATA";
    fs::create_directories(app + "/Icon");
    fs::create_directories(app + "/ffdshow");
    fs::create_directories(app + "/registry");
    setenv("CORVALEN_REGISTRY_DIR", (app + "/registry").c_str(), 1);
    setenv("CORVALEN_AUDIO", "null", 1);
    setenv("CORVALEN_DRIVES", ("C=/;E=" + app).c_str(), 1);
    const std::string bin = CORVALEN_BIN_DIR;
    const std::string first = data + "/000/REC_00000.asf";
    fs::create_directories(data + "/000");
    if (Run(bin + "/asfgen --quiet --dummy '" + app + "/ffdshow/'") != 0) return;
    if (Run(bin + "/asfgen --quiet --seconds 2 --start '2026-01-01 00:00:00' '" + first + "'") != 0) return;
    for (const char* lib : {"ffdshow.ax", "Sarnette_01.ax"})
      if (Run(bin + "/regsvr32 /s " + std::string(CORVALEN_LIB_DIR) + "/" + lib) != 0) return;
    // The libraries where the viewer's start-up registration looks for them.
    fs::create_directories(app + "/ffdshow/Sarnette");
    fs::copy_file(std::string(CORVALEN_LIB_DIR) + "/ffdshow.ax", app + "/ffdshow/ffdshow.ax");
    fs::copy_file(std::string(CORVALEN_LIB_DIR) + "/Sarnette_01.ax", app + "/ffdshow/Sarnette/Sarnette_01.ax");
    std::ifstream in(first, std::ios::binary);
    std::string header(1200, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    uint64_t start = 0;
    for (int i = 7; i >= 0; --i) start = (start << 8) | static_cast<uint8_t>(header[78 + i]);
    for (int f = 0; f < kFolders; ++f) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "/%03d", f);
      fs::create_directories(data + folder);
      for (int r = 0; r < kPerFolder; ++r) {
        const int n = f * kPerFolder + r;
        if (n == 0) continue;  // the playable one
        const uint64_t at = start + static_cast<uint64_t>(n) * kMinute;
        for (int i = 0; i < 8; ++i) header[78 + i] = static_cast<char>(at >> (8 * i));
        char name[32];
        std::snprintf(name, sizeof name, "/%s_%05d.asf", n % 3 ? "REC" : "SAV2", n);
        const std::string path = data + folder + name;
        std::ofstream out(path, std::ios::binary);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.close();
        fs::resize_file(path, kRecordingBytes);
      }
    }
    ok = true;
  }
  ~Card() {
    if (!app.empty()) fs::remove_all(app);
  }
};

Card& TheCard() {
  static Card card;
  return card;
}

// The bare walk: every entry of the tree read and stat'ed.
long long BareWalk(const std::string& folder) {
  long long files = 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      files += BareWalk(path);
    else
      ++files;
  }
  closedir(d);
  return files;
}

// The floor: the entry's type from the listing, each file opened relative to
// its folder and its header read in place.
long long FloorWalk(const std::string& folder) {
  long long files = 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    if (e->d_type == DT_DIR) {
      files += FloorWalk(folder + "/" + e->d_name);
      continue;
    }
    const int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    char head[102];
    files += pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    close(fd);
  }
  closedir(d);
  return files;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double CpuOf(const F& what) {
  const double t0 = CpuSeconds();
  what();
  return CpuSeconds() - t0;
}

void BM_Scan(benchmark::State& state) {
  Card& card = TheCard();
  if (!card.ok) {
    state.SkipWithError("the card could not be made");
    return;
  }
  const UnicodeString folder(card.data);
  TFileList list;
  const auto scanOnce = [&] {
    list.ClearList();
    ScanFileCount = 0;
    return CpuOf([&] {
      list.CreateList(folder, 3);
      list.Sort(CompareFindData);
    });
  };
  const bool batched = rtl_detail::IoRing::OfThread() != nullptr;
  double walk = 1e9, floor = 1e9, scan = 1e9, plain = 1e9;
  for (auto _ : state) {
    walk = std::min(walk, CpuOf([&] { benchmark::DoNotOptimize(BareWalk(card.data)); }));
    floor = std::min(floor, CpuOf([&] { benchmark::DoNotOptimize(FloorWalk(card.data)); }));
    scan = std::min(scan, scanOnce());
    // The system calls one by one, as where the system offers no batches.
    const bool wasSet = std::getenv("CORVALEN_NO_IORING") != nullptr;
    setenv("CORVALEN_NO_IORING", "1", 1);
    plain = std::min(plain, scanOnce());
    if (!wasSet) unsetenv("CORVALEN_NO_IORING");
  }
  state.counters["recordings"] = list.Count();
  state.counters["scan_ms"] = scan * 1000;
  state.counters["walk_ms"] = walk * 1000;
  state.counters["vs_bare_walk"] = scan / walk;
  state.counters["floor_vs_bare"] = floor / walk;
  state.counters["one_by_one_vs_bare"] = plain / walk;
  state.counters["one_by_one_vs_floor"] = plain / floor;
  state.counters["batched"] = batched ? 1 : 0;
  state.SetLabel(std::string(batched ? "scan batched" : "scan one by one") +
                 "; goals: vs_bare_walk <= 2.5, one_by_one_vs_bare <= 2.5, one_by_one_vs_floor <= 1.2");
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_FillList(benchmark::State& state) {
  Card& card = TheCard();
  if (!card.ok) {
    state.SkipWithError("the card could not be made");
    return;
  }
  // The viewer runs in its application folder on a full-HD screen.
  fs::current_path(card.app);
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  AppPath = UnicodeString(card.app);
  DriveLetter = DriveLetterOfPath(AppPath);
  StartupUnlocked = false;  // the benchmark scans itself
  SetFakeMixer(FakeMixer{});
  MyLogModule = new TMyLogModule();
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::ProgForm,
                       TViewerWindow::PlayControl, TViewerWindow::ListControl});
  ListControl->FFolderPath = UnicodeString(card.data);
  ScanFileCount = 0;
  ListControl->FFileList->CreateList(ListControl->FFolderPath, 3);
  ListControl->FFileList->Sort(CompareFindData);
  double best = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ListControl->FillList(0);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["rows"] = static_cast<int>(ListControl->ListView1->Items->Count);
  state.counters["fill_ms"] = best * 1000;
  state.counters["played"] = PlayControl->FFileLoaded ? 1 : 0;
  state.SetLabel("goal: fill_ms < 1000");
}
BENCHMARK(BM_FillList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  SetBrowserEnv();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
