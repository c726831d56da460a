// The diagnosis window's report file: saving the shown report and showing a
// saved one.
#include <rtl/SysUtils.h>

#include "dialogs/SDDlg.h"
#include "reports/DiagnosisReport.h"
#include "reports/UntenSindanDlg.h"

namespace {

// Copies the labels into out in report-line order and returns out. The slot at DriverLine is null
// because that line is held by Edit1, so every caller must branch on DriverLine before it touches
// a label.
TLabel* const* ReportLabels(const TUntenSindanDlg* f, TLabel* out[diagnosisreport::LabelLines]) {
  TLabel* labels[] = {f->Label2,  f->Label25, f->Label4,  f->Label5,  nullptr,    f->Label7,
                      f->Label10, f->Label12, f->Label15, f->Label17, f->Label19, f->Label21,
                      f->Label23, f->Label35, f->Label36, f->Label29, f->Label31};
  for (int i = 0; i < diagnosisreport::LabelLines; ++i) out[i] = labels[i];
  return out;
}

// Must stay equal to the index of the null slot in ReportLabels.
constexpr int DriverLine = 4;  // the driver's name comes from Edit1

}  // namespace

TDiagnosisReport TUntenSindanDlg::ShownReport() const {
  TDiagnosisReport r;
  TLabel* labels[diagnosisreport::LabelLines];
  ReportLabels(this, labels);
  for (int i = 0; i < diagnosisreport::LabelLines; ++i)
    r.Labels[i] = i == DriverLine ? Edit1->GetText() : labels[i]->GetCaption();
  // This order must match the fields array in ShowReport, or a saved report reloads with its
  // scores in the wrong categories.
  const int scores[] = {FSteeringScore, FAccelScore, FBrakeScore, FSpeedScore, FEngineScore, FIdlingScore};
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) r.Scores[i] = scores[i];
  r.Comment.clear();
  // The comment is taken from the memo's Lines, one entry per stored line, not one per wrapped
  // row.
  for (int i = 0; i < Memo1->Lines->Count(); ++i) r.Comment.push_back(Memo1->Lines->Strings(i));
  return r;
}

void TUntenSindanDlg::ShowReport(const TDiagnosisReport& r) {
  TLabel* labels[diagnosisreport::LabelLines];
  ReportLabels(this, labels);
  for (int i = 0; i < diagnosisreport::LabelLines; ++i) {
    if (i == DriverLine)
      Edit1->Text = r.Labels[i];
    else
      labels[i]->Caption = r.Labels[i];
  }
  int* fields[] = {&FSteeringScore, &FAccelScore, &FBrakeScore, &FSpeedScore, &FEngineScore, &FIdlingScore};
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) *fields[i] = r.Scores[i];
  // Appended line by line through the comment's limit: six lines remain.
  for (size_t i = 0; i < r.Comment.size(); ++i) {
    // The first line replaces the memo's whole text, which drops any earlier comment; each later
    // line is added after it.
    if (i == 0)
      Memo1->Text = r.Comment[0];
    else
      Memo1->Lines->Add(r.Comment[i]);
  }
  FMemoText = Memo1->Text;
}

void TUntenSindanDlg::LoadReportFile() {
  TDiagnosisReport r;
  try {
    // On EReportFileError only the labels read so far are shown, the scores and comment are left
    // as they were, and the error is rethrown so the show ends as a failure.
    ReadDiagnosisReport(FDatFilePath, r);
  } catch (const EReportFileError&) {
    // Show what was read before the fault, then fail the show.
    TDiagnosisReport partial = r;
    partial.Comment.clear();
    TLabel* labels[diagnosisreport::LabelLines];
    ReportLabels(this, labels);
    for (int i = 0; i < diagnosisreport::LabelLines; ++i)
      if (i == DriverLine)
        Edit1->Text = partial.Labels[i];
      else
        labels[i]->Caption = partial.Labels[i];
    throw;
  }
  ShowReport(r);
}

void TUntenSindanDlg::Button1Click(TObject*) {
  // A loaded report proposes its own file name. A computed report builds a name from the Label5
  // and Label4 captions and FDateStamp.
  SaveDialog1->FileName =
      FMode == kModeReportFile ? FDatFileName : DefaultReportName(Label5->Caption, Label4->Caption, FDateStamp);
  if (!SaveDialog1->Execute()) return;
  const UnicodeString path = WithReportExtension(SaveDialog1->FileName);
  // An existing file is overwritten only when the message returns 1; any other answer returns
  // without writing.
  if (FileExists(path) && SDDlg->ShowMsg(MsgDiagnosisOverwrite) != 1) return;
  // The report is read back from the controls, so edits to the driver name and the comment are
  // saved too.
  WriteDiagnosisReport(path, ShownReport());
  SDDlg->ShowMsg(MsgDiagnosisSaved);
}
