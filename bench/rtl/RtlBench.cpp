// Throughput of comma-text splitting and INI reads, each beside a plain baseline
// over the same data in the same process.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <rtl/Classes.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

namespace {

const UnicodeString kGprmc("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n");

// The plain split: cut at commas, nothing else.
void BM_SplitBaseline(benchmark::State& state) {
  const std::u16string& text = kGprmc.str();
  size_t items = 0;
  for (auto _ : state) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (true) {
      size_t comma = text.find(u',', start);
      parts.push_back(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
      if (comma == std::u16string::npos) break;
      start = comma + 1;
    }
    items += parts.size();
    benchmark::DoNotOptimize(parts);
  }
  state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGprmc.Length() * 2);
}
BENCHMARK(BM_SplitBaseline);

void BM_CommaTextSplit(benchmark::State& state) {
  TStringList list;
  size_t items = 0;
  for (auto _ : state) {
    list.SetCommaText(kGprmc);
    items += static_cast<size_t>(list.Count());
  }
  state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGprmc.Length() * 2);
}
BENCHMARK(BM_CommaTextSplit);

void BM_CommaTextJoin(benchmark::State& state) {
  TStringList list;
  list.SetCommaText(kGprmc);
  list.Add("with space");
  for (auto _ : state) benchmark::DoNotOptimize(list.CommaText());
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommaTextJoin);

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

// Baseline: read the same file's bytes and find the key's line, without parsing.
void BM_IniFileReadBaseline(benchmark::State& state) {
  const std::string& path = Fixture().path;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.find("p_m="));
  }
  state.counters["reads/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniFileReadBaseline);

void BM_IniReadString(benchmark::State& state) {
  TIniFile ini{UnicodeString(Fixture().path)};
  for (auto _ : state) benchmark::DoNotOptimize(ini.ReadString("system", "KEY37", ""));
  state.counters["reads/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniReadString);

void BM_IniReadIntegerAndBinary(benchmark::State& state) {
  TIniFile ini{UnicodeString(Fixture().path)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ini.ReadInteger("SYSTEM", "KEY20", 0));
    TMemoryStream m;
    benchmark::DoNotOptimize(ini.ReadBinaryStream("SYSTEM", "p_m", m));
  }
  state.counters["reads/s"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniReadIntegerAndBinary);

void BM_IniWriteString(benchmark::State& state) {
  TIniFile ini{UnicodeString(Fixture().path)};
  int i = 0;
  for (auto _ : state) ini.WriteInteger("SYSTEM", "KEY10", i++);
  state.counters["writes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniWriteString);

// A settings file with one 10 MB line among its keys, read key by key as the
// viewer's start does: each key read beside one plain read of the file's bytes.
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

void BM_IniBigFileBaseline(benchmark::State& state) {
  const std::string& path = BigLine().path;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.find("KEY19="));
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniBigFileBaseline)->Unit(benchmark::kMillisecond);

// Twenty keys read through a fresh object each time, as the start's windows do.
void BM_IniBigFileTwentyKeys(benchmark::State& state) {
  const std::string& path = BigLine().path;
  for (auto _ : state) {
    TIniFile ini{UnicodeString(path)};
    int sum = 0;
    for (int i = 0; i < 20; ++i) sum += ini.ReadInteger("SYSTEM", UnicodeString("KEY") + IntToStr(i), 0);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IniBigFileTwentyKeys)->Unit(benchmark::kMillisecond);

// The logger's ring: 300 lines loaded from a CP932 file.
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
  for (auto _ : state) list.LoadFromFile(UnicodeString(path));
  state.counters["lines/s"] =
      benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  unlink(path.c_str());
}
BENCHMARK(BM_StringListLoad300Lines);

}  // namespace

BENCHMARK_MAIN();
