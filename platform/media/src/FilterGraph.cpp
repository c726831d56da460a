// The filter graph manager: filters and connections, state changes, positions
// on the graph clock, events to the notify window, and the renderers' control
// interfaces reached through the graph.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "Internal.h"
#include "Platform.h"

namespace media::detail {

namespace {

constexpr REFERENCE_TIME kStartLatency = 100000;  // 10 ms between Run and stream time 0
constexpr long kLongWaitMs = 60000;                // bound of an "infinite" wait
constexpr long kCueWaitMs = 5000;                  // StopWhenReady gives up cueing after this
constexpr int kMaxRenderDepth = 6;

struct Event {
  long code;
  LONG_PTR p1;
  LONG_PTR p2;
};

ComPtr<IBaseFilter> PinOwner(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return {};
  return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f) {
  std::vector<ComPtr<IPin>> pins;
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e)) || !e) return pins;
  IPin* p = nullptr;
  ULONG got = 0;
  while (e->Next(1, &p, &got) == S_OK && got == 1) pins.push_back(ComPtr<IPin>::Attach(p));
  e->Release();
  return pins;
}

PIN_DIRECTION DirectionOf(IPin* p) {
  PIN_DIRECTION d = PINDIR_INPUT;
  p->QueryDirection(&d);
  return d;
}

bool IsConnected(IPin* p) {
  IPin* peer = nullptr;
  if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
    peer->Release();
    return true;
  }
  return false;
}

