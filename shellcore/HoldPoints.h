// Hold points for tests: places on the main thread's way through a long
// operation, its progress window showing, where a test's function runs, so that
// the test can hold the operation there (letting window messages through, as
// the operation does between its steps) while it acts from outside. Production
// code never sets the hook; without it a passage costs a test of an empty
// function.
//
// Points, each passed just before the operation looks at the stop request:
//   ListScanning      the list refresh's folder walk, at each entry
//   CopyStep          the copy, each row's progress shown
//   ExportConverting  the AVI export, the converter running, each turn of the
//                     wait for its output
//   DiagnosisStep     the driving diagnosis, each recording's progress shown
//
//   holdpoints::SetHoldHook([](holdpoints::HoldPoint p) { ... });
//   holdpoints::Pass(holdpoints::HoldPoint::CopyStep);   // in the operation
#pragma once

#include <functional>

namespace holdpoints {

enum class HoldPoint { ListScanning, CopyStep, ExportConverting, DiagnosisStep };

// Main thread only. An empty function removes the hook.
void SetHoldHook(std::function<void(HoldPoint)> hook);
void Pass(HoldPoint point);

}  // namespace holdpoints
