// The diagnosis window: controls, the show (period or report file), the comment
// limit and closing.
#include "reports/UntenSindanDlg.h"

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/NewControl.h>
#include <win/Drives.h>

#include "dialogs/ProgForm.h"
#include "reports/DiagnosisChart.h"
#include "reports/DiagnosisRecords.h"
#include "reports/DiagnosisScores.h"
#include "reports/ReportsMain.h"
#include "settings/RecorderSettings.h"
#include "shellcore/Globals.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

// Global instance whose mode, texts and period fields the date dialog writes directly before
// calling Show.
TUntenSindanDlg* UntenSindanDlg = nullptr;

namespace {

const char16_t* const Gothic = u"ＭＳ ゴシック";
// Prefix of the level-2 log message FormShow writes; the exception's own message follows it.
const char16_t* const ShowErrorText = u"運転診断画面表示エラー。";

// AutoSize replaces the width of 100 with the caption's width. Labels inside a group take the
// group as parent, so their left and top are relative to it.
TLabel* MakeLabel(TUntenSindanDlg* form, TWinControl* parent, const char* name, int left, int top,
                  const UnicodeString& caption, int fontHeight = -16) {
  TLabel* l = NewControl<TLabel>(form, parent, name, left, top, 100, 16);
  l->AutoSize = true;
  l->Font->Name = Gothic;
  l->Font->Height = fontHeight;
  l->Caption = caption;
  return l;
}

// The group's font sets only its caption's look; MakeLabel gives each child label its own font.
TGroupBox* MakeGroup(TUntenSindanDlg* form, const char* name, int left, int top, int width, int height,
                     const UnicodeString& caption) {
  TGroupBox* g = NewControl<TGroupBox>(form, form, name, left, top, width, height);
  g->Font->Name = Gothic;
  g->Font->Height = -13;
  g->Caption = caption;
  return g;
}

// The setup file of the recorder on the drive of the list's folder, as the
// card holds it.
UnicodeString SetupIniPath() {
  // With no drive letter for the list's folder, the path is empty and ReadSettings skips the setup
  // file, keeping each category's default Enable.
  const char drive = DriveLetterOfPath(reportsmain::ListFolderPath());
  if (!drive) return u"";
  return RecorderFileToRead(RecorderFilePath(DriveRoot(drive), setupini::FileName));
}

// Starts from DefaultSettings. When the viewer file exists, every category's Deduction and PerHour
// are replaced, with a fallback of 100 for the deduction and the category's default time mode.
// PerHour is true for any stored text other than TimeModeDisabled. The setup file then sets
// Enable.
diagnosis::Settings ReadSettings() {
  diagnosis::Settings s = diagnosis::DefaultSettings();
  const UnicodeString viewerIni = apppaths::ViewerIni();
  if (FileExists(viewerIni)) {
    TIniFile ini(viewerIni);
    for (int c = 0; c < diagnosis::CategoryCount; ++c) {
      const diagnosis::CategoryInfo& info = diagnosis::Categories[c];
      s.Deduction[c] = static_cast<float>(ini.ReadFloat(viewerini::SectionSystem, info.DeductionKey, 100.0));
      const UnicodeString mode = ini.ReadString(viewerini::SectionSystem, info.TimeModeKey,
                                                info.PerHourByDefault ? u"ENABLE" : diagnosis::TimeModeDisabled);
      s.PerHour[c] = mode != UnicodeString(diagnosis::TimeModeDisabled);
    }
  }
  const UnicodeString setupIni = SetupIniPath();
  if (!setupIni.IsEmpty() && FileExists(setupIni)) {
    TIniFile ini(setupIni);
    for (int c = 0; c < diagnosis::CategoryCount; ++c)
      s.Enable[c] = static_cast<int>(ini.ReadFloat(u"KELVOR", diagnosis::Categories[c].EnableKey, 1.0));
  }
  return s;
}

}  // namespace

