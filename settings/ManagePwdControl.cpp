/*
 * Builds the administrator password prompt and connects it to the guarded actions.
 * RequestGuardedAction either runs a mode's action at once or creates an ownerless prompt carrying
 * the mode and the expected password. OK compares the typed text with that password. On a match,
 * RunMode performs the action and Finish hides the prompt; otherwise the text is selected again
 * for another try. The global ManagePwdControl names the newest prompt until that prompt is
 * destroyed.
 */
#include "settings/ManagePwdControl.h"
#include "settings/SettingsMain.h"

#include <rtl/Exception.h>

#include "dialogs/SDDlg.h"
#include "settings/SettingsForms.h"
#include "settings/TimeSet.h"
#include "shellcore/ViewerSettings.h"

TManagePwdControl* ManagePwdControl = nullptr;

using settingsforms::NewButton;
using settingsforms::NewLabel;

TManagePwdControl::TManagePwdControl(TComponent* Owner) : TForm(Owner) {
  BorderStyle = bsSingle;
  BorderIcons = TBorderIcons() << biMinimize << biMaximize;
  FormStyle = fsStayOnTop;
  Position = poScreenCenter;
  ClientWidth = 302;
  ClientHeight = 112;
  Font->Name = u"ＭＳ Ｐゴシック";
  Font->Height = -16;
  Caption = u"Tarnwick";

  Label1 = NewLabel(this, this, "Label1", u"管理者パスワードを入力してください。", 8, 8, 253, 16);
  Label2 = NewLabel(this, this, "Label2", u"パスワード：", 16, 45, 76, 15);
  Label2->Font->Height = -15;
  TxtPwd = settingsforms::NewEdit(this, this, "TxtPwd", 101, 42, 148, 24);
  TxtPwd->PasswordChar = u'*';
  TxtPwd->TabOrder = 0;
  TxtPwd->OnKeyDown = Method(this, &TManagePwdControl::TxtPwdKeyDown);
  BtnOk = NewButton(this, this, "BtnOk", u"OK", 87, 80, 75, 25, Method(this, &TManagePwdControl::BtnOkClick));
  BtnOk->TabOrder = 1;
  BtnCancle = NewButton(this, this, "BtnCancle", u"キャンセル", 186, 80, 95, 25,
                        Method(this, &TManagePwdControl::BtnCancleClick));
  BtnCancle->TabOrder = 2;
  ActiveControl = TxtPwd;
  FPassword = AnsiString();
}

TManagePwdControl::~TManagePwdControl() {
  // The comparison comes first, so an older prompt freed after a newer request leaves the global
  // naming the newer prompt.
  if (ManagePwdControl == this) ManagePwdControl = nullptr;
}

namespace {

// Modes outside 1 to 3 do nothing, including 0 when a requester never set FMode.
void RunMode(int mode) {
  switch (mode) {
    case 1: ::TimeSet->DataWrite(); break;
    case 2: ::TimeSet->TimeSet(); break;
    case 3: settingsmain::DeleteCheckedFiles(); break;
    default: break;
  }
}

}  // namespace

void TManagePwdControl::RunAction() {
  // Modes 1 and 2 show an hourglass over OK while the file is written; mode 3 leaves the cursor as
  // it is.
  const bool busy = FMode == 1 || FMode == 2;
  if (busy) BtnOk->Cursor = crHourGlass;
  RunMode(FMode);
  if (busy) BtnOk->Cursor = crDefault;
}

// Hides a used prompt; one made for a request is freed once its event is over.
void TManagePwdControl::Finish() {
  Hide();
  // Release frees the form only after the current event handler returns, so the rest of OK's
  // handler still runs on a live object; a prompt that has an owner is only hidden.
  if (!GetOwner()) Release();
}

void TManagePwdControl::BtnOkClick(TObject*) {
  try {
    if (!PasswordsEqual(AnsiString(TxtPwd->Text), FPassword)) {
      TxtPwd->SetFocus();
      TxtPwd->SelectAll();
      if (FPassword == UnreadablePassword)
        ReportUnreadablePassword(viewerini::KeyAdminPassword);
      else
        SDDlg->ShowMsg(MsgWrongAdminPassword);
      return;
    }
    RunAction();
    Finish();
  } catch (const Exception& e) {
    // Puts the cursor back in case the action threw between RunAction's two cursor changes.
    BtnOk->Cursor = crDefault;
    settingsforms::LogFailure("TManagePwdControl::BtnOkClick", e);
  }
}

void TManagePwdControl::BtnCancleClick(TObject*) {
  try {
    Finish();
  } catch (const Exception& e) {
    settingsforms::LogFailure("TManagePwdControl::BtnCancleClick", e);
  }
}

void TManagePwdControl::TxtPwdKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    if (Key == VK_RETURN) BtnOkClick(Sender);
    if (Key == VK_ESCAPE) BtnCancleClick(Sender);
  } catch (const Exception& e) {
    settingsforms::LogFailure("TManagePwdControl::TxtPwdKeyDown", e);
  }
}

void RequestGuardedAction(int mode, const AnsiString& password) {
  if (password.IsEmpty()) {
    RunMode(mode);
    return;
  }
  auto* prompt = new TManagePwdControl(nullptr);
  ManagePwdControl = prompt;
  prompt->FMode = mode;
  prompt->FPassword = password;
  prompt->Show();
}
