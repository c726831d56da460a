// The recorder settings editor's window: its four pages, the choice lists, what
// every showing does, and the digits-only test.
#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>

#include "settings/PWChange.h"
#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"
#include "shellcore/MyLogModule.h"

// The editor instance the other windows use; it stays null until it is created.
TTimeSet* TimeSet = nullptr;

namespace {

using settingsforms::LogFailure;
using settingsforms::NewButton;
using settingsforms::NewCheckBox;
using settingsforms::NewDropDownList;
using settingsforms::NewEdit;
using settingsforms::NewLabel;
using settingsforms::NewPanel;
using settingsforms::NewRadioButton;

// An edit whose text is centred.
TEdit* NewCentredEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                      int maxLength, bool digitsOnly) {
  // Every such edit is 24 pixels high. MaxLength caps the typed characters, and NumbersOnly keeps
  // non-digit keys out, so the letter-bearing vehicle number and the coefficient fields pass
  // false.
  TEdit* edit = NewEdit(owner, parent, name, left, top, width, 24);
  edit->Alignment = taCenter;
  edit->MaxLength = maxLength;
  edit->NumbersOnly = digitsOnly;
  return edit;
}

// The page's panel that fills it.
TPanel* NewPagePanel(TComponent* owner, TTabSheet* page, const char* name) {
  // The zero bounds don't matter, because alClient makes the panel fill its page.
  TPanel* panel = NewPanel(owner, page, name, 0, 0, 0, 0);
  panel->Align = alClient;
  return panel;
}

// Empties a list, appends the items and selects nothing.
void FillList(TComboBox* list, const std::vector<UnicodeString>& items) {
  list->Items->Clear();
  for (const UnicodeString& item : items) list->Items->Add(item);
  // Clearing and adding do not choose an item, so -1 is set explicitly; a caller that wants a
  // default sets ItemIndex after this.
  list->ItemIndex = -1;
}

std::vector<UnicodeString> GList() {
  // The G lists take GChoices captions from setupini; index 0 is the entry the G handlers treat as
  // "-".
  return std::vector<UnicodeString>(setupini::GCaptions, setupini::GCaptions + setupini::GChoices);
}

std::vector<UnicodeString> Faces() {
  // Both direction lists start from all the face names; choosing a downward face later narrows the
  // moving-direction list.
  return std::vector<UnicodeString>(setupini::FaceNames, setupini::FaceNames + setupini::Faces);
}

}  // namespace

TTimeSet::TTimeSet(TComponent* Owner) : TForm(Owner) {
  BuildControls();
  // The main window fills FSetPath before showing the editor; each showing fills the file name and
  // the password.
  FSetPath = UnicodeString();
  FIniFileName = UnicodeString();
  FPassword = AnsiString();
  try {
    Caption = u"本体設定";
    // The G check boxes' handlers stay inert until a showing finishes loading.
    FLoaded = false;
  } catch (const Exception& e) {
    LogFailure("TTimeSet::TTimeSet", e);
  }
}

// The controls are owned by the form, which frees them, and FIniFile's unique_ptr releases its
// accessor, so nothing is freed here by hand.
TTimeSet::~TTimeSet() = default;