TUntenSindanDlg::TUntenSindanDlg(TComponent* owner) : TForm(owner) {
  Name = "UntenSindanDlg";
  Caption = u"運転診断";
  BorderStyle = bsToolWindow;
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  ClientWidth = 608;
  ClientHeight = 559;
  Color = clWhite;
  BuildControls();
  OnShow = Method(this, &TUntenSindanDlg::FormShow);
  // OnClose is wired through a lambda so FormClose can re-enable the main window's diagnosis
  // button.
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

TUntenSindanDlg::~TUntenSindanDlg() = default;

void TUntenSindanDlg::BuildControls() {
  // Controls without a window first, in creation order, as the print-out visits them.
  Label1 = MakeLabel(this, this, "Label1", 232, 8, u"運転診断結果", -21);
  // Labels with empty captions are value fields that ClearReport blanks and ComputePeriod fills:
  // start and end texts, serial, vehicle number and, further down, the scores, the totals and the
  // counts.
  Label2 = MakeLabel(this, this, "Label2", 64, 44, u"");
  Label3 = MakeLabel(this, this, "Label3", 8, 72, u"製造番号");
  Label4 = MakeLabel(this, this, "Label4", 88, 72, u"");
  Label5 = MakeLabel(this, this, "Label5", 304, 72, u"");
  Label6 = MakeLabel(this, this, "Label6", 224, 72, u"車両番号");
  Label8 = MakeLabel(this, this, "Label8", 8, 100, u"運転者");
  Label25 = MakeLabel(this, this, "Label25", 368, 44, u"");
  Label32 = MakeLabel(this, this, "Label32", 8, 44, u"開始");
  Label34 = MakeLabel(this, this, "Label34", 312, 44, u"終了");

  Edit1 = NewControl<TEdit>(this, this, "Edit1", 88, 96, 140, 24);
  Edit1->Font->Name = Gothic;
  Edit1->Font->Height = -16;
  // Holds at most 8 characters.
  Edit1->MaxLength = 8;

  GroupBox1 = MakeGroup(this, "GroupBox1", 8, 132, 192, 56, u"総合運転得点");
  GroupBox2 = MakeGroup(this, "GroupBox2", 208, 132, 192, 56, u"安全運転得点");
  GroupBox3 = MakeGroup(this, "GroupBox3", 408, 132, 192, 56, u"エコ運転得点");
  Label7 = MakeLabel(this, GroupBox1, "Label7", 40, 24, u"", -21);
  Label9 = MakeLabel(this, GroupBox1, "Label9", 100, 28, u"点/100点");
  Label10 = MakeLabel(this, GroupBox2, "Label10", 40, 24, u"", -21);
  Label11 = MakeLabel(this, GroupBox2, "Label11", 100, 28, u"点/100点");
  Label12 = MakeLabel(this, GroupBox3, "Label12", 40, 24, u"", -21);
  Label13 = MakeLabel(this, GroupBox3, "Label13", 100, 28, u"点/100点");

  GroupBox4 = MakeGroup(this, "GroupBox4", 8, 196, 192, 96, u"走行実績");
  Label14 = MakeLabel(this, GroupBox4, "Label14", 8, 20, u"記録時間");
  Label15 = MakeLabel(this, GroupBox4, "Label15", 88, 20, u"");
  Label16 = MakeLabel(this, GroupBox4, "Label16", 8, 44, u"走行距離");
  Label17 = MakeLabel(this, GroupBox4, "Label17", 88, 44, u"");
  Label18 = MakeLabel(this, GroupBox4, "Label18", 8, 68, u"最高速度");
  Label19 = MakeLabel(this, GroupBox4, "Label19", 88, 68, u"");

  GroupBox5 = MakeGroup(this, "GroupBox5", 8, 300, 192, 160, u"イベント集計");
  // Row i's caption and value labels: the name table and the two pointer tables let one loop
  // create them and store each into its own field.
  const char* names[6][2] = {{"Label20", "Label21"}, {"Label22", "Label23"}, {"Label33", "Label35"},
                             {"Label37", "Label36"}, {"Label28", "Label29"}, {"Label30", "Label31"}};
  TLabel** captions[6] = {&Label20, &Label22, &Label33, &Label37, &Label28, &Label30};
  TLabel** values[6] = {&Label21, &Label23, &Label35, &Label36, &Label29, &Label31};
  const char16_t* texts[6] = {u"急加速",   u"急ブレーキ",         u"急ハンドル",
                              u"速度超過", u"エンジン回転数超過", u"アイドリング時間"};
  // Rows are 22 pixels apart from top 20, so row 5 sits at 130 inside the 160-high group. Row
  // order matches the event counts ComputePeriod writes to Label21 through Label31.
  for (int i = 0; i < 6; ++i) {
    *captions[i] = MakeLabel(this, GroupBox5, names[i][0], 8, 20 + 22 * i, texts[i], -12);
    *values[i] = MakeLabel(this, GroupBox5, names[i][1], 136, 20 + 22 * i, u"", -12);
  }

  GroupBox6 = MakeGroup(this, "GroupBox6", 208, 196, 392, 276, u"運転分析チャート");
  Image1 = NewControl<TImage>(this, GroupBox6, "Image1", 3, 16, 386, 256);
  // Sized to the control up front; DrawCharts sets the same size again before drawing.
  Image1->Picture->Bitmap->SetSize(386, 256);

  // The buttons are windowed controls, so PrintOrder visits them after every label, in this
  // creation order.
  Button2 = NewControl<TButton>(this, this, "Button2", 360, 520, 75, 28);
  Button2->Caption = u"印刷";
  Button2->OnClick = Method(this, &TUntenSindanDlg::Button2Click);
  Button1 = NewControl<TButton>(this, this, "Button1", 440, 520, 75, 28);
  Button1->Caption = u"保存";
  Button1->OnClick = Method(this, &TUntenSindanDlg::Button1Click);
  Button3 = NewControl<TButton>(this, this, "Button3", 520, 520, 75, 28);
  Button3->Caption = u"閉じる";
  Button3->OnClick = Method(this, &TUntenSindanDlg::Button3Click);

  GroupBox7 = MakeGroup(this, "GroupBox7", 8, 468, 344, 84, u"コメント記入欄");
  // Six lines of the comment's font fit the print-out's line pitch.
  Memo1 = NewControl<TMemo>(this, GroupBox7, "Memo1", 6, 16, 332, 64);
  Memo1->Font->Name = Gothic;
  // Six lines at this height fit within Memo1's 64-pixel height.
  Memo1->Font->Height = -10;
  // Memo1Change enforces the line limit, and the mouse handler records the caret that a rejected
  // edit restores.
  Memo1->OnChange = Method(this, &TUntenSindanDlg::Memo1Change);
  Memo1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Memo1MouseDown(s, b, sh, x, y);
  };

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->Filter = "*.dat|*.dat";
  PrintDialog1 = new TPrintDialog(this);
}