bool IsRenderer(IBaseFilter* f) {
  IAMFilterMiscFlags* flags = nullptr;
  if (FAILED(f->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags))) || !flags)
    return false;
  bool r = (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
  flags->Release();
  return r;
}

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

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    for (auto& e : filters_)
      if (e.filter.Get() == filter) return VFW_E_DUPLICATE_NAME;
    std::u16string base = name && name[0] ? ToU16(name) : u"Filter";
    if (base.size() >= MAX_FILTER_NAME - 6) base.resize(MAX_FILTER_NAME - 6);
    std::u16string unique = base;
    HRESULT result = S_OK;
    for (int n = 1; NameTaken(unique) && n < 10000; ++n) {
      char buf[8];
      std::snprintf(buf, sizeof buf, " %04d", n);
      unique = base + std::u16string(buf, buf + 5);
      result = VFW_S_DUPLICATE_NAME;
    }
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr)) return hr;
    filter->SetSyncSource(SystemClock());
    filters_.push_back({ComPtr<IBaseFilter>(filter), unique});
    return result;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return RemoveLocked(filter);
  }

  HRESULT EnumFilters(IEnumFilters** out) override;

  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    std::u16string n = ToU16(name);
    for (auto& e : filters_)
      if (e.name == n) {
        *filter = e.filter.Get();
        (*filter)->AddRef();
        return S_OK;
      }
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!InGraph(PinOwner(out).Get()) || !InGraph(PinOwner(in).Get())) return VFW_E_NOT_IN_GRAPH;
    if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, mt);
  }

  HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    for (auto& e : filters_) e.filter->SetSyncSource(SystemClock());
    return S_OK;
  }

  // ---------------------------------------------------------------- IGraphBuilder

  HRESULT Connect(IPin* out, IPin* in) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    std::vector<CLSID> chain;
    return ConnectVia(out, in, 0, chain);
  }

  HRESULT Render(IPin* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
    std::vector<CLSID> chain;
    return RenderPin(out, 0, chain);
  }

  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    if (!file) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    IBaseFilter* src = nullptr;
    HRESULT hr = AddSourceFilter(file, file, &src);
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Attach(src);
    int done = 0, tried = 0;
    for (auto& p : PinsOf(source.Get())) {
      if (DirectionOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
      ++tried;
      std::vector<CLSID> chain;
      if (SUCCEEDED(RenderPin(p.Get(), 0, chain))) ++done;
    }
    if (done == 0) {
      RemoveLocked(source.Get());
      return VFW_E_CANNOT_RENDER;
    }
    return done == tried ? S_OK : VFW_S_PARTIAL_RENDER;
  }

  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override {
    if (!file || !filter) return E_POINTER;
    *filter = nullptr;
    IUnknown* unk = CreateAsfReader();
    if (!unk) return E_OUTOFMEMORY;
    ComPtr<IUnknown> obj = ComPtr<IUnknown>::Attach(unk);
    auto source = obj.As<IFileSourceFilter>(IID_IFileSourceFilter);
    auto base = obj.As<IBaseFilter>(IID_IBaseFilter);
    if (!source || !base) return E_UNEXPECTED;
    HRESULT hr = source->Load(file, nullptr);
    if (FAILED(hr)) return hr;
    hr = AddFilter(base.Get(), filterName ? filterName : file);
    if (FAILED(hr)) return hr;
    *filter = base.Detach();
    return S_OK;
  }

  HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  HRESULT ShouldOperationContinue() override { return S_OK; }

  // ---------------------------------------------------------------- IMediaControl

  HRESULT Run() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
      HRESULT hr = PauseLocked();
      if (FAILED(hr)) return hr;
    }
    tStart_ = Now() + kStartLatency - (position_ - segmentStart_);
    for (auto& f : DownstreamFirst()) f->Run(tStart_);
    state_ = State_Running;
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    return PauseLocked();
  }

  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    return StopLocked();
  }

  HRESULT GetState(long msTimeout, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    *state = state_;
    if (state_ == State_Stopped) return S_OK;
    long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    HRESULT result = S_OK;
    for (auto& f : DownstreamFirst()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      FILTER_STATE fs;
      HRESULT hr = f->GetState(static_cast<DWORD>(std::max<long long>(0, left.count())), &fs);
      if (hr == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
    }
    return result;
  }

  HRESULT RenderFile(BSTR file) override { return RenderFile(static_cast<LPCWSTR>(file), nullptr); }

  HRESULT StopWhenReady() override {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    if (state_ != State_Paused) {
      HRESULT hr = PauseLocked();
      if (FAILED(hr)) return hr;
    }
    OAFilterState st;
    GetState(kCueWaitMs, &st);
    return StopLocked();
  }

  // ---------------------------------------------------------------- IMediaSeeking

  HRESULT GetCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    return s->GetCapabilities(caps);
  }
  HRESULT CheckCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    return s->CheckCapabilities(caps);
  }
  HRESULT IsFormatSupported(const GUID* f) override {
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID* f) override {
    if (!f) return E_POINTER;
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
  HRESULT IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
  HRESULT SetTimeFormat(const GUID* f) override {
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
  }
  HRESULT GetDuration(LONGLONG* duration) override {
    if (!duration) return E_POINTER;
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    return s->GetDuration(duration);
  }
  HRESULT GetStopPosition(LONGLONG* stop) override {
    if (!stop) return E_POINTER;
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    return s->GetStopPosition(stop);
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    if (!current) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    *current = CurrentPositionLocked(s.Get());
    return S_OK;
  }
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) override {
    if (!target) return E_POINTER;
    if ((tf && *tf != TIME_FORMAT_MEDIA_TIME) || (sf && *sf != TIME_FORMAT_MEDIA_TIME)) return E_INVALIDARG;
    *target = source;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    if (current) {
      HRESULT hr = GetCurrentPosition(current);
      if (FAILED(hr)) return hr;
    }
    if (stop) return GetStopPosition(stop);
    return S_OK;
  }
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    auto s = SeekingSource();
    if (!s) return E_NOTIMPL;
    return s->GetAvailable(earliest, latest);
  }
  HRESULT SetRate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
  HRESULT GetRate(double* rate) override {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
  }
  HRESULT GetPreroll(LONGLONG* preroll) override {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
  }

  // ---------------------------------------------------------------- IMediaPosition

  // A media-time reading of IMediaSeeking in seconds.
  HRESULT InSeconds(REFTIME* seconds, HRESULT (FilterGraph::*read)(LONGLONG*)) {
    if (!seconds) return E_POINTER;
    LONGLONG t = 0;
    HRESULT hr = (this->*read)(&t);
    if (SUCCEEDED(hr)) *seconds = t / 1e7;
    return hr;
  }

  HRESULT get_Duration(REFTIME* length) override { return InSeconds(length, &FilterGraph::GetDuration); }
  HRESULT put_CurrentPosition(REFTIME time) override {
    LONGLONG p = static_cast<LONGLONG>(time * 1e7);
    return SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  HRESULT get_CurrentPosition(REFTIME* time) override { return InSeconds(time, &FilterGraph::GetCurrentPosition); }
  HRESULT get_StopTime(REFTIME* time) override { return InSeconds(time, &FilterGraph::GetStopPosition); }
  HRESULT put_StopTime(REFTIME time) override {
    LONGLONG p = static_cast<LONGLONG>(time * 1e7);
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &p, AM_SEEKING_AbsolutePositioning);
  }
  HRESULT get_PrerollTime(REFTIME* time) override {
    if (!time) return E_POINTER;
    *time = 0;
    return S_OK;
  }
  HRESULT put_PrerollTime(REFTIME) override { return S_OK; }
  HRESULT put_Rate(double rate) override { return SetRate(rate); }
  HRESULT get_Rate(double* rate) override { return GetRate(rate); }
  HRESULT CanSeekForward(LONG* can) override {
    if (!can) return E_POINTER;
    *can = SeekingSource() ? -1 : 0;
    return S_OK;
  }
  HRESULT CanSeekBackward(LONG* can) override { return CanSeekForward(can); }

  // ---------------------------------------------------------------- events

  HRESULT Notify(long code, LONG_PTR p1, LONG_PTR p2) override {
    std::unique_lock<std::mutex> lk(ev_);
    if (code == EC_COMPLETE) {
      if (completePosted_) return S_OK;
      if (++completes_ < expectedCompletes_) return S_OK;
      completePosted_ = true;
      Queue(lk, {EC_COMPLETE, S_OK, 0});
      return S_OK;
    }
    Queue(lk, {code, p1, p2});
    return S_OK;
  }

  HRESULT GetEventHandle(OAEVENT* handle) override {
    if (!handle) return E_POINTER;
    *handle = 0;
    return E_NOTIMPL;
  }

  HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long msTimeout) override {
    if (!code || !p1 || !p2) return E_POINTER;
    std::unique_lock<std::mutex> lk(ev_);
    long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
    if (events_.empty() && ms > 0) evCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !events_.empty(); });
    if (events_.empty()) {
      *code = 0;
      *p1 = *p2 = 0;
      return E_ABORT;
    }
    Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *p1 = e.p1;
    *p2 = e.p2;
    return S_OK;
  }

  HRESULT WaitForCompletion(long msTimeout, long* code) override {
    if (!code) return E_POINTER;
    std::unique_lock<std::mutex> lk(ev_);
    long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
    evCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return completePosted_ || aborted_; });
    *code = completePosted_ ? EC_COMPLETE : aborted_ ? EC_ERRORABORT : 0;
    return *code ? S_OK : E_ABORT;
  }

  HRESULT CancelDefaultHandling(long) override { return S_OK; }
  HRESULT RestoreDefaultHandling(long) override { return S_OK; }
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyWindow(OAHWND hwnd, long msg, LONG_PTR instance) override {
    std::lock_guard<std::mutex> lk(ev_);
    notifyWindow_ = reinterpret_cast<HWND>(hwnd);
    notifyMessage_ = static_cast<UINT>(msg);
    notifyInstance_ = instance;
    if (notifyWindow_ && !events_.empty() && !(notifyFlags_ & AM_MEDIAEVENT_NONOTIFY))
      platform::Post(notifyWindow_, notifyMessage_, 0, notifyInstance_);
    return S_OK;
  }
  HRESULT SetNotifyFlags(long flags) override {
    std::lock_guard<std::mutex> lk(ev_);
    notifyFlags_ = flags;
    return S_OK;
  }
  HRESULT GetNotifyFlags(long* flags) override {
    if (!flags) return E_POINTER;
    std::lock_guard<std::mutex> lk(ev_);
    *flags = notifyFlags_;
    return S_OK;
  }

  // ---------------------------------------------------------------- IBasicVideo (the video renderer's)

