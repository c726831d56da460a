// The two password pages of the viewer settings dialog and the stored
// administrator password.
#include <rtl/IniFiles.h>
#include "settings/SettingsMain.h"

#include "dialogs/SDDlg.h"
#include "settings/PWChange.h"
#include "settings/SettingsForms.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerSettings.h"

namespace {

// Stores a new administrator password; raises when it is not in the file.
void StoreAdminPassword(const AnsiString& plain) {
  CheckPasswordStorable(plain);
  TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
  WriteStoredPassword(ini, viewerini::KeyAdminPassword, plain);
}

}  // namespace

// An Unreadable setting is logged here with its Problem text before GuardPassword forms the
// returned value. BtnOkClick then tells an unreadable setting from a wrong entry by comparing the
// result with UnreadablePassword.
AnsiString AdminPassword() {
  TStoredPassword stored = ReadPasswordSetting(apppaths::ViewerIni(), viewerini::KeyAdminPassword);
  if (stored.State == TPasswordState::Unreadable)
    MyLogModule->ErrorLog(AnsiString(UnicodeString(u"TPWChange::GetPassword ERROR:") + stored.Problem));
  return GuardPassword(stored);
}

AnsiString TPWChange::GetPassword() { return AdminPassword(); }

void TPWChange::BtnOkClick(TObject*) {
  try {
    const AnsiString old = GetPassword();
    // On a mismatch the old-password field is focused and selected so it can be retyped. An
    // unreadable stored password gets its own report instead of the wrong-password message.
    if (!PasswordsEqual(AnsiString(TxtOldPwd->Text), old)) {
      TxtOldPwd->SetFocus();
      TxtOldPwd->SelectAll();
      if (old == UnreadablePassword)
        ReportUnreadablePassword(viewerini::KeyAdminPassword);
      else
        SDDlg->ShowMsg(MsgWrongOldPassword);
      return;
    }
    // The confirmation must match the new text exactly. On a mismatch the confirmation is cleared
    // and the new text is selected, so both are typed again.
    if (TxtNewPwd->Text != TxtNewPwdCheck->Text) {
      SDDlg->ShowMsg(MsgWrongConfirmPassword);
      TxtNewPwd->SetFocus();
      TxtNewPwd->SelectAll();
      TxtNewPwdCheck->Text = u"";
      return;
    }
    // A storing failure is reported through ReportWriteFailure and the page stays open. The outer
    // catch only logs failures from the other steps.
    try {
      StoreAdminPassword(AnsiString(TxtNewPwd->Text));
    } catch (const Exception& e) {
      settingsforms::ReportWriteFailure("TPWChange::BtnOkClick", e);
      return;
    }
    // Hide runs only after a successful store, so a failed save leaves the page showing.
    SDDlg->ShowMsg(MsgPasswordSaved);
    Hide();
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::BtnOkClick", e);
  }
}

void TPWChange::BtnCanclePwdClick(TObject*) {
  try {
    Hide();
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::BtnCanclePwdClick", e);
  }
}

void TPWChange::TxtOldPwdKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    // Return acts as OK and Escape as cancel. Both checks run, but a key matches at most one of
    // them.
    if (Key == VK_RETURN) BtnOkClick(Sender);
    if (Key == VK_ESCAPE) BtnCanclePwdClick(Sender);
  } catch (const Exception& e) {
    settingsforms::LogFailure("TPWChange::TxtOldPwdKeyDown", e);
  }
}

void TPWChange::ButtonOKClick(TObject*) {
  try {
    // This page checks and changes the password held by settingsmain, not the stored administrator
    // password.
    if (!PasswordsEqual(AnsiString(EditOld->Text), settingsmain::Password())) {
      EditOld->SetFocus();
      EditOld->SelectAll();
      if (settingsmain::Password() == UnreadablePassword)
        ReportUnreadablePassword(viewerini::KeyStartupPassword);
      else
        SDDlg->ShowMsg(MsgWrongOldPassword);
      return;
    }
    if (EditNew->Text != EditConf->Text) {
      SDDlg->ShowMsg(MsgWrongConfirmPassword);
      EditNew->SetFocus();
      EditNew->SelectAll();
      EditConf->Text = u"";
      return;
    }
    // The running viewer takes the new password only once it is saved.
    const AnsiString previous = settingsmain::Password();
    settingsmain::SetPassword(AnsiString(EditNew->Text));
    try {
      settingsmain::SaveViewerIni();
    } catch (const Exception& e) {
      // The previous value is put back when saving raises, so the running password changes only if
      // SaveViewerIni succeeds.
      settingsmain::SetPassword(previous);
      settingsforms::ReportWriteFailure("TPWChange::ButtonOKClick", e);
      return;
    }
    SDDlg->ShowMsg(MsgPasswordSaved);
    Hide();
  } catch (...) {
  }
}

void TPWChange::ButtonCancelClick(TObject*) { Hide(); }

void TPWChange::EditOldKeyDown(TObject* Sender, WORD& Key, TShiftState) {
  try {
    // Escape hides directly; unlike BtnCanclePwdClick, nothing is logged on failure.
    if (Key == VK_RETURN) ButtonOKClick(Sender);
    if (Key == VK_ESCAPE) Hide();
  } catch (...) {
  }
}
