// recording_bench: the telemetry walk of a 60-second 4-camera recording as a
// ratio to a plain sequential read of the same file (counter vs_plain_read:
// the walk's speed over the read's, goal >= 0.5), and parsed telemetry lines
// per second on one core (goal >= 5,000,000).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <rtl/Classes.h>

#include "recording/AsfFileInfo.h"
#include "recording/AsfPacket.h"
#include "recording/GetGPSFromASF.h"

namespace {

struct Fixture {
  std::string folder;
  std::string path;
  long long size = 0;
  std::vector<std::string> lines;  // the recording's telemetry objects

  Fixture() {
    char pattern[] = "/tmp/corvalen-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    path = folder + "/rec.asf";
    const std::string cmd = std::string("'") + CORVALEN_ASFGEN + "' --quiet --seconds 60 --cameras 4 '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "asfgen failed\n");
      std::abort();
    }
    TFileStream f(UnicodeString(path), fmOpenRead | fmShareDenyNone);
    size = f.Size();
    CollectLines();
  }
  ~Fixture() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }

  // Stream-3 objects of the file, as the walk hands them to the parser.
  void CollectLines() {
    TFileStream f(UnicodeString(path), fmOpenRead | fmShareDenyNone);
    std::vector<uint8_t> b(static_cast<size_t>(size));
    f.ReadBuffer(b.data(), static_cast<int>(b.size()));
    const uint32_t header = asfpacket::ReadLE32(&b[16]);
    const uint64_t total = asfpacket::ReadLE64(&b[header + 40]);
    std::string pending;
    for (uint64_t i = 0; i < total; ++i) {
      const uint8_t* packet = &b[header + 50 + i * asfpacket::kPacketSize];
      asfpacket::PayloadReader r(packet, asfpacket::SinglePayload::WithoutPadding);
      asfpacket::Payload p;
      while (r.Next(p)) {
        if (p.stream != 3) continue;
        pending.append(reinterpret_cast<const char*>(packet + p.data), static_cast<size_t>(p.length));
        if (pending.size() >= p.objectSize) {
          lines.push_back(pending);
          pending.clear();
        }
      }
    }
  }
};

Fixture& Rec() {
  static Fixture f;
  return f;
}

// Best of several plain reads of the whole file (64 KiB at a time), seconds.
double PlainReadSeconds() {
  static double best = [] {
    std::vector<char> buf(1 << 16);
    double b = 1e9;
    for (int i = 0; i < 30; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      TFileStream f(UnicodeString(Rec().path), fmOpenRead | fmShareDenyNone);
      long long got = 0;
      int n;
      while ((n = f.Read(buf.data(), static_cast<int>(buf.size()))) > 0) got += n;
      benchmark::DoNotOptimize(got);
      b = std::min(b, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return b;
  }();
  return best;
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    TFileStream f(UnicodeString(Rec().path), fmOpenRead | fmShareDenyNone);
    long long got = 0;
    int n;
    while ((n = f.Read(buf.data(), static_cast<int>(buf.size()))) > 0) got += n;
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(state.iterations() * Rec().size);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Walk(benchmark::State& state) {
  const UnicodeString path(Rec().path);
  const double plain = PlainReadSeconds();
  TAsfFileInfo info;
  double best = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    info.Clear();  // deleting the previous records is not the walk's
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    TGetGPSFromASF reader;
    if (reader.GetGpsInfo(path, &info) != 0) state.SkipWithError("walk failed");
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetBytesProcessed(state.iterations() * Rec().size);
  state.counters["lines"] =
      static_cast<double>(info.m_GpsInfoList->Count() + info.m_GSensorInfoList->Count() + info.m_PinInfoList->Count() +
                          info.m_SpcntInfoList->Count() + info.m_EncntInfoList->Count() + info.m_IdInfoList->Count() +
                          info.m_MaxspTripInfoList->Count() + info.m_EventInfoList->Count());
  state.counters["MB"] = static_cast<double>(Rec().size) / 1e6;
  // Best walk against best plain read: the walk's speed as a share of the read's.
  state.counters["vs_plain_read"] = plain / best;
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

void BM_ParseLines(benchmark::State& state) {
  const std::vector<std::string>& lines = Rec().lines;
  TAsfFileInfo info;
  int64_t parsed = 0;
  for (auto _ : state) {
    for (const std::string& l : lines)
      TGetGPSFromASF::ParseToGpsInfo(reinterpret_cast<const Byte*>(l.data()), static_cast<int32_t>(l.size()), &info,
                                     1000);
    parsed += static_cast<int64_t>(lines.size());
    info.Clear();  // deleting the records is part of the cost
  }
  state.SetItemsProcessed(parsed);
  state.counters["lines_per_pass"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ParseLines);

}  // namespace

BENCHMARK_MAIN();
