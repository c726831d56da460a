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
//
// The sound output (SetSoundHook(f), until ClearFailures or SetSoundHook with an
// empty function): f(call, data, size) runs on the audio renderer's worker
// before each call it makes to its output, the device or the null sink, with
// the renderer's lock free; it may wait there, as a device that stalls. It
// answers 0 to let the call go on, or a negative ALSA error that the call
// answers instead, the output left alone: for a write -EPIPE is a run-dry and
// -ENODEV a device gone; for an open any error is no device; for the others
// (the recovery after a run-dry, drop, pause, resume) a device that failed. A
// write shows it the bytes offered, the renderer's volume applied. A close's
// answer is not used.
#pragma once

#include <cstddef>
#include <cstdint>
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

enum class SoundCall { Open, Write, Recover, Drop, Pause, Resume, Close };
using SoundHook = std::function<int(SoundCall call, const uint8_t* data, size_t size)>;

void FailCoInitialize(HRESULT hr);
void FailCreate(REFCLSID clsid, HRESULT hr);
void FailAddFilter(const char16_t* name, HRESULT hr);
void FailSetNotifyWindow(HRESULT hr);
void SetHoldHook(std::function<void(HoldPoint)> hook);
void SetSoundHook(SoundHook hook);
void ClearFailures();

// For the library: S_OK, or the armed failure of that point; and the passage of
// a hold point (the hook run, if any).
HRESULT CoInitializeResult();
HRESULT CreateResult(REFCLSID clsid);
HRESULT AddFilterResult(const char16_t* name);
HRESULT SetNotifyWindowResult();
void PassHoldPoint(HoldPoint point);
// The hook's answer for a call to the sound output (0 without a hook).
int SoundCallResult(SoundCall call, const uint8_t* data = nullptr, size_t size = 0);

}  // namespace media::failpoints
