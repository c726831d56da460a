// The stock audio renderer and its sound output, with the null output and with
// a sound device (tests/media/CMakeLists.txt runs the device rows against a
// private PulseAudio null sink; skipped where there is no device): the volume
// scales the samples, a pause is silent, a stop drops what waits, the end comes
// by the clock; a run-dry is recovered and a device that fails is opened again
// while the stream keeps time; a device that stalls holds up neither the graph's
// calls nor the renderer's release. The failures and stalls are the sound
// hook's (media/FailurePoints.h), which stands in front of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <alsa/asoundlib.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <media/FailurePoints.h>
#include <vcl/QtBridge.h>

#include "support/SoundServer.h"
#include "support/TestSupport.h"

using media::ComPtr;
namespace failpoints = media::failpoints;
using failpoints::SoundCall;
using Clock = std::chrono::steady_clock;

namespace {

constexpr CLSID CLSID_TestSoundSource = MakeGuid("0D3B7A51-1C2E-4F60-9A7B-2E5C8D9F1A02");

constexpr int kRate = 48000;
constexpr int kChannels = 2;

// One PCM output that sends nothing: connecting it gives the renderer its format.
class SilentSource final : public media::SourceFilter {
 public:
  SilentSource() : media::SourceFilter(CLSID_TestSoundSource) {
    AddPin(u"Out", {media::MakePcmType(kChannels, kRate, 16)});
    SetDuration(10000000);
  }
  ~SilentSource() override { EndStreaming(); }

 protected:
  void StreamLoop(LONGLONG, LONGLONG) override {}
};

// PCM in chunks of 40 ms, each sent half a second before its time from the
// stream's start on (as a file read at its pace: a paused renderer whose queue
// is full drops its oldest sound, and a source that sent the whole stream at
// once while the graph's run was still to come would leave its last second
// alone). Every sample of a chunk has one level, which tells the chunk: 1000 +
// 100 x the stream (the count of starts before it) + the chunk's number in the
// stream.
class ChunkSource final : public media::SourceFilter {
 public:
  static constexpr REFERENCE_TIME kChunkTime = 400000;
  static constexpr long kChunkBytes = kRate / 25 * kChannels * 2;

  explicit ChunkSource(int chunks) : media::SourceFilter(CLSID_TestSoundSource), chunks_(chunks) {
    AddPin(u"Out", {media::MakePcmType(kChannels, kRate, 16)});
    SetDuration(chunks * kChunkTime);
  }
  ~ChunkSource() override { EndStreaming(); }

  static int Stream(int level) { return (level - 1000) / 100; }
  static int Chunk(int level) { return (level - 1000) % 100; }
  // Streams started so far.
  int Streams() const { return streams_; }

 protected:
  void StreamLoop(LONGLONG start, LONGLONG stop) override {
    const int stream = streams_++;
    const auto t0 = std::chrono::steady_clock::now();
    const int first = static_cast<int>(start / kChunkTime);
    for (int n = first; n < chunks_ && n < 100 && !ShouldStop(); ++n) {
      const REFERENCE_TIME s = n * kChunkTime;
      if (s > stop) break;
      const auto due = t0 + std::chrono::milliseconds((n - first) * kChunkTime / 10000 - 500);
      while (std::chrono::steady_clock::now() < due && !ShouldStop())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      IMediaSample* sample = CreateMediaSample(kChunkBytes);
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      const auto level = static_cast<int16_t>(1000 + 100 * stream + n);
      for (long i = 0; i < kChunkBytes; i += 2) std::memcpy(p + i, &level, 2);
      sample->SetActualDataLength(kChunkBytes);
      REFERENCE_TIME rs = s - start, re = rs + kChunkTime;
      sample->SetTime(&rs, &re);
      Deliver(0, sample);
      sample->Release();
    }
  }

