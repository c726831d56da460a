// The viewer settings dialog's window: its pages and controls, showing, the
// colour swatches, cancel and the keys of the contact-name fields.
#include <rtl/Exception.h>

#include "settings/PWChange.h"
#include "settings/SettingsForms.h"
#include "shellcore/ViewerIni.h"

// Stays null until something else assigns it; nothing in this file sets it.
TPWChange* PWChange = nullptr;

namespace {

using settingsforms::NewButton;
using settingsforms::NewEdit;
using settingsforms::NewLabel;

// A page's three password fields: at most 8 characters, each shown as "*".
TEdit* NewPasswordEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
                       int tabOrder) {
  // tabOrder is the field's index 0 to 2 on its page, so old, new and confirmation are reached in
  // that order, before the buttons at 3 and 4.
  TEdit* edit = NewEdit(owner, parent, name, left, top, width, 24);
  edit->MaxLength = 8;
  edit->PasswordChar = u'*';
  edit->TabOrder = tabOrder;
  return edit;
}

// A colour swatch: a 33 x 20 panel holding a 29 x 16 label in the lamp colour.
TLabel* NewSwatch(TComponent* owner, TWinControl* parent, const char* panelName, const char* labelName, int left,
                  int top, TColor color, TPanel*& panel) {
  // The panel and its label are both owned by owner, so the form frees them. The panel comes back
  // through the reference so the caller can wire its click as well.
  panel = new TPanel(owner);
  panel->Name = panelName;
  panel->Parent = parent;
  panel->SetBounds(left, top, 33, 20);
  panel->Caption = u"";
  panel->Cursor = crHandPoint;
  panel->TabStop = false;
  // The label sits 2 pixels inside the panel on every side (33 - 29 = 4, 20 - 16 = 4), which
  // leaves a frame around the colour.
  TLabel* label = NewLabel(owner, panel, labelName, u"", 2, 2, 29, 16);
  // With AutoSize off, the empty caption cannot shrink the label to nothing. With Transparent off,
  // Color paints the whole 29 x 16 area.
  label->AutoSize = false;
  label->Transparent = false;
  label->Cursor = crHandPoint;
  label->Color = color;
  return label;
}

// These are the starting colours given to every ON and every OFF swatch when it is built.
const TColor LampOnDefault = TColor(viewerini::DefaultLampOnColor);
const TColor LampOffDefault = TColor(viewerini::DefaultLampOffColor);

}  // namespace

// BuildControls must run first, because the loop below writes to edits that it creates.
TPWChange::TPWChange(TComponent* Owner) : TForm(Owner) {
  BuildControls();
  for (TEdit* edit : {EditOld, EditNew, EditConf, TxtOldPwd, TxtNewPwd, TxtNewPwdCheck}) edit->Text = u"";
  Caption = u"ビューア設定";
}

TPWChange::~TPWChange() = default;