void TTimeSet::BuildControls() {
  // A tool window with no border icons that stays on top and opens centred on the main form.
  BorderStyle = bsToolWindow;
  BorderIcons = TBorderIcons();
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  PopupMode = pmAuto;
  Color = clBtnFace;
  ClientWidth = 537;
  ClientHeight = 315;
  Font->Name = u"ＭＳ ゴシック";
  // A negative font height gives the character height in pixels, 16 here, without internal
  // leading.
  Font->Height = -16;
  OnShow = Method(this, &TTimeSet::FormShow);
  OnClose = Method(this, &TTimeSet::FormClose);

  PageControl1 = new TPageControl(this);
  PageControl1->Name = "PageControl1";
  PageControl1->Parent = this;
  PageControl1->Align = alClient;
  // Setting PageControl adds each sheet in creation order, so tab index 0 is "イベント設定" and index 3
  // is "本体設置設定", the indices CheckInputs uses.
  auto page = [&](const char* name, const char16_t* caption) {
    auto* sheet = new TTabSheet(this);
    sheet->Name = name;
    sheet->PageControl = PageControl1;
    sheet->Caption = caption;
    return sheet;
  };
  TabSheet1 = page("TabSheet1", u"イベント設定");
  TabSheet2 = page("TabSheet2", u"動作設定");
  TabSheet3 = page("TabSheet3", u"時刻設定");
  TabSheet4 = page("TabSheet4", u"本体設置設定");
  PanelEvent = NewPagePanel(this, TabSheet1, "PanelEvent");
  PaneActionSet = NewPagePanel(this, TabSheet2, "PaneActionSet");
  PanelTimeSet = NewPagePanel(this, TabSheet3, "PanelTimeSet");
  PanelSet = NewPagePanel(this, TabSheet4, "PanelSet");

  // "イベント設定": a check box, "判定値" and the value control per row.
  TWinControl* p = PanelEvent;
  ChkBoxBreak = NewCheckBox(this, p, "ChkBoxBreak", u"急ブレーキ", 32, 18, 240, 22);
  ChkBoxKasoku = NewCheckBox(this, p, "ChkBoxKasoku", u"急加速", 32, 48, 240, 22);
  ChkBoxHandle = NewCheckBox(this, p, "ChkBoxHandle", u"急ハンドル", 32, 78, 240, 22);
  ChkBoxSpeedBeyond = NewCheckBox(this, p, "ChkBoxSpeedBeyond", u"速度超過", 32, 108, 240, 22);
  ChkBoxKaitenBeyond = NewCheckBox(this, p, "ChkBoxKaitenBeyond", u"エンジン回転数超過", 32, 138, 240, 22);
  ChkBoxTimeSet = NewCheckBox(this, p, "ChkBoxTimeSet", u"アイドリング時間設定", 32, 168, 240, 22);
  ChkBoxEventHantei = NewCheckBox(this, p, "ChkBoxEventHantei", u"接点入力イベント判定", 32, 198, 240, 22);
  // Only the first four rows switch to the proportional font; the other three rows keep the form's
  // font.
  for (TCheckBox* box : {ChkBoxBreak, ChkBoxKasoku, ChkBoxHandle, ChkBoxSpeedBeyond}) {
    box->ParentFont = false;
    box->Font->Name = u"ＭＳ Ｐゴシック";
    box->Font->Height = -16;
  }
  TLabel** rowLabels[6] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
  const char* rowLabelNames[6] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"};
  // Rows are 30 pixels apart: label i stands at 20 + 30 i, so Label6 at 170 lines up with the
  // idling-minutes edit at 166.
  for (int i = 0; i < 6; ++i) *rowLabels[i] = NewLabel(this, p, rowLabelNames[i], u"判定値", 283, 20 + 30 * i, 64, 16);
  Label7 = NewLabel(this, p, "Label7", u"論理判定", 283, 200, 64, 16);
  CmbBreak = NewDropDownList(this, p, "CmbBreak", 371, 16, 145, 24);
  CmbKasoku = NewDropDownList(this, p, "CmbKasoku", 371, 46, 145, 24);
  CmbHandle = NewDropDownList(this, p, "CmbHandle", 371, 76, 145, 24);
  CmbSpeedBeyond = NewDropDownList(this, p, "CmbSpeedBeyond", 371, 106, 145, 24);
  CmbKaitenBeyond = NewDropDownList(this, p, "CmbKaitenBeyond", 371, 136, 145, 24);
  // Two digits at most, which matches the idle check's limit of 99.
  TxtTimeSet = NewCentredEdit(this, p, "TxtTimeSet", 371, 166, 57, 2, true);
  lblMin = NewLabel(this, p, "lblMin", u"分", 434, 170, 16, 16);
  Panel1 = NewPanel(this, p, "Panel1", 368, 194, 148, 26);
  RadioButtonYes = NewRadioButton(this, Panel1, "RadioButtonYes", u"正", 3, 3, 60, 20);
  RadioButtonNo = NewRadioButton(this, Panel1, "RadioButtonNo", u"負", 75, 3, 60, 20);
  // This default is set before any handler is attached, so it runs nothing.
  RadioButtonYes->Checked = true;
  BtnEventSet =
      NewButton(this, p, "BtnEventSet", u"設定", 283, 237, 100, 30, Method(this, &TTimeSet::BtnEventSetClick));
  BtnEventCancle = NewButton(this, p, "BtnEventCancle", u"キャンセル", 395, 237, 100, 30,
                             Method(this, &TTimeSet::BtnEventCancleClick));
  for (TButton* b : {BtnEventSet, BtnEventCancle}) {
    b->ParentFont = false;
    b->Font->Name = u"ＭＳ ゴシック";
    b->Font->Height = -15;
  }

  // "動作設定": labels at 12, controls at 202.
  p = PaneActionSet;
  Label9 = NewLabel(this, p, "Label9", u"画質設定", 12, 12, 180, 16);
  Label10 = NewLabel(this, p, "Label10", u"カメラ入力選択", 12, 37, 180, 16);
  Label11 = NewLabel(this, p, "Label11", u"音声録音", 12, 62, 180, 16);
  Label12 = NewLabel(this, p, "Label12", u"イベントファイル上書き", 12, 88, 180, 16);
  Label13 = NewLabel(this, p, "Label13", u"危険運転警告音", 12, 114, 180, 16);
  Label14 = NewLabel(this, p, "Label14", u"録画停止タイマー", 12, 142, 180, 16);
  Label15 = NewLabel(this, p, "Label15", u"イベントファイル通知", 12, 170, 180, 16);
  Label16 = NewLabel(this, p, "Label16", u"車両番号", 12, 195, 180, 16);
  Label17 = NewLabel(this, p, "Label17", u"車速係数", 12, 221, 180, 16);
  Label18 = NewLabel(this, p, "Label18", u"エンジン回転係数", 12, 247, 180, 16);
  Panel2 = NewPanel(this, p, "Panel2", 202, 8, 300, 24);
  RdbLSet = NewRadioButton(this, Panel2, "RdbLSet", u"L設定", 0, 2, 90, 20);
  RdbMSet = NewRadioButton(this, Panel2, "RdbMSet", u"M設定", 95, 2, 90, 20);
  RdbHSet = NewRadioButton(this, Panel2, "RdbHSet", u"H設定", 190, 2, 90, 20);
  Panel3 = NewPanel(this, p, "Panel3", 202, 33, 320, 24);
  RdbALLCH = NewRadioButton(this, Panel3, "RdbALLCH", u"全CH", 0, 2, 64, 20);
  Rdb1CH = NewRadioButton(this, Panel3, "Rdb1CH", u"1CH", 66, 2, 60, 20);
  Rdb2CH = NewRadioButton(this, Panel3, "Rdb2CH", u"2CH", 128, 2, 60, 20);
  Rdb3CH = NewRadioButton(this, Panel3, "Rdb3CH", u"3CH", 190, 2, 60, 20);
  Rdb4CH = NewRadioButton(this, Panel3, "Rdb4CH", u"4CH", 252, 2, 60, 20);
  Panel4 = NewPanel(this, p, "Panel4", 202, 58, 200, 24);
  RdbRecordNo = NewRadioButton(this, Panel4, "RdbRecordNo", u"無", 0, 2, 60, 20);
  RdbRecordYes = NewRadioButton(this, Panel4, "RdbRecordYes", u"有", 95, 2, 60, 20);
  Panel5 = NewPanel(this, p, "Panel5", 202, 84, 200, 24);
  RdbFileWriteYes = NewRadioButton(this, Panel5, "RdbFileWriteYes", u"許可", 0, 2, 70, 20);
  RdbFileWriteNo = NewRadioButton(this, Panel5, "RdbFileWriteNo", u"禁止", 95, 2, 70, 20);
  Panel6 = NewPanel(this, p, "Panel6", 202, 110, 200, 24);
  RdbWarningNo = NewRadioButton(this, Panel6, "RdbWarningNo", u"無", 0, 2, 60, 20);
  RdbWarningYes = NewRadioButton(this, Panel6, "RdbWarningYes", u"有", 95, 2, 60, 20);
  CmbStopTime = NewDropDownList(this, p, "CmbStopTime", 202, 138, 145, 24);
  FillList(CmbStopTime, std::vector<UnicodeString>(setupini::StopTimerCaptions,
                                                   setupini::StopTimerCaptions + setupini::StopTimerChoices));
  // FillList leaves nothing chosen, so the stop timer is set to start on its first choice.
  CmbStopTime->ItemIndex = 0;
  Panel7 = NewPanel(this, p, "Panel7", 202, 166, 150, 24);
  RdbFileNoticeNo = NewRadioButton(this, Panel7, "RdbFileNoticeNo", u"無", 0, 2, 60, 20);
  RdbFileNoticeYes = NewRadioButton(this, Panel7, "RdbFileNoticeYes", u"有", 70, 2, 60, 20);
  Label19 = NewLabel(this, p, "Label19", u"ファイル件数", 360, 170, 96, 16);
  // Five digits allow up to 99999; the check rejects values above 8000.
  TxtFileCount = NewCentredEdit(this, p, "TxtFileCount", 464, 166, 50, 5, true);
  // Eight characters and not digits-only, because letters are allowed; the check then needs
  // exactly eight digits or capitals.
  TxtNumber = NewCentredEdit(this, p, "TxtNumber", 202, 191, 103, 8, false);
  // Both coefficient fields take up to four characters; IsCoefficientText and CoefficientInRange
  // check their format and range.
  TxTModulus = NewCentredEdit(this, p, "TxTModulus", 202, 217, 50, 4, false);
  TxtKaitenModulus = NewCentredEdit(this, p, "TxtKaitenModulus", 202, 243, 50, 4, false);
  BtnActionSet =
      NewButton(this, p, "BtnActionSet", u"設定", 321, 242, 100, 30, Method(this, &TTimeSet::BtnActionSetClick));
  BtnActionCancle = NewButton(this, p, "BtnActionCancle", u"キャンセル", 430, 242, 100, 30,
                              Method(this, &TTimeSet::BtnActionCancleClick));
  // These defaults are set before the notice buttons' handlers are attached, so checking
  // RdbFileNoticeNo here does not disable the file count.
  RdbLSet->Checked = true;
  RdbALLCH->Checked = true;
  RdbRecordNo->Checked = true;
  RdbFileWriteYes->Checked = true;
  RdbWarningNo->Checked = true;
  RdbFileNoticeNo->Checked = true;

  // "時刻設定"
  p = PanelTimeSet;
  LabelDate = NewLabel(this, p, "LabelDate", u"日付：", 140, 62, 80, 16);
  DateTimePicker1 = new TDateTimePicker(this);
  DateTimePicker1->Name = "DateTimePicker1";
  DateTimePicker1->Parent = p;
  DateTimePicker1->SetBounds(232, 53, 106, 28);
  DateTimePicker1->Kind = dtkDate;
  // The formats fix the shape of DisplayText, which ClockRecord writes to the clock file.
  DateTimePicker1->Format = u"yyyy/MM/dd";
  DateTimePicker1->MinDate = EncodeDate(2001, 1, 1);
  DateTimePicker1->MaxDate = EncodeDate(2037, 12, 31);
  LabelTime = NewLabel(this, p, "LabelTime", u"時刻：", 140, 112, 80, 16);
  DateTimePicker2 = new TDateTimePicker(this);
  DateTimePicker2->Name = "DateTimePicker2";
  DateTimePicker2->Parent = p;
  DateTimePicker2->SetBounds(232, 107, 106, 28);
  DateTimePicker2->Kind = dtkTime;
  DateTimePicker2->Format = u"HH:mm";
  BtnDateTimeSet = NewButton(this, p, "BtnDateTimeSet", u"時刻のみ設定", 153, 170, 110, 30,
                             Method(this, &TTimeSet::BtnDateTimeSetClick));
  BtnDateTimeCancle = NewButton(this, p, "BtnDateTimeCancle", u"キャンセル", 278, 170, 100, 30,
                                Method(this, &TTimeSet::BtnDateTimeCancleClick));

  // "本体設置設定"
  p = PanelSet;
  Label20 = NewLabel(this, p, "Label20", u"下方向", 28, 22, 64, 16);
  CmbSetDirection = NewDropDownList(this, p, "CmbSetDirection", 114, 18, 79, 24);
  Label21 = NewLabel(this, p, "Label21", u"進行方向", 28, 52, 64, 16);
  CmbMoveDirection = NewDropDownList(this, p, "CmbMoveDirection", 114, 48, 79, 24);
  PanelImage = NewPanel(this, p, "PanelImage", 240, 18, 276, 175);
  ImageSet = new TImage(this);
  ImageSet->Name = "ImageSet";
  ImageSet->Parent = PanelImage;
  ImageSet->Align = alClient;
  ImageSet->Stretch = true;
  // Drawn once at construction; the picture does not change with the chosen faces.
  DrawRecorderBody();
  BtnSet = NewButton(this, p, "BtnSet", u"設定", 305, 234, 100, 30, Method(this, &TTimeSet::BtnSetClick));
  BtnCalcle =
      NewButton(this, p, "BtnCalcle", u"キャンセル", 430, 234, 100, 30, Method(this, &TTimeSet::BtnCalcleClick));

  // The handlers, once the form's own states are set.
  CmbBreak->OnSelect = Method(this, &TTimeSet::CmbBreakSelect);
  CmbKasoku->OnSelect = Method(this, &TTimeSet::CmbKasokuSelect);
  CmbHandle->OnSelect = Method(this, &TTimeSet::CmbHandleSelect);
  CmbSpeedBeyond->OnSelect = Method(this, &TTimeSet::CmbSpeedBeyondSelect);
  CmbKaitenBeyond->OnSelect = Method(this, &TTimeSet::CmbKaitenBeyondSelect);
  CmbSetDirection->OnSelect = Method(this, &TTimeSet::CmbSetDirectionSelect);
  ChkBoxBreak->OnClick = Method(this, &TTimeSet::ChkBoxBreakClick);
  ChkBoxKasoku->OnClick = Method(this, &TTimeSet::ChkBoxKasokuClick);
  ChkBoxHandle->OnClick = Method(this, &TTimeSet::ChkBoxHandleClick);
  ChkBoxSpeedBeyond->OnClick = Method(this, &TTimeSet::ChkBoxSpeedBeyondClick);
  ChkBoxKaitenBeyond->OnClick = Method(this, &TTimeSet::ChkBoxKaitenBeyondClick);
  ChkBoxTimeSet->OnClick = Method(this, &TTimeSet::ChkBoxTimeSetClick);
  ChkBoxEventHantei->OnClick = Method(this, &TTimeSet::ChkBoxEventHanteiClick);
  RdbFileNoticeYes->OnClick = Method(this, &TTimeSet::RdbFileNoticeYesClick);
  RdbFileNoticeNo->OnClick = Method(this, &TTimeSet::RdbFileNoticeNoClick);
  // Enter and Esc on the first page's controls act as that page's "設定" and "キャンセル". The second
  // page's controls use the second pair below, and the last two pages get no key handler.
  for (TWinControl* c : std::initializer_list<TWinControl*>{ChkBoxBreak, ChkBoxKasoku, ChkBoxHandle, ChkBoxSpeedBeyond,
                                                            ChkBoxKaitenBeyond, ChkBoxTimeSet, ChkBoxEventHantei,
                                                            RadioButtonYes, RadioButtonNo, TxtTimeSet})
    c->OnKeyDown = Method(this, &TTimeSet::ChkBoxBreakKeyDown);
  for (TWinControl* c : std::initializer_list<TWinControl*>{
           RdbLSet,          RdbMSet,        RdbHSet,      RdbALLCH,      Rdb1CH,
           Rdb2CH,           Rdb3CH,         Rdb4CH,       RdbRecordNo,   RdbRecordYes,
           RdbFileWriteYes,  RdbFileWriteNo, RdbWarningNo, RdbWarningYes, RdbFileNoticeNo,
           RdbFileNoticeYes, TxtFileCount,   TxtNumber,    TxTModulus,    TxtKaitenModulus})
    c->OnKeyDown = Method(this, &TTimeSet::RdbLSetKeyDown);

  // Each showing switches to the first page, so this only matters before the first showing.
  PageControl1->ActivePage = TabSheet2;
}