#define FORWARD(I, iid, call)                                \
  do {                                                       \
    auto target = Find<I>(iid);                              \
    if (!target) return E_NOINTERFACE;                       \
    return target->call;                                     \
  } while (0)

  HRESULT get_AvgTimePerFrame(REFTIME* t) override { FORWARD(IBasicVideo, IID_IBasicVideo, get_AvgTimePerFrame(t)); }
  HRESULT get_BitRate(long* r) override { FORWARD(IBasicVideo, IID_IBasicVideo, get_BitRate(r)); }
  HRESULT get_BitErrorRate(long* r) override { FORWARD(IBasicVideo, IID_IBasicVideo, get_BitErrorRate(r)); }
  HRESULT get_VideoWidth(long* w) override { FORWARD(IBasicVideo, IID_IBasicVideo, get_VideoWidth(w)); }
  HRESULT get_VideoHeight(long* h) override { FORWARD(IBasicVideo, IID_IBasicVideo, get_VideoHeight(h)); }
  HRESULT SetSourcePosition(long l, long t, long w, long h) override {
    FORWARD(IBasicVideo, IID_IBasicVideo, SetSourcePosition(l, t, w, h));
  }
  HRESULT GetSourcePosition(long* l, long* t, long* w, long* h) override {
    FORWARD(IBasicVideo, IID_IBasicVideo, GetSourcePosition(l, t, w, h));
  }
  HRESULT SetDefaultSourcePosition() override { FORWARD(IBasicVideo, IID_IBasicVideo, SetDefaultSourcePosition()); }
  HRESULT SetDestinationPosition(long l, long t, long w, long h) override {
    FORWARD(IBasicVideo, IID_IBasicVideo, SetDestinationPosition(l, t, w, h));
  }
  HRESULT GetDestinationPosition(long* l, long* t, long* w, long* h) override {
    FORWARD(IBasicVideo, IID_IBasicVideo, GetDestinationPosition(l, t, w, h));
  }
  HRESULT SetDefaultDestinationPosition() override {
    FORWARD(IBasicVideo, IID_IBasicVideo, SetDefaultDestinationPosition());
  }
  HRESULT GetVideoSize(long* w, long* h) override { FORWARD(IBasicVideo, IID_IBasicVideo, GetVideoSize(w, h)); }
  HRESULT GetCurrentImage(long* size, long* dib) override {
    FORWARD(IBasicVideo, IID_IBasicVideo, GetCurrentImage(size, dib));
  }
  HRESULT IsUsingDefaultSource() override { FORWARD(IBasicVideo, IID_IBasicVideo, IsUsingDefaultSource()); }
  HRESULT IsUsingDefaultDestination() override {
    FORWARD(IBasicVideo, IID_IBasicVideo, IsUsingDefaultDestination());
  }

  // ---------------------------------------------------------------- IBasicAudio (the audio renderer's)

  HRESULT put_Volume(long v) override {
    auto a = Find<IBasicAudio>(IID_IBasicAudio);
    return a ? a->put_Volume(v) : E_NOTIMPL;
  }
  HRESULT get_Volume(long* v) override {
    auto a = Find<IBasicAudio>(IID_IBasicAudio);
    return a ? a->get_Volume(v) : E_NOTIMPL;
  }
  HRESULT put_Balance(long b) override {
    auto a = Find<IBasicAudio>(IID_IBasicAudio);
    return a ? a->put_Balance(b) : E_NOTIMPL;
  }
  HRESULT get_Balance(long* b) override {
    auto a = Find<IBasicAudio>(IID_IBasicAudio);
    return a ? a->get_Balance(b) : E_NOTIMPL;
  }

  // ---------------------------------------------------------------- IVideoWindow (a windowed renderer's)

  HRESULT put_Caption(BSTR c) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Caption(c)); }
  HRESULT put_WindowStyle(long s) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_WindowStyle(s)); }
  HRESULT get_WindowStyle(long* s) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_WindowStyle(s)); }
  HRESULT put_AutoShow(long a) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_AutoShow(a)); }
  HRESULT get_AutoShow(long* a) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_AutoShow(a)); }
  HRESULT put_Visible(long v) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Visible(v)); }
  HRESULT get_Visible(long* v) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Visible(v)); }
  HRESULT put_Left(long v) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Left(v)); }
  HRESULT get_Left(long* v) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Left(v)); }
  HRESULT put_Top(long v) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Top(v)); }
  HRESULT get_Top(long* v) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Top(v)); }
  HRESULT put_Width(long v) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Width(v)); }
  HRESULT get_Width(long* v) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Width(v)); }
  HRESULT put_Height(long v) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Height(v)); }
  HRESULT get_Height(long* v) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Height(v)); }
  HRESULT put_Owner(OAHWND o) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_Owner(o)); }
  HRESULT get_Owner(OAHWND* o) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_Owner(o)); }
  HRESULT put_MessageDrain(OAHWND d) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_MessageDrain(d)); }
  HRESULT get_MessageDrain(OAHWND* d) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_MessageDrain(d)); }
  HRESULT SetWindowPosition(long l, long t, long w, long h) override {
    FORWARD(IVideoWindow, IID_IVideoWindow, SetWindowPosition(l, t, w, h));
  }
  HRESULT GetWindowPosition(long* l, long* t, long* w, long* h) override {
    FORWARD(IVideoWindow, IID_IVideoWindow, GetWindowPosition(l, t, w, h));
  }
  HRESULT put_BorderColor(long c) override { FORWARD(IVideoWindow, IID_IVideoWindow, put_BorderColor(c)); }
  HRESULT get_BorderColor(long* c) override { FORWARD(IVideoWindow, IID_IVideoWindow, get_BorderColor(c)); }

