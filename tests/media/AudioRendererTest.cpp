// The stock audio renderer's worker: it opens its sound output with its lock
// free, and what it is told meanwhile still reaches it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <media/FailurePoints.h>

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

ComPtr<IPin> Pin(IBaseFilter* f, const char16_t* name) {
  IPin* p = nullptr;
  f->FindPin(name, &p);
  return ComPtr<IPin>::Attach(p);
}

struct ClearedHooks {
  ~ClearedHooks() { failpoints::ClearFailures(); }
};

// The worker is held while it opens its output until the renderer's release has
// told it to end; the release then waits for it, which ends once it looks again.
TEST(AudioRenderer, AReleaseWhileTheWorkerOpensItsOutputEnds) {
  std::mutex m;
  std::condition_variable cv;
  bool opening = false, told = false;
  ClearedHooks cleared;
  failpoints::SetHoldHook([&](failpoints::HoldPoint point) {
    std::unique_lock<std::mutex> lk(m);
    if (point == failpoints::HoldPoint::AudioSinkOpening) {
      opening = true;
      cv.notify_all();
      cv.wait(lk, [&] { return told; });
    } else {
      told = true;
      cv.notify_all();
    }
  });
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Receive())),
              S_OK);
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
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return opening; });
  }
  EXPECT_TRUE(told);
}

}  // namespace
