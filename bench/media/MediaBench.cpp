// The player's graph on realistic recordings (camera-like 4-camera 640x480
// 15 fps at about 1 Mbit/s, key frames every second or every four seconds) and
// on one written by the ffmpeg program (an index, a start delay, key frames off
// whole seconds), each measured against a baseline in the same run:
// - seek and 0.2 s step latency against a direct decode loop (the ASF reader's
//   packets straight into libavcodec) that decodes the same frames;
// - opening a recording to its first frame against a bare libavcodec open and
//   decode of that frame;
// - playing at x1 (the graph running, views off) and at x16 (paused steps of
//   3.2 s on 200 ms ticks, decoder threads limited to 2): CPU time per second
//   of recording against the ffmpeg program decoding the same file to nothing,
//   and how many x16 steps missed their 200 ms tick.
//
// Counters: ms = graph time per operation, baseline_ms = the baseline's time
// for the same work, ratio = ms / baseline_ms, fps = operations per second;
// frames = frames the baseline decoded per operation; cpu_per_s and
// baseline_cpu_per_s = CPU seconds per second of recording; late = x16 steps
// over 200 ms, max_ms = the slowest step. Argument: 0 key frames every second,
// 1 every four seconds, 2 the ffmpeg program's file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <rtl/System.h>

#include "asf/AsfParser.h"
#include "bench/FfmpegDecodeCpu.h"
#include "tests/outside/PlayerGraph.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONGLONG kStep = 2000000;  // the player's frame step, 0.2 s

constexpr int kFiles = 3;
const char* const kFileNames[kFiles] = {"key1s", "key4s", "ffmpeg"};

int Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Setup {
  std::string dir;
  std::string files[kFiles];
  bool ok = false;
  Setup() {
    char tmpl[] = "/tmp/corvalen-mediabench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    setenv("CORVALEN_REGISTRY_DIR", dir.c_str(), 1);
    setenv("CORVALEN_AUDIO", "null", 1);
    // The recorder's machine may have two cores: the decoder gets two threads.
    setenv("CORVALEN_DECODER_THREADS", "2", 1);
    const std::string gen = std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --cameras 4 --seconds 60 --fps 15 ";
    files[0] = dir + "/key1s.asf";
    files[1] = dir + "/key4s.asf";
    files[2] = dir + "/ffmpeg.asf";
    if (Run(gen + files[0]) != 0 || Run(gen + "--keyint 4 " + files[1]) != 0) return;
    if (Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=15 -f lavfi -i anoisesrc=a=0.02 -t 60 "
            "-vf noise=alls=12:allf=t -c:v libx264 -preset ultrafast -b:v 1M -g 22 -bf 0 -c:a wmav2 -b:a 32k "
            "-f asf " +
            files[2]) != 0)
      return;
    for (const char* lib : {"ffdshow.ax", "Sarnette_01.ax"}) {
      std::u16string path = rtl_detail::Utf8ToUtf16(std::string(CORVALEN_LIB_DIR) + "/" + lib);
      HMODULE m = LoadLibrary(path.c_str());
      if (!m) return;
      auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, "DllRegisterServer"));
      if (!reg || FAILED(reg())) return;
    }
    ok = true;
  }
  ~Setup() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

Setup& Env() {
  static Setup s;
  return s;
}

