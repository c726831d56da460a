/*
 * Builds the progress window in code and keeps the stop request in FStopped. TProgressRun reaches
 * the single global ProgForm and passes its hold point on every poll. Its shown_ flag makes Show,
 * ShowStopButton and End do nothing for a run that opened without a window or has already ended.
 */
#include "dialogs/ProgForm.h"

#include <rtl/SysUtils.h>

TProgForm* ProgForm = nullptr;

TProgForm::TProgForm(TComponent* owner) : TForm(owner) {
  BorderStyle = bsNone;
  FormStyle = fsStayOnTop;
  // A window of the viewer's, not one of its own on the task bar.
  ToolWindow = true;
  ClientWidth = 545;
  ClientHeight = 86;

  Panel1 = new TPanel(this);
  Panel1->Name = "Panel1";
  Panel1->Parent = this;
  Panel1->Align = alClient;
  Panel1->BevelInner = bvLowered;
  Panel1->BevelOuter = bvRaised;
  Panel1->BevelWidth = 2;
  Panel1->Caption = "";

  Label1 = new TLabel(this);
  Label1->Name = "Label1";
  Label1->Parent = Panel1;
  Label1->SetBounds(8, 8, 529, 16);
  Label1->AutoSize = false;
  Label1->Font->Name = u"ＭＳ Ｐゴシック";
  Label1->Font->Height = -12;
  Label1->Font->Style = TFontStyles() << fsBold;
  Label1->Caption = "";

  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->Name = "ProgressBar1";
  ProgressBar1->Parent = Panel1;
  ProgressBar1->SetBounds(8, 30, 529, 20);
  ProgressBar1->Smooth = true;

  BtnStop = new TButton(this);
  BtnStop->Name = "BtnStop";
  BtnStop->Parent = Panel1;
  BtnStop->SetBounds(240, 56, 75, 25);
  BtnStop->Visible = false;
  BtnStop->OnClick = Method(this, &TProgForm::BtnStopClick);

  OnShow = Method(this, &TProgForm::FormShow);

  // Centred in the work area (its origin not added).
  RECT area;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  // With bsNone the outer size equals the client size. A 1920×1040 work area gives Left
  // (1920−545)/2 = 687 and Top (1040−86)/2 = 477.
  Left = (static_cast<int>(area.right - area.left) - Width) / 2;
  Top = (static_cast<int>(area.bottom - area.top) - Height) / 2;
  BtnStop->Caption = u"中断";
}

TProgForm::~TProgForm() = default;

void TProgForm::ShowProgress(bool showStop) {
  BtnStop->Visible = showStop;
  FStopped = false;
  Show();
  SetForegroundWindow(Handle);
}

void TProgForm::SetTitle(const AnsiString& title) {
  FTitle = title;
  Label1->Caption = UnicodeString(title);
  Repaint();
}

void TProgForm::SetProgress(int pos, int max, int kind) {
  // Max is set before Position, so a position above the old maximum is not cut down to it.
  ProgressBar1->Max = max;
  ProgressBar1->Position = pos;
  // Any other kind moves only the bar and leaves the label as it is.
  if (kind == 1)
    Label1->Caption = UnicodeString(FTitle) + u"  [" + IntToStr(pos) + u"/" + IntToStr(max) + u"]";
  else if (kind == 3)
    Label1->Caption = UnicodeString(FTitle) + u"\u3000[" + IntToStr(pos) + u"件]";
  Repaint();
  Application->ProcessMessages();
}

void TProgForm::FormShow(TObject*) {
  ProgressBar1->Position = 0;
  Label1->Caption = "";
}

void TProgForm::BtnStopClick(TObject*) {
  FStopped = true;
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
}

TProgressRun::TProgressRun(const UnicodeString& title, bool stopButton, holdpoints::HoldPoint point) : point_(point) {
  if (!ProgForm) return;
  ProgForm->ShowProgress(stopButton);
  ProgForm->SetTitle(AnsiString(title));
  shown_ = true;
}

TProgressRun::~TProgressRun() { End(); }

void TProgressRun::ShowStopButton() {
  if (shown_ && ProgForm) ProgForm->BtnStop->Visible = true;
}

void TProgressRun::Show(int pos, int max, int kind) {
  if (shown_ && ProgForm) ProgForm->SetProgress(pos, max, kind);
}

bool TProgressRun::Stopped() const {
  holdpoints::Pass(point_);
  // Only ShowProgress clears FStopped, so a stop made during an inner run is still set when the
  // outer run polls.
  return ProgForm && ProgForm->FStopped;
}

void TProgressRun::End() {
  if (shown_ && ProgForm) ProgForm->Hide();
  // Clearing shown_ makes a second End, or the destructor after End, hide nothing.
  shown_ = false;
}

bool TProgressRun::WindowShowing() { return ProgForm && ProgForm->Visible; }

void TProgressRun::StopOpenRuns() {
  if (ProgForm) ProgForm->FStopped = true;
}
