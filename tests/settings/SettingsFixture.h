// The settings windows in a fresh application: an application folder, the main
// window, the message dialog (answered at once, its texts recorded) and the
// recorder settings editor, viewer settings dialog and administrator prompt, as
// the program entry makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "dialogs/SDDlg.h"
#include "playback/GraphControl.h"
#include "playback/SettenControl.h"
#include "settings/ManagePwdControl.h"
#include "settings/PWChange.h"
#include "settings/TimeSet.h"
#include "shellcore/Globals.h"
#include "shellcore/ViewerSettings.h"
#include "support/TestSupport.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ViewerReset.h"

// The texts of the messages the settings windows show, by number.
inline UnicodeString MessageText(int no) {
  switch (no) {
    case MsgCopyFailed:
      return u"ファイルのコピーが失敗しました。指定パスが読取専用か、\nディスクが一杯かを確かめください！";
    case MsgWrongConfirmPassword: return u"確認パスワードが違います。";
    case MsgPasswordSaved: return u"パスワードを保存しました。";
    case MsgWrongOldPassword: return u"既存パスワードが違います。";
    case MsgSetupFileMissing: return u"設定ファイルが見つかりません。\nデフォルト設定を表示します。";
    case MsgSelectSdDrive: return u"SDカードドライブを選択してください。";
    case MsgIdleTimeNotNumber: return u"アイドリング判定時間の設定値に数字を入力してください。";
    case MsgIdleTimeOutOfRange:
      return u"アイドリング判定時間の設定値が設定範囲を超えています。\n0～99の範囲で設定してください。";
    case MsgEventCountNotNumber: return u"イベントファイル通知ファイル件数に数字を入力してください。";
    case MsgEventCountOutOfRange:
      return u"イベントファイル通知ファイル件数が設定範囲を超えています。\n0～8000の範囲で設定してください。";
    case MsgSpeedCoefDecimals: return u"車速係数の小数点以下は第一位までで入力してください。";
    case MsgEngineCoefDecimals: return u"エンジン回転係数の小数点以下は第一位までで入力してください。";
    case MsgVehicleNoFormat:
    case MsgVehicleNoFormat2: return u"車両番号は8桁の英数字（大文字）を入力してください。";
    case MsgSpeedCoefOutOfRange:
      return u"車速係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。";
    case MsgEngineCoefOutOfRange:
      return u"エンジン回転係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。";
    case MsgSelectDirection: return u"進行方向を選択してください。";
    case MsgContactNameTooLong: return u"接点名称は8文字以内で入力してください。";
    case MsgWrongAdminPassword: return u"パスワードが違います。";
    default: return "?";
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerState();
    vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
    hook.SetModalHandler([this](TCustomForm* form) {
      if (auto* dialog = dynamic_cast<TSDDlg*>(form)) {
        messages.push_back(dialog->Line2Label->Caption().Utf8());
        dialog->OKSDLabel->Click();
      }
      return mrNone;
    });
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::TimeSet, TViewerWindow::PWChange,
                         TViewerWindow::ManagePwdControl});
    card = app.path() + "/card";
    std::filesystem::create_directories(card);
  }
  void TearDown() override { ResetViewerState(); }

  // The messages shown so far, and whether they are exactly these numbers.
  ::testing::AssertionResult Shown(std::initializer_list<int> numbers) {
    std::vector<std::string> expected;
    for (int no : numbers) expected.push_back(MessageText(no).Utf8());
    if (messages == expected) return ::testing::AssertionSuccess();
    std::string seen;
    for (const auto& m : messages) seen += "[" + m + "] ";
    return ::testing::AssertionFailure() << "shown: " << seen;
  }

  // Stores a password in its stored form ([SYSTEM] p_k or p_m).
  void StorePassword(const char16_t* key, const char* plain) {
    TIniFile ini(apppaths::ViewerIni());
    WriteStoredPassword(ini, key, plain);
  }

  std::string View() const { return testsupport::ReadFileBytes(app.icon("view")); }

  AppFolder app;
  std::string card;
  vcl_test::DialogHook hook;
  std::vector<std::string> messages;
};