// Direct decoding: packets from the ASF reader straight into libavcodec, with
// the decoder settings of the decoder filter.
class DirectDecoder {
 public:
  explicit DirectDecoder(const std::string& file) {
    source_.Open(file);
    media::asf::ParseFile(source_, &info_);
    for (const auto& s : info_.streams)
      if (s.kind == media::asf::StreamKind::Video && !video_) video_ = s.number;
    keys_ = media::asf::ScanKeyFrames(source_, info_, video_).keys;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx_ = avcodec_alloc_context3(codec);
    ctx_->pkt_timebase = AVRational{1, 10000000};
    ctx_->thread_count = 2;  // as the decoder filter in these measurements
    ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Another writer keeps SPS and PPS behind the BITMAPINFOHEADER.
    for (const auto& st : info_.streams)
      if (st.number == video_ && st.bitmapInfo.size() > 40) {
        const size_t n = st.bitmapInfo.size() - 40;
        ctx_->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx_->extradata, st.bitmapInfo.data() + 40, n);
        ctx_->extradata_size = static_cast<int>(n);
      }
    avcodec_open2(ctx_, codec, nullptr);
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
  }
  ~DirectDecoder() {
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }

  LONGLONG Duration() const { return static_cast<LONGLONG>(info_.playDuration) - info_.prerollMs * 10000; }

  // Frames decoded by the last DecodeTo.
  int frames = 0;

  // Decodes from the key frame at or before t (play time, the start delay
  // taken off) until the frame on show at t is known.
  bool DecodeTo(LONGLONG t) {
    frames = 0;
    const LONGLONG delay = static_cast<LONGLONG>(info_.prerollMs) * 10000;
    uint64_t packet = 0;
    for (const auto& k : keys_)
      if (static_cast<LONGLONG>(k.ptsMs) * 10000 - delay <= t) packet = k.packet;
    avcodec_flush_buffers(ctx_);
    media::asf::Reader reader(source_, info_);
    reader.Seek(packet);
    media::asf::MediaObject obj;
    bool started = false;
    while (reader.Next(&obj)) {
      if (obj.stream != video_ || (!started && !obj.key)) continue;
      started = true;
      buffer_.assign(obj.data.begin(), obj.data.end());
      buffer_.resize(obj.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      pkt_->data = buffer_.data();
      pkt_->size = static_cast<int>(obj.data.size());
      pkt_->pts = static_cast<int64_t>(obj.ptsMs) * 10000 - delay;
      avcodec_send_packet(ctx_, pkt_);
      while (avcodec_receive_frame(ctx_, frame_) == 0) {
        ++frames;
        bool past = frame_->best_effort_timestamp > t;
        av_frame_unref(frame_);
        if (past) return true;
      }
    }
    avcodec_send_packet(ctx_, nullptr);
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      ++frames;
      av_frame_unref(frame_);
    }
    return true;
  }

 private:
  media::asf::FileSource source_;
  media::asf::FileInfo info_;
  int video_ = 0;
  std::vector<media::asf::KeyFrame> keys_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  std::vector<uint8_t> buffer_;
};

// Seek targets spread over the recording, the same for graph and baseline.
std::vector<LONGLONG> Targets(LONGLONG duration) {
  std::vector<LONGLONG> t;
  uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 40; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    t.push_back(static_cast<LONGLONG>(x % static_cast<uint64_t>(duration - kStep)));
  }
  return t;
}

// The direct decode's time per target, and the frames it decoded per target.
double BaselineMs(const std::string& file, const std::vector<LONGLONG>& targets, double* frames = nullptr) {
  DirectDecoder d(file);
  d.DecodeTo(targets[0]);  // warm up
  long total = 0;
  auto t0 = Clock::now();
  for (LONGLONG t : targets) {
    d.DecodeTo(t);
    total += d.frames;
  }
  if (frames) *frames = static_cast<double>(total) / static_cast<double>(targets.size());
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / static_cast<double>(targets.size());
}

struct Graph {
  playergraph::Player player;
  bool ok = false;
  explicit Graph(const std::string& file) {
    CoInitialize(nullptr);
    ok = player.Build(nullptr) && player.Open(rtl_detail::Utf8ToUtf16(file)) == S_OK && player.control->Pause() >= 0;
    OAFilterState st;
    if (ok) ok = player.control->GetState(10000, &st) == S_OK;
  }
  ~Graph() {
    player.Free();
    CoUninitialize();
  }
  void PausedSeek(LONGLONG t) {
    player.Seek(t);
    OAFilterState st;
    player.control->GetState(10000, &st);
  }
};

void Report(benchmark::State& state, double totalMs, double baselineMs, double frames = 0) {
  double ms = totalMs / static_cast<double>(state.iterations());
  if (frames > 0) state.counters["frames"] = frames;
  state.SetLabel(kFileNames[state.range(0)]);
  state.counters["ms"] = ms;
  state.counters["baseline_ms"] = baselineMs;
  state.counters["ratio"] = ms / baselineMs;
  state.counters["fps"] = 1000.0 / ms;
}

const std::string& File(benchmark::State& state) { return Env().files[state.range(0)]; }