 private:
  int chunks_;
  std::atomic<int> streams_{0};
};

// Whether the renderer's device, ALSA's default output, opens (asked once).
bool SoundDevicePresent() {
  static const bool present = [] {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
  }();
  return present;
}

template <class T>
ComPtr<T> Query(IUnknown* u, REFIID iid) {
  T* p = nullptr;
  u->QueryInterface(iid, reinterpret_cast<void**>(&p));
  return ComPtr<T>::Attach(p);
}

ComPtr<IPin> Pin(IBaseFilter* f, const char16_t* name) {
  IPin* p = nullptr;
  f->FindPin(name, &p);
  return ComPtr<IPin>::Attach(p);
}

// Whether fn returns within the suite's bound, on a thread of its own so that
// one that never returns fails the test instead of hanging it (it is left
// waiting then).
bool ReturnsInTime(std::function<void()> fn) {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread t([fn = std::move(fn), done = std::move(done)]() mutable {
    fn();
    done.set_value();
  });
  if (returned.wait_for(std::chrono::milliseconds(testsupport::kEventBoundMs)) != std::future_status::ready) {
    t.detach();
    return false;
  }
  t.join();
  return true;
}

struct ClearedHooks {
  ~ClearedHooks() { failpoints::ClearFailures(); }
};

// What the renderer asked of its output, in its order (the worker makes every
// call), through the sound hook. A script answers each call (0: go on); it may
// stall. level: a write's first sample (one chunk's level, the volume applied).
struct SoundCallSeen {
  SoundCall call;
  int level = 0;
  Clock::time_point at;
};

class SoundLog {
 public:
  using Script = std::function<int(const SoundCallSeen& call, int nth)>;  // nth: of that kind, from 0

  explicit SoundLog(Script script = {}) : script_(std::move(script)) {
    failpoints::SetSoundHook([this](SoundCall call, const uint8_t* data, size_t size) {
      SoundCallSeen seen{call, 0, Clock::now()};
      if (call == SoundCall::Write && size >= 2) {
        int16_t v;
        std::memcpy(&v, data, 2);
        seen.level = v;
      }
      int nth = 0;
      {
        std::lock_guard<std::mutex> lk(m_);
        for (const auto& c : calls_) nth += c.call == call;
        calls_.push_back(seen);
        if (call == SoundCall::Write)
          for (size_t i = 2; i + 1 < size; i += 2) {
            int16_t v;
            std::memcpy(&v, data + i, 2);
            if (v != seen.level) mixedWrites_++;
          }
      }
      return script_ ? script_(seen, nth) : 0;
    });
  }
  ~SoundLog() { failpoints::SetSoundHook({}); }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;

  std::vector<SoundCallSeen> Calls() const {
    std::lock_guard<std::mutex> lk(m_);
    return calls_;
  }
  size_t Count(SoundCall call) const {
    auto calls = Calls();
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.call == call; }));
  }
  // Samples of a write that differ from its first (a chunk is one level throughout).
  int MixedWrites() const {
    std::lock_guard<std::mutex> lk(m_);
    return mixedWrites_;
  }

 private:
  Script script_;
  mutable std::mutex m_;
  std::vector<SoundCallSeen> calls_;
  int mixedWrites_ = 0;
};

