// The numbered message dialog: the wording of every message, the buttons'
// results, a message asked for while another shows, the session's end, the
// layout and placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vcl/ExtCtrls.h>

#include "UiFixture.h"

namespace {

// Holds what the dialog shows while it is open; this is needed because pressing a button hides the
// buttons and empties the texts.
struct Seen {
  String caption, text, ok, ng, stop;
  bool okShown = false, ngShown = false, stopShown = false;
  int width = 0, okLeft = 0, ngLeft = 0, stopLeft = 0;
  TPosition position = poDesigned;
};

// Casts without checking, so it may only be given the message dialog itself.
Seen Look(TCustomForm* form) {
  auto* d = static_cast<TSDDlg*>(form);
  Seen s;
  s.caption = d->Caption;
  s.text = d->Line2Label->Caption;
  s.ok = d->OKSDLabel->Caption;
  s.ng = d->NGLabel->Caption;
  s.stop = d->StopSDLabel->Caption;
  s.okShown = d->OKSDLabel->Visible;
  s.ngShown = d->NGLabel->Visible;
  s.stopShown = d->StopSDLabel->Visible;
  s.width = d->Width;
  s.okLeft = d->OKSDLabel->Left;
  s.ngLeft = d->NGLabel->Left;
  s.stopLeft = d->StopSDLabel->Left;
  s.position = d->Position;
  return s;
}

// Each test gets a fresh application with only the message dialog created.
class SDDlgTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Application->CreateForm(SDDlg);
  }
  // Shows a message, looks at it, presses the button (1..3, or 0 for none).
  int Show(int no, int press, Seen* seen = nullptr) {
    // The hook keeps this callback after Show returns, so press and seen are captured by value;
    // each Show replaces the previous callback.
    hook.AnswerModal([=](TCustomForm* form) {
      if (seen) *seen = Look(form);
      auto* d = static_cast<TSDDlg*>(form);
      if (press == 1) d->OKSDLabel->Click();
      if (press == 2) d->NGLabel->Click();
      if (press == 3) d->StopSDLabel->Click();
      // Returning mrNone leaves the result to the clicked button; with press 0 nothing is clicked,
      // and ShowMsg then returns 2.
      return mrNone;
    });
    // ShowMsg returns the position of the pressed button, from 1 to 3.
    return SDDlg->ShowMsg(no);
  }
  vcl_test::DialogHook hook;
};

