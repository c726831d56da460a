// Source filter base: typed output pins, a streaming thread and flushing seeks.
#include <media/BaseClasses.h>

#include <algorithm>

namespace media {

SourceOutputPin::SourceOutputPin(BaseFilter* filter, const std::u16string& name, std::vector<MediaType> types)
    : BaseOutputPin(filter, name), types_(std::move(types)) {}

// Only the major type, subtype and format type are compared. The format block is not, so any block
// matches.
HRESULT SourceOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  for (const MediaType& t : types_)
    if (t->majortype == mt.majortype && t->subtype == mt.subtype && t->formattype == mt.formattype) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SourceOutputPin::GetMediaType(int index, MediaType* mt) {
  // S_FALSE past the last type ends enumeration. Types come back in the order given to AddPin.
  if (index < 0 || static_cast<size_t>(index) >= types_.size()) return S_FALSE;
  *mt = types_[static_cast<size_t>(index)];
  return S_OK;
}

SourceFilter::SourceFilter(const CLSID& clsid) : BaseFilter(clsid) {}

// Stops the thread without flushing downstream.
SourceFilter::~SourceFilter() { StopThread(false); }

HRESULT SourceFilter::QueryInterfaceImpl(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Only IMediaSeeking is added. Every other interface goes to BaseFilter.
  if (riid == IID_IMediaSeeking) return GetInterface<IMediaSeeking>(this, ppv);
  return BaseFilter::QueryInterfaceImpl(riid, ppv);
}

BasePin* SourceFilter::GetPin(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pins_.size()) return nullptr;
  return pins_[static_cast<size_t>(index)].get();
}

// A pin's index is its position in AddPin order. Deliver and PinConnected use that index.
void SourceFilter::AddPin(const std::u16string& name, std::vector<MediaType> types) {
  pins_.push_back(std::make_unique<SourceOutputPin>(this, name, std::move(types)));
}

// A negative duration becomes 0. The stop position is reset to the whole duration, while start_ is
// left as it is.
void SourceFilter::SetDuration(LONGLONG duration) {
  duration_ = std::max<LONGLONG>(0, duration);
  stop_ = duration_;
}

bool SourceFilter::PinConnected(int index) {
  BasePin* p = GetPin(index);
  return p && p->IsConnected();
}

// A sample for an unconnected pin is dropped with S_OK. Any other answer than S_OK, S_FALSE
// included, sets stopFlag_, so ThreadMain sends no end of stream once StreamLoop returns.
HRESULT SourceFilter::Deliver(int index, IMediaSample* sample) {
  if (!PinConnected(index)) return S_OK;
  HRESULT hr = pins_[static_cast<size_t>(index)]->Deliver(sample);
  if (hr != S_OK) stopFlag_ = true;
  return hr;
}

// The thread starts only when leaving Stopped. A second Pause, or Pause from Running, keeps the
// thread already running. seekLock_ keeps this apart from Stop and SetPositions.
HRESULT SourceFilter::Pause() {
  std::lock_guard<std::mutex> lk(seekLock_);
  FILTER_STATE old = state_;
  HRESULT hr = BaseFilter::Pause();
  if (SUCCEEDED(hr) && old == State_Stopped) StartThread();
  return hr;
}

HRESULT SourceFilter::Stop() {
  std::lock_guard<std::mutex> lk(seekLock_);
  StopThread(true);
  return BaseFilter::Stop();
}

// Any earlier thread is joined first. start_ and stop_ are passed by value, so the thread keeps
// the positions it started with.
void SourceFilter::StartThread() {
  StopThread(false);
  stopFlag_ = false;
  thread_ = std::thread(&SourceFilter::ThreadMain, this, start_, stop_);
}

// stopFlag_ is raised before anything else. Begin-flush goes to each connected pin before the join
// and end-flush after it, so the flush brackets the thread's last deliveries.
void SourceFilter::StopThread(bool flush) {
  stopFlag_ = true;
  if (flush)
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverBeginFlush();
  if (thread_.joinable()) thread_.join();
  if (flush)
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverEndFlush();
}

