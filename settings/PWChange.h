// The viewer settings dialog "ビューア設定": three pages in one page control.
//
// - "管理者パスワード" changes the administrator password ([SYSTEM] p_k of the
//   viewer's settings file), which guards writing the recorder's files and
//   deleting recordings; GetPassword reads it for every guard, shown or not.
// - "起動パスワード" changes the start-up password (MainForm->FPassword, saved as
//   [SYSTEM] p_m by TMainForm::SaveViewerIni).
// - "ビューアシステム設定" edits the contact names and lamp colours, the recorder
//   kind (two or four cameras), the day-change hour and the speed source, and
//   applies them at once to the player, the main window, the lamp panel and the
//   chart when saved.
//
// Created once at start-up, shown without blocking by the main window's
// viewer-settings button, hidden (never freed) when left. Every showing starts on
// the administrator page with empty password fields and reloads the system page
// from the file. A password or setting change is reported as saved only once it
// is in the file; a failed save says so and leaves the dialog open. Main thread
// only. The feature files: PWChangeForm (window, swatches, keys), PWChangePasswords
// (the two password pages and the stored administrator password), PWChangeSystem
// (loading, saving and applying the system page).
#pragma once

#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

class TPWChange : public TForm {
 public:
  explicit TPWChange(TComponent* Owner);
  ~TPWChange() override;

  TPageControl* PageControl1;
  TTabSheet* TabSheet3;  // "管理者パスワード"
  TTabSheet* TabSheet1;  // "起動パスワード"
  TTabSheet* TabSheet2;  // "ビューアシステム設定"

  // Administrator password page.
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label5;
  TEdit* TxtOldPwd;
  TEdit* TxtNewPwd;
  TEdit* TxtNewPwdCheck;
  TButton* BtnOk;
  TButton* BtnCanclePwd;

  // Start-up password page.
  TLabel* LabelHeader;
  TLabel* LabelOldPsw;
  TLabel* LabelNewPsw;
  TLabel* LabelNewPsw2;
  TEdit* EditOld;
  TEdit* EditNew;
  TEdit* EditConf;
  TButton* ButtonOK;
  TButton* ButtonCancel;

  // System page.
  TLabel* LableSetenName;
  TLabel* LableOn;
  TLabel* LableOff;
  TLabel* LableSeten1;
  TLabel* LableSeten2;
  TLabel* LableSeten3;
  TLabel* Label4;
  TEdit* TxtSeten1;
  TEdit* TxtSeten2;
  TEdit* TxtSeten3;
  TEdit* TxtSeten4;
  TPanel* PanelSeten1On;
  TPanel* PanelSeten2On;
  TPanel* PanelSeten3On;
  TPanel* PanelSeten4On;
  TPanel* PanelSeten1Off;
  TPanel* PanelSeten2Off;
  TPanel* PanelSeten3Off;
  TPanel* PanelSeten4Off;
  TLabel* LableSeten1On;
  TLabel* LableSeten2On;
  TLabel* LableSeten3On;
  TLabel* LableSeten4On;
  TLabel* LableSeten1Off;
  TLabel* LableSeten2Off;
  TLabel* LableSeten3Off;
  TLabel* LableSeten4Off;
  TLabel* LableMenuSet;
  TComboBox* CmbMenuSet;
  TLabel* LableTimeSet;
  TDateTimePicker* DateTimePicker1;
  TLabel* LblSpeedShowSet;
  TComboBox* CmbSpeedShowSet;
  TButton* BtnSet;
  TButton* BtnCancle;

  // The current administrator password in plain: "" when none is set, the
  // installation's default for the stored marker, and UnreadablePassword (which
  // no typed password matches) when the stored value cannot be read. Reads the
  // file on every call; uses no state of the dialog.
  AnsiString GetPassword();

  void FormShow(TObject* Sender);
  void LableSeten1OnClick(TObject* Sender);
  void LableSeten1OffClick(TObject* Sender);
  void LableSeten2OnClick(TObject* Sender);
  void LableSeten2OffClick(TObject* Sender);
  void LableSeten3OnClick(TObject* Sender);
  void LableSeten3OffClick(TObject* Sender);
  void LableSeten4OnClick(TObject* Sender);
  void LableSeten4OffClick(TObject* Sender);
  void BtnCancleClick(TObject* Sender);
  void TxtSeten1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // Password pages.
  void BtnOkClick(TObject* Sender);
  void BtnCanclePwdClick(TObject* Sender);
  void TxtOldPwdKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void ButtonOKClick(TObject* Sender);
  void ButtonCancelClick(TObject* Sender);
  void EditOldKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // System page.
  void LoadFromIniFile();
  void BtnSetClick(TObject* Sender);

 private:
  void BuildControls();
  // One colour choice for a swatch label.
  void ChooseColor(TLabel* swatch);
  TColorDialog* FColorDialog = nullptr;
};

extern TPWChange* PWChange;

// The stored administrator password as every guard reads it (what
// TPWChange::GetPassword returns); one that cannot be read never matches a typed one.
AnsiString AdminPassword();
