// The graph manager with a test source and the stock video renderer: names,
// pins and connections, states, paused seeks, the end of the stream and the
// notify window, the current image and the windowless renderer's drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <vcl/Controls.h>
#include <win/Messages.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <media/FailurePoints.h>
#include <media/VideoSurface.h>

#include "TestFilters.h"
#include "support/TestSupport.h"

using media::ComPtr;
using mediatest::FrameSource;
namespace failpoints = media::failpoints;

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;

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

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Receive())),
              S_OK);
    source = ComPtr<IBaseFilter>::Attach(new FrameSource(30));  // 3 s of 100-ms frames
    ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(vmr.Receive())),
              S_OK);
    auto config = Query<IVMRFilterConfig9>(vmr.Get(), IID_IVMRFilterConfig9);
    ASSERT_EQ(config->SetRenderingMode(VMR9Mode_Windowless), S_OK);
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(vmr.Get(), u"Video Mixing Renderer 9"), S_OK);
    control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    seeking = Query<IMediaSeeking>(graph.Get(), IID_IMediaSeeking);
    events = Query<IMediaEventEx>(graph.Get(), IID_IMediaEventEx);
    windowless = Query<IVMRWindowlessControl9>(vmr.Get(), IID_IVMRWindowlessControl9);
    ASSERT_TRUE(windowless);
  }
  void TearDown() override {
    if (control) control->Stop();
  }

  void Connect() {
    ASSERT_EQ(graph->ConnectDirect(Pin(source.Get(), u"Out").Get(), Pin(vmr.Get(), u"VMR Input0").Get(), nullptr),
              S_OK);
  }

  // Frame number of the picture on show, from GetCurrentImage.
  int FrameOnShow() {
    BYTE* dib = nullptr;
    if (windowless->GetCurrentImage(&dib) != S_OK || !dib) return -1;
    int n = FrameSource::FrameNumber(dib + sizeof(BITMAPINFOHEADER));
    CoTaskMemFree(dib);
    return n;
  }

  HRESULT Seek(LONGLONG t) {
    return seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }

  // A branch whose source was taken away, left in the graph: a colour converter
  // with a free input, connected to a second renderer.
  void AddBranchWithoutASource() {
    ComPtr<IBaseFilter> other = ComPtr<IBaseFilter>::Attach(new FrameSource(5));
    ComPtr<IBaseFilter> colour, renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(colour.Receive())),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(renderer.Receive())),
              S_OK);
    ASSERT_EQ(graph->AddFilter(other.Get(), u"Other"), S_OK);
    ASSERT_EQ(graph->AddFilter(colour.Get(), u"Colour space convertor"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), u"Second renderer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(other.Get(), u"Out").Get(), Pin(colour.Get(), u"Input").Get(), nullptr), S_OK);
    ASSERT_EQ(
        graph->ConnectDirect(Pin(colour.Get(), u"XForm Out").Get(), Pin(renderer.Get(), u"VMR Input0").Get(), nullptr),
        S_OK);
    ASSERT_EQ(graph->RemoveFilter(other.Get()), S_OK);
  }

  OAFilterState WaitState() {
    OAFilterState st = -1;
    EXPECT_EQ(control->GetState(testsupport::kEventBoundMs, &st), S_OK);
    return st;
  }

  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> source, vmr;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaEventEx> events;
  ComPtr<IVMRWindowlessControl9> windowless;
};

TEST_F(GraphTest, FiltersAreFoundByNameAndNamesStayUnique) {
  IBaseFilter* f = nullptr;
  ASSERT_EQ(graph->FindFilterByName(u"Source", &f), S_OK);
  EXPECT_EQ(f, source.Get());
  f->Release();
  EXPECT_EQ(graph->FindFilterByName(u"source", &f), VFW_E_NOT_FOUND);

  ComPtr<IBaseFilter> second = ComPtr<IBaseFilter>::Attach(new FrameSource(1));
  EXPECT_EQ(graph->AddFilter(second.Get(), u"Source"), VFW_S_DUPLICATE_NAME);
  FILTER_INFO info;
  ASSERT_EQ(second->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"Source 0001");
  EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph.Get()));
  info.pGraph->Release();
  EXPECT_EQ(graph->AddFilter(second.Get(), u"Other"), VFW_E_DUPLICATE_NAME);
  EXPECT_EQ(graph->RemoveFilter(second.Get()), S_OK);
  ASSERT_EQ(second->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);

  IPin* p = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(vmr->FindPin(u"VMR Input1", &p), VFW_E_NOT_FOUND);
  EXPECT_EQ(p, nullptr);
}

