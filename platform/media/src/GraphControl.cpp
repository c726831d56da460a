// The filter graph manager: state changes (run, pause, stop) in downstream-first
// order, on the graph clock.
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include <media/FailurePoints.h>

#include "FilterGraph.h"

namespace media::detail {

// From stopped the graph is paused first, which re-arms completion and starts the segment at the
// stored position. tStart_ is the clock time at which the segment start would have played, so
// playback resumes where it paused. For example, with segmentStart_ 10 s and position_ 12 s,
// tStart_ = Now() + kStartLatency - 2 s, and CurrentPositionLocked reads 12 s once the latency has
// passed.
HRESULT FilterGraph::Run() {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ == State_Running) return S_OK;
  if (state_ == State_Stopped) {
    HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
  }
  tStart_ = Now() + kStartLatency - (position_ - segmentStart_);
  // Downstream first, so each filter's consumers are already running when it starts delivering;
  // every filter gets the same start time.
  for (auto& f : DownstreamFirst()) f->Run(tStart_);
  state_ = State_Running;
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  return PauseLocked();
}

HRESULT FilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  return StopLocked();
}

// A negative timeout means kLongWaitMs, and larger ones are capped to it. One deadline covers all
// filters: each filter gets only the time left, never below zero. Any filter still in transition
// makes the result VFW_S_STATE_INTERMEDIATE; other failures from a filter leave the result
// unchanged.
HRESULT FilterGraph::GetState(long msTimeout, OAFilterState* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  *state = state_;
  if (state_ == State_Stopped) return S_OK;
  long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  HRESULT result = S_OK;
  for (auto& f : DownstreamFirst()) {
    // A renderer that no stream reaches has no picture to wait for.
    if (IsRenderer(f.Get()) && !ReachedByAStream(f.Get())) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    FILTER_STATE fs;
    HRESULT hr = f->GetState(static_cast<DWORD>(std::max<long long>(0, left.count())), &fs);
    if (hr == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
  }
  return result;
}

// Forwards to the two-argument overload with a null second argument.
HRESULT FilterGraph::RenderFile(BSTR file) { return RenderFile(static_cast<LPCWSTR>(file), nullptr); }

// Pauses the graph from stopped or running, then waits up to kCueWaitMs for the filters to settle,
// without checking the result, and then stops. GetState relocks ctl_, which the recursive mutex
// allows.
HRESULT FilterGraph::StopWhenReady() {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Paused) {
    HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
  }
  OAFilterState st;
  GetState(kCueWaitMs, &st);
  return StopLocked();
}

// Reads the process's shared graph clock; t starts at 0 before the read.
REFERENCE_TIME FilterGraph::Now() {
  REFERENCE_TIME t = 0;
  SystemClock()->GetTime(&t);
  return t;
}

// Post-order walk along connected output pins: a filter is appended only after every filter it
// feeds. For source, decoder and renderer the order is renderer, decoder, source. The seen set
// keeps each filter to one entry and stops on cycles; peers whose owner is not in this graph are
// not followed.
std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst() {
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

// The renderers a stream reaches, whose ends make the graph's: one that only
// a source-less branch feeds has no end of its own to wait for.
void FilterGraph::ResetCompletion() {
  std::vector<LONG_PTR> renderers;
  for (auto& e : filters_)
    if (IsRenderer(e.filter.Get()) && ReachedByAStream(e.filter.Get()))
      renderers.push_back(reinterpret_cast<LONG_PTR>(e.filter.Get()));
  // The list is built before ev_ is taken and swapped in under it, so Notify never sees a partial
  // list. Callers hold ctl_, so the lock order is ctl_ then ev_.
  std::lock_guard<std::mutex> lk(ev_);
  pendingRenderers_ = std::move(renderers);
  completePosted_ = false;
  aborted_ = false;
}

// Caller holds ctl_. Every filter is paused even after one fails; the last failure is returned,
// but the state still becomes paused.
HRESULT FilterGraph::PauseLocked() {
  if (state_ == State_Paused) return S_OK;
  const bool running = state_ == State_Running;
  if (!running) {
    ResetCompletion();
    segmentStart_ = position_;
  }
  HRESULT result = S_OK;
  auto order = DownstreamFirst();
  for (auto& f : order) {
    HRESULT hr = f->Pause();
    if (FAILED(hr)) result = hr;
  }
  if (running) {
    failpoints::PassHoldPoint(failpoints::HoldPoint::GraphPauseRunning);
    // Read once the renderers present nothing more on the clock, so that no
    // picture shown lies after it; they then hold the picture of this position.
    position_ = CurrentPositionLocked(SeekingSource().Get());
    for (auto& f : order)
      if (auto renderer = f.As<BaseRenderer>(IID_BaseRenderer)) renderer->HoldAt(position_ - segmentStart_);
  }
  state_ = State_Paused;
  return result;
}

// The position is read before the state changes, because CurrentPositionLocked only computes it
// while running. The source is then sought back to it, so the next run resumes at the stop point.
HRESULT FilterGraph::StopLocked() {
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

}  // namespace media::detail