void TPWChange::BuildControls() {
  // An empty BorderIcons set leaves the title bar with no close box, so the page buttons are the
  // way out of the dialog.
  BorderStyle = bsToolWindow;
  BorderIcons = TBorderIcons();
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  ClientWidth = 399;
  ClientHeight = 290;
  Font->Name = u"ＭＳ ゴシック";
  Font->Height = -16;
  // FormShow runs on every showing, not only the first, and it is what resets the fields.
  OnShow = Method(this, &TPWChange::FormShow);

  PageControl1 = new TPageControl(this);
  PageControl1->Name = "PageControl1";
  PageControl1->Parent = this;
  PageControl1->SetBounds(0, 0, 401, 289);
  // Tabs use a 13-pixel font. Each sheet turns ParentFont off and sets 16 pixels, so the page
  // contents are larger than the tab captions.
  PageControl1->Font->Height = -13;
  auto page = [&](const char* name, const char16_t* caption) {
    auto* sheet = new TTabSheet(this);
    sheet->Name = name;
    sheet->PageControl = PageControl1;
    sheet->Caption = caption;
    sheet->ParentFont = false;
    sheet->Font->Name = u"ＭＳ ゴシック";
    sheet->Font->Height = -16;
    return sheet;
  };
  // Creation order fixes the tab order: TabSheet3 becomes index 0, which FormShow relies on when
  // it sets ActivePageIndex to 0.
  TabSheet3 = page("TabSheet3", u"管理者パスワード");
  TabSheet1 = page("TabSheet1", u"起動パスワード");
  TabSheet2 = page("TabSheet2", u"ビューアシステム設定");

  // The two password pages share one layout: a heading, old, new and its
  // confirmation, "変更" and "キャンセル", in that keyboard order.
  struct PasswordPage {
    TTabSheet* page;
    const char16_t* heading;
    int headingWidth;
    int editWidth;
    // labels[0] is the heading; labels 1 to 3 and edits 0 to 2 pair with fieldCaptions and the top
    // arrays by index.
    TLabel** labels[4];
    const char* labelNames[4];
    // These hold the addresses of the form's own fields, so writing through them in the loop sets
    // TxtOldPwd, EditOld and the rest.
    TEdit** edits[3];
    const char* editNames[3];
    TButton** ok;
    const char* okName;
    TButton** cancel;
    const char* cancelName;
    TNotifyEvent onOk, onCancel;
    TKeyEvent onKey;
  };
  // Index 0 is the administrator page and index 1 the start-up page; only the heading, the widths,
  // the names and the handlers differ between them.
  const PasswordPage passwordPages[2] = {
      {TabSheet3,
       u"管理者パスワードを入力",
       176,
       121,
       {&Label1, &Label2, &Label3, &Label5},
       {"Label1", "Label2", "Label3", "Label5"},
       {&TxtOldPwd, &TxtNewPwd, &TxtNewPwdCheck},
       {"TxtOldPwd", "TxtNewPwd", "TxtNewPwdCheck"},
       &BtnOk,
       "BtnOk",
       &BtnCanclePwd,
       "BtnCanclePwd",
       Method(this, &TPWChange::BtnOkClick),
       Method(this, &TPWChange::BtnCanclePwdClick),
       Method(this, &TPWChange::TxtOldPwdKeyDown)},
      {TabSheet1,
       u"パスワードを入力",
       128,
       117,
       {&LabelHeader, &LabelOldPsw, &LabelNewPsw, &LabelNewPsw2},
       {"LabelHeader", "LabelOldPsw", "LabelNewPsw", "LabelNewPsw2"},
       {&EditOld, &EditNew, &EditConf},
       {"EditOld", "EditNew", "EditConf"},
       &ButtonOK,
       "ButtonOK",
       &ButtonCancel,
       "ButtonCancel",
       Method(this, &TPWChange::ButtonOKClick),
       Method(this, &TPWChange::ButtonCancelClick),
       Method(this, &TPWChange::EditOldKeyDown)},
  };
  // All three arrays are shared by both pages by index: 0 old, 1 new, 2 confirmation. Each label
  // sits 4 or 5 pixels below its edit's top.
  const char16_t* const fieldCaptions[3] = {u"古いパスワード", u"新しいパスワード", u"新しいパスワード（確認）"};
  const int fieldWidths[3] = {112, 128, 192};
  const int labelTops[3] = {59, 88, 119};
  const int editTops[3] = {54, 84, 115};
  // For example, the administrator page gets Label2 "古いパスワード" at (41, 59) with width 112, and
  // TxtOldPwd at (233, 54) with width 121 and tab order 0.
  for (const PasswordPage& p : passwordPages) {
    *p.labels[0] = NewLabel(this, p.page, p.labelNames[0], p.heading, 28, 10, p.headingWidth, 16);
    // All three fields of a page share that page's one key handler.
    for (int i = 0; i < 3; ++i) {
      *p.labels[i + 1] =
          NewLabel(this, p.page, p.labelNames[i + 1], fieldCaptions[i], 41, labelTops[i], fieldWidths[i], 16);
      *p.edits[i] = NewPasswordEdit(this, p.page, p.editNames[i], 233, editTops[i], p.editWidth, i);
      (*p.edits[i])->OnKeyDown = p.onKey;
    }
    *p.ok = NewButton(this, p.page, p.okName, u"変更", 164, 170, 69, 22, p.onOk);
    (*p.ok)->TabOrder = 3;
    *p.cancel = NewButton(this, p.page, p.cancelName, u"キャンセル", 252, 170, 89, 22, p.onCancel);
    (*p.cancel)->TabOrder = 4;
  }

  // System page.
  LableSetenName = NewLabel(this, TabSheet2, "LableSetenName", u"接点名称設定", 31, 10, 96, 16);
  // The ON and OFF headings sit above the swatch columns at left 270 and 318.
  LableOn = NewLabel(this, TabSheet2, "LableOn", u"ON", 278, 10, 16, 16);
  LableOff = NewLabel(this, TabSheet2, "LableOff", u"OFF", 323, 10, 24, 16);
  LableSeten1 = NewLabel(this, TabSheet2, "LableSeten1", u"接点1", 44, 35, 40, 16);
  LableSeten2 = NewLabel(this, TabSheet2, "LableSeten2", u"接点2", 44, 61, 40, 16);
  LableSeten3 = NewLabel(this, TabSheet2, "LableSeten3", u"接点3", 44, 87, 40, 16);
  Label4 = NewLabel(this, TabSheet2, "Label4", u"接点4", 44, 113, 40, 16);
  // Pointers to the four name fields let one loop create them; tab orders 0 to 3 put them ahead of
  // CmbMenuSet at 4.
  TEdit** names[4] = {&TxtSeten1, &TxtSeten2, &TxtSeten3, &TxtSeten4};
  const char* nameNames[4] = {"TxtSeten1", "TxtSeten2", "TxtSeten3", "TxtSeten4"};
  const int nameTops[4] = {32, 58, 84, 110};
  // All four fields share TxtSeten1KeyDown, so Enter saves and Esc hides from any of them.
  for (int i = 0; i < 4; ++i) {
    *names[i] = NewEdit(this, TabSheet2, nameNames[i], 111, nameTops[i], 153, 24);
    (*names[i])->MaxLength = 8;
    (*names[i])->TabOrder = i;
    (*names[i])->OnKeyDown = Method(this, &TPWChange::TxtSeten1KeyDown);
  }
  // Each contact gets an ON swatch at left 270 and an OFF swatch at 318, on its name field's row.
  const int swatchTops[4] = {31, 58, 84, 110};
  LableSeten1On =
      NewSwatch(this, TabSheet2, "PanelSeten1On", "LableSeten1On", 270, swatchTops[0], LampOnDefault, PanelSeten1On);
  LableSeten2On =
      NewSwatch(this, TabSheet2, "PanelSeten2On", "LableSeten2On", 270, swatchTops[1], LampOnDefault, PanelSeten2On);
  LableSeten3On =
      NewSwatch(this, TabSheet2, "PanelSeten3On", "LableSeten3On", 270, swatchTops[2], LampOnDefault, PanelSeten3On);
  LableSeten4On =
      NewSwatch(this, TabSheet2, "PanelSeten4On", "LableSeten4On", 270, swatchTops[3], LampOnDefault, PanelSeten4On);
  LableSeten1Off = NewSwatch(this, TabSheet2, "PanelSeten1Off", "LableSeten1Off", 318, swatchTops[0], LampOffDefault,
                             PanelSeten1Off);
  LableSeten2Off = NewSwatch(this, TabSheet2, "PanelSeten2Off", "LableSeten2Off", 318, swatchTops[1], LampOffDefault,
                             PanelSeten2Off);
  LableSeten3Off = NewSwatch(this, TabSheet2, "PanelSeten3Off", "LableSeten3Off", 318, swatchTops[2], LampOffDefault,
                             PanelSeten3Off);
  LableSeten4Off = NewSwatch(this, TabSheet2, "PanelSeten4Off", "LableSeten4Off", 318, swatchTops[3], LampOffDefault,
                             PanelSeten4Off);
  // A click on a swatch's frame or on its label chooses its colour; contact 4's
  // OFF swatch answers on its label only.
  PanelSeten1On->OnClick = LableSeten1On->OnClick = Method(this, &TPWChange::LableSeten1OnClick);
  PanelSeten2On->OnClick = LableSeten2On->OnClick = Method(this, &TPWChange::LableSeten2OnClick);
  PanelSeten3On->OnClick = LableSeten3On->OnClick = Method(this, &TPWChange::LableSeten3OnClick);
  PanelSeten4On->OnClick = LableSeten4On->OnClick = Method(this, &TPWChange::LableSeten4OnClick);
  PanelSeten1Off->OnClick = LableSeten1Off->OnClick = Method(this, &TPWChange::LableSeten1OffClick);
  PanelSeten2Off->OnClick = LableSeten2Off->OnClick = Method(this, &TPWChange::LableSeten2OffClick);
  PanelSeten3Off->OnClick = LableSeten3Off->OnClick = Method(this, &TPWChange::LableSeten3OffClick);
  LableSeten4Off->OnClick = Method(this, &TPWChange::LableSeten4OffClick);

  // No items are added here. FormShow clears and fills both combos on every showing.
  LableMenuSet = NewLabel(this, TabSheet2, "LableMenuSet", u"画面表示設定", 44, 142, 96, 16);
  CmbMenuSet = new TComboBox(this);
  CmbMenuSet->Name = "CmbMenuSet";
  CmbMenuSet->Parent = TabSheet2;
  // csDropDownList allows only the listed items; no value can be typed.
  CmbMenuSet->Style = csDropDownList;
  CmbMenuSet->SetBounds(163, 136, 101, 24);
  CmbMenuSet->TabOrder = 4;
  LableTimeSet = NewLabel(this, TabSheet2, "LableTimeSet", u"日替り時刻設定", 44, 167, 112, 16);
  DateTimePicker1 = new TDateTimePicker(this);
  DateTimePicker1->Name = "DateTimePicker1";
  DateTimePicker1->Parent = TabSheet2;
  // The "H時" format shows only the hour of the chosen time.
  DateTimePicker1->Kind = dtkTime;
  DateTimePicker1->Format = u"H時";
  DateTimePicker1->SetBounds(163, 162, 61, 24);
  DateTimePicker1->TabOrder = 5;
  LblSpeedShowSet = NewLabel(this, TabSheet2, "LblSpeedShowSet", u"速度表示", 44, 194, 64, 16);
  CmbSpeedShowSet = new TComboBox(this);
  CmbSpeedShowSet->Name = "CmbSpeedShowSet";
  CmbSpeedShowSet->Parent = TabSheet2;
  CmbSpeedShowSet->Style = csDropDownList;
  CmbSpeedShowSet->SetBounds(163, 192, 101, 24);
  // BtnSet and BtnCancle take tab orders 6 and 7, and CmbSpeedShowSet gets 8 after them. Tab
  // therefore reaches the speed combo last, although it sits above the buttons.
  BtnSet = NewButton(this, TabSheet2, "BtnSet", u"設定", 166, 226, 84, 25, Method(this, &TPWChange::BtnSetClick));
  BtnSet->TabOrder = 6;
  BtnCancle = NewButton(this, TabSheet2, "BtnCancle", u"キャンセル", 267, 226, 84, 25,
                        Method(this, &TPWChange::BtnCancleClick));
  BtnCancle->TabOrder = 7;
  CmbSpeedShowSet->TabOrder = 8;

  // The dialog starts on the administrator page; FormShow selects the same page again by index on
  // each showing.
  PageControl1->ActivePage = TabSheet3;
}