// The first call the script passes here once armed is held until Release (a
// device that stalls).
class Stall {
 public:
  void Arm() {
    std::lock_guard<std::mutex> lk(m_);
    armed_ = true;
  }
  int Hold() {
    std::unique_lock<std::mutex> lk(m_);
    if (!armed_) return 0;
    held_ = true;
    cv_.notify_all();
    cv_.wait(lk, [&] { return released_; });
    return 0;
  }
  bool Held() {
    std::lock_guard<std::mutex> lk(m_);
    return held_;
  }
  void Release() {
    std::lock_guard<std::mutex> lk(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool held_ = false;
  bool released_ = false;
};

struct Output {
  const char* name;
  const char* audio;  // CORVALEN_AUDIO
};
void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

class AudioRenderer : public ::testing::TestWithParam<Output> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().audio) == "device") {
      vcl_qt::EnsureApplication();
      if (!SoundDevicePresent()) GTEST_SKIP() << "no sound device";
    }
    audio_.emplace("CORVALEN_AUDIO", GetParam().audio);
  }

  // A graph of a ChunkSource of `chunks` and the renderer, connected.
  void BuildGraph(int chunks) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Receive())),
              S_OK);
    source = new ChunkSource(chunks);
    auto sourceFilter = ComPtr<IBaseFilter>::Attach(source);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(renderer.Receive())),
              S_OK);
    ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), u"DirectSound Audio Renderer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(sourceFilter.Get(), u"Out").Get(),
                                   Pin(renderer.Get(), u"Audio Input pin (rendered)").Get(), nullptr),
              S_OK);
    control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    events = Query<IMediaEventEx>(graph.Get(), IID_IMediaEventEx);
    audio = Query<IBasicAudio>(graph.Get(), IID_IBasicAudio);
    ASSERT_TRUE(control && events && audio);
  }
  // The graph stopped and released, and with it the renderer (its worker ended).
  void ReleaseGraph() {
    if (control) control->Stop();
    control = {};
    events = {};
    audio = {};
    graph = {};
    source = nullptr;
  }
  void TearDown() override {
    if (stall) stall->Release();
    ReleaseGraph();
    failpoints::ClearFailures();
    soundLog.reset();
  }

  // A new log of the output's calls, answered by script; the graph of the log
  // before (whose worker calls its hook) is released first.
  SoundLog& Listen(SoundLog::Script script = {}) {
    ReleaseGraph();
    soundLog.reset();
    soundLog = std::make_unique<SoundLog>(std::move(script));
    return *soundLog;
  }

  // Writes seen after the call at index `from` of the log.
  static std::vector<SoundCallSeen> WritesAfter(const std::vector<SoundCallSeen>& calls, size_t from) {
    std::vector<SoundCallSeen> writes;
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].call == SoundCall::Write) writes.push_back(calls[i]);
    return writes;
  }
  static size_t IndexOf(const std::vector<SoundCallSeen>& calls, SoundCall call, size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].call == call) return i;
    return calls.size();
  }

  ClearedHooks cleared;
  // Held by the hooks: they live until the graph is released.
  std::unique_ptr<SoundLog> soundLog;
  std::shared_ptr<Stall> stall;
  std::atomic<int> marked{-1};  // a chunk a script saw
  std::atomic<int> idleWhilePaused{0};
  std::atomic<size_t> pauseFrom{SIZE_MAX};  // the log's length when the test paused
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  ComPtr<IBasicAudio> audio;
  ChunkSource* source = nullptr;  // held by the graph

 private:
  std::optional<testsupport::ScopedEnv> audio_;
};

// The worker is held while it opens its output until the renderer's release has
// told it to end. Once its output is open it must look again and end: had it
// gone to wait instead, the release would wait for it forever.
TEST_P(AudioRenderer, AReleaseWhileTheWorkerOpensItsOutputEnds) {
  std::mutex m;
  std::condition_variable cv;
  bool opening = false, told = false, idleAfterTold = false;
  failpoints::SetHoldHook([&](failpoints::HoldPoint point) {
    std::unique_lock<std::mutex> lk(m);
    switch (point) {
      case failpoints::HoldPoint::AudioSinkOpening:
        opening = true;
        cv.notify_all();
        cv.wait(lk, [&] { return told; });
        break;
      case failpoints::HoldPoint::AudioWorkerToldToEnd:
        told = true;
        cv.notify_all();
        break;
      case failpoints::HoldPoint::AudioWorkerIdle:
        if (told) idleAfterTold = true;
        break;
      default: break;
    }
  });
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(graph.Receive())),
            S_OK);
  {
    auto source = ComPtr<IBaseFilter>::Attach(new SilentSource());
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(renderer.Receive())),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), u"DirectSound Audio Renderer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(source.Get(), u"Out").Get(),
                                   Pin(renderer.Get(), u"Audio Input pin (rendered)").Get(), nullptr),
              S_OK);
  }
  {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return opening; });
  }
  // The graph holds the last references: its release is the renderer's. On a
  // thread of its own, so that a release that never returns fails the test.
  EXPECT_TRUE(ReturnsInTime([graph = std::move(graph)]() mutable { graph = ComPtr<IGraphBuilder>(); }))
      << "the release waits for the worker";
  std::lock_guard<std::mutex> lk(m);
  EXPECT_TRUE(told);
  EXPECT_FALSE(idleAfterTold) << "the worker went to wait after it was told to end";
}

