// recording_bench: the telemetry walk of a 60-second 4-camera recording against
// a plain sequential read of the same file: walk_ms and read_ms, the walk's speed
// as a share of the read's (vs_plain_read, goal at least 0.85); and the line
// parser's rate on one core over the recording's lines (M_lines_per_s, goal at
// least 8). Times are the thread's CPU time, best of rounds that run the pair in
// turn, so that a busy machine weighs on neither.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A plain read of the whole file, 64 KiB at a time; seconds.
double PlainRead() {
  static std::vector<char> buf(1 << 16);
  const double t0 = CpuSeconds();
  TFileStream f(UnicodeString(Rec().path), fmOpenRead | fmShareDenyNone);
  long long got = 0;
  int n;
  while ((n = f.Read(buf.data(), static_cast<int>(buf.size()))) > 0) got += n;
  benchmark::DoNotOptimize(got);
  return CpuSeconds() - t0;
}

int Records(const TAsfFileInfo& info) {
  return info.m_GpsInfoList->Count() + info.m_GSensorInfoList->Count() + info.m_PinInfoList->Count() +
         info.m_SpcntInfoList->Count() + info.m_EncntInfoList->Count() + info.m_IdInfoList->Count() +
         info.m_MaxspTripInfoList->Count() + info.m_EventInfoList->Count();
}

void BM_Walk(benchmark::State& state) {
  const UnicodeString path(Rec().path);
  TAsfFileInfo info;
  double walk = 1e9, plain = 1e9;
  for (auto _ : state) {
    plain = std::min(plain, PlainRead());
    info.Clear();  // deleting the previous records is not the walk's
    const double t0 = CpuSeconds();
    TGetGPSFromASF reader;
    if (reader.GetGpsInfo(path, &info) != 0) state.SkipWithError("walk failed");
    walk = std::min(walk, CpuSeconds() - t0);
  }
  state.counters["lines"] = Records(info);
  state.counters["MB"] = static_cast<double>(Rec().size) / 1e6;
  state.counters["walk_ms"] = walk * 1000;
  state.counters["read_ms"] = plain * 1000;
  // The walk's speed as a share of the read's.
  state.counters["vs_plain_read"] = plain / walk;
  state.SetLabel("goal: vs_plain_read >= 0.85");
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ParseLines(benchmark::State& state) {
  const std::vector<std::string>& lines = Rec().lines;
  constexpr int kPasses = 200;
  TAsfFileInfo info;
  double best = 1e9;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (const std::string& l : lines)
        TGetGPSFromASF::ParseToGpsInfo(reinterpret_cast<const Byte*>(l.data()), static_cast<int32_t>(l.size()), &info,
                                       1000);
      info.Clear();  // deleting the records is part of the cost
    }
    best = std::min(best, CpuSeconds() - t0);
  }
  state.counters["lines_per_pass"] = static_cast<double>(lines.size());
  state.counters["M_lines_per_s"] = static_cast<double>(lines.size()) * kPasses / best / 1e6;
  state.SetLabel("goal: M_lines_per_s >= 8");
}
BENCHMARK(BM_ParseLines)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
