// The administrator password as the guards read it, and the prompt that runs a
// guarded action once the typed password is right.
#include <gtest/gtest.h>

#include "SettingsFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Types into the prompt and presses a key there, as the user does.
void Type(TManagePwdControl* prompt, const char* text, WORD key) {
  prompt->TxtPwd->Text = UnicodeString::FromUtf8(text);
  prompt->TxtPwd->OnKeyDown(prompt->TxtPwd, key, TShiftState());
}

}  // namespace

class AdminPasswordTest : public SettingsTest {};

TEST_F(AdminPasswordTest, GetPasswordReadsTheFileEachTimeAndFailsClosed) {
  EXPECT_EQ(PWChange->GetPassword(), AnsiString());  // no file: no password
  struct Row {
    const char* name;
    std::string value;
    std::string expected;
  } rows[] = {
      {"marker", HexText("PassNoneNone"), TestDefaultPassword},
      {"marker in small digits", HexText("PassNoneNone", true), TestDefaultPassword},
      {"marker in other letter cases is a stored text", HexText("passnonenone"),
       UnscramblePassword("passnonenone").str()},
      {"odd digit count: the last digit is ignored", HexText(ScramblePassword("4711").str()) + "A", "4711"},
      {"empty", "", ""},
      {"first pair zero", "00" + HexText(ScramblePassword("4711").str()), UnreadablePassword.str()},
      {"not hexadecimal", "Q7" + HexText(ScramblePassword("4711").str()), UnreadablePassword.str()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(app.icon("view"), "[SYSTEM]\r\np_k=" + row.value + "\r\n");
    EXPECT_EQ(PWChange->GetPassword().str(), row.expected);
  }
}

// Each guarded request opens its own prompt and returns at once; each prompt
// runs its own action on its own OK.
TEST_F(AdminPasswordTest, PromptsDoNotBlockAndEachRunsItsOwnAction) {
  StorePassword(u"p_k", "1234");
  TimeSet->FSetPath = UnicodeString(card);
  TimeSet->Show();
  ASSERT_EQ(TimeSet->FPassword, AnsiString("1234"));

  TimeSet->BtnEventSet->Click();
  TManagePwdControl* settingsPrompt = ManagePwdControl;
  ASSERT_NE(settingsPrompt, nullptr);
  EXPECT_TRUE(settingsPrompt->Visible);
  EXPECT_EQ(settingsPrompt->FMode, 1);
  EXPECT_FALSE(settingsPrompt->IsModal());
  TimeSet->BtnDateTimeSet->Click();
  TManagePwdControl* clockPrompt = ManagePwdControl;
  ASSERT_NE(clockPrompt, settingsPrompt);
  EXPECT_EQ(clockPrompt->FMode, 2);
  EXPECT_TRUE(settingsPrompt->Visible && clockPrompt->Visible && TimeSet->Visible);
  EXPECT_FALSE(std::filesystem::exists(card + "/setup.ini"));
  EXPECT_FALSE(std::filesystem::exists(card + "/TIMESET.ini"));

  // A wrong password keeps the prompt and runs nothing; tries are unlimited.
  for (const char* wrong : {"", "12345", "123"}) Type(clockPrompt, wrong, VK_RETURN);
  EXPECT_TRUE(Shown({MsgWrongAdminPassword, MsgWrongAdminPassword, MsgWrongAdminPassword}));
  EXPECT_TRUE(clockPrompt->Visible);
  EXPECT_FALSE(std::filesystem::exists(card + "/TIMESET.ini"));

  // The later prompt answered first: only the clock file.
  clockPrompt->TxtPwd->Text = u"1234";
  clockPrompt->BtnOk->Click();
  EXPECT_EQ(ReadFileBytes(card + "/TIMESET.ini").size(), 18u);
  EXPECT_FALSE(std::filesystem::exists(card + "/setup.ini"));
  EXPECT_FALSE(clockPrompt->Visible);
  EXPECT_FALSE(TimeSet->Visible);
  // The earlier one still waits, and then writes the settings file.
  EXPECT_TRUE(settingsPrompt->Visible);
  Type(settingsPrompt, "1234", VK_RETURN);
  EXPECT_NE(ReadFileBytes(card + "/setup.ini").find("[KELVOR]\r\nVIDEO_QSEL="), std::string::npos);
  EXPECT_FALSE(settingsPrompt->Visible);
  Application->ProcessMessages();  // used prompts are freed; the global never dangles
  EXPECT_EQ(ManagePwdControl, nullptr);
}

// The action observed: the recorder's clock file written by mode 2.
TEST_F(AdminPasswordTest, KeysLetterCaseAndTheStoredPasswordsKinds) {
  TimeSet->FSetPath = UnicodeString(card);
  const std::string clock = card + "/TIMESET.ini";
  auto ran = [&] {
    bool written = std::filesystem::exists(clock);
    std::filesystem::remove(clock);
    return written;
  };
  struct Row {
    const char* name;
    const char* typed;
    WORD key;
    bool runs;
    bool stays;
  } rows[] = {
      {"Enter with the right password", "Ab12", VK_RETURN, true, false},
      {"Esc drops the action without a message", "Ab12", VK_ESCAPE, false, false},
      {"another letter case", "ab12", VK_RETURN, false, true},
      {"other keys do nothing", "Ab12", 'A', false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    messages.clear();
    RequestGuardedAction(2, "Ab12");
    TManagePwdControl* prompt = ManagePwdControl;
    Type(prompt, row.typed, row.key);
    EXPECT_EQ(ran(), row.runs);
    EXPECT_EQ(prompt->Visible, row.stays);
    if (row.stays && row.key == VK_RETURN)
      EXPECT_TRUE(Shown({MsgWrongAdminPassword}));
    else
      EXPECT_TRUE(Shown({}));
    if (row.stays) prompt->BtnCancle->Click();
    Application->ProcessMessages();
  }
  // No password set: the action runs at once, no prompt.
  ManagePwdControl = nullptr;
  RequestGuardedAction(2, AnsiString());
  EXPECT_TRUE(ran());
  EXPECT_EQ(ManagePwdControl, nullptr);
  // The default password stands for the stored marker.
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\np_k=" + HexText("PassNoneNone") + "\r\n");
  RequestGuardedAction(2, PWChange->GetPassword());
  Type(ManagePwdControl, TestDefaultPassword, VK_RETURN);
  EXPECT_TRUE(ran());
  // A stored password that cannot be read: a prompt that accepts nothing and
  // says why.
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\np_k=ZZZZ\r\n");
  RequestGuardedAction(2, PWChange->GetPassword());
  messages.clear();
  hook.ClearShown();
  for (const char* typed : {"", TestDefaultPassword, "ZZZZ"}) Type(ManagePwdControl, typed, VK_RETURN);
  EXPECT_FALSE(ran());
  EXPECT_TRUE(Shown({}));
  const auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].Text.Pos(apppaths::ViewerIni() + u" の [SYSTEM] p_k が壊れています"), 0) << boxes[0].Text.Utf8();
}