// The volume in hundredths of a decibel scales every sample the output gets:
// the enlarged window's graph is silent, the main graph's at full level.
TEST_P(AudioRenderer, TheVolumeScalesTheSamples) {
  const struct {
    const char* name;
    long volume;
  } rows[] = {{"main graph, full", 0}, {"half (-6.02 dB)", -602}, {"enlarged window, silent", -10000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SoundLog& log = Listen();
    ASSERT_NO_FATAL_FAILURE(BuildGraph(10));
    ASSERT_EQ(audio->put_Volume(row.volume), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
    ReleaseGraph();
    const auto writes = WritesAfter(log.Calls(), 0);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(log.MixedWrites(), 0) << "a write's samples were scaled unevenly";
    const double gain = row.volume <= -10000 ? 0.0 : std::pow(10.0, row.volume / 2000.0);
    int chunk = -1;
    for (const auto& w : writes) {
      // The level of one of the stream's chunks, scaled; the chunks in their order.
      int found = -1;
      for (int n = std::max(chunk, 0); n < 10 && found < 0; ++n) {
        if (w.level == std::lround((1000 + n) * gain)) found = n;
      }
      ASSERT_GE(found, 0) << "level " << w.level;
      if (gain > 0) chunk = found;
    }
    if (gain > 0) {
      EXPECT_EQ(chunk, 9) << "the last chunk was not written";
    }
  }
}

// A pause tells the output to pause and writes nothing until the run, which
// resumes it and goes on from where the stream was, to its end.
TEST_P(AudioRenderer, APauseIsSilentAndARunResumes) {
  SoundLog& log = Listen();
  ASSERT_NO_FATAL_FAILURE(BuildGraph(25));
  // Idle after the pause of the running stream (the run's own start pauses too).
  failpoints::SetHoldHook([this](failpoints::HoldPoint point) {
    if (point != failpoints::HoldPoint::AudioWorkerIdle) return;
    const auto calls = soundLog->Calls();
    if (IndexOf(calls, SoundCall::Pause, pauseFrom) < calls.size()) idleWhilePaused++;
  });
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(SoundCall::Write) >= 3; }));
  pauseFrom = log.Calls().size();
  ASSERT_EQ(control->Pause(), S_OK);
  // The worker pauses the output, then has nothing to do until told: it waits
  // with no time set.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return idleWhilePaused > 0; }));
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  const auto calls = log.Calls();
  const size_t pause = IndexOf(calls, SoundCall::Pause, pauseFrom);
  const size_t resume = IndexOf(calls, SoundCall::Resume, pause);
  ASSERT_LT(resume, calls.size()) << "the output was not resumed";
  EXPECT_TRUE(WritesAfter(std::vector<SoundCallSeen>(calls.begin(), calls.begin() + resume), pause).empty())
      << "written while paused";
  const auto before = WritesAfter(std::vector<SoundCallSeen>(calls.begin(), calls.begin() + pause), 0);
  const auto after = WritesAfter(calls, resume);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty()) << "nothing written after the run";
  EXPECT_GE(ChunkSource::Chunk(after.front().level), ChunkSource::Chunk(before.back().level)) << "the stream went back";
  EXPECT_EQ(ChunkSource::Chunk(after.back().level), 24) << "the stream did not reach its end";
}

// A stop throws away what waits and tells the output to drop what it holds:
// after the next run the output gets the new stream alone.
TEST_P(AudioRenderer, AStopDropsWhatWasQueued) {
  SoundLog& log = Listen();
  ASSERT_NO_FATAL_FAILURE(BuildGraph(50));
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(SoundCall::Write) >= 2; }));
  const size_t stopAt = log.Calls().size();
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return IndexOf(log.Calls(), SoundCall::Drop, stopAt) < log.Calls().size();
  })) << "the output was not told to drop";
  const int streams = source->Streams();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    const auto calls = log.Calls();
    return WritesAfter(calls, IndexOf(calls, SoundCall::Drop, stopAt)).size() >= 3;
  }));
  control->Stop();
  const auto calls = log.Calls();
  for (const auto& w : WritesAfter(calls, IndexOf(calls, SoundCall::Drop, stopAt)))
    EXPECT_GE(ChunkSource::Stream(w.level), streams)
        << "chunk " << ChunkSource::Chunk(w.level) << " of the stopped stream";
}

// The end of the stream is told when its last sample's time has come by the
// clock, not when the output has taken it.
TEST_P(AudioRenderer, TheEndComesByTheClock) {
  SoundLog& log = Listen();
  ASSERT_NO_FATAL_FAILURE(BuildGraph(15));  // 0.6 s, its end sent half a second early
  const auto t0 = Clock::now();
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(15 * ChunkSource::kChunkTime / 10000));
  EXPECT_GT(log.Count(SoundCall::Write), 0u);
}

