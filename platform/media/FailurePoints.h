// Failure points for tests: make a chosen media call fail with a chosen result,
// so that the callers' failure paths (start-up messages, restarts) can be
// reached without a broken installation.
//
// Points:
//   FailCoInitialize(hr)        CoInitialize / CoInitializeEx answer hr
//   FailCreate(clsid, hr)       CoCreateInstance of that class answers hr
//   FailAddFilter(name, hr)     IFilterGraph::AddFilter under that name answers hr
//   FailSetNotifyWindow(hr)     IMediaEventEx::SetNotifyWindow with a window answers hr
// Each stays armed until ClearFailures (or the same call with S_OK). The points
// are process-wide and meant for one test at a time; production code never arms
// them.
#pragma once

#include <media/Com.h>

namespace media::failpoints {

void FailCoInitialize(HRESULT hr);
void FailCreate(REFCLSID clsid, HRESULT hr);
void FailAddFilter(const char16_t* name, HRESULT hr);
void FailSetNotifyWindow(HRESULT hr);
void ClearFailures();

// For the library: S_OK, or the armed failure of that point.
HRESULT CoInitializeResult();
HRESULT CreateResult(REFCLSID clsid);
HRESULT AddFilterResult(const char16_t* name);
HRESULT SetNotifyWindowResult();

}  // namespace media::failpoints