TEST_F(SDDlgTest, EveryMessageHasItsCaptionTextAndButtons) {
  // Texts shared by several numbers; the table then shows which numbers repeat a wording.
  const UnicodeString copyFailed =
      u"ファイルのコピーが失敗しました。指定パスが読取専用か、\nディスクが一杯かを確かめください！";
  const UnicodeString overwriteFailed = u"ファイルの上書きが失敗しました！\n指定ファイルが読取専用かを確かめください。";
  const UnicodeString existing = u"既存ファイルがあります。\n上書きしますか。";
  const UnicodeString vehicle = u"車両番号は8桁の英数字（大文字）を入力してください。";
  const UnicodeString cannotPlay = u"ファイルを再生できません。";
  struct Row {
    int no;
    UnicodeString caption, text, ok, ng, stop;
  } rows[] = {
      {2, u"静止画保存", u"静止画を保存しました。", u"確認", "", ""},
      {3, u"静止画保存", u"静止画保存が失敗しました。", u"確認", "", ""},
      {4, u"ダイアログ", u"印刷が完了しました。", u"確認", "", ""},
      {5, u"ダイアログ", u"印刷が失敗しました。", u"確認", "", ""},
      {6, u"ダイアログ", cannotPlay, u"確認", "", ""},
      {7, u"ダイアログ", cannotPlay, u"確認", "", ""},
      {8, u"ダイアログ", u"再生するファイルを選択してください。", u"確認", "", ""},
      {9, u"ファイルをコピー", copyFailed, u"確認", "", ""},
      {10, u"AVIファイル変換", copyFailed, u"確認", "", ""},
      {11, u"ファイルを削除", copyFailed, u"確認", "", ""},
      {12, u"ファイルをコピー", u"既存ファイル(A0001.asf)があります。\n上書きしますか。", u"はい", u"いいえ",
       u"キャンセル"},
      {13, u"AVIファイル変換", u"既存ファイル(A0001.asf)があります。\n上書きしますか。", u"はい", u"いいえ",
       u"キャンセル"},
      {14, u"ファイルをコピー", overwriteFailed, u"確認", "", ""},
      {15, u"AVIファイル変換", overwriteFailed, u"確認", "", ""},
      {16, u"確認", u"選択したファイルを削除しますか。", u"はい", u"いいえ", ""},
      {17, u"エラー", u"パスワードが違います。", u"確認", "", ""},
      {18, u"エラー", u"確認パスワードが違います。", u"確認", "", ""},
      {19, u"ビューア設定", u"パスワードを保存しました。", u"確認", "", ""},
      {20, u"エラー", u"既存パスワードが違います。", u"確認", "", ""},
      {21, u"ダイアログ", u"再生リストにファイルがありません。", u"確認", "", ""},
      {22, u"ファイルを削除", u"削除するファイルが選択されていません。", u"確認", "", ""},
      {23, u"ファイルをコピー", u"コピーするファイルが選択されていません。", u"確認", "", ""},
      {24, u"ファイルをコピー", u"コピーが終了しました。", u"確認", "", ""},
      {25, u"ダイアログ", u"ASFファイルがありません。", u"確認", "", ""},
      {26, u"ダイアログ", cannotPlay, u"確認", "", ""},
      {27, u"ダイアログ", u"      終了しますか。     ", u"はい", u"キャンセル", ""},
      {28, u"本体設定", u"設定ファイルが見つかりません。\nデフォルト設定を表示します。", u"確認", "", ""},
      {29, u"本体設定", u"アイドリング判定時間の設定値に数字を入力してください。", u"確認", "", ""},
      {30, u"本体設定", u"アイドリング判定時間の設定値が設定範囲を超えています。\n0～99の範囲で設定してください。",
       u"確認", "", ""},
      {31, u"本体設定", u"イベントファイル通知ファイル件数に数字を入力してください。", u"確認", "", ""},
      {32, u"本体設定",
       u"イベントファイル通知ファイル件数が設定範囲を超えています。\n0～8000の範囲で設定してください。", u"確認", "",
       ""},
      {33, u"本体設定", u"車速係数の小数点以下は第一位までで入力してください。", u"確認", "", ""},
      {34, u"本体設定", u"エンジン回転係数の小数点以下は第一位までで入力してください。", u"確認", "", ""},
      {35, u"本体設定", vehicle, u"確認", "", ""},
      {36, u"本体設定", u"車速係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。", u"確認", "",
       ""},
      {37, u"本体設定", u"エンジン回転係数の設定値が設定範囲を超えています。\n0.1～99.9の範囲で設定してください。",
       u"確認", "", ""},
      {38, u"本体設定", u"進行方向を選択してください。", u"確認", "", ""},
      {39, u"エラー", u"SDカードドライブを選択してください。", u"確認", "", ""},
      {40, u"ビューアシステム設定", "", u"確認", "", ""},
      {41, u"ビューアシステム設定", u"接点名称は8文字以内で入力してください。", u"確認", "", ""},
      {42, u"AVIファイル変換", u"変換するファイルが選択されていません。", u"確認", "", ""},
      {43, u"AVIファイル変換", u"AVIファイル変換が終了しました。", u"確認", "", ""},
      {44, u"KYTシート", u"記入日は半角数字で入力してください。", u"確認", "", ""},
      {45, u"KYTシート", u"正しい記入日を入力してください。", u"確認", "", ""},
      {46, u"静止画保存", existing, u"はい", u"いいえ", ""},
      {47, u"運転診断", existing, u"はい", u"いいえ", ""},
      {48, u"運転診断", u"保存が完了しました。", u"確認", "", ""},
      {49, u"本体設定", vehicle, u"確認", "", ""},
      {50, u"エラー", u"パスワードが違います。", u"確認", "", ""},
  };
  // Only the file name of this path, A0001.asf, appears in messages 12 and 13.
  SDDlg->ExistFilePath = [] { return UnicodeString("/media/card/DATA/20230405/A0001.asf"); };
  // The count guards against a dropped row: every number from 2 to 50 appears once.
  ASSERT_EQ(std::size(rows), 49u);
  for (const Row& row : rows) {
    SCOPED_TRACE("message " + std::to_string(row.no));
    Seen s;
    // Pressing the first button gives 1 whatever the message is.
    EXPECT_EQ(Show(row.no, 1, &s), 1);
    EXPECT_EQ(s.caption, row.caption);
    EXPECT_EQ(s.text, row.text);
    EXPECT_EQ(s.ok, row.ok);
    EXPECT_EQ(s.ng, row.ng);
    EXPECT_EQ(s.stop, row.stop);
    EXPECT_TRUE(s.okShown);
    // The second and third buttons show only when the message gives them a text.
    EXPECT_EQ(s.ngShown, !row.ng.IsEmpty());
    EXPECT_EQ(s.stopShown, !row.stop.IsEmpty());
    // Pressed and gone: hidden buttons, empty texts.
    EXPECT_FALSE(SDDlg->Visible);
    EXPECT_FALSE(SDDlg->OKSDLabel->Visible);
    EXPECT_FALSE(SDDlg->NGLabel->Visible);
    EXPECT_TRUE(SDDlg->Line2Label->Caption().IsEmpty());
    EXPECT_TRUE(SDDlg->OKSDLabel->Caption().IsEmpty());
  }
}