// A write that runs dry is recovered on the same output, and the stream goes on.
TEST_P(AudioRenderer, ARunDryIsRecovered) {
  SoundLog& log = Listen([this](const SoundCallSeen& c, int nth) {
    if (c.call != SoundCall::Write || nth != 2) return 0;
    marked = ChunkSource::Chunk(c.level);
    return -EPIPE;
  });
  ASSERT_NO_FATAL_FAILURE(BuildGraph(10));
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  const auto calls = log.Calls();
  const size_t recover = IndexOf(calls, SoundCall::Recover);
  ASSERT_LT(recover, calls.size()) << "no recovery";
  EXPECT_EQ(log.Count(SoundCall::Open), 1u) << "the output was opened again";
  EXPECT_EQ(log.Count(SoundCall::Close), 0u);
  const auto after = WritesAfter(calls, recover);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(ChunkSource::Chunk(after.front().level), marked.load()) << "the stream went back";
  EXPECT_EQ(ChunkSource::Chunk(after.back().level), 9);
}

// Device failures beyond a run-dry close the output; the stream goes on.
TEST_P(AudioRenderer, AFailedDeviceIsClosed) {
  const struct {
    const char* name;
    int write;    // what the third write answers
    int again;    // what the next write answers
    int recover;  // what the recovery answers
  } rows[] = {
      {"device gone", -ENODEV, 0, 0},
      {"input/output error", -EIO, 0, 0},
      {"runs dry again at once", -EPIPE, -EPIPE, 0},
      {"its recovery fails", -EPIPE, 0, -EIO},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SoundLog& log = Listen([row](const SoundCallSeen& c, int nth) {
      if (c.call == SoundCall::Write) return nth == 2 ? row.write : nth == 3 ? row.again : 0;
      if (c.call == SoundCall::Recover) return row.recover;
      return 0;
    });
    ASSERT_NO_FATAL_FAILURE(BuildGraph(40));
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(SoundCall::Close) >= 1; }))
        << "the output was not closed";
    ASSERT_EQ(control->Stop(), S_OK);
    ReleaseGraph();
    const auto calls = log.Calls();
    const size_t close = IndexOf(calls, SoundCall::Close);
    EXPECT_TRUE(WritesAfter(calls, close).empty()) << "written to a closed output";
    EXPECT_EQ(IndexOf(calls, SoundCall::Drop, close), calls.size()) << "a call to a closed output";
  }
}

// A device lost mid-stream is closed and opened again at the first write a
// second later (and a second after that when it does not open yet); meanwhile
// the stream keeps time, so that the first chunk written to the device opened
// again is the one due then, and the end comes by the clock. The loss is logged
// once.
TEST_P(AudioRenderer, ADeviceLostMidStreamIsOpenedAgainAndTheStreamKeepsTime) {
  testsupport::ScopedEnv debug{"CORVALEN_DEBUG_OUTPUT", "1"};
  SoundLog& log = Listen([this](const SoundCallSeen& c, int nth) {
    if (c.call == SoundCall::Write && nth == 2) {
      marked = ChunkSource::Chunk(c.level);
      return -ENODEV;
    }
    if (c.call == SoundCall::Open && nth == 1) return -ENODEV;  // not back yet
    return 0;
  });
  constexpr int kChunks = 80;  // 3.2 s
  ASSERT_NO_FATAL_FAILURE(BuildGraph(kChunks));
  testing::internal::CaptureStderr();
  const auto t0 = Clock::now();
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  const HRESULT completed = events->WaitForCompletion(testsupport::kEventBoundMs, &code);
  const auto elapsed = Clock::now() - t0;
  const std::string debugText = testing::internal::GetCapturedStderr();
  ReleaseGraph();  // its worker done before the debug text is switched off
  ASSERT_EQ(completed, S_OK);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kChunks * ChunkSource::kChunkTime / 10000));

  const auto calls = log.Calls();
  const size_t close = IndexOf(calls, SoundCall::Close);
  const size_t failedOpen = IndexOf(calls, SoundCall::Open, close);
  const size_t open = IndexOf(calls, SoundCall::Open, failedOpen + 1);
  ASSERT_LT(close, calls.size()) << "the device was not closed";
  ASSERT_LT(open, calls.size()) << "the device was not opened again; lost at chunk " << marked << ", "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(calls[close].at - t0).count()
                                << " ms after the run";

  EXPECT_TRUE(WritesAfter(std::vector<SoundCallSeen>(calls.begin(), calls.begin() + open), close).empty());
  EXPECT_GE(calls[failedOpen].at - calls[close].at, std::chrono::seconds(1));
  EXPECT_GE(calls[open].at - calls[failedOpen].at, std::chrono::seconds(1));
  const auto after = WritesAfter(calls, open);
  ASSERT_FALSE(after.empty()) << "nothing written to the device opened again";
  // Two seconds and more passed: 50 chunks; the stream did not wait for the device.
  EXPECT_GE(ChunkSource::Chunk(after.front().level), marked + 25);
  EXPECT_EQ(ChunkSource::Chunk(after.back().level), kChunks - 1);

  size_t reports = 0;
  for (size_t at = 0; (at = debugText.find("the sound device failed", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, 1u) << debugText;
}

// A sound device that goes away for real (the sound server's sink taken away,
// as a headset pulled out) is found failed without help, closed, and opened
// again once it is back, while the stream keeps time to its end. Needs a sound
// server whose default sink is a null sink; skipped elsewhere.
TEST_P(AudioRenderer, ASinkPulledOutMidStreamIsFoundAgainWhenItIsBack) {
  if (std::string(GetParam().audio) != "device") GTEST_SKIP() << "a sound device's case";
  const std::string sink = testsupport::NullDefaultSink();
  if (sink.empty()) GTEST_SKIP() << "no sound server with a null sink as its default output";
  SoundLog& log = Listen();
  ASSERT_NO_FATAL_FAILURE(BuildGraph(60));  // 2.4 s
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(SoundCall::Write) >= 3; }));
  ASSERT_TRUE(testsupport::RemoveNullSink(sink));
  const bool closed = testsupport::WaitUntil([&] { return log.Count(SoundCall::Close) >= 1; });
  ASSERT_TRUE(testsupport::AddNullSink(sink));
  ASSERT_TRUE(closed) << "the device that went away was not closed";
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  const auto calls = log.Calls();
  ReleaseGraph();
  size_t lastOpen = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].call == SoundCall::Open) lastOpen = i;
  ASSERT_GT(lastOpen, IndexOf(calls, SoundCall::Close)) << "not opened again";
  EXPECT_EQ(IndexOf(calls, SoundCall::Close, lastOpen), calls.size()) << "the device opened again failed";
  const auto after = WritesAfter(calls, lastOpen);
  ASSERT_FALSE(after.empty()) << "nothing written to the device opened again";
  EXPECT_EQ(ChunkSource::Chunk(after.back().level), 59);
}

