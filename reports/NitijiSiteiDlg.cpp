/*
 * Builds the date-range dialog in code. On OK it does one of two things: it hands a chosen report
 * file to the diagnosis window, or it turns the chosen days and hours into a period, collects the
 * list's recordings in that period and passes them on. Each time the dialog opens, FormShow puts
 * both pickers at now, both hour boxes at their first item and the recordings choice back on, and
 * rereads the day's start hour that Button1Click passes to MakeDiagnosisPeriod. The diagnosis
 * window's fields are all set before its Show, and this dialog closes only after that hand-over.
 * Any failure goes to the message log and leaves the dialog open.
 */
#include "reports/NitijiSiteiDlg.h"

#include <memory>
#include <vector>

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/NewControl.h>

#include "recordlist/FileList.h"
#include "reports/DiagnosisPeriod.h"
#include "reports/ReportsMain.h"
#include "reports/UntenSindanDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

TNitijiSiteiDlg* NitijiSiteiDlg = nullptr;

namespace {

// The face given to every control that Make creates.
const char16_t* const Gothic = u"ＭＳ ゴシック";

// Creates a control owned by the form and placed on it, then sets the gothic face with a negative
// height, which the VCL reads as a character height of 16 pixels.
template <class T>
T* Make(TNitijiSiteiDlg* form, const char* name, int left, int top, int width, int height) {
  T* c = NewControl<T>(form, form, name, left, top, width, height);
  c->Font->Name = Gothic;
  c->Font->Height = -16;
  return c;
}

}  // namespace

// A null list chooses nothing and returns 0. paths and seconds are only appended to, so callers
// pass empty ones to keep the two in step, index for index. Key2 is exclusive: a recording that
// starts exactly at Key2 is left out.
int ChoosePeriodRecordings(const TFileList* list, const TDiagnosisPeriod& period, TStringList* paths,
                           std::vector<int>* seconds) {
  int total = 0;
  for (int i = 0; list && i < list->Count(); ++i) {
    const TFindData* entry = list->Item(i);
    if (entry->Deleted) continue;
    if (period.Key1 <= entry->DateTime && entry->DateTime < period.Key2) {
      paths->Add(entry->Path);
      // Truncates to whole seconds, for example a Duration of 905,000,000 gives 90.
      const int s = static_cast<int>(static_cast<uint32_t>(entry->Duration / 10000000));
      seconds->push_back(s);
      total += s;
    }
  }
  return total;
}

// Fixed design coordinates on a 360 by 173 client area. The window is a tool window that stays on
// top and is centred on the main window.
TNitijiSiteiDlg::TNitijiSiteiDlg(TComponent* owner) : TForm(owner) {
  Name = "NitijiSiteiDlg";
  Caption = u"日時指定";
  BorderStyle = bsToolWindow;
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  ClientWidth = 360;
  ClientHeight = 173;

  RadioButton1 = Make<TRadioButton>(this, "RadioButton1", 8, 8, 200, 20);
  RadioButton1->Caption = u"記録ファイル指定";
  // The recordings choice is the default, and FormShow selects it again on every show.
  RadioButton1->Checked = true;
  Label1 = Make<TLabel>(this, "Label1", 20, 38, 32, 16);
  Label1->Caption = u"開始";
  Label2 = Make<TLabel>(this, "Label2", 52, 38, 32, 16);
  Label2->Caption = u"日付";
  DateTimePicker1 = Make<TDateTimePicker>(this, "DateTimePicker1", 88, 34, 116, 24);
  Label3 = Make<TLabel>(this, "Label3", 208, 38, 32, 16);
  Label3->Caption = u"時刻";
  ComboBox1 = Make<TComboBox>(this, "ComboBox1", 242, 34, 112, 24);
  Label4 = Make<TLabel>(this, "Label4", 20, 68, 32, 16);
  Label4->Caption = u"終了";
  Label5 = Make<TLabel>(this, "Label5", 52, 68, 32, 16);
  Label5->Caption = u"日付";
  DateTimePicker3 = Make<TDateTimePicker>(this, "DateTimePicker3", 88, 64, 116, 24);
  Label6 = Make<TLabel>(this, "Label6", 208, 68, 32, 16);
  Label6->Caption = u"時刻";
  ComboBox2 = Make<TComboBox>(this, "ComboBox2", 242, 64, 112, 24);
  RadioButton2 = Make<TRadioButton>(this, "RadioButton2", 8, 100, 240, 20);
  RadioButton2->Caption = u"運転診断ファイル読込";
  Button1 = Make<TButton>(this, "Button1", 180, 136, 80, 28);
  Button1->Caption = u"ＯＫ";
  Button1->OnClick = Method(this, &TNitijiSiteiDlg::Button1Click);
  Button2 = Make<TButton>(this, "Button2", 268, 136, 84, 28);
  Button2->Caption = u"キャンセル";
  Button2->OnClick = Method(this, &TNitijiSiteiDlg::Button2Click);
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Filter = "*.dat|*.dat";

  // Both pickers show year/month/day and accept only 2001-01-01 through 2037-12-31 23:59:59.
  for (TDateTimePicker* p : {DateTimePicker1, DateTimePicker3}) {
    p->Format = "yyyy/MM/dd";
    p->MinDate = EncodeDate(2001, 1, 1);
    p->MaxDate = EncodeDateTime(2037, 12, 31, 23, 59, 59, 0);
  }
  // Item 0 means no hour, and item h+1 means hour h, so ItemIndex runs from 0 to 24 and
  // MakeDiagnosisPeriod receives the index, not the hour; "5時" is index 6.
  for (TComboBox* box : {ComboBox1, ComboBox2}) {
    box->Style = csDropDownList;
    box->Items->Add(u"指定しない");
    for (int h = 0; h < 24; ++h) box->Items->Add(IntToStr(h) + u"時");
  }
  OnShow = Method(this, &TNitijiSiteiDlg::FormShow);
  reportsmain::ConnectIcons();
}

