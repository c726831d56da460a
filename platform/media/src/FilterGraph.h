// The filter graph manager, one class over several files: filters and
// connections (FilterGraph.cpp), building chains (GraphConnect.cpp), state
// changes (GraphControl.cpp), positions on the graph clock (GraphSeeking.cpp),
// events to the notify window (GraphEvents.cpp) and the renderers' control
// interfaces reached through the graph (GraphRenderers.cpp). Inside the media
// library only; the program reaches it through CLSID_FilterGraph.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Internal.h"

namespace media::detail {

constexpr REFERENCE_TIME kStartLatency = 100000;  // 10 ms between Run and stream time 0
constexpr long kLongWaitMs = 60000;               // bound of an "infinite" wait
constexpr long kCueWaitMs = 5000;                 // StopWhenReady gives up cueing after this
constexpr int kMaxRenderDepth = 6;

struct Event {
  long code;
  LONG_PTR p1;
  LONG_PTR p2;
};

// Pins and filters as the graph sees them.
ComPtr<IBaseFilter> PinOwner(IPin* pin);
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f);
PIN_DIRECTION DirectionOf(IPin* p);
bool IsConnected(IPin* p);
bool IsRenderer(IBaseFilter* f);
// The input pin is reached by a stream: walking upstream through connected
// inputs ends at a filter without inputs (a source). A branch left behind by
// a removed source (a decoder whose input is free) is not.
bool FedFromSource(IPin* input, int depth = 0);
// A renderer that a stream reaches (through any of its inputs). The graph waits
// for no other renderer: neither for its picture when paused nor for its end.
bool ReachedByAStream(IBaseFilter* renderer);

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaPosition,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IBasicVideo,
                          public IBasicAudio,
                          public IVideoWindow,
                          public ComObjectBase {
 public:
  FilterGraph() = default;
  ~FilterGraph() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    StopLocked();
    while (!filters_.empty()) RemoveLocked(filters_.back().filter.Get());
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
      return GetInterface<IGraphBuilder>(this, ppv);
    if (riid == IID_IMediaControl) return GetInterface<IMediaControl>(this, ppv);
    if (riid == IID_IMediaSeeking) return GetInterface<IMediaSeeking>(this, ppv);
    if (riid == IID_IMediaPosition) return GetInterface<IMediaPosition>(this, ppv);
    if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) return GetInterface<IMediaEventEx>(this, ppv);
    if (riid == IID_IMediaEventSink) return GetInterface<IMediaEventSink>(this, ppv);
    if (riid == IID_IBasicVideo) return GetInterface<IBasicVideo>(this, ppv);
    if (riid == IID_IBasicAudio) return GetInterface<IBasicAudio>(this, ppv);
    if (riid == IID_IVideoWindow) return GetInterface<IVideoWindow>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  // ---------------------------------------------------------------- IFilterGraph

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** out) override;
  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
  HRESULT Reconnect(IPin*) override;
  HRESULT Disconnect(IPin* pin) override;
  HRESULT SetDefaultSyncSource() override;

  // ---------------------------------------------------------------- IGraphBuilder

  HRESULT Connect(IPin* out, IPin* in) override;
  HRESULT Render(IPin* out) override;
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override;
  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override;
  HRESULT SetLogFile(DWORD_PTR) override;
  HRESULT Abort() override;
  HRESULT ShouldOperationContinue() override;

  // ---------------------------------------------------------------- IMediaControl

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(long msTimeout, OAFilterState* state) override;
  HRESULT RenderFile(BSTR file) override;
  HRESULT StopWhenReady() override;

  // ---------------------------------------------------------------- IMediaSeeking

  HRESULT GetCapabilities(DWORD* caps) override;
  HRESULT CheckCapabilities(DWORD* caps) override;
  HRESULT IsFormatSupported(const GUID* f) override;
  HRESULT QueryPreferredFormat(GUID* f) override;
  HRESULT GetTimeFormat(GUID* f) override;
  HRESULT IsUsingTimeFormat(const GUID* f) override;
  HRESULT SetTimeFormat(const GUID* f) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

  // ---------------------------------------------------------------- IMediaPosition

  // A media-time reading of IMediaSeeking in seconds.
  HRESULT InSeconds(REFTIME* seconds, HRESULT (FilterGraph::*read)(LONGLONG*));

  HRESULT get_Duration(REFTIME* length) override;
  HRESULT put_CurrentPosition(REFTIME time) override;
  HRESULT get_CurrentPosition(REFTIME* time) override;
  HRESULT get_StopTime(REFTIME* time) override;
  HRESULT put_StopTime(REFTIME time) override;
  HRESULT get_PrerollTime(REFTIME* time) override;
  HRESULT put_PrerollTime(REFTIME) override;
  HRESULT put_Rate(double rate) override;
  HRESULT get_Rate(double* rate) override;
  HRESULT CanSeekForward(LONG* can) override;
  HRESULT CanSeekBackward(LONG* can) override;

  // ---------------------------------------------------------------- events

  HRESULT Notify(long code, LONG_PTR p1, LONG_PTR p2) override;
  HRESULT GetEventHandle(OAEVENT* handle) override;
  HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long msTimeout) override;
  HRESULT WaitForCompletion(long msTimeout, long* code) override;
  HRESULT CancelDefaultHandling(long) override;
  HRESULT RestoreDefaultHandling(long) override;
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override;
  HRESULT SetNotifyWindow(OAHWND hwnd, long msg, LONG_PTR instance) override;
  HRESULT SetNotifyFlags(long flags) override;
  HRESULT GetNotifyFlags(long* flags) override;

  // ---------------------------------------------------------------- IBasicVideo (the video renderer's)

  HRESULT get_AvgTimePerFrame(REFTIME* t) override;
  HRESULT get_BitRate(long* r) override;
  HRESULT get_BitErrorRate(long* r) override;
  HRESULT get_VideoWidth(long* w) override;
  HRESULT get_VideoHeight(long* h) override;
  HRESULT SetSourcePosition(long l, long t, long w, long h) override;
  HRESULT GetSourcePosition(long* l, long* t, long* w, long* h) override;
  HRESULT SetDefaultSourcePosition() override;
  HRESULT SetDestinationPosition(long l, long t, long w, long h) override;
  HRESULT GetDestinationPosition(long* l, long* t, long* w, long* h) override;
  HRESULT SetDefaultDestinationPosition() override;
  HRESULT GetVideoSize(long* w, long* h) override;
  HRESULT GetCurrentImage(long* size, long* dib) override;
  HRESULT IsUsingDefaultSource() override;
  HRESULT IsUsingDefaultDestination() override;

  // ---------------------------------------------------------------- IBasicAudio (the audio renderer's)

  HRESULT put_Volume(long v) override;
  HRESULT get_Volume(long* v) override;
  HRESULT put_Balance(long b) override;
  HRESULT get_Balance(long* b) override;

  // ---------------------------------------------------------------- IVideoWindow (a windowed renderer's)

  HRESULT put_Caption(BSTR c) override;
  HRESULT put_WindowStyle(long s) override;
  HRESULT get_WindowStyle(long* s) override;
  HRESULT put_AutoShow(long a) override;
  HRESULT get_AutoShow(long* a) override;
  HRESULT put_Visible(long v) override;
  HRESULT get_Visible(long* v) override;
  HRESULT put_Left(long v) override;
  HRESULT get_Left(long* v) override;
  HRESULT put_Top(long v) override;
  HRESULT get_Top(long* v) override;
  HRESULT put_Width(long v) override;
  HRESULT get_Width(long* v) override;
  HRESULT put_Height(long v) override;
  HRESULT get_Height(long* v) override;
  HRESULT put_Owner(OAHWND o) override;
  HRESULT get_Owner(OAHWND* o) override;
  HRESULT put_MessageDrain(OAHWND d) override;
  HRESULT get_MessageDrain(OAHWND* d) override;
  HRESULT SetWindowPosition(long l, long t, long w, long h) override;
  HRESULT GetWindowPosition(long* l, long* t, long* w, long* h) override;
  HRESULT put_BorderColor(long c) override;
  HRESULT get_BorderColor(long* c) override;

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  static REFERENCE_TIME Now();
  bool NameTaken(const std::u16string& n) const;
  bool InGraph(IBaseFilter* f) const;

  template <class I>
  ComPtr<I> Find(REFIID iid) {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    for (auto& e : filters_) {
      auto p = e.filter.As<I>(iid);
      if (p) return p;
    }
    return {};
  }

  // The filter that answers seeking: the first one with IMediaSeeking and a
  // connected output pin (else the first with IMediaSeeking at all).
  ComPtr<IMediaSeeking> SeekingSource();

  HRESULT RemoveLocked(IBaseFilter* filter);

  // Filters ordered so that each comes after every filter downstream of it.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst();

  LONGLONG StopPositionOf(IMediaSeeking* s);
  LONGLONG CurrentPositionLocked(IMediaSeeking* s);
  void ResetCompletion();
  HRESULT PauseLocked();
  HRESULT StopLocked();
  void Queue(std::unique_lock<std::mutex>&, const Event& e);

  // Intelligent connection: filters in the graph first, then registered ones by merit.
  HRESULT RenderPin(IPin* out, int depth, std::vector<CLSID>& chain);
  HRESULT RenderOutputs(IBaseFilter* f, int depth, std::vector<CLSID>& chain);
  HRESULT ConnectVia(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain);
  ComPtr<IBaseFilter> AddCandidate(const CategoryEntry& c);
  std::recursive_mutex ctl_;
  std::vector<Entry> filters_;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME tStart_ = 0;
  LONGLONG position_ = 0;      // while stopped or paused
  LONGLONG segmentStart_ = 0;  // position at stream time 0

  std::mutex ev_;
  std::condition_variable evCv_;
  std::deque<Event> events_;
  HWND notifyWindow_ = nullptr;
  UINT notifyMessage_ = 0;
  LONG_PTR notifyInstance_ = 0;
  long notifyFlags_ = 0;
  std::vector<LONG_PTR> pendingRenderers_;  // renderers whose end is still to come
  bool completePosted_ = false;
  bool aborted_ = false;
};

}  // namespace media::detail