// A device that stalls in a call holds up its worker alone: the graph's stop,
// pause and run and the volume return meanwhile, and the renderer's release
// once the device lets go.
TEST_P(AudioRenderer, AStalledDeviceHoldsUpNeitherStopNorPause) {
  const struct {
    const char* name;
    SoundCall stalled;
  } rows[] = {{"write", SoundCall::Write}, {"drop", SoundCall::Drop}, {"pause", SoundCall::Pause}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const SoundCall stalled = row.stalled;
    auto held = std::make_shared<Stall>();
    SoundLog& log =
        Listen([held, stalled](const SoundCallSeen& c, int) { return c.call == stalled ? held->Hold() : 0; });
    stall = held;
    ASSERT_NO_FATAL_FAILURE(BuildGraph(50));
    if (stalled == SoundCall::Write) held->Arm();
    ASSERT_EQ(control->Run(), S_OK);
    if (stalled != SoundCall::Write) {
      ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(SoundCall::Write) >= 1; }));
      held->Arm();
      if (stalled == SoundCall::Drop) {
        ASSERT_EQ(control->Stop(), S_OK);
      } else {
        ASSERT_EQ(control->Pause(), S_OK);
      }
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stall->Held(); }));
    IMediaControl* c = control.Get();
    IBasicAudio* a = audio.Get();
    EXPECT_TRUE(ReturnsInTime([c] { c->Pause(); })) << "pause";
    EXPECT_TRUE(ReturnsInTime([c] { c->Run(); })) << "run";
    EXPECT_TRUE(ReturnsInTime([a] {
      long v = 0;
      a->put_Volume(-10000);
      a->get_Volume(&v);
    })) << "volume";
    EXPECT_TRUE(ReturnsInTime([c] { c->Pause(); })) << "pause";
    EXPECT_TRUE(ReturnsInTime([c] { c->Stop(); })) << "stop";
    stall->Release();
    EXPECT_TRUE(ReturnsInTime([this] { ReleaseGraph(); })) << "release";
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioRenderer,
                         ::testing::Values(Output{"NullOutput", "null"}, Output{"SoundDevice", "device"}),
                         [](const ::testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });

}  // namespace