// Every connected pin gets the segment before any sample. End of stream is sent only when the loop
// ran out on its own, not after a stop or a failed delivery.
void SourceFilter::ThreadMain(LONGLONG start, LONGLONG stop) {
  for (auto& p : pins_)
    if (p->IsConnected()) p->DeliverNewSegment(start, stop, 1.0);
  StreamLoop(start, stop);
  if (stopFlag_) return;
  for (auto& p : pins_)
    if (p->IsConnected()) p->DeliverEndOfStream();
}

HRESULT SourceFilter::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
          AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}

// Keeps the asked bits the filter has. Asking CanSeekAbsolute with CanPlayBackwards leaves
// CanSeekAbsolute and gives S_FALSE. Asking CanPlayBackwards alone leaves 0 and gives E_FAIL.
// Asking nothing gives S_OK.
HRESULT SourceFilter::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  DWORD have = 0;
  GetCapabilities(&have);
  DWORD asked = *caps;
  *caps &= have;
  return *caps == asked ? S_OK : (*caps ? S_FALSE : E_FAIL);
}

HRESULT SourceFilter::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT SourceFilter::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT SourceFilter::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }
HRESULT SourceFilter::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

HRESULT SourceFilter::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT SourceFilter::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  *duration = duration_;
  return S_OK;
}

HRESULT SourceFilter::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  *stop = stop_;
  return S_OK;
}

// Reports start_, the position the last seek set, not how far streaming has got.
HRESULT SourceFilter::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  *current = start_;
  return S_OK;
}

// A null format means the current one, media time, so the value is copied unchanged.
HRESULT SourceFilter::ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) {
  if (!target) return E_POINTER;
  if ((tf && *tf != TIME_FORMAT_MEDIA_TIME) || (sf && *sf != TIME_FORMAT_MEDIA_TIME)) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

HRESULT SourceFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  std::lock_guard<std::mutex> lk(seekLock_);
  DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
  // A pointer is needed only for a side whose positioning bits are set. With no bits, that side
  // keeps its value.
  if ((how && !current) || (stopHow && !stop)) return E_POINTER;
  LONGLONG newStart = start_, newStop = stop_;
  // Relative and incremental move the start the same way. The incremental stop counts from the new
  // start: start 10 with a relative +5 gives 15, and an incremental stop of 20 gives 35.
  if (how == AM_SEEKING_AbsolutePositioning)
    newStart = *current;
  else if (how == AM_SEEKING_RelativePositioning || how == AM_SEEKING_IncrementalPositioning)
    newStart += *current;
  if (stopHow == AM_SEEKING_AbsolutePositioning)
    newStop = *stop;
  else if (stopHow == AM_SEEKING_RelativePositioning)
    newStop += *stop;
  else if (stopHow == AM_SEEKING_IncrementalPositioning)
    newStop = newStart + *stop;
  // Both ends are clamped to 0..duration, so an absolute start of 150 on a 100-long file becomes
  // 100.
  newStart = std::clamp<LONGLONG>(newStart, 0, duration_);
  newStop = std::clamp<LONGLONG>(newStop, 0, duration_);
  // The thread restarts, with a flush, only when the start moves while not stopped. A stop-only
  // change is just stored, and the running thread keeps the stop it started with.
  if (how && state_ != State_Stopped) {
    StopThread(true);
    start_ = newStart;
    stop_ = newStop;
    StartThread();
  } else {
    start_ = newStart;
    stop_ = newStop;
  }
  // ReturnTime hands back the clamped values actually used.
  if (how && (currentFlags & AM_SEEKING_ReturnTime)) *current = start_;
  if (stopHow && (stopFlags & AM_SEEKING_ReturnTime)) *stop = stop_;
  return S_OK;
}

HRESULT SourceFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (current) *current = start_;
  if (stop) *stop = stop_;
  return S_OK;
}

HRESULT SourceFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (earliest) *earliest = 0;
  if (latest) *latest = duration_;
  return S_OK;
}

// Only normal speed is accepted. GetRate always reports 1.0.
HRESULT SourceFilter::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT SourceFilter::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = 1.0;
  return S_OK;
}

HRESULT SourceFilter::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

}  // namespace media
