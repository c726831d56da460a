// The progress window of long operations that run on the main thread: title and
// counter, a bar, and an optional stop button whose request the caller polls.
//
//   ProgForm->ShowProgress(true);
//   ProgForm->SetTitle("コピー中");
//   for (int i = 1; i <= n && !ProgForm->FStopped; ++i) { ...; ProgForm->SetProgress(i, n, 1); }
//   ProgForm->Hide();
#pragma once

#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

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