void BM_PausedSeek(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g(File(state));
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  auto targets = Targets(duration);
  double frames = 0;
  double baseline = BaselineMs(File(state), targets, &frames);
  size_t i = 0;
  auto t0 = Clock::now();
  for (auto _ : state) g.PausedSeek(targets[i++ % targets.size()]);
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline, frames);
}

void BM_FrameStep(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g(File(state));
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  std::vector<LONGLONG> steps;
  for (LONGLONG t = kStep; t < duration - kStep; t += kStep) steps.push_back(t);
  double frames = 0;
  double baseline = BaselineMs(File(state), steps, &frames);
  size_t i = 0;
  g.PausedSeek(0);
  auto t0 = Clock::now();
  for (auto _ : state) {
    // The player's step: read the position, wait for the last change, pause, seek one step on.
    LONGLONG pos = 0;
    g.player.seeking->GetCurrentPosition(&pos);
    LONGLONG next = steps[i++ % steps.size()];
    g.player.control->Pause();
    g.PausedSeek(next);
  }
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline, frames);
}

// A bare open and decode of the first frame: the container read, the decoder
// opened, packets fed until one picture comes out.
double BareFirstFrameMs(const std::string& file) {
  auto t0 = Clock::now();
  DirectDecoder d(file);
  d.DecodeTo(0);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g(File(state));
  if (!g.ok) return state.SkipWithError("graph failed");
  double baseline = 0;
  for (int i = 0; i < 5; ++i) baseline += BareFirstFrameMs(File(state)) / 5;
  const std::u16string path = rtl_detail::Utf8ToUtf16(File(state));
  auto t0 = Clock::now();
  for (auto _ : state) {
    // The player's open: a new reader, its links, the first frame cued.
    if (g.player.Open(path) != S_OK) return state.SkipWithError("open failed");
    g.player.control->StopWhenReady();
    if (g.player.CurrentImage().empty()) return state.SkipWithError("no picture");
  }
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline);
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ReportCpu(benchmark::State& state, double cpu, double played, double baseline) {
  state.counters["cpu_per_s"] = cpu / played;
  state.counters["baseline_cpu_per_s"] = baseline;
  state.counters["ratio"] = cpu / played / baseline;
  state.SetLabel(kFileNames[state.range(0)]);
}

// x1: the graph running with the views off for a few seconds of recording.
void BM_PlayCpuX1(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g(File(state));
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  const double baseline = FfmpegCpuPerSecond(File(state), static_cast<double>(duration) / 1e7);
  double cpu = 0, played = 0;
  for (auto _ : state) {
    g.PausedSeek(10 * 10000000LL);
    const double c0 = CpuSeconds();
    g.player.control->Run();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    g.player.control->Pause();
    LONGLONG pos = 0;
    g.player.seeking->GetCurrentPosition(&pos);
    cpu += CpuSeconds() - c0;
    played += static_cast<double>(pos - 10 * 10000000LL) / 1e7;
  }
  ReportCpu(state, cpu, played, baseline);
}

// x16: paused steps of 3.2 s, one per 200 ms tick, through a whole recording.
void BM_PlayX16(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g(File(state));
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  const double baseline = FfmpegCpuPerSecond(File(state), static_cast<double>(duration) / 1e7);
  double cpu = 0, played = 0, maxMs = 0;
  int late = 0, steps = 0;
  for (auto _ : state) {
    g.PausedSeek(0);
    const double c0 = CpuSeconds();
    for (LONGLONG t = 16 * kStep; t < duration; t += 16 * kStep) {
      auto t0 = Clock::now();
      g.player.control->Pause();
      g.PausedSeek(t);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      maxMs = std::max(maxMs, ms);
      if (ms > 200) ++late;
      ++steps;
      if (ms < 200) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(200 - ms));
    }
    cpu += CpuSeconds() - c0;
    played += static_cast<double>(duration) / 1e7;
  }
  ReportCpu(state, cpu, played, baseline);
  state.counters["late"] = late;
  state.counters["steps"] = steps;
  state.counters["max_ms"] = maxMs;
}

BENCHMARK(BM_PausedSeek)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenToFirstFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlayCpuX1)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayX16)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
