// reports_bench: the driving diagnosis's reading of 1,000 recordings (identity,
// trip and event lines, totals) against opening the same files and reading their
// last 12 KB plainly: diagnosis_ms and plain_ms, their ratio vs_plain_tail_read
// (goal at most 2). Times are the thread's CPU time, best of rounds that run both
// in turn, so that a busy machine weighs on neither. Ten camera-like recordings
// of different lengths and events are made with asfgen; the 1,000 files are
// links to them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <rtl/Classes.h>

#include "recording/AsfFileInfo.h"
#include "reports/DiagnosisRecords.h"
#include "reports/DiagnosisScores.h"

namespace {

constexpr int Recordings = 1000;
constexpr int Distinct = 10;

struct Fixture {
  std::string folder;
  std::vector<std::string> paths;
  std::vector<UnicodeString> names;  // the paths as the diagnosis's list holds them

  Fixture() {
    char pattern[] = "/tmp/corvalen-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::vector<std::string> sources;
    for (int i = 0; i < Distinct; ++i) {
      const std::string path = folder + "/src" + std::to_string(i) + ".asf";
      const std::string cmd = std::string("'") + CORVALEN_ASFGEN + "' --quiet --seconds " + std::to_string(10 + 2 * i) +
                              " --cameras 2 --event " + std::to_string(i % 5 + 1) + " '" + path + "'";
      if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "asfgen failed\n");
        std::abort();
      }
      sources.push_back(path);
    }
    for (int i = 0; i < Recordings; ++i) {
      const std::string path = folder + "/rec" + std::to_string(i) + ".asf";
      std::filesystem::create_hard_link(sources[i % Distinct], path);
      paths.push_back(path);
      names.emplace_back(path);
    }
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& Recs() {
  static Fixture f;
  return f;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Opens each file and reads its last 12 KB; the seconds taken.
double PlainTailRead() {
  std::vector<char> buf(3 * 4096);
  long long sum = 0;
  const double start = CpuSeconds();
  for (const std::string& path : Recs().paths) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t at = size > static_cast<off_t>(buf.size()) ? size - static_cast<off_t>(buf.size()) : 0;
    sum += pread(fd, buf.data(), buf.size(), at);
    close(fd);
  }
  benchmark::DoNotOptimize(sum);
  return CpuSeconds() - start;
}

// The diagnosis's reading of every file and its totals; the seconds taken, or
// a negative number when a recording did not count.
double DiagnosisRead() {
  const double start = CpuSeconds();
  diagnosis::Totals totals;
  int counted = 0;
  for (const UnicodeString& path : Recs().names) {
    TAsfFileInfo info;
    if (ReadDiagnosisRecords(path, &info) != 0) continue;
    if (info.m_MaxspTripInfoList->Count() == 0 || info.m_EventInfoList->Count() == 0) continue;
    diagnosis::AddRecording(totals, *info.m_IdInfoList->Item(0), *info.m_MaxspTripInfoList->Item(0),
                            *info.m_EventInfoList->Item(0));
    ++counted;
  }
  benchmark::DoNotOptimize(totals);
  const double taken = CpuSeconds() - start;
  return counted == Recordings ? taken : -1;
}

void Diagnosis(benchmark::State& state) {
  double plain = 1e9, best = 1e9;
  for (auto _ : state) {
    plain = std::min(plain, PlainTailRead());
    const double taken = DiagnosisRead();
    if (taken < 0) {
      state.SkipWithError("a recording did not count");
      return;
    }
    best = std::min(best, taken);
  }
  state.counters["diagnosis_ms"] = best * 1000;
  state.counters["plain_ms"] = plain * 1000;
  state.counters["vs_plain_tail_read"] = best / plain;
  state.counters["recordings"] = Recordings;
  state.SetLabel("goal: vs_plain_tail_read <= 2");
}
BENCHMARK(Diagnosis)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
