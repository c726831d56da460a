// The numbered message dialog: every notice, warning and yes/no question of the
// viewer, by its number 2 to 50.
//
//   if (SDDlg->ShowMsg(MsgConfirmDelete) == 1) ...
//
// ShowMsg returns the position of the button that ended the dialog: 1 the first
// (OKSDLabel), 2 the second (NGLabel), 3 the third (StopSDLabel). It also returns
// 2 when another message is showing at that moment (which then ends with 2 as
// well), when the dialog is closed without a button and when it fails.
#pragma once

#include <functional>

#include <rtl/System.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

constexpr int MsgStillSaved = 2;
constexpr int MsgStillSaveFailed = 3;
constexpr int MsgPrintDone = 4;
constexpr int MsgPrintFailed = 5;
constexpr int MsgPlayError = 6;
constexpr int MsgCannotPlay = 7;
constexpr int MsgSelectFileToPlay = 8;
constexpr int MsgCopyFailed = 9;
constexpr int MsgConvertFailed = 10;
constexpr int MsgDeleteFailed = 11;
constexpr int MsgCopyOverwrite = 12;
constexpr int MsgConvertOverwrite = 13;
constexpr int MsgCopyOverwriteFailed = 14;
constexpr int MsgConvertOverwriteFailed = 15;
constexpr int MsgConfirmDelete = 16;
constexpr int MsgWrongPassword = 17;
constexpr int MsgWrongConfirmPassword = 18;
constexpr int MsgPasswordSaved = 19;
constexpr int MsgWrongOldPassword = 20;
constexpr int MsgNoFileInList = 21;
constexpr int MsgNoFileToDelete = 22;
constexpr int MsgNoFileToCopy = 23;
constexpr int MsgCopyDone = 24;
constexpr int MsgNoAsfFile = 25;
constexpr int MsgCannotPlayFile = 26;
constexpr int MsgConfirmExit = 27;
constexpr int MsgSetupFileMissing = 28;
constexpr int MsgIdleTimeNotNumber = 29;
constexpr int MsgIdleTimeOutOfRange = 30;
constexpr int MsgEventCountNotNumber = 31;
constexpr int MsgEventCountOutOfRange = 32;
constexpr int MsgSpeedCoefDecimals = 33;
constexpr int MsgEngineCoefDecimals = 34;
constexpr int MsgVehicleNoFormat = 35;
constexpr int MsgSpeedCoefOutOfRange = 36;
constexpr int MsgEngineCoefOutOfRange = 37;
constexpr int MsgSelectDirection = 38;
constexpr int MsgSelectSdDrive = 39;
constexpr int MsgViewerSystemSetting = 40;
constexpr int MsgContactNameTooLong = 41;
constexpr int MsgNoFileToConvert = 42;
constexpr int MsgConvertDone = 43;
constexpr int MsgKytDateNotDigits = 44;
constexpr int MsgKytDateInvalid = 45;
constexpr int MsgStillOverwrite = 46;
constexpr int MsgDiagnosisOverwrite = 47;
constexpr int MsgDiagnosisSaved = 48;
constexpr int MsgVehicleNoFormat2 = 49;
constexpr int MsgWrongAdminPassword = 50;

class TSDDlg : public TForm {
 public:
  explicit TSDDlg(TComponent* owner);
  ~TSDDlg() override;

  // Shows message no modally and returns 1, 2 or 3 (see above). Main thread only.
  int ShowMsg(int no);

  TLabel* Line2Label;
  TButton* OKSDLabel;
  TButton* StopSDLabel;
  TButton* NGLabel;
  bool FBusy = false;

  // Where messages 12 and 13 take the full path of the existing target from
  // (the recording list's FExistFilePath): the list sets it when it is
  // created. Only the file name part is shown.
  std::function<UnicodeString()> ExistFilePath;

  void FormCreate(TObject* Sender);
  void FormHide(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void OKSDLabelClick(TObject* Sender);
  void NGLabelClick(TObject* Sender);
  void StopSDLabelClick(TObject* Sender);
  void ResetDialog();

 private:
  void FillIn(int no);
  void PlaceButtons();
};

extern TSDDlg* SDDlg;