void TNitijiSiteiDlg::FormShow(TObject*) {
  TIniFile ini(apppaths::ViewerIni());
  // Read on every show with a default of 0, so a changed setting takes effect the next time the
  // dialog opens.
  FDayStartHour = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyTimeSet, 0);
  const TDateTime now = Now();
  DateTimePicker1->DateTime = now;
  DateTimePicker3->DateTime = now;
  ComboBox1->ItemIndex = 0;
  ComboBox2->ItemIndex = 0;
  RadioButton1->Checked = true;
}

// Errors go to the message log at level 2, and the dialog stays open.
void TNitijiSiteiDlg::Fail(const UnicodeString& text) { MyLogModule->MessageLog(AnsiString(text), 2); }

void TNitijiSiteiDlg::Button1Click(TObject*) {
  if (!RadioButton1->Checked) {
    // Cancelling the open dialog returns silently and leaves this dialog up.
    if (!OpenDialog1->Execute()) return;
    if (!FileExists(OpenDialog1->FileName)) {
      Fail(u"運転診断ファイルが見つかりません。");
      return;
    }
    // The mode is set before Show because the diagnosis window's FormShow reads FMode to choose
    // LoadReportFile.
    UntenSindanDlg->FDatFilePath = OpenDialog1->FileName;
    UntenSindanDlg->FMode = TUntenSindanDlg::kModeReportFile;
    UntenSindanDlg->FDatFileName = ExtractFileName(OpenDialog1->FileName);
    UntenSindanDlg->Show();
    Close();
    return;
  }

  TDiagnosisPeriodChoice choice;
  choice.StartDate = DateTimePicker1->DateTime;
  choice.EndDate = DateTimePicker3->DateTime;
  // An ItemIndex of -1 (nothing selected) is treated as item 0, "no hour".
  choice.StartHourIndex = ComboBox1->ItemIndex < 0 ? 0 : ComboBox1->ItemIndex;
  choice.EndHourIndex = ComboBox2->ItemIndex < 0 ? 0 : ComboBox2->ItemIndex;
  choice.DayStartHour = FDayStartHour;
  TDiagnosisPeriod period;
  // A non-empty result is the error text; period is used only when the result is empty.
  const UnicodeString error = MakeDiagnosisPeriod(choice, period);
  if (!error.IsEmpty()) {
    Fail(error);
    return;
  }
  // These are set before the search below, so they are already changed when no recording is found
  // and the window is not shown.
  UntenSindanDlg->FMode = TUntenSindanDlg::kModePeriod;
  UntenSindanDlg->FStartText = period.StartText;
  UntenSindanDlg->FEndText = period.EndText;
  UntenSindanDlg->FDateStamp = period.DateStamp;

  // Ownership of the path list moves to the diagnosis window through SetPeriod. ComputePeriod
  // pairs path n-1 with seconds[n-1], so the two must stay aligned.
  auto paths = std::make_unique<TStringList>();
  std::vector<int> seconds;
  const int total = ChoosePeriodRecordings(reportsmain::ListFileList(), period, paths.get(), &seconds);
  if (paths->Count() == 0) {
    Fail(u"指定範囲に運転データが見つかりません。");
    return;
  }
  // Provisional only: ComputePeriod replaces it with the total of the recordings it could actually
  // read.
  UntenSindanDlg->FTotalSeconds = total;
  UntenSindanDlg->SetPeriod(std::move(paths), std::move(seconds));
  UntenSindanDlg->Show();
  Close();
}

void TNitijiSiteiDlg::Button2Click(TObject*) { Close(); }
