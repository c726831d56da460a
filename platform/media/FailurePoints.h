// Failure points for tests: make a chosen media call fail with a chosen result,
// so that the callers' failure paths (start-up messages, restarts) can be
// reached without a broken installation; and hold points, where a test's
// function runs on a media thread's way, so that the test can hold the thread
// at that place while it acts.
//
// Points:
//   FailCoInitialize(hr)        CoInitialize / CoInitializeEx answer hr
//   FailCreate(clsid, hr)       CoCreateInstance of that class answers hr
//   FailAddFilter(name, hr)     IFilterGraph::AddFilter under that name answers hr
//   FailSetNotifyWindow(hr)     IMediaEventEx::SetNotifyWindow with a window answers hr
// Each stays armed until ClearFailures (or the same call with S_OK). The points
// are process-wide and meant for one test at a time; production code never arms
// them.
//
// Hold points (SetHoldHook(f): f(point) runs on the thread passing it, until
// ClearFailures or SetHoldHook with an empty function):
//   AudioSinkOpening      the audio renderer's worker, about to open its sound
//                         output, its lock free
//   AudioWorkerToldToEnd  the audio renderer's release, its worker told to end
//                         and not yet waited for
//   AudioWorkerIdle       the audio renderer's worker, with nothing to do,
//                         about to wait for a change, its lock held
//   RendererSampleDue     a renderer's streaming thread, woken while running at
//                         the time of the sample it holds, before it looks at
//                         the state again, its lock free
//   RendererCueWait       a renderer's GetState, about to wait for the picture
//                         of its pause, its lock held (a streaming thread let go
//                         from here presents once the wait has begun)
//   GraphPauseRunning     the graph's pause while running, its filters paused,
//                         before it reads the position (the caller's thread,
//                         the graph's lock held)
#pragma once

#include <functional>

#include <media/Com.h>

namespace media::failpoints {

enum class HoldPoint {
  AudioSinkOpening,
  AudioWorkerToldToEnd,
  AudioWorkerIdle,
  RendererSampleDue,
  RendererCueWait,
  GraphPauseRunning,
};

void FailCoInitialize(HRESULT hr);
void FailCreate(REFCLSID clsid, HRESULT hr);
void FailAddFilter(const char16_t* name, HRESULT hr);
void FailSetNotifyWindow(HRESULT hr);
void SetHoldHook(std::function<void(HoldPoint)> hook);
void ClearFailures();

// For the library: S_OK, or the armed failure of that point; and the passage of
// a hold point (the hook run, if any).
HRESULT CoInitializeResult();
HRESULT CreateResult(REFCLSID clsid);
HRESULT AddFilterResult(const char16_t* name);
HRESULT SetNotifyWindowResult();
void PassHoldPoint(HoldPoint point);

}  // namespace media::failpoints
