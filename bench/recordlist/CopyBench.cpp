// recordlist_copy_bench: copying 1 GB of recordings into per-vehicle, per-day
// folders the way the copy command does (identity read, folders, a copy into
// place through a temporary file and a rename) as a ratio to a plain copy of the
// same files with a 64 KiB read/write loop (counter vs_plain_copy: the command's
// time over the plain copy's, goal <= 1.2). Files are generated into a
// temporary folder (about 1 GB of sources and 1 GB of copies at a time) and
// removed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>

#include "recordlist/FileOps.h"

namespace fs = std::filesystem;

namespace {

constexpr long long TotalBytes = 1LL << 30;

struct Fixture {
  std::string folder;
  std::vector<std::string> recordings;
  long long bytes = 0;

  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvalen-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    fs::create_directories(folder + "/cards");
    const std::string first = folder + "/cards/REC_000.asf";
    const std::string cmd = std::string("'") + CORVALEN_ASFGEN +
                            "' --quiet --seconds 300 --cameras 4 --serial 1234567 --vehicle KT123456 '" + first + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "asfgen failed\n");
      std::abort();
    }
    const long long size = static_cast<long long>(fs::file_size(first));
    recordings.push_back(first);
    for (int i = 1; bytes + size < TotalBytes || i == 1; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/cards/REC_%03d.asf", i);
      fs::copy_file(first, folder + name);
      recordings.push_back(folder + name);
      bytes = size * static_cast<long long>(recordings.size());
    }
  }
  ~Fixture() { fs::remove_all(folder); }
};

Fixture& Files() {
  static Fixture f;
  return f;
}

void PlainCopy(const std::string& from, const std::string& to) {
  std::vector<char> buffer(1 << 16);
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) std::abort();
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) std::abort();
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) std::abort();
      done += w;
    }
  }
  close(in);
  close(out);
}

// One timed copy of every recording; the copies are removed afterwards, and
// what the previous run left for the disk is written out first, both untimed.
template <typename CopyAll>
double TimedCopy(const std::string& target, CopyAll copyAll) {
  fs::create_directories(target);
  sync();
  const auto t0 = std::chrono::steady_clock::now();
  copyAll(target);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  fs::remove_all(target);
  return seconds;
}

double PlainSeconds() {
  return TimedCopy(Files().folder + "/plain", [](const std::string& target) {
    for (const std::string& r : Files().recordings) PlainCopy(r, target + "/" + fs::path(r).filename().string());
  });
}

double CommandSeconds() {
  return TimedCopy(Files().folder + "/copies", [](const std::string& target) {
    const UnicodeString copyFolder(target);
    UnicodeString previous;
    int minute = 0;
    for (const std::string& r : Files().recordings) {
      char start[32];
      std::snprintf(start, sizeof start, "2024/05/06 %02d:%02d:00", 10 + minute / 60, minute % 60);
      ++minute;
      const UnicodeString path(r);
      const UnicodeString folder = fileops::CopyFolderOf(copyFolder, path, UnicodeString(start), 4);
      if (folder != previous) {
        previous = folder;
        if (!DirectoryExists(folder) && !ForceDirectories(folder)) std::abort();
      }
      if (fileops::CopyIntoPlace(path, folder + u"/" + ExtractFileName(path), false) != fileops::CopyResult::Done)
        std::abort();
    }
  });
}

void BM_PlainCopy(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(PlainSeconds());
  state.SetBytesProcessed(state.iterations() * Files().bytes);
}
BENCHMARK(BM_PlainCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CopyCommand(benchmark::State& state) {
  // The two are taken in turn, each first every other time, so that both see
  // the same state of the disk and the page cache.
  double plainBest = 1e9, commandBest = 1e9;
  bool plainFirst = true;
  for (auto _ : state) {
    if (plainFirst) plainBest = std::min(plainBest, PlainSeconds());
    const double command = CommandSeconds();
    if (!plainFirst) plainBest = std::min(plainBest, PlainSeconds());
    plainFirst = !plainFirst;
    commandBest = std::min(commandBest, command);
    state.SetIterationTime(command);
  }
  state.SetBytesProcessed(state.iterations() * Files().bytes);
  state.counters["vs_plain_copy"] = commandBest / plainBest;
  state.counters["files"] = static_cast<double>(Files().recordings.size());
}
BENCHMARK(BM_CopyCommand)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
