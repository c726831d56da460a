// The driving-diagnosis window (caption "運転診断"): for the recordings of a
// period it reads each recording's summary lines, adds them up, scores six
// categories and three groups, shows the totals and draws the radar chart; or it
// shows a report saved earlier. It saves the shown report and prints it.
//
//   UntenSindanDlg->FMode = TUntenSindanDlg::kModePeriod;
//   UntenSindanDlg->SetPeriod(paths, seconds);     // owned; one duration per path
//   UntenSindanDlg->Show();                        // computes on show
//
// Every show starts from cleared labels, scores and chart. A failure during the
// show (a zero divisor, a report file that does not load, a missing chart
// picture) ends the show's work: the progress window is hidden and the error is
// shown and logged (MessageLog, level 2); what was filled before stays, nothing
// of an earlier report does. Only recordings that count (read, with trip and
// event lines) add their seconds to the recorded time.
// The comment keeps at most six lines as the memo shows them (a wrapped line
// counts each of its rows); an edit that would make a seventh is undone, and
// the print-out prints those rows.
// The window is modeless and stays on top; while it is shown the main window's
// diagnosis button is disabled.
#pragma once

#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/System.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

#include "recording/AsfFileInfo.h"
#include "reports/DiagnosisChart.h"
#include "reports/DiagnosisReport.h"

class TUntenSindanDlg : public TForm {
 public:
  explicit TUntenSindanDlg(TComponent* owner);
  ~TUntenSindanDlg() override;

  TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label8, *Label25, *Label32, *Label34;
  TEdit* Edit1;
  TGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox7;
  TLabel *Label7, *Label9, *Label10, *Label11, *Label12, *Label13;
  TLabel *Label14, *Label15, *Label16, *Label17, *Label18, *Label19;
  TLabel *Label20, *Label21, *Label22, *Label23, *Label33, *Label35, *Label37, *Label36, *Label28, *Label29, *Label30,
      *Label31;
  TImage* Image1;
  TMemo* Memo1;
  TButton *Button2, *Button1, *Button3;
  TSaveDialog* SaveDialog1;
  TPrintDialog* PrintDialog1;

  int FSteeringScore = 0, FAccelScore = 0, FBrakeScore = 0, FSpeedScore = 0, FEngineScore = 0, FIdlingScore = 0;
  int FMemoCaret = 0;
  UnicodeString FMemoText;
  bool FMemoGuard = false;
  std::unique_ptr<TBitmap> FPrintChart;
  // The chart being drawn: its axis and ring, its ring step in pixels (the
  // screen chart's, then the print copy's) and the angle between its axes.
  int FChartAxis = 0, FChartRing = 0;
  int FRingStep = 0;
  int FAngleStep = RadarAngleStep;

  // Hand-over from the date-range dialog.
  // What the show does: compute a period or load a saved report.
  static constexpr int kModePeriod = 0;
  static constexpr int kModeReportFile = 1;
  int FMode = kModePeriod;
  UnicodeString FDatFilePath, FDatFileName;
  UnicodeString FStartText, FEndText, FDateStamp;
  std::unique_ptr<TStringList> FPathList;
  std::vector<int> FSecondsList;  // recorded seconds of each path
  int FTotalSeconds = 0;          // of the recordings that counted (after a show)
  std::unique_ptr<TAsfFileInfo> FAsfInfo;

  // Replaces the period's recordings.
  void SetPeriod(std::unique_ptr<TStringList> paths, std::vector<int> seconds);

  // Reads one recording's summary lines into info (0 ran to its end, 1 failed).
  int ReadDiagnosisData(const UnicodeString& path, TAsfFileInfo* info);

  // The six category scores in chart-axis order.
  void ChartValues(int values[6]) const;
  // The report as shown, and back.
  TDiagnosisReport ShownReport() const;
  void ShowReport(const TDiagnosisReport& report);

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // save
  void Button2Click(TObject* Sender);  // print
  void Button3Click(TObject* Sender);  // close
  void Memo1Change(TObject* Sender);
  void Memo1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

 private:
  void BuildControls();
  void ClearReport();
  void ComputePeriod();
  void LoadReportFile();
  void DrawCharts();
  // The window drawn at three times its size for printing.
  std::unique_ptr<TBitmap> PagePicture();
};

extern TUntenSindanDlg* UntenSindanDlg;
