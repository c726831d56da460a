// The progress window of long operations that run on the main thread: title and
// counter, a bar, and an optional stop button whose request the caller polls.
//
// A long operation opens a TProgressRun for as long as it runs, and reaches the
// window only through it: the window shows with its title and the stop request
// cleared; each step shows its progress (pending messages run: the stop button,
// and the main window's close, which stops the operation as a "はい" to its
// question does, through StopOpenRuns); each poll of the stop request passes
// the operation's hold point; the window hides when the run ends, on every way
// out. Code of the operation's own that lies elsewhere (the folder scan, the
// wait for the converter) is handed the run, or callbacks that use it, and
// knows no window.
//
//   TProgressRun run(u"コピー中....", true, holdpoints::HoldPoint::CopyStep);
//   for (int i = 0; i < n; ++i) {
//     run.Show(i, n, 1);
//     if (run.Stopped()) break;   // the stop button, or the viewer's close
//     ...
//   }
//   run.End();                    // before the message that tells the result
#pragma once

#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

#include "shellcore/HoldPoints.h"

class TProgForm : public TForm {
 public:
  explicit TProgForm(TComponent* owner);
  ~TProgForm() override;

  // Shows the window with or without the stop button and clears the stop request.
  void ShowProgress(bool showStop);
  void SetTitle(const AnsiString& title);
  // kind 1: "<title>  [pos/max]"; kind 3: "<title>　[pos件]". Lets pending
  // messages run, so the stop button and other handlers react meanwhile.
  void SetProgress(int pos, int max, int kind);

  TPanel* Panel1;
  TLabel* Label1;
  TProgressBar* ProgressBar1;
  TButton* BtnStop;

  AnsiString FTitle;
  // The stop request: cleared by ShowProgress, set by the stop button and by the
  // main window's closing (TProgressRun::StopOpenRuns).
  bool FStopped = false;

  void FormShow(TObject* Sender);
  void BtnStopClick(TObject* Sender);
};

extern TProgForm* ProgForm;

// One long operation's use of the progress window (see above). Main thread
// only; runs nest (a refresh inside a delete), each clearing the stop request
// as it opens, and share it: a stop seen by the innermost run is seen by the
// run around it once the inner one has ended. Without a progress window (tests
// of an operation alone) a run shows nothing and is never stopped, but still
// passes its hold point.
class TProgressRun {
 public:
  // Shows the window (TProgForm::ShowProgress) with the stop button or not, then
  // the title.
  TProgressRun(const UnicodeString& title, bool stopButton, holdpoints::HoldPoint point);
  // Hides the window unless End did.
  ~TProgressRun();
  TProgressRun(const TProgressRun&) = delete;
  TProgressRun& operator=(const TProgressRun&) = delete;

  // Shows the stop button of a run opened without it (the refresh shows it
  // once its title shows); nothing once the run has ended.
  void ShowStopButton();
  // A step's progress (TProgForm::SetProgress); pending messages run.
  void Show(int pos, int max, int kind);
  // The poll of the stop request: the operation's hold point, then the request.
  bool Stopped() const;
  // Hides the window; the run shows nothing more.
  void End();

  // For the main window's close. Whether the window shows: an operation runs
  // and has not reached its end.
  static bool WindowShowing();
  // The stop request, as the stop button makes it but without letting messages
  // run: the innermost open run sees it at its next poll, the runs around it
  // after it. Nothing without the window.
  static void StopOpenRuns();

 private:
  holdpoints::HoldPoint point_;
  bool shown_ = false;
};