TEST_F(SDDlgTest, ResultIsThePositionOfThePressedButton) {
  SDDlg->ExistFilePath = [] { return UnicodeString("/tmp/a.asf"); };
  EXPECT_EQ(Show(MsgCopyOverwrite, 1), 1);
  EXPECT_EQ(Show(MsgCopyOverwrite, 2), 2);
  EXPECT_EQ(Show(MsgConvertOverwrite, 3), 3);
  EXPECT_EQ(Show(MsgConfirmDelete, 2), 2);
  EXPECT_EQ(Show(MsgConfirmExit, 2), 2);  // its "キャンセル" is the second button
  EXPECT_EQ(Show(MsgStillOverwrite, 1), 1);
  // Closed without a button.
  EXPECT_EQ(Show(MsgConfirmDelete, 0), 2);
  // The caption is kept after the close, unlike the texts and buttons.
  EXPECT_EQ(SDDlg->Caption, String(u"確認"));
}

TEST_F(SDDlgTest, NumbersOutsideTheTableShowTheirNumberUnderThePreviousCaption) {
  // Leaves the caption of the diagnosis-saved message, so the unknown numbers below can be seen to
  // keep it.
  Show(MsgDiagnosisSaved, 1);
  // Both ends below 2 and above 50, plus a negative number.
  for (int no : {0, 1, 51, -1}) {
    SCOPED_TRACE(no);
    Seen s;
    EXPECT_EQ(Show(no, 1, &s), 1);
    // An unknown number shows "B_no = " and the number, with a single OK button.
    EXPECT_EQ(s.text, String("B_no = " + std::to_string(no)));
    EXPECT_EQ(s.ok, String("OK"));
    EXPECT_FALSE(s.ngShown);
    EXPECT_EQ(s.caption, String(u"運転診断"));
  }
}

TEST_F(SDDlgTest, AMessageWhileAnotherShowsEndsBothWithTwo) {
  int inner = -1;
  Seen afterInner;
  // The callback runs while the first message is up, so this ShowMsg is asked for while the dialog
  // is busy.
  hook.AnswerModal([&](TCustomForm* form) {
    inner = SDDlg->ShowMsg(MsgStillSaved);
    afterInner = Look(form);
    return mrNone;  // nobody presses a button
  });
  EXPECT_EQ(SDDlg->ShowMsg(MsgConfirmDelete), 2);
  // Both calls end with 2, as if no button had been pressed.
  EXPECT_EQ(inner, 2);
  // The second message's texts went into the showing window.
  EXPECT_EQ(afterInner.text, String(u"静止画を保存しました。"));
  // The busy flag is cleared; otherwise the next ShowMsg would be taken as nested.
  EXPECT_FALSE(SDDlg->FBusy);
  // The dialog works normally afterwards.
  EXPECT_EQ(Show(MsgConfirmDelete, 1), 1);
}

