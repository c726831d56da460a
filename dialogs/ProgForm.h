// The progress window of long operations that run on the main thread: title and
// counter, a bar, and an optional stop button whose request the caller polls.
//
// A long operation opens a TProgressRun for as long as it runs: the window
// shows with its title and the stop request cleared; each step shows its
// progress (pending messages run: the stop button, and the main window's close,
// which at the session's end stops the operation as a "はい" to its question
// does); each poll of the stop request passes the operation's hold point; the
// window hides when the run ends, on every way out.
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
  // main window's closing.
  bool FStopped = false;

  void FormShow(TObject* Sender);
  void BtnStopClick(TObject* Sender);
};

extern TProgForm* ProgForm;

// One long operation's use of the progress window (see above). Main thread
// only; runs nest (a refresh inside a delete), each clearing the stop request
// as it opens. Without a progress window (tests of an operation alone) a run
// shows nothing and is never stopped, but still passes its hold point.
class TProgressRun {
 public:
  // Shows the window (TProgForm::ShowProgress) with the stop button or not, then
  // the title.
  TProgressRun(const UnicodeString& title, bool stopButton, holdpoints::HoldPoint point);
  // Hides the window unless End did.
  ~TProgressRun();
  TProgressRun(const TProgressRun&) = delete;
  TProgressRun& operator=(const TProgressRun&) = delete;

  // A step's progress (TProgForm::SetProgress); pending messages run.
  void Show(int pos, int max, int kind);
  // The poll of the stop request: the operation's hold point, then the request.
  bool Stopped() const;
  // Hides the window; the run shows nothing more.
  void End();

  // Stopped() of the innermost open run, false when none is open: the poll of
  // an operation's steps that lie in code of their own (the folder scan, the
  // wait for the converter).
  static bool InnermostStopped();

 private:
  holdpoints::HoldPoint point_;
  bool shown_ = false;
  TProgressRun* outer_;
};
