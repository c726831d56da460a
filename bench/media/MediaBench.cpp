// Seek and step latency of the player's graph against a minimal direct decode
// loop (the ASF reader's packets straight into libavcodec) on the same file,
// and the sustained rate of paused steps at 16x (3.2 s per step).
//
// Counters: ms = graph time per operation, baseline_ms = direct decode time for
// the same targets, ratio = ms / baseline_ms, fps = operations per second.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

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
#include "tests/outside/PlayerGraph.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONGLONG kStep = 2000000;  // the player's frame step, 0.2 s

struct Setup {
  std::string dir;
  std::string file;
  bool ok = false;
  Setup() {
    char tmpl[] = "/tmp/corvalen-mediabench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    file = dir + "/bench.asf";
    setenv("CORVALEN_REGISTRY_DIR", dir.c_str(), 1);
    setenv("CORVALEN_AUDIO", "null", 1);
    std::string cmd = std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --cameras 4 --seconds 60 --fps 15 " + file;
    int rc = std::system(cmd.c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return;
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
    ctx_->thread_count = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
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

  // Decodes from the key frame at or before t until the frame on show at t is known.
  bool DecodeTo(LONGLONG t) {
    uint64_t packet = 0;
    for (const auto& k : keys_)
      if (static_cast<LONGLONG>(k.ptsMs) * 10000 <= t) packet = k.packet;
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
      pkt_->pts = static_cast<int64_t>(obj.ptsMs) * 10000;
      avcodec_send_packet(ctx_, pkt_);
      while (avcodec_receive_frame(ctx_, frame_) == 0) {
        bool past = frame_->best_effort_timestamp > t;
        av_frame_unref(frame_);
        if (past) return true;
      }
    }
    avcodec_send_packet(ctx_, nullptr);
    while (avcodec_receive_frame(ctx_, frame_) == 0) av_frame_unref(frame_);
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

double BaselineMs(const std::vector<LONGLONG>& targets) {
  DirectDecoder d(Env().file);
  d.DecodeTo(targets[0]);  // warm up
  auto t0 = Clock::now();
  for (LONGLONG t : targets) d.DecodeTo(t);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / static_cast<double>(targets.size());
}

struct Graph {
  playergraph::Player player;
  bool ok = false;
  Graph() {
    CoInitialize(nullptr);
    ok = player.Build(nullptr) && player.Open(rtl_detail::Utf8ToUtf16(Env().file)) == S_OK &&
         player.control->Pause() >= 0;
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

void Report(benchmark::State& state, double totalMs, double baselineMs) {
  double ms = totalMs / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["baseline_ms"] = baselineMs;
  state.counters["ratio"] = ms / baselineMs;
  state.counters["fps"] = 1000.0 / ms;
}

void BM_DirectDecodeSeek(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  DirectDecoder d(Env().file);
  auto targets = Targets(d.Duration());
  size_t i = 0;
  for (auto _ : state) d.DecodeTo(targets[i++ % targets.size()]);
}

void BM_PausedSeek(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g;
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  auto targets = Targets(duration);
  double baseline = BaselineMs(targets);
  size_t i = 0;
  auto t0 = Clock::now();
  for (auto _ : state) g.PausedSeek(targets[i++ % targets.size()]);
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline);
}

void BM_FrameStep(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g;
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  std::vector<LONGLONG> steps;
  for (LONGLONG t = kStep; t < duration - kStep; t += kStep) steps.push_back(t);
  double baseline = BaselineMs(steps);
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
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline);
}

void BM_Steps16x(benchmark::State& state) {
  if (!Env().ok) return state.SkipWithError("setup failed");
  Graph g;
  if (!g.ok) return state.SkipWithError("graph failed");
  LONGLONG duration = 0;
  g.player.seeking->GetDuration(&duration);
  std::vector<LONGLONG> steps;
  for (LONGLONG t = 16 * kStep; t < duration; t += 16 * kStep) steps.push_back(t);
  double baseline = BaselineMs(steps);
  size_t i = 0;
  auto t0 = Clock::now();
  for (auto _ : state) g.PausedSeek(steps[i++ % steps.size()]);
  Report(state, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), baseline);
}

BENCHMARK(BM_DirectDecodeSeek)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PausedSeek)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Steps16x)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