#undef FORWARD

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  static REFERENCE_TIME Now() {
    REFERENCE_TIME t = 0;
    SystemClock()->GetTime(&t);
    return t;
  }

  bool NameTaken(const std::u16string& n) const {
    for (auto& e : filters_)
      if (e.name == n) return true;
    return false;
  }

  bool InGraph(IBaseFilter* f) const {
    if (!f) return false;
    for (auto& e : filters_)
      if (e.filter.Get() == f) return true;
    return false;
  }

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
  ComPtr<IMediaSeeking> SeekingSource() {
    std::lock_guard<std::recursive_mutex> lk(ctl_);
    ComPtr<IMediaSeeking> fallback;
    for (auto& e : filters_) {
      auto s = e.filter.As<IMediaSeeking>(IID_IMediaSeeking);
      if (!s) continue;
      for (auto& p : PinsOf(e.filter.Get()))
        if (DirectionOf(p.Get()) == PINDIR_OUTPUT && IsConnected(p.Get())) return s;
      if (!fallback) fallback = s;
    }
    return fallback;
  }

  HRESULT RemoveLocked(IBaseFilter* filter) {
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.Get() == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    ComPtr<IBaseFilter> keep = it->filter;
    for (auto& p : PinsOf(filter)) {
      IPin* peer = nullptr;
      if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
        peer->Disconnect();
        peer->Release();
      }
      p->Disconnect();
    }
    filters_.erase(it);
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
  }

  // Filters ordered so that each comes after every filter downstream of it.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst() {
    std::vector<ComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> seen;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
      if (!seen.insert(f).second) return;
      for (auto& p : PinsOf(f)) {
        if (DirectionOf(p.Get()) != PINDIR_OUTPUT) continue;
        IPin* peer = nullptr;
        if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
          auto down = PinOwner(peer);
          peer->Release();
          if (down && InGraph(down.Get())) visit(down.Get());
        }
      }
      order.push_back(ComPtr<IBaseFilter>(f));
    };
    for (auto& e : filters_) visit(e.filter.Get());
    return order;
  }

  LONGLONG StopPositionOf(IMediaSeeking* s) {
    LONGLONG stop = 0;
    if (!s || FAILED(s->GetStopPosition(&stop))) return 0;
    return stop;
  }

  LONGLONG CurrentPositionLocked(IMediaSeeking* s) {
    if (state_ != State_Running) return position_;
    LONGLONG stop = StopPositionOf(s);
    {
      std::lock_guard<std::mutex> lk(ev_);
      if (completePosted_) return stop;
    }
    LONGLONG p = segmentStart_ + (Now() - tStart_);
    p = std::max<LONGLONG>(p, segmentStart_);
    if (stop > 0) p = std::min(p, stop);
    return std::max<LONGLONG>(p, 0);
  }

  void ResetCompletion() {
    int renderers = 0;
    for (auto& e : filters_) {
      if (!IsRenderer(e.filter.Get())) continue;
      for (auto& p : PinsOf(e.filter.Get()))
        if (DirectionOf(p.Get()) == PINDIR_INPUT && IsConnected(p.Get())) {
          ++renderers;
          break;
        }
    }
    std::lock_guard<std::mutex> lk(ev_);
    completes_ = 0;
    completePosted_ = false;
    aborted_ = false;
    expectedCompletes_ = renderers;
  }

  HRESULT PauseLocked() {
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Running) {
      position_ = CurrentPositionLocked(SeekingSource().Get());
    } else {
      ResetCompletion();
      segmentStart_ = position_;
    }
    HRESULT result = S_OK;
    for (auto& f : DownstreamFirst()) {
      HRESULT hr = f->Pause();
      if (FAILED(hr)) result = hr;
    }
    state_ = State_Paused;
    return result;
  }

  HRESULT StopLocked() {
    if (state_ == State_Stopped) return S_OK;
    auto seeking = SeekingSource();
    position_ = CurrentPositionLocked(seeking.Get());
    for (auto& f : DownstreamFirst()) f->Stop();
    state_ = State_Stopped;
    if (seeking) {
      LONGLONG p = position_;
      seeking->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    segmentStart_ = position_;
    ResetCompletion();
    return S_OK;
  }

  void Queue(std::unique_lock<std::mutex>&, const Event& e) {
    if (e.code == EC_ERRORABORT || e.code == EC_USERABORT) aborted_ = true;
    events_.push_back(e);
    evCv_.notify_all();
    if (notifyWindow_ && !(notifyFlags_ & AM_MEDIAEVENT_NONOTIFY))
      platform::Post(notifyWindow_, notifyMessage_, 0, notifyInstance_);
  }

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
  int completes_ = 0;
  int expectedCompletes_ = 0;
  bool completePosted_ = false;
  bool aborted_ = false;
};

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
  if (how != AM_SEEKING_NoPositioning && !current) return E_POINTER;
  if ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
    if (!stop) return E_POINTER;
    HRESULT hr = s->SetPositions(nullptr, AM_SEEKING_NoPositioning, stop, stopFlags & ~AM_SEEKING_ReturnTime);
    if (FAILED(hr)) return hr;
  }
  if (how == AM_SEEKING_NoPositioning) return S_OK;

  LONGLONG target = *current;
  if (how == AM_SEEKING_RelativePositioning || how == AM_SEEKING_IncrementalPositioning)
    target += CurrentPositionLocked(s.Get());
  LONGLONG duration = 0;
  if (SUCCEEDED(s->GetDuration(&duration))) target = std::min(target, duration);
  target = std::max<LONGLONG>(target, 0);

  HRESULT hr;
  if (state_ == State_Running) {
    auto order = DownstreamFirst();
    for (auto& f : order) f->Pause();
    ResetCompletion();
    hr = s->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    position_ = segmentStart_ = target;
    tStart_ = Now() + kStartLatency;
    for (auto& f : order) f->Run(tStart_);
  } else {
    if (state_ == State_Paused) ResetCompletion();
    hr = s->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    position_ = segmentStart_ = target;
  }
  if (currentFlags & AM_SEEKING_ReturnTime) *current = target;
  return FAILED(hr) ? hr : S_OK;
}

