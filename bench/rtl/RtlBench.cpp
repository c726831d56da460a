// rtl_bench: the runtime's text, INI, string-list and file-stream work, each
// beside a plain baseline over the same data in the same run: baseline_us and
// us per operation and their ratio, with the goal in the label (each goal keeps
// what the design gives, with room for a busy machine). Times are the thread's
// CPU time, best of rounds that run the pair in turn, so that a busy machine
// weighs on neither side.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each iteration runs `reps` baseline operations, then `reps` of the subject;
// the best round of each side is reported per operation, with the ratio.
template <typename Base, typename Subject>
void Pair(benchmark::State& state, int reps, const Base& base, const Subject& subject, const char* goal) {
  double b = 1e9, s = 1e9;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    for (int i = 0; i < reps; ++i) base();
    b = std::min(b, CpuSeconds() - t0);
    t0 = CpuSeconds();
    for (int i = 0; i < reps; ++i) subject();
    s = std::min(s, CpuSeconds() - t0);
  }
  state.counters["baseline_us"] = b / reps * 1e6;
  state.counters["us"] = s / reps * 1e6;
  state.counters["ratio"] = s / b;
  state.SetLabel(goal);
}

const UnicodeString kGprmc("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n");

// The plain split: cut at commas, nothing else.
size_t PlainSplit(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(u',', start);
    parts.push_back(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  benchmark::DoNotOptimize(parts);
  return parts.size();
}

void BM_CommaTextSplit(benchmark::State& state) {
  TStringList list;
  Pair(
      state, 2000, [] { PlainSplit(kGprmc.str()); }, [&] { list.SetCommaText(kGprmc); },
      "goal: ratio <= 3 (the string list's comma text against a plain cut at commas)");
}
BENCHMARK(BM_CommaTextSplit)->Iterations(15);

void BM_CommaTextJoin(benchmark::State& state) {
  TStringList list;
  list.SetCommaText(kGprmc);
  list.Add("with space");
  std::vector<std::u16string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i).str());
  Pair(
      state, 2000,
      [&] {
        std::u16string joined;
        for (const auto& item : items) {
          if (!joined.empty()) joined += u',';
          joined += item;
        }
        benchmark::DoNotOptimize(joined);
      },
      [&] { benchmark::DoNotOptimize(list.CommaText()); },
      "goal: ratio <= 4 (quoting as needed against a plain join at commas)");
}
BENCHMARK(BM_CommaTextJoin)->Iterations(15);

// A settings file in a temporary folder.
struct IniFixture {
  std::string dir, path;
  explicit IniFixture(const std::string& text) {
    char tmpl[] = "/tmp/rtl-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/view";
    std::ofstream(path, std::ios::binary) << text;
  }
  ~IniFixture() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
};

// A viewer settings file of the usual size: 40 keys in two sections.
IniFixture& Fixture() {
  static IniFixture f([] {
    std::ostringstream s;
    s << "[SYSTEM]\r\n";
    for (int i = 0; i < 38; ++i) s << "KEY" << i << "=" << i * 37 << "\r\n";
    s << "p_m=4875767245787973\r\n[VIEWER_VER]\r\nversion=Q4LM07\r\n";
    return s.str();
  }());
  return f;
}

// Baseline of the INI reads: read the file's bytes and find the key's line,
// without parsing.
void PlainFind(const std::string& path, const char* key) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  benchmark::DoNotOptimize(bytes.find(key));
}

void BM_IniReadString(benchmark::State& state) {
  TIniFile ini{UnicodeString(Fixture().path)};
  Pair(
      state, 500, [] { PlainFind(Fixture().path, "KEY37="); },
      [&] { benchmark::DoNotOptimize(ini.ReadString("system", "KEY37", "")); },
      "goal: ratio <= 1.5 (a value of an unchanged file against reading the file once)");
}
BENCHMARK(BM_IniReadString)->Iterations(15);

void BM_IniReadIntegerAndBinary(benchmark::State& state) {
  TIniFile ini{UnicodeString(Fixture().path)};
  Pair(
      state, 500, [] { PlainFind(Fixture().path, "p_m="); },
      [&] {
        benchmark::DoNotOptimize(ini.ReadInteger("SYSTEM", "KEY20", 0));
        TMemoryStream m;
        benchmark::DoNotOptimize(ini.ReadBinaryStream("SYSTEM", "p_m", m));
      },
      "goal: ratio <= 3 (two values of an unchanged file against reading the file once)");
}
BENCHMARK(BM_IniReadIntegerAndBinary)->Iterations(15);