// The recorder body seen from its right side with its front to the right: the
// six faces and their sensor axes.
void TTimeSet::DrawRecorderBody() {
  // Drawn at the image panel's own 276 by 175 size, so the stretched image is not scaled.
  TBitmap bitmap(276, 175);
  TCanvas* c = bitmap.Canvas;
  c->Brush->Color = clWhite;
  c->FillRect(Rect(0, 0, 276, 175));
  // cx, cy is where the body's centre, at(0, 0, 0), lands in the bitmap.
  const int cx = 146, cy = 96;
  // An oblique projection: x goes right 50 pixels per unit, z goes up 27, and depth y goes right
  // 22 and up 16. For example, at(1, -1, 1) gives (146 + 50 - 22, 96 - (27 - 16)) = (174, 85), and
  // at(-1, -1, -1) gives (74, 139); both are inside the bitmap.
  auto at = [&](double x, double y, double z) {
    return Point(cx + static_cast<int>(x * 50 + y * 22), cy - static_cast<int>(z * 27 + y * 16));
  };
  // The three faces in view: 右面 (towards the viewer), 上面 and 前面.
  c->Pen->Color = clBlack;
  c->Pen->Width = 1;
  const TPoint right[4] = {at(-1, -1, -1), at(1, -1, -1), at(1, -1, 1), at(-1, -1, 1)};
  const TPoint top[4] = {at(-1, -1, 1), at(1, -1, 1), at(1, 1, 1), at(-1, 1, 1)};
  const TPoint front[4] = {at(1, -1, -1), at(1, 1, -1), at(1, 1, 1), at(1, -1, 1)};
  c->Brush->Color = TColor(0xD8D8D8);
  // Polygon's count is the last index, so 3 draws all four corners. The front is drawn last, so
  // its edges lie over the other two faces.
  c->Polygon(right, 3);
  c->Brush->Color = TColor(0xF0F0F0);
  c->Polygon(top, 3);
  c->Brush->Color = TColor(0xB8B8B8);
  c->Polygon(front, 3);
  // An arrow out of each face, from where the face meets the outline in view,
  // named with its face and axis.
  struct Arrow {
    double x0, y0, z0, x1, y1, z1;
    const char16_t* text;
    int dx, dy;  // where the name stands from the arrow's tip
  } arrows[] = {
      {1, 0, 0, 1.7, 0, 0, u"前面 +X", -10, 8},    {-1, -1, 0, -1.7, -1, 0, u"背面 −X", -26, -20},
      {0, 0, 1, 0, 0, 2.1, u"上面 +Z", -64, -8},   {0, -1, -1, 0, -1, -1.75, u"下面 −Z", 6, -8},
      {0, -1, 0, 0, -2.3, 0, u"右面 −Y", -66, -4}, {0, 1, 1, 0, 2.3, 1, u"左面 +Y", 6, -12},
  };
  c->Pen->Color = TColor(0x0000C0);
  c->Pen->Width = 2;
  c->Font->Name = u"ＭＳ ゴシック";
  c->Font->Height = -12;
  c->Font->Color = clBlack;
  // A clear brush keeps the names from painting a box over the arrows.
  c->Brush->Style = bsClear;
  for (const Arrow& a : arrows) {
    // Each arrow runs from a point on its face to a point further out along the face's axis, so
    // the hidden back, bottom and left faces still show an arrow.
    TPoint from = at(a.x0, a.y0, a.z0), to = at(a.x1, a.y1, a.z1);
    c->MoveTo(from.X, from.Y);
    c->LineTo(to.X, to.Y);
    // A dot about 7 pixels across marks the tip, and the name is placed at dx, dy from it.
    c->Ellipse(to.X - 3, to.Y - 3, to.X + 4, to.Y + 4);
    c->TextOut(to.X + a.dx, to.Y + a.dy, a.text);
  }
  TJPEGImage jpeg;
  jpeg.CompressionQuality = 95;
  // The bitmap becomes a JPEG at quality 95 before it goes into the picture.
  jpeg.Assign(&bitmap);
  ImageSet->Picture->Assign(&jpeg);
}

