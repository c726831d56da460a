// The stock audio renderer's worker: it opens its sound output with its lock
// free, and what it is told meanwhile still reaches it, with the null output and
// with a sound device (tests/media/CMakeLists.txt runs the device row against a
// private PulseAudio null sink; skipped where there is no device).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>

#include <alsa/asoundlib.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <media/FailurePoints.h>
#include <vcl/QtBridge.h>

#include "support/TestSupport.h"

using media::ComPtr;
namespace failpoints = media::failpoints;

namespace {

constexpr CLSID CLSID_TestSoundSource = MakeGuid("0D3B7A51-1C2E-4F60-9A7B-2E5C8D9F1A02");

// One PCM output that sends nothing: connecting it gives the renderer its format.
class SilentSource final : public media::SourceFilter {
 public:
  SilentSource() : media::SourceFilter(CLSID_TestSoundSource) {
    AddPin(u"Out", {media::MakePcmType(2, 48000, 16)});
    SetDuration(10000000);
  }
  ~SilentSource() override { EndStreaming(); }

 protected:
  void StreamLoop(LONGLONG, LONGLONG) override {}
};

// Whether the renderer's device, ALSA's default output, opens.
bool SoundDevicePresent() {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

ComPtr<IPin> Pin(IBaseFilter* f, const char16_t* name) {
  IPin* p = nullptr;
  f->FindPin(name, &p);
  return ComPtr<IPin>::Attach(p);
}

struct ClearedHooks {
  ~ClearedHooks() { failpoints::ClearFailures(); }
};

struct Output {
  const char* name;
  const char* audio;  // CORVALEN_AUDIO
};
void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

class AudioRenderer : public ::testing::TestWithParam<Output> {};

// The worker is held while it opens its output until the renderer's release has
// told it to end. Once its output is open it must look again and end: had it
// gone to wait instead, the release would wait for it forever.
TEST_P(AudioRenderer, AReleaseWhileTheWorkerOpensItsOutputEnds) {
  const bool device = std::string(GetParam().audio) == "device";
  if (device) {
    vcl_qt::EnsureApplication();
    if (!SoundDevicePresent()) GTEST_SKIP() << "no sound device";
  }
  testsupport::ScopedEnv audio{"CORVALEN_AUDIO", GetParam().audio};
  std::mutex m;
  std::condition_variable cv;
  bool opening = false, told = false, idleAfterTold = false;
  ClearedHooks cleared;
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
  std::promise<void> releasedPromise;
  std::future<void> released = releasedPromise.get_future();
  std::thread release([graph = std::move(graph), p = std::move(releasedPromise)]() mutable {
    graph = ComPtr<IGraphBuilder>();
    p.set_value();
  });
  if (released.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
    release.join();
  } else {
    ADD_FAILURE() << "the release waits for the worker";
    release.detach();  // left waiting; the hooks are cleared below
  }
  std::lock_guard<std::mutex> lk(m);
  EXPECT_TRUE(told);
  EXPECT_FALSE(idleAfterTold) << "the worker went to wait after it was told to end";
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioRenderer,
                         ::testing::Values(Output{"NullOutput", "null"}, Output{"SoundDevice", "device"}),
                         [](const ::testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });

}  // namespace