TEST_F(GraphTest, DirectConnectionByPinNames) {
  auto out = Pin(source.Get(), u"Out");
  auto in = Pin(vmr.Get(), u"VMR Input0");
  EXPECT_EQ(graph->ConnectDirect(in.Get(), out.Get(), nullptr), VFW_E_INVALID_DIRECTION);
  Connect();
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(in->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
  FreeMediaType(mt);
  EXPECT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), VFW_E_ALREADY_CONNECTED);

  // Disconnecting one side leaves a half-made connection on the other.
  EXPECT_EQ(graph->Disconnect(in.Get()), S_OK);
  IPin* peer = nullptr;
  EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(out->ConnectedTo(&peer), S_OK);
  peer->Release();
  EXPECT_EQ(graph->Disconnect(out.Get()), S_OK);
  EXPECT_EQ(graph->Disconnect(out.Get()), S_FALSE);

  // Removing a filter frees its peers' pins.
  Connect();
  ASSERT_EQ(graph->RemoveFilter(source.Get()), S_OK);
  EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

TEST_F(GraphTest, ConnectionNeedsFiltersInGraphAndStoppedState) {
  ComPtr<IBaseFilter> outside = ComPtr<IBaseFilter>::Attach(new FrameSource(1));
  EXPECT_EQ(graph->ConnectDirect(Pin(outside.Get(), u"Out").Get(), Pin(vmr.Get(), u"VMR Input0").Get(), nullptr),
            VFW_E_NOT_IN_GRAPH);
  Connect();
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(graph->Disconnect(Pin(vmr.Get(), u"VMR Input0").Get()), VFW_E_NOT_STOPPED);
  EXPECT_EQ(graph->RemoveFilter(source.Get()), VFW_E_NOT_STOPPED);
}

TEST_F(GraphTest, PausedSeekShowsTheFrameAtThePosition) {
  Connect();
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(WaitState(), State_Paused);
  EXPECT_EQ(FrameOnShow(), 0);
  struct Case {
    LONGLONG t;
    int frame;
  };
  for (Case c : {Case{12500000, 12}, Case{3000000, 3}, Case{2999999, 2}, Case{29000000, 29}, Case{0, 0}}) {
    ASSERT_EQ(Seek(c.t), S_OK);
    EXPECT_EQ(WaitState(), State_Paused);
    EXPECT_EQ(FrameOnShow(), c.frame) << c.t;
    LONGLONG pos = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&pos), S_OK);
    EXPECT_EQ(pos, c.t);
  }
  LONGLONG far = 99 * 10000000LL;
  ASSERT_EQ(seeking->SetPositions(&far, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                                  AM_SEEKING_NoPositioning),
            S_OK);
  EXPECT_EQ(far, 30000000);  // clamped to the duration
}

TEST_F(GraphTest, StopWhenReadyCuesAndStops) {
  Connect();
  ASSERT_EQ(Seek(5000000), S_OK);
  ASSERT_EQ(control->StopWhenReady(), S_OK);
  OAFilterState st = -1;
  EXPECT_EQ(control->GetState(testsupport::kPollMs, &st), S_OK);
  EXPECT_EQ(st, State_Stopped);
  EXPECT_EQ(FrameOnShow(), 5);
  // Stopping keeps the picture and the position.
  LONGLONG pos = 0;
  seeking->GetCurrentPosition(&pos);
  EXPECT_EQ(pos, 5000000);
}

