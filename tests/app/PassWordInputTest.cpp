// The start-up password prompt in front of the hidden main window: the right
// password unlocks, wrong ones are refused every time, cancel and close end.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "shellcore/ViewerSettings.h"
#include "support/TestSupport.h"

namespace {

class PassWordInputTest : public UiTest {
 protected:
  // As the program entry makes them when a password is stored.
  void SetUp() override {
    // UiTest::SetUp resets the viewer state first, so no form or flag from an earlier test is left
    // over before the forms below are made.
    UiTest::SetUp();
    SetWorkArea(1920, 1040);
    // The prompt is created before the main window, so it becomes the application's main form,
    // which the first test checks.
    Application->CreateForm(PassWordInput);
    Application->CreateForm(MainForm);
    PassWordInput->Show();
    MainForm->Hide();
    // Set after the forms are made; every typed text below is compared with this value.
    PassWordInput->FPassword = "4711";
    // The message dialog must exist before any wrong entry, since each refusal shows one of its
    // messages.
    Application->CreateForm(SDDlg);
  }
  // Sets the edit's text directly, without key events.
  void Type(const char* text) { PassWordInput->Edit1->Text = text; }
  // Counts the modal TSDDlg windows captioned エラー that the hook has recorded since it was made or
  // last cleared.
  int WrongPasswordMessages() {
    int n = 0;
    for (const auto& d : hook.Shown(vcl_test::DialogKind::Modal))
      if (d.ClassName == String("TSDDlg") && d.Caption == String(u"エラー")) ++n;
    return n;
  }
  // Records the dialogs shown during the test so that their kind, class, caption and text can be
  // counted.
  vcl_test::DialogHook hook;
};

TEST_F(PassWordInputTest, ThePromptIsTheApplicationsMainWindowWithItsCaptions) {
  EXPECT_EQ(Application->MainForm(), PassWordInput);
  EXPECT_EQ(PassWordInput->Caption, String("Tarnwick"));
  EXPECT_EQ(PassWordInput->LabelHeader->Caption, String(u"パスワードを入力してください"));
  EXPECT_EQ(PassWordInput->LabelPsw->Caption, String(u"パスワード："));
  EXPECT_EQ(PassWordInput->ButtonCancel->Caption, String(u"キャンセル"));
  EXPECT_EQ(PassWordInput->Edit1->PasswordChar, u'*');
  EXPECT_EQ(PassWordInput->ClientWidth, 436);
  EXPECT_EQ(PassWordInput->ClientHeight, 254);
}

TEST_F(PassWordInputTest, RightPasswordShowsTheMainWindowAndUnlocks) {
  Type("4711");
  // Goes through the OK button's click handler, as a mouse press would.
  PassWordInput->ButtonOK->Click();
  EXPECT_TRUE(MainForm->Visible);
  EXPECT_FALSE(PassWordInput->Visible);
  EXPECT_TRUE(StartupUnlocked);
  EXPECT_EQ(WrongPasswordMessages(), 0);
  // The application goes on running after the unlock.
  EXPECT_FALSE(Application->Terminated);
}

TEST_F(PassWordInputTest, EnterWithTheRightPasswordUnlocks) {
  Type("4711");
  WORD key = VK_RETURN;
  // Calls the key handler directly; the key is a WORD variable because the handler takes it by
  // reference.
  PassWordInput->Edit1KeyDown(PassWordInput->Edit1, key, TShiftState());
  EXPECT_TRUE(MainForm->Visible);
  EXPECT_TRUE(StartupUnlocked);
  EXPECT_FALSE(Application->Terminated);
}

TEST_F(PassWordInputTest, EveryWrongPasswordIsRefusedAndTheTextSelected) {
  // One digit off, empty, one digit more, a leading space and letters: each is refused, so no
  // trimming or prefix match happens.
  for (const char* typed : {"4712", "", "47111", " 4711", "ABCD"}) {
    Type(typed);
    PassWordInput->ButtonOK->Click();
  }
  for (int i = 0; i < 10; ++i) {
    Type("0000");
    WORD key = VK_RETURN;
    PassWordInput->Edit1KeyDown(PassWordInput->Edit1, key, TShiftState());
  }
  // Five clicks plus ten Enters give 15, one message per refused entry.
  EXPECT_EQ(WrongPasswordMessages(), 15);
  EXPECT_FALSE(StartupUnlocked);
  EXPECT_FALSE(MainForm->Visible);
  EXPECT_TRUE(PassWordInput->Visible);
  // After each refusal the whole text is selected, so the selection is the last text typed.
  EXPECT_EQ(PassWordInput->Edit1->SelText, String("0000"));
  // The right one still works afterwards.
  Type("4711");
  // Fifteen refusals do not lock the prompt.
  PassWordInput->ButtonOK->Click();
  EXPECT_TRUE(StartupUnlocked);
}

// A settings file that is no settings text: whatever is typed, the
// prompt refuses it with a box naming the file, and the file stays as it is.
TEST_F(PassWordInputTest, ADamagedSettingsFileRefusesEveryEntryNamingTheFile) {
  const std::string file = app.icon("view");
  // Each damaged file carries the stored form of the right password, so the refusal comes from the
  // damage and not from the value.
  for (const DamagedViewerIni& damaged : DamagedViewerInis(HexText(ScramblePassword("4711").str()))) {
    SCOPED_TRACE(damaged.name);
    testsupport::WriteFileBytes(file, damaged.bytes);
    // Reads the stored password from the damaged file as start-up would and puts the result in the
    // prompt.
    PassWordInput->FPassword = GuardPassword(ReadPasswordSetting(apppaths::ViewerIni(), u"p_m"));
    // Clears the record so that the counts below cover this file only.
    hook.ClearShown();
    // The right password, an empty entry and the default password are all refused.
    for (const char* typed : {"4711", "", TestDefaultPassword}) {
      Type(typed);
      PassWordInput->ButtonOK->Click();
    }
    EXPECT_FALSE(StartupUnlocked);
    EXPECT_FALSE(MainForm->Visible);
    // The refusal comes as a message box, not as the wrong-password dialog.
    EXPECT_EQ(WrongPasswordMessages(), 0);
    const auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
    // The ASSERT stops this file's check here, so the loop below runs only over exactly one box
    // per entry.
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) {
      EXPECT_NE(box.Text.Pos(u"起動パスワード"), 0);
      EXPECT_NE(box.Text.Pos(apppaths::ViewerIni() + u" が壊れています"), 0) << box.Text.Utf8();
    }
    // Refusing leaves the damaged file's bytes as they were.
    EXPECT_EQ(testsupport::ReadFileBytes(file), damaged.bytes);
  }
}

TEST_F(PassWordInputTest, CancelEscapeAndTheCloseBoxEndTheApplicationWithoutTheMainWindow) {
  enum { Cancel, Escape, CloseBox };
  for (int way : {Cancel, Escape, CloseBox}) {
    SCOPED_TRACE(way);
    // Each earlier way has terminated the application, so every later way starts from a fresh
    // fixture.
    if (way != Cancel) {
      TearDown();
      SetUp();
    }
    if (way == Cancel) PassWordInput->ButtonCancel->Click();
    if (way == Escape) {
      WORD key = VK_ESCAPE;
      PassWordInput->Edit1KeyDown(PassWordInput->Edit1, key, TShiftState());
    }
    if (way == CloseBox) PassWordInput->Close();
    EXPECT_TRUE(Application->Terminated);
    EXPECT_FALSE(MainForm->Visible);
    EXPECT_FALSE(StartupUnlocked);
  }
}

}  // namespace