void TPWChange::FormShow(TObject*) {
  // Failures leave the dialog as far as it got, without a log line.
  try {
    // Index 0 is TabSheet3, the first sheet created.
    PageControl1->ActivePageIndex = 0;
    // Clears all six password fields, so typing from an earlier showing never carries over.
    for (TEdit* edit : {EditOld, EditNew, EditConf, TxtOldPwd, TxtNewPwd, TxtNewPwdCheck}) edit->Text = u"";
    CmbMenuSet->Items->Clear();
    CmbMenuSet->Items->Add(u"2画面表示");
    CmbMenuSet->Items->Add(u"4画面表示");
    // The defaults are four-screen display and GPS. LoadFromIniFile runs only after both lists are
    // filled, so it can select from them.
    CmbMenuSet->ItemIndex = 1;
    CmbSpeedShowSet->Items->Clear();
    CmbSpeedShowSet->Items->Add(u"GPS");
    CmbSpeedShowSet->Items->Add(u"車速信号");
    CmbSpeedShowSet->ItemIndex = 0;
    LoadFromIniFile();
  } catch (...) {
  }
}

void TPWChange::ChooseColor(TLabel* swatch) {
  // A new chooser for each click: black, no custom colours, the short form.
  delete FColorDialog;
  FColorDialog = new TColorDialog(this);
  FColorDialog->Color = clBlack;
  // Execute returns false on cancel, which leaves the swatch unchanged. Each chooser opens at
  // black, not at the swatch's current colour.
  if (FColorDialog->Execute()) swatch->Color = FColorDialog->Color;
}