// ------------------------------------------------------------------ intelligent connect

ComPtr<IBaseFilter> FilterGraph::AddCandidate(const CategoryEntry& c) {
  IBaseFilter* f = nullptr;
  if (FAILED(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f))) ||
      !f)
    return {};
  auto filter = ComPtr<IBaseFilter>::Attach(f);
  if (FAILED(AddFilter(filter.Get(), c.friendlyName.c_str()))) return {};
  return filter;
}

HRESULT FilterGraph::RenderOutputs(IBaseFilter* f, int depth, std::vector<CLSID>& chain) {
  int outputs = 0, done = 0;
  for (auto& p : PinsOf(f)) {
    if (DirectionOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
    ++outputs;
    if (SUCCEEDED(RenderPin(p.Get(), depth, chain))) ++done;
  }
  if (outputs == 0) return S_OK;  // a renderer
  return done > 0 ? S_OK : VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::RenderPin(IPin* out, int depth, std::vector<CLSID>& chain) {
  if (depth > kMaxRenderDepth) return VFW_E_CANNOT_RENDER;
  auto owner = PinOwner(out);
  // Free input pins of filters already in the graph.
  std::vector<ComPtr<IBaseFilter>> present;
  for (auto& e : filters_) present.push_back(e.filter);
  for (auto& f : present) {
    if (f.Get() == owner.Get()) continue;
    for (auto& in : PinsOf(f.Get())) {
      if (DirectionOf(in.Get()) != PINDIR_INPUT || IsConnected(in.Get())) continue;
      if (FAILED(out->Connect(in.Get(), nullptr))) continue;
      if (SUCCEEDED(RenderOutputs(f.Get(), depth + 1, chain))) return S_OK;
      in->Disconnect();
      out->Disconnect();
    }
  }
  // Registered filters by merit.
  std::vector<CategoryEntry> candidates = ListCategory(CLSID_LegacyAmFilterCategory);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CategoryEntry& a, const CategoryEntry& b) { return a.merit > b.merit; });
  for (const CategoryEntry& c : candidates) {
    if (c.merit <= MERIT_DO_NOT_USE || c.clsid == CLSID_WMAsfReader) continue;
    if (std::find(chain.begin(), chain.end(), c.clsid) != chain.end()) continue;
    auto f = AddCandidate(c);
    if (!f) continue;
    bool connected = false;
    for (auto& in : PinsOf(f.Get())) {
      if (DirectionOf(in.Get()) != PINDIR_INPUT) continue;
      if (SUCCEEDED(out->Connect(in.Get(), nullptr))) {
        connected = true;
        break;
      }
    }
    if (connected) {
      chain.push_back(c.clsid);
      HRESULT hr = RenderOutputs(f.Get(), depth + 1, chain);
      chain.pop_back();
      if (SUCCEEDED(hr)) return S_OK;
    }
    RemoveLocked(f.Get());
  }
  return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain) {
  if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
  if (depth >= kMaxRenderDepth) return VFW_E_CANNOT_CONNECT;
  std::vector<CategoryEntry> candidates = ListCategory(CLSID_LegacyAmFilterCategory);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CategoryEntry& a, const CategoryEntry& b) { return a.merit > b.merit; });
  for (const CategoryEntry& c : candidates) {
    if (c.merit <= MERIT_DO_NOT_USE || c.clsid == CLSID_WMAsfReader) continue;
    if (std::find(chain.begin(), chain.end(), c.clsid) != chain.end()) continue;
    auto f = AddCandidate(c);
    if (!f) continue;
    bool ok = false;
    for (auto& fin : PinsOf(f.Get())) {
      if (DirectionOf(fin.Get()) != PINDIR_INPUT || FAILED(out->Connect(fin.Get(), nullptr))) continue;
      chain.push_back(c.clsid);
      for (auto& fout : PinsOf(f.Get())) {
        if (DirectionOf(fout.Get()) != PINDIR_OUTPUT || IsConnected(fout.Get())) continue;
        if (SUCCEEDED(ConnectVia(fout.Get(), in, depth + 1, chain))) {
          ok = true;
          break;
        }
      }
      chain.pop_back();
      break;
    }
    if (ok) return S_OK;
    RemoveLocked(f.Get());
  }
  return VFW_E_CANNOT_CONNECT;
}

// ------------------------------------------------------------------ filter enumerator

class FilterEnumerator final : public IEnumFilters, public ComObjectBase {
 public:
  FilterEnumerator(std::vector<ComPtr<IBaseFilter>> list, size_t pos = 0) : list_(std::move(list)), pos_(pos) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumFilters) return GetInterface<IEnumFilters>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }
  HRESULT Next(ULONG count, IBaseFilter** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < list_.size()) {
      out[n] = list_[pos_++].Get();
      out[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    pos_ = std::min(list_.size(), pos_ + count);
    return pos_ < list_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFilters** clone) override {
    if (!clone) return E_POINTER;
    *clone = new FilterEnumerator(list_, pos_);
    return S_OK;
  }

 private:
  std::vector<ComPtr<IBaseFilter>> list_;
  size_t pos_;
};

HRESULT FilterGraph::EnumFilters(IEnumFilters** out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  std::vector<ComPtr<IBaseFilter>> list;
  for (auto& e : filters_) list.push_back(e.filter);
  *out = new FilterEnumerator(std::move(list));
  return S_OK;
}

}  // namespace

IUnknown* CreateFilterGraph() { return static_cast<IGraphBuilder*>(new FilterGraph()); }

}  // namespace media::detail