// The session's end while a message shows (on the screen, nobody answering
// it): it ends with 2, reset; from then on a message is not shown and is 2.
TEST_F(SDDlgTest, TheSessionsEndEndsAShowingMessageWithTwoAndShowsNoneAfter) {
  // The dialog really shows and waits, with nobody answering it, until the session ends.
  hook.ShowUnanswered(vcl_test::DialogKind::Modal);
  int shows = 0;
  SDDlg->OnShow = [&](TObject*) { ++shows; };
  // The timer is owned by the dialog; it waits until the dialog is visible and then disables
  // itself, so EndSession is called only once.
  auto* end = new TTimer(SDDlg);
  end->Interval = 10;
  end->OnTimer = [end](TObject*) {
    if (!SDDlg->Visible) return;
    end->Enabled = false;
    Application->EndSession();
  };
  EXPECT_EQ(SDDlg->ShowMsg(MsgConfirmDelete), 2);
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(SDDlg->Visible);
  EXPECT_FALSE(SDDlg->FBusy);
  EXPECT_FALSE(SDDlg->OKSDLabel->Visible);
  EXPECT_EQ(SDDlg->Line2Label->Caption, String());

  // After the session's end nothing shows: the show count and the modal count stay at 1, and the
  // result is 2.
  EXPECT_EQ(SDDlg->ShowMsg(MsgStillOverwrite), 2);
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(SDDlg->FBusy);
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Modal), 1);
}

TEST_F(SDDlgTest, DialogWidensToItsTextAndCentresItsButtons) {
  Seen one, two, three;
  Show(MsgStillSaved, 1, &one);
  // Eleven full-width characters of 16 pixels: 176 + 60.
  EXPECT_EQ(one.width, 236);
  EXPECT_EQ(one.okLeft, 88);

  Show(MsgConfirmDelete, 1, &two);
  // With two buttons, the left button stands at half of the width minus 60, one 79-wide button and
  // the 30 gap, and the second button starts 90 to its right.
  EXPECT_EQ(two.okLeft, (two.width - 60 - 79 - 30) / 2);
  EXPECT_EQ(two.ngLeft, two.okLeft + 90);

  // A long file name widens the dialog; the three buttons stand 30 apart.
  SDDlg->ExistFilePath = [] { return UnicodeString("/data/" + std::string(40, 'x') + ".asf"); };
  Show(MsgCopyOverwrite, 3, &three);
  // The 40-character file name alone adds more than 300 pixels to the one-button width.
  EXPECT_GT(three.width, one.width + 300);
  EXPECT_EQ(three.okLeft, (three.width - 60 - 79 - 60 - 79) / 2);
  EXPECT_EQ(three.ngLeft, three.okLeft + 90);
  // The third button sits one button width plus 30 to the right of the second.
  EXPECT_EQ(three.stopLeft, three.ngLeft + 79 + 30);
}

TEST_F(SDDlgTest, FileNamesGoInAsTextWithoutTheirFolder) {
  // The folder's %s%d is dropped, and %n stays as text in the name, so the name is not used as a
  // format.
  SDDlg->ExistFilePath = [] { return UnicodeString("/media/card/%s%d/REC_%n.asf"); };
  Seen s;
  Show(MsgConvertOverwrite, 2, &s);
  EXPECT_EQ(s.text, String(u"既存ファイル(REC_%n.asf)があります。\n上書きしますか。"));
}

TEST_F(SDDlgTest, TheWrongPasswordMessageCentresEveryLaterMessageOnTheScreen) {
  Seen before, wrong, later;
  Show(MsgConfirmDelete, 1, &before);
  EXPECT_EQ(before.position, poOwnerFormCenter);
  // The wrong-password message moves the dialog to the screen's centre, and the change stays for
  // the messages shown after it.
  Show(MsgWrongPassword, 1, &wrong);
  EXPECT_EQ(wrong.position, poScreenCenter);
  Show(MsgWrongAdminPassword, 1, &later);
  EXPECT_EQ(later.position, poScreenCenter);
}

}  // namespace