// Takes ownership of the period's paths and their seconds, replacing any earlier ones. Index n of
// paths pairs with index n of seconds.
void TUntenSindanDlg::SetPeriod(std::unique_ptr<TStringList> paths, std::vector<int> seconds) {
  FPathList = std::move(paths);
  FSecondsList = std::move(seconds);
}

int TUntenSindanDlg::ReadDiagnosisData(const UnicodeString& path, TAsfFileInfo* info) {
  return ReadDiagnosisRecords(path, info);
}

// v needs six slots; each stored category score goes to that category's index.
void TUntenSindanDlg::ChartValues(int v[6]) const {
  v[diagnosis::Accel] = FAccelScore;
  v[diagnosis::Brake] = FBrakeScore;
  v[diagnosis::Steering] = FSteeringScore;
  v[diagnosis::OverSpeed] = FSpeedScore;
  v[diagnosis::OverRev] = FEngineScore;
  v[diagnosis::Idling] = FIdlingScore;
}

// Blanks only the value labels, leaving the fixed captions. Zeroes the scores, whitens the chart
// and drops the print chart, so a show that fails midway shows nothing from the previous report.
void TUntenSindanDlg::ClearReport() {
  for (TLabel* l : {Label2, Label25, Label4, Label5, Label7, Label10, Label12, Label15, Label17, Label19, Label21,
                    Label23, Label35, Label36, Label29, Label31})
    l->Caption = u"";
  FSteeringScore = FAccelScore = FBrakeScore = FSpeedScore = FEngineScore = FIdlingScore = 0;
  TCanvas* c = Image1->Picture->Bitmap->Canvas;
  c->Brush->Color = clWhite;
  c->Brush->Style = bsSolid;
  c->FillRect(TRect(0, 0, Image1->Width, Image1->Height));
  Image1->Invalidate();
  FPrintChart.reset();
}