// Each generated handler logs under its own name, e.g. "TPWChange::LableSeten1OnClick" for contact
// 1's ON swatch.
#define SWATCH_HANDLER(Handler, Swatch)                     \
  void TPWChange::Handler(TObject*) {                       \
    try {                                                   \
      ChooseColor(Swatch);                                  \
    } catch (const Exception& e) {                          \
      settingsforms::LogFailure("TPWChange::" #Handler, e); \
    }                                                       \
  }
SWATCH_HANDLER(LableSeten1OnClick, LableSeten1On)
SWATCH_HANDLER(LableSeten1OffClick, LableSeten1Off)
SWATCH_HANDLER(LableSeten2OnClick, LableSeten2On)
SWATCH_HANDLER(LableSeten2OffClick, LableSeten2Off)
SWATCH_HANDLER(LableSeten3OnClick, LableSeten3On)
SWATCH_HANDLER(LableSeten3OffClick, LableSeten3Off)
SWATCH_HANDLER(LableSeten4OnClick, LableSeten4On)
SWATCH_HANDLER(LableSeten4OffClick, LableSeten4Off)
#undef SWATCH_HANDLER

void TPWChange::BtnCancleClick(TObject*) {
  try {
    // Only hides: unsaved edits stay in the controls until the next showing's FormShow resets and
    // reloads them.
    Hide();
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::BtnCancleClick", e);
  }
}

void TPWChange::TxtSeten1KeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    // Enter saves the system page and Esc hides the dialog. Key is never changed, so a key cannot
    // match both checks.
    if (Key == VK_RETURN) BtnSetClick(Sender);
    if (Key == VK_ESCAPE) BtnCancleClick(Sender);
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::TxtSeten1KeyDown", e);
  }
}