TEST_F(GraphTest, EndOfStreamPostsTheNotifyMessageOnce) {
  Connect();
  int posted = 0;
  HWND wnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_GRAPHNOTIFY) {
      EXPECT_EQ(wp, 0u);
      EXPECT_EQ(lp, 77);
      ++posted;
    }
    return 0;
  });
  ASSERT_NE(wnd, nullptr);
  ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(wnd), WM_GRAPHNOTIFY, 77), S_OK);
  ASSERT_EQ(Seek(25000000), S_OK);  // half a second before the end
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // The stream keeps time: its end does not come before its half second has passed.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
  MSG m;
  const auto dispatch = [&] {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  EXPECT_TRUE(testsupport::WaitUntil([&] { return posted > 0; }, testsupport::kEventBoundMs, dispatch));
  EXPECT_FALSE(testsupport::WaitUntil([&] { return posted > 1; }, testsupport::kQuietMs, dispatch))
      << "a second message";
  EXPECT_EQ(posted, 1);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, testsupport::kPollMs), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(events->FreeEventParams(code, p1, p2), S_OK);
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, testsupport::kPollMs), E_ABORT);
  EXPECT_EQ(FrameOnShow(), 29);
  LONGLONG pos = 0;
  seeking->GetCurrentPosition(&pos);
  EXPECT_EQ(pos, 30000000);
  events->SetNotifyWindow(0, 0, 0);
  DestroyWindow(wnd);
}

// A chain slow to start: a pause is complete once the picture of the
// position is on show (shown while paused, not on the clock), from a stop and
// after a seek, so that a Run after it starts the clock with that picture.
TEST_F(GraphTest, APauseIsCompleteOnceThePictureOfThePositionIsOnShow) {
  static_cast<FrameSource*>(source.Get())->startDelayMs = 300;
  Connect();
  for (LONGLONG t : {0LL, 20000000LL}) {
    ASSERT_EQ(Seek(t), S_OK);
    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(WaitState(), State_Paused);
    EXPECT_EQ(FrameOnShow(), t / 1000000) << "GetState returned before the picture at " << t;
    const std::vector<media::Presentation> shown = media::Presentations(vmr.Get());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().time, 0) << "the first sample from the position";
    EXPECT_TRUE(shown.back().paused);
  }
  const size_t cued = media::Presentations(vmr.Get()).size();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return media::Presentations(vmr.Get()).size() > cued; }))
      << "the frames after the cued one come on the clock";
  const std::vector<media::Presentation> shown = media::Presentations(vmr.Get());
  EXPECT_FALSE(shown[cued].paused);
  EXPECT_EQ(shown[cued].time, 1000000);
}