// Disables the main window's diagnosis button until FormClose re-enables it. The guard is set
// first so that clearing Memo1 runs Memo1Change and records the empty text and caret as the last
// accepted state.
void TUntenSindanDlg::FormShow(TObject*) {
  reportsmain::EnableDiagnosisButton(false);
  FMemoGuard = true;
  Edit1->Text = u"";
  Memo1->Text = u"";
  ClearReport();
  try {
    if (FMode == kModeReportFile)
      LoadReportFile();
    else
      ComputePeriod();
    DrawCharts();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(ShowErrorText) + e.Message), 2);
  }
}

void TUntenSindanDlg::ComputePeriod() {
  // Progress shows with a stop option; stopping breaks the loop, and the recordings read so far
  // still produce a report.
  TProgressRun progress(u"読込み中....", true, holdpoints::HoldPoint::DiagnosisStep);
  Label2->Caption = FStartText;
  Label25->Caption = FEndText;
  const diagnosis::Settings settings = ReadSettings();
  diagnosis::Totals totals;
  int seconds = 0;
  // Without a path list the count is 0, so the totals stay empty and seconds stays 0.
  const int count = FPathList ? FPathList->Count() : 0;
  for (int n = 1; n <= count; ++n) {
    progress.Show(n, count, 3);
    if (progress.Stopped()) break;
    // One recording's records at a time: released before the next is read.
    FAsfInfo = std::make_unique<TAsfFileInfo>();
    // A failed read, or a recording with no trip, event or id record, is skipped, and its seconds
    // are not counted.
    const int r = ReadDiagnosisData(FPathList->Strings(n - 1), FAsfInfo.get());
    if (r != 0 || FAsfInfo->m_MaxspTripInfoList->Count() == 0 || FAsfInfo->m_EventInfoList->Count() == 0 ||
        FAsfInfo->m_IdInfoList->Count() == 0)
      continue;
    const TIdInfo* id = FAsfInfo->m_IdInfoList->Item(0);
    // Overwritten by each usable recording, so the last one read supplies the serial and vehicle
    // number.
    Label4->Caption = id->m_Serial;
    Label5->Caption = id->m_VehicleNo;
    diagnosis::AddRecording(totals, *id, *FAsfInfo->m_MaxspTripInfoList->Item(0), *FAsfInfo->m_EventInfoList->Item(0));
    // Guards against a seconds list shorter than the path list.
    if (n - 1 < static_cast<int>(FSecondsList.size())) seconds += FSecondsList[n - 1];
  }
  FAsfInfo.reset();
  // Replaces the date dialog's total with the total of the usable recordings only.
  FTotalSeconds = seconds;

  // The category scores are kept before the groups are formed: a group without
  // an enabled category fails the show with the categories in place.
  diagnosis::Scores s = diagnosis::CategoryScores(totals, settings, seconds);
  FAccelScore = s.Category[diagnosis::Accel];
  FBrakeScore = s.Category[diagnosis::Brake];
  FSteeringScore = s.Category[diagnosis::Steering];
  FSpeedScore = s.Category[diagnosis::OverSpeed];
  FEngineScore = s.Category[diagnosis::OverRev];
  FIdlingScore = s.Category[diagnosis::Idling];
  diagnosis::FormGroupScores(s, settings);

  // Reached only when FormGroupScores succeeds; otherwise these labels stay blank from ClearReport
  // while the category scores remain set.
  Label15->Caption = diagnosis::RecordedTimeText(seconds);
  Label7->Caption = diagnosis::ScoreText(s.Overall);
  Label10->Caption = diagnosis::ScoreText(s.Safety);
  Label12->Caption = diagnosis::ScoreText(s.Eco);
  Label17->Caption = diagnosis::DistanceText(totals.DistanceKm);
  Label19->Caption = diagnosis::SpeedText(totals.MaxSpeedKmh);
  Label21->Caption = diagnosis::CountText(totals.Events[diagnosis::Accel]);
  Label23->Caption = diagnosis::CountText(totals.Events[diagnosis::Brake]);
  Label35->Caption = diagnosis::CountText(totals.Events[diagnosis::Steering]);
  Label36->Caption = diagnosis::CountText(totals.Events[diagnosis::OverSpeed]);
  Label29->Caption = diagnosis::CountText(totals.Events[diagnosis::OverRev]);
  Label31->Caption = diagnosis::IdlingText(totals.Events[diagnosis::Idling]);
}