// A settings file that is no settings text: the administrator prompt
// refuses every entry with a box naming the file, nothing guarded runs, the
// password cannot be changed, and the file stays as it is.
TEST_F(AdminPasswordTest, ADamagedSettingsFileRefusesEveryEntryNamingTheFile) {
  TimeSet->FSetPath = UnicodeString(card);
  const std::string clock = card + "/TIMESET.ini";
  const std::string file = app.icon("view");
  for (const DamagedViewerIni& damaged : DamagedViewerInis(HexText(ScramblePassword("4711").str()))) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(file, damaged.bytes);
    messages.clear();
    hook.ClearShown();
    RequestGuardedAction(2, PWChange->GetPassword());
    TManagePwdControl* prompt = ManagePwdControl;
    ASSERT_NE(prompt, nullptr);
    for (const char* typed : {"4711", "", TestDefaultPassword}) Type(prompt, typed, VK_RETURN);
    EXPECT_FALSE(std::filesystem::exists(clock));
    EXPECT_TRUE(prompt->Visible);
    // The change of the administrator password is refused the same way.
    PWChange->Show();
    PWChange->TxtOldPwd->Text = u"4711";
    PWChange->TxtNewPwd->Text = u"1111";
    PWChange->TxtNewPwdCheck->Text = u"1111";
    PWChange->BtnOk->Click();
    EXPECT_TRUE(Shown({}));
    const auto boxes = hook.Shown(vcl_test::DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
      EXPECT_NE(box.Text.Pos(u"管理者パスワード"), 0);
      EXPECT_NE(box.Text.Pos(apppaths::ViewerIni() + u" が壊れています"), 0) << box.Text.Utf8();
    }
    EXPECT_EQ(ReadFileBytes(file), damaged.bytes);
    prompt->BtnCancle->Click();
    Application->ProcessMessages();
  }
}