// Holds the first thread that passes it until it is opened; later ones go on.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lk(m_);
    if (used_) return;
    used_ = true;
    cv_.notify_all();
    cv_.wait(lk, [&] { return open_; });
  }
  bool Held() {
    std::lock_guard<std::mutex> lk(m_);
    return used_;
  }
  void Open() {
    std::lock_guard<std::mutex> lk(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool used_ = false, open_ = false;
};

// A running graph paused while its renderer is late for the frames due by then
// (the busy machine's case): the pause is complete once the picture of the
// position is on show, and running on presents the frames after it on the clock.
// The renderer stays late until the pause waits for its picture, and the graph
// reads its position only once the clock has passed the next frame's time after
// its renderers paused: so the picture is that of the graph's position, not of
// the renderer's own pause, and it is read before anything else can present.
TEST_F(GraphTest, APauseWhileRunningShowsThePictureOfThePositionWhenTheRendererIsLate) {
  struct Case {
    const char* name;
    bool inHand;  // else held before it leaves the source
  } cases[] = {
      {"frame 1 in the renderer's hand, its time passed unnoticed", true},
      {"frame 1 not yet at the renderer, its time passed", false},
  };
  auto* frames = static_cast<FrameSource*>(source.Get());
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Seek(0), S_OK);
    ASSERT_EQ(control->Pause(), S_OK);
    ASSERT_EQ(WaitState(), State_Paused);
    auto gate = std::make_shared<Gate>();
    struct Release {
      std::shared_ptr<Gate> gate;
      FrameSource* frames;
      ~Release() {
        failpoints::ClearFailures();
        frames->SetBeforeFrame(nullptr);
        gate->Open();
      }
    } release{gate, frames};
    auto firstPause = std::make_shared<std::atomic<bool>>(true);
    failpoints::SetHoldHook([this, gate, firstPause, inHand = c.inHand](failpoints::HoldPoint p) {
      switch (p) {
        case failpoints::HoldPoint::RendererSampleDue:
          if (inHand) gate->Pass();
          break;
        case failpoints::HoldPoint::GraphPauseRunning:
          if (firstPause->exchange(false)) {
            LONGLONG at = 0;
            seeking->GetCurrentPosition(&at);
            const LONGLONG next = (at / 1000000 + 1) * 1000000;
            testsupport::WaitUntil([&] { return seeking->GetCurrentPosition(&at) == S_OK && at >= next; });
          }
          break;
        case failpoints::HoldPoint::RendererCueWait: gate->Open(); break;
        default: break;
      }
    });
    if (!c.inHand)
      frames->SetBeforeFrame([gate](int n) {
        if (n == 1) gate->Pass();
      });
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gate->Held(); }));
    LONGLONG pos = -1;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return seeking->GetCurrentPosition(&pos) == S_OK && pos >= 1000000; }));
    ASSERT_EQ(control->Pause(), S_OK);
    const auto asked = std::chrono::steady_clock::now();
    OAFilterState st = -1;
    EXPECT_EQ(control->GetState(testsupport::kEventBoundMs, &st), S_OK);
    EXPECT_EQ(st, State_Paused);
    // The picture is on show as soon as the renderer has caught up: a pause
    // that ends only when its wait runs out was never told (a bound far beyond
    // the few frames' work, not a measure of it).
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "the pause waited out its time";
    ASSERT_EQ(seeking->GetCurrentPosition(&pos), S_OK);
    ASSERT_GE(pos, 2000000) << "the position is read after the next frame's time";
    const int expected = static_cast<int>(std::min<LONGLONG>(pos / 1000000, 29));
    EXPECT_EQ(FrameOnShow(), expected) << "paused at " << pos;
    if (expected == 29) continue;  // the last frame: none to run on to

    const size_t before = media::Presentations(vmr.Get()).size();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return media::Presentations(vmr.Get()).size() > before; }));
    const media::Presentation next = media::Presentations(vmr.Get())[before];
    EXPECT_FALSE(next.paused);
    EXPECT_EQ(next.time, (expected + 1) * 1000000LL) << "the frame after the one on show";
    ASSERT_EQ(control->Pause(), S_OK);
  }
}

// A branch whose source was taken away (a sound decoder left connected to its
// renderer after a recording with sound) has no end to give: the end of the
// streams that do play is the graph's.
TEST_F(GraphTest, ABranchLeftWithoutASourceDoesNotHoldTheEnd) {
  ASSERT_NO_FATAL_FAILURE(AddBranchWithoutASource());
  Connect();
  for (int run = 0; run < 2; ++run) {  // again after a stop, as the next recording plays
    ASSERT_EQ(Seek(28000000), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK) << "run " << run;
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control->Stop(), S_OK);
  }
}