// Draws from the stored category scores: first the on-screen chart at the image's size over
// bg1.png, then a print copy at three times that size over bg2.png. If bg1.png fails to load, the
// exception leaves the screen chart drawn and FPrintChart still null from ClearReport.
void TUntenSindanDlg::DrawCharts() {
  int values[6];
  ChartValues(values);
  const int w = Image1->Width, h = Image1->Height;

  TBitmap* screen = Image1->Picture->Bitmap;
  screen->SetSize(w, h);
  const RadarDrawState state{FChartAxis, FChartRing, FRingStep, FAngleStep};
  const RadarPoints onScreen = DrawRadarChart(screen->Canvas, w, h, values, ChartScale::Screen, LayoutIndex, state);
  Image1->Invalidate();
  TBitmap bg1;
  bg1.LoadFromFile(AppPath + u"/bg1.png");  // raises when missing or not a picture
  OverlayRadarChart(screen->Canvas, onScreen, &bg1);
  Image1->Invalidate();

  // Three times the screen size, matching the print-outs' three-times scale.
  FPrintChart = std::make_unique<TBitmap>(3 * w, 3 * h);
  const RadarPoints printed =
      DrawRadarChart(FPrintChart->Canvas, 3 * w, 3 * h, values, ChartScale::Print, LayoutIndex, state);
  TBitmap bg2;
  bg2.LoadFromFile(AppPath + u"/bg2.png");
  OverlayRadarChart(FPrintChart->Canvas, printed, &bg2);
}

void TUntenSindanDlg::Button3Click(TObject*) { Close(); }

// Pairs with the disable in FormShow.
void TUntenSindanDlg::FormClose(TObject*, TCloseAction&) { reportsmain::EnableDiagnosisButton(true); }

// Keeps the comment to six displayed lines, with wrapped lines counted. An edit that reaches seven
// restores the last accepted text and caret. The guard is cleared during the restore so the
// assignment's own OnChange returns at once instead of recursing.
void TUntenSindanDlg::Memo1Change(TObject*) {
  if (!FMemoGuard) return;
  // Lines as the memo shows them, wrapped ones counted: the print-out's rows.
  if (Memo1->DisplayLines().size() < 7) {
    FMemoCaret = Memo1->SelStart;
    FMemoText = Memo1->Text;
    return;
  }
  FMemoGuard = false;
  Memo1->Text = FMemoText;
  Memo1->SelStart = FMemoCaret;
  FMemoGuard = true;
}

// Records caret moves made by clicking without an edit, so a later rejected edit puts the caret
// back where it was.
void TUntenSindanDlg::Memo1MouseDown(TObject*, TMouseButton, TShiftState, int, int) { FMemoCaret = Memo1->SelStart; }
