// Hold points for tests: places on the main thread's way through a long
// operation, its progress window showing, where a test's function runs, so that
// the test can hold the operation there (letting window messages through, as
// the operation does between its steps) while it acts from outside. Production
// code never sets the hook; without it a passage costs a test of an empty
// function.
//
// Each long operation has one point, passed at each poll of its stop request
// (TProgressRun::Stopped, dialogs/ProgForm.h):
//   ListScanning   the list refresh's folder walk, at each entry
//   CopyStep       the copy, each row's progress shown
//   ExportStep     the AVI export, each row's progress shown, and each turn of
//                  the wait for the converter's output while it runs
//   DeleteStep     the delete, each row's progress shown
//   DiagnosisStep  the driving diagnosis, each recording's progress shown
//
//   holdpoints::SetHoldHook([](holdpoints::HoldPoint p) { ... });
//   holdpoints::Pass(holdpoints::HoldPoint::CopyStep);   // in the operation
#pragma once

#include <functional>

namespace holdpoints {

enum class HoldPoint { ListScanning, CopyStep, ExportStep, DeleteStep, DiagnosisStep };

// Main thread only. An empty function removes the hook.
void SetHoldHook(std::function<void(HoldPoint)> hook);
void Pass(HoldPoint point);

}  // namespace holdpoints