// The graph waits for no renderer that no stream reaches: not for its picture
// when paused, and not for its end after a seek while running past an end
// already reached (the branch's renderer has nothing to end again).
TEST_F(GraphTest, ABranchLeftWithoutASourceHoldsNeitherThePictureNorTheEndAfterASeek) {
  ASSERT_NO_FATAL_FAILURE(AddBranchWithoutASource());
  Connect();
  ASSERT_EQ(control->Pause(), S_OK);
  OAFilterState st = -1;
  EXPECT_EQ(control->GetState(testsupport::kEventBoundMs, &st), S_OK)
      << "the paused graph waits for a picture that never comes";
  EXPECT_EQ(st, State_Paused);
  ASSERT_EQ(Seek(28000000), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  ASSERT_EQ(Seek(27000000), S_OK);  // still running
  EXPECT_EQ(events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK) << "no end after the seek";
  EXPECT_EQ(code, EC_COMPLETE);
}

TEST_F(GraphTest, CurrentImageIsAPackedBottomUpDib) {
  Connect();
  ASSERT_EQ(Seek(7000000), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  WaitState();
  LONG w = 0, h = 0;
  ASSERT_EQ(windowless->GetNativeVideoSize(&w, &h, nullptr, nullptr), S_OK);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  BYTE* dib = nullptr;
  ASSERT_EQ(windowless->GetCurrentImage(&dib), S_OK);
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, dib, sizeof bih);
  EXPECT_EQ(bih.biSize, 40u);
  EXPECT_EQ(bih.biWidth, 32);
  EXPECT_EQ(bih.biHeight, 24);
  EXPECT_EQ(bih.biBitCount, 32);
  EXPECT_EQ(bih.biCompression, BI_RGB);
  EXPECT_EQ(FrameSource::FrameNumber(dib + 40), 7);
  EXPECT_EQ(dib[40 + 32 * 24 * 4 - 1], 7);  // last pixel byte of the frame
  CoTaskMemFree(dib);

  auto basic = Query<IBasicVideo>(graph.Get(), IID_IBasicVideo);
  long bw = 0, bh = 0;
  EXPECT_EQ(basic->GetVideoSize(&bw, &bh), S_OK);
  EXPECT_EQ(bw, 32);
  REFTIME ft = 0;
  EXPECT_EQ(basic->get_AvgTimePerFrame(&ft), S_OK);
  EXPECT_DOUBLE_EQ(ft, 0.1);
}

TEST_F(GraphTest, NoImageBeforeAnyFrame) {
  BYTE* dib = reinterpret_cast<BYTE*>(1);
  EXPECT_TRUE(FAILED(windowless->GetCurrentImage(&dib)));
  EXPECT_EQ(dib, nullptr);
  EXPECT_TRUE(FAILED(windowless->GetNativeVideoSize(nullptr, nullptr, nullptr, nullptr)));
}

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

TEST_F(GraphTest, WindowlessDrawingFollowsRectanglesAndBorder) {
  Connect();
  ASSERT_EQ(Seek(3000000), S_OK);  // frame 3: bytes 3 3 3
  ASSERT_EQ(control->Pause(), S_OK);
  WaitState();
  const QRgb picture = 0x030303;
  ASSERT_EQ(windowless->SetBorderColor(0x0000FF), S_OK);  // red in COLORREF
  const QRgb red = 0xFF0000;

  // All-zero source: the whole picture; destination partly outside the window.
  RECT src{}, dst{-20, -10, 40, 30};
  ASSERT_EQ(windowless->SetVideoPosition(&src, &dst), S_OK);
  RECT s2{}, d2{};
  ASSERT_EQ(windowless->GetVideoPosition(&s2, &d2), S_OK);
  EXPECT_EQ(d2.left, -20);
  EXPECT_EQ(d2.bottom, 30);
  QImage img;
  ASSERT_TRUE(media::RenderVideoSnapshot(vmr.Get(), QSize(64, 48), &img));
  EXPECT_EQ(At(img, 0, 0), picture);
  EXPECT_EQ(At(img, 39, 29), picture);
  EXPECT_EQ(At(img, 40, 30), red);
  EXPECT_EQ(At(img, 63, 47), red);

  // Letterbox: a 4:3 picture in a wide rectangle is centred with border bars.
  ASSERT_EQ(windowless->SetAspectRatioMode(VMR9ARMode_LetterBox), S_OK);
  RECT wide{0, 0, 64, 24};
  ASSERT_EQ(windowless->SetVideoPosition(nullptr, &wide), S_OK);
  ASSERT_TRUE(media::RenderVideoSnapshot(vmr.Get(), QSize(64, 48), &img));
  EXPECT_EQ(At(img, 5, 12), red);  // left bar
  EXPECT_EQ(At(img, 32, 12), picture);
  EXPECT_EQ(At(img, 60, 12), red);  // right bar
  EXPECT_EQ(At(img, 32, 40), red);  // below the rectangle

  RECT bad{10, 10, 5, 5};
  EXPECT_EQ(windowless->SetVideoPosition(nullptr, &bad), E_INVALIDARG);
  EXPECT_EQ(windowless->SetVideoPosition(&bad, nullptr), E_INVALIDARG);
  EXPECT_EQ(windowless->SetAspectRatioMode(7), E_INVALIDARG);
}

TEST_F(GraphTest, RenderingModeIsFixedOnceConnected) {
  Connect();
  auto config = Query<IVMRFilterConfig9>(vmr.Get(), IID_IVMRFilterConfig9);
  EXPECT_EQ(config->SetRenderingMode(VMR9Mode_Windowed), VFW_E_WRONG_STATE);
  IVideoWindow* vw = nullptr;
  EXPECT_EQ(vmr->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&vw)), E_NOINTERFACE);
}

}  // namespace