void TTimeSet::FormShow(TObject*) {
  try {
    // Every showing starts on the first page with the pickers at the current date and time.
    PageControl1->TabIndex = 0;
    DateTimePicker1->Date = Date();
    DateTimePicker2->Time = Time();
    // The lists are refilled with nothing chosen before the file is loaded into the controls.
    SetBreakList();
    SetKasokuList();
    SetHanleList();
    SetSpeedBeyondList();
    SetKaitenBeyondList();
    SetDirectionList();
    // The moving-direction list is refilled with all faces; it narrows only when a downward face
    // is chosen.
    SetMoveDirectionList();
    // Recomputed on every showing, since FSetPath may change between showings.
    FIniFileName = RecorderFilePath(FSetPath, setupini::FileName);
    FLoaded = false;
    LoadFromFile();
    // Set only after LoadFromFile returns; a throw from the load skips this line and leaves
    // FLoaded false.
    FLoaded = true;
  } catch (const Exception& e) {
    LogFailure("TTimeSet::FormShow", e);
  }
  // A separate try, so the password is still read when the load failed, and the "設定" buttons then
  // gate on it.
  try {
    FPassword = PWChange->GetPassword();
  } catch (const Exception& e) {
    LogFailure("TTimeSet::FormShow", e);
  }
}

