// The filter graph manager: positions and seeking through the source that
// answers IMediaSeeking, in media time and (IMediaPosition) in seconds.
#include <algorithm>

#include "FilterGraph.h"

namespace media::detail {

// The pointer is checked before the source lookup. With no seeking source the result is E_NOTIMPL.
HRESULT FilterGraph::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  return s->GetCapabilities(caps);
}

HRESULT FilterGraph::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  return s->CheckCapabilities(caps);
}

// Only media time, in 100-ns units, is supported; any other format gives S_FALSE, which is a
// success code, not an error.
HRESULT FilterGraph::IsFormatSupported(const GUID* f) {
  if (!f) return E_POINTER;
  return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT FilterGraph::QueryPreferredFormat(GUID* f) {
  if (!f) return E_POINTER;
  *f = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT FilterGraph::GetTimeFormat(GUID* f) { return QueryPreferredFormat(f); }
HRESULT FilterGraph::IsUsingTimeFormat(const GUID* f) { return IsFormatSupported(f); }

// Setting media time does nothing; any other format is refused with E_INVALIDARG, so the format
// never changes.
HRESULT FilterGraph::SetTimeFormat(const GUID* f) {
  if (!f) return E_POINTER;
  return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  return s->GetDuration(duration);
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  return s->GetStopPosition(stop);
}

// Computed from the graph clock, not read from the source; ctl_ keeps state_, position_ and
// tStart_ consistent while it is computed.
HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  *current = CurrentPositionLocked(s.Get());
  return S_OK;
}

// A null format counts as media time. With only one format, converting copies the value:
// 50,000,000 stays 50,000,000.
HRESULT FilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) {
  if (!target) return E_POINTER;
  if ((tf && *tf != TIME_FORMAT_MEDIA_TIME) || (sf && *sf != TIME_FORMAT_MEDIA_TIME)) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

// Either output may be null; a failure reading the current position returns before the stop
// position is read.
HRESULT FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (current) {
    HRESULT hr = GetCurrentPosition(current);
    if (FAILED(hr)) return hr;
  }
  if (stop) return GetStopPosition(stop);
  return S_OK;
}

HRESULT FilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  auto s = SeekingSource();
  if (!s) return E_NOTIMPL;
  return s->GetAvailable(earliest, latest);
}

// Only normal speed: 1.0 succeeds and any other rate fails with E_NOTIMPL, matching GetRate's
// fixed 1.0.
HRESULT FilterGraph::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT FilterGraph::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = 1.0;
  return S_OK;
}

HRESULT FilterGraph::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

// Reads through the given member function and divides 100-ns units by 1e7, so 25,000,000 becomes
// 2.5 s. On failure the output is left unchanged.
HRESULT FilterGraph::InSeconds(REFTIME* seconds, HRESULT (FilterGraph::*read)(LONGLONG*)) {
  if (!seconds) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = (this->*read)(&t);
  if (SUCCEEDED(hr)) *seconds = t / 1e7;
  return hr;
}

HRESULT FilterGraph::get_Duration(REFTIME* length) { return InSeconds(length, &FilterGraph::GetDuration); }

// Converts seconds to 100-ns units, truncated toward zero: 1.5 s becomes 15,000,000.
HRESULT FilterGraph::put_CurrentPosition(REFTIME time) {
  LONGLONG p = static_cast<LONGLONG>(time * 1e7);
  return SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT FilterGraph::get_CurrentPosition(REFTIME* time) { return InSeconds(time, &FilterGraph::GetCurrentPosition); }
HRESULT FilterGraph::get_StopTime(REFTIME* time) { return InSeconds(time, &FilterGraph::GetStopPosition); }

HRESULT FilterGraph::put_StopTime(REFTIME time) {
  LONGLONG p = static_cast<LONGLONG>(time * 1e7);
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &p, AM_SEEKING_AbsolutePositioning);
}

HRESULT FilterGraph::get_PrerollTime(REFTIME* time) {
  if (!time) return E_POINTER;
  *time = 0;
  return S_OK;
}

// Preroll is accepted and ignored, so get_PrerollTime keeps reporting 0.
HRESULT FilterGraph::put_PrerollTime(REFTIME) { return S_OK; }
HRESULT FilterGraph::put_Rate(double rate) { return SetRate(rate); }
HRESULT FilterGraph::get_Rate(double* rate) { return GetRate(rate); }

// Returns -1, the automation true, when any filter answers IMediaSeeking, and 0 otherwise; seeking
// backward gets the same answer.
HRESULT FilterGraph::CanSeekForward(LONG* can) {
  if (!can) return E_POINTER;
  *can = SeekingSource() ? -1 : 0;
  return S_OK;
}

HRESULT FilterGraph::CanSeekBackward(LONG* can) { return CanSeekForward(can); }

// Prefers the first filter answering IMediaSeeking that has a connected output pin. Failing that,
// it takes the first one answering at all, and returns null when none does.
ComPtr<IMediaSeeking> FilterGraph::SeekingSource() {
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

// Returns 0 when there is no source or the read fails; CurrentPositionLocked treats a stop of 0 as
// no limit.
LONGLONG FilterGraph::StopPositionOf(IMediaSeeking* s) {
  LONGLONG stop = 0;
  if (!s || FAILED(s->GetStopPosition(&stop))) return 0;
  return stop;
}

// Outside running, the stored position is exact. Once completion is posted, the stop position is
// reported. Otherwise elapsed clock time is added to the segment start and clamped. During the
// start latency, 10 s + (-0.05 s) reads 10 s; with a 20 s stop, 10 s + 12 s reads 20 s.
LONGLONG FilterGraph::CurrentPositionLocked(IMediaSeeking* s) {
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

// The stop is set first, without ReturnTime; a failure there returns before the current position
// moves. Relative and incremental targets add the current position and are then clamped to
// 0..duration, so at 30 s a -40 s move gives 0. A running graph is paused, sought and restarted
// with a fresh tStart_, because the new segment starts at its own beginning.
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
    // A paused graph re-arms completion here; a stopped one is re-armed when it next pauses.
    if (state_ == State_Paused) ResetCompletion();
    hr = s->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    position_ = segmentStart_ = target;
  }
  // ReturnTime writes back the clamped target, which is 0 in the example above.
  if (currentFlags & AM_SEEKING_ReturnTime) *current = target;
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace media::detail