void BM_IniWriteInteger(benchmark::State& state) {
  const std::string copy = Fixture().dir + "/plain";
  std::string bytes;
  {
    std::ifstream in(Fixture().path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TIniFile ini{UnicodeString(Fixture().path)};
  int i = 0;
  Pair(
      state, 100,
      [&] {
        // The file written whole through a temporary file, as the engine does.
        const std::string temporary = copy + ".tmp";
        std::ofstream(temporary, std::ios::binary) << bytes;
        std::rename(temporary.c_str(), copy.c_str());
      },
      [&] { ini.WriteInteger("SYSTEM", "KEY10", i++); },
      "goal: ratio <= 6 (a value written against writing the file whole)");
  unlink(copy.c_str());
}
BENCHMARK(BM_IniWriteInteger)->Iterations(15);

// A settings file with one 10 MB line among its keys, read key by key as the
// viewer's start does: twenty keys through a fresh object each time against
// one plain read of the file's bytes.
IniFixture& BigLine() {
  static IniFixture f([] {
    std::ostringstream s;
    s << "[SYSTEM]\r\n";
    for (int i = 0; i < 10; ++i) s << "KEY" << i << "=" << i * 37 << "\r\n";
    s << "BIG=" << std::string(10 << 20, 'x') << "\r\n";
    for (int i = 10; i < 20; ++i) s << "KEY" << i << "=" << i * 37 << "\r\n";
    return s.str();
  }());
  // A file changed within the last moments is compared byte for byte on every
  // read; the benchmark measures the settled file the start sees.
  static bool settled = (sleep(3), true);
  (void)settled;
  return f;
}

void BM_IniBigFileTwentyKeys(benchmark::State& state) {
  const std::string& path = BigLine().path;
  Pair(
      state, 3, [&] { PlainFind(path, "KEY19="); },
      [&] {
        TIniFile ini{UnicodeString(path)};
        int sum = 0;
        for (int i = 0; i < 20; ++i) sum += ini.ReadInteger("SYSTEM", UnicodeString("KEY") + IntToStr(i), 0);
        benchmark::DoNotOptimize(sum);
      },
      "goal: ratio <= 0.01 (twenty keys of a settled file against one plain read of it)");
}
BENCHMARK(BM_IniBigFileTwentyKeys)->Iterations(10);

// The logger's ring: 300 lines loaded from a CP932 file, against reading the
// same bytes and cutting them at line ends.
void BM_StringListLoad300Lines(benchmark::State& state) {
  std::string path = Fixture().dir + "/Log.log";
  {
    TStringList lines;
    for (int i = 0; i < 300; ++i)
      lines.Add(UnicodeString(u"2024/04/03 09:05:07 [E  R  R  O  R]   TPlayControl::PlayFile ERROR:ファイル") +
                IntToStr(i));
    lines.SaveToFile(UnicodeString(path));
  }
  TStringList list;
  Pair(
      state, 50,
      [&] {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        size_t start = 0, end;
        while ((end = bytes.find("\r\n", start)) != std::string::npos) {
          lines.push_back(bytes.substr(start, end - start));
          start = end + 2;
        }
        benchmark::DoNotOptimize(lines);
      },
      [&] { list.LoadFromFile(UnicodeString(path)); },
      "goal: ratio <= 3 (decoding CP932 into lines against cutting the bytes at line ends)");
  unlink(path.c_str());
}
BENCHMARK(BM_StringListLoad300Lines)->Iterations(15);

// A file stream opened for reading with others free to read and write (the
// share modes held for other opens), 4 KB read in place and closed, against
// the plain open, read and close of the same file.
void BM_FileStreamOpenRead(benchmark::State& state) {
  const std::string path = Fixture().dir + "/stream";
  std::ofstream(path, std::ios::binary) << std::string(64 << 10, 'x');
  const UnicodeString name(path);
  char buf[4096];
  Pair(
      state, 1000,
      [&] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(pread(fd, buf, sizeof buf, 4096));
        close(fd);
      },
      [&] {
        TFileStream f(name, fmOpenRead | fmShareDenyNone);
        benchmark::DoNotOptimize(f.ReadAt(4096, buf, sizeof buf));
      },
      "goal: ratio <= 2.5 (the share modes' checks against a plain open)");
  unlink(path.c_str());
}
BENCHMARK(BM_FileStreamOpenRead)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