// Closing only hides the form, keeping the instance and its state for the next showing.
void TTimeSet::FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

// Each builder logs its own failure, so FormShow goes on to the next list.
#define LIST_BUILDER(Builder, List, Items)  \
  void TTimeSet::Builder() {                \
    try {                                   \
      FillList(List, Items);                \
    } catch (const Exception& e) {          \
      LogFailure("TTimeSet::" #Builder, e); \
    }                                       \
  }
LIST_BUILDER(SetBreakList, CmbBreak, GList())
LIST_BUILDER(SetKasokuList, CmbKasoku, GList())
LIST_BUILDER(SetHanleList, CmbHandle, GList())
LIST_BUILDER(SetDirectionList, CmbSetDirection, Faces())
LIST_BUILDER(SetMoveDirectionList, CmbMoveDirection, Faces())
#undef LIST_BUILDER

void TTimeSet::SetSpeedBeyondList() {
  try {
    std::vector<UnicodeString> items{u"-"};
    // Index i stands for i × 10 km/h: index 3 is "30km/h", and index 0 is "-".
    for (int i = 1; i < setupini::SpeedChoices; ++i) items.push_back(IntToStr(i * 10) + u"km/h");
    FillList(CmbSpeedBeyond, items);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::SetSpeedBeyondList", e);
  }
}

void TTimeSet::SetKaitenBeyondList() {
  try {
    std::vector<UnicodeString> items{u"-"};
    // Offset by one: index i stands for (i + 1) × 1000 rpm, so index 1 is "2000rpm" and the list
    // never offers 1000rpm.
    for (int i = 1; i < setupini::EngineChoices; ++i) items.push_back(IntToStr((i + 1) * 1000) + u"rpm");
    FillList(CmbKaitenBeyond, items);
  } catch (const Exception& e) {
    LogFailure("TTimeSet::SetKaitenBeyondList", e);
  }
}

bool TTimeSet::IsAllDigits(const char* text) {
  // Null and empty both give false; otherwise every byte up to the zero byte must be '0' to '9'.
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}
