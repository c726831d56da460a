// The two password gates on the settings files people and the program leave:
// the start-up gate (what the program entry asks before any window) and the
// administrator gate (what every guarded action asks). A well-formed file reads
// as it says, whatever else it holds; a file cut anywhere gives each password
// whole, refused or (cut before its key) none, never another one.
#include <gtest/gtest.h>

#include <rtl/IniFiles.h>

#include "SettingsFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// What a gate gives for the file as it stands, as a bit so that a row can allow
// more than one.
enum Outcome : unsigned { None = 1, Whole = 2, Refused = 4, Another = 8 };

const char* NameOf(unsigned outcome) {
  switch (outcome) {
    case None: return "none";
    case Whole: return "whole";
    case Refused: return "refused";
    default: return "another password";
  }
}

const char* const StartupPlain = "1234";
const char* const AdminPlain = "5678";

class PasswordGatesTest : public SettingsTest {
 protected:
  // The start-up gate: a refusal names the settings file.
  Outcome Startup() {
    try {
      const AnsiString expected = ExpectedStartupPassword();
      if (expected.IsEmpty()) return None;
      return expected == AnsiString(StartupPlain) ? Whole : Another;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message.Pos(u"パスワードを読み込めないため、ビューワを起動できません："), 0) << e.Message.Utf8();
      EXPECT_NE(e.Message.Pos(apppaths::ViewerIni()), 0) << e.Message.Utf8();
      return Refused;
    }
  }
  // The administrator gate: what it refuses, the stored password's reading
  // tells with the settings file's name.
  Outcome Admin() {
    const AnsiString expected = PWChange->GetPassword();
    if (expected.IsEmpty()) return None;
    if (expected == UnreadablePassword) {
      const UnicodeString problem = ReadPasswordSetting(apppaths::ViewerIni(), u"p_k").Problem;
      EXPECT_NE(problem.Pos(apppaths::ViewerIni()), 0) << problem.Utf8();
      return Refused;
    }
    return expected == AnsiString(AdminPlain) ? Whole : Another;
  }

  // The settings file as the viewer writes it: a first start, the recordings
  // folder chosen, both passwords changed on their pages of the settings dialog.
  std::string ProgramWritten(const UnicodeString& folder) {
    std::filesystem::remove(app.icon("view"));
    MainForm->FPassword = AnsiString();
    SaveViewerVersion();
    TIniFile(apppaths::ViewerIni(), viewerini::TextRule)
        .WriteString(viewerini::SectionSystem, viewerini::KeyOpenPath, folder);
    PWChange->Show();
    PWChange->EditOld->Text = u"";
    PWChange->EditNew->Text = UnicodeString(StartupPlain);
    PWChange->EditConf->Text = UnicodeString(StartupPlain);
    PWChange->ButtonOK->Click();
    PWChange->Show();
    PWChange->TxtOldPwd->Text = u"";
    PWChange->TxtNewPwd->Text = UnicodeString(AdminPlain);
    PWChange->TxtNewPwdCheck->Text = UnicodeString(AdminPlain);
    PWChange->BtnOk->Click();
    EXPECT_TRUE(Shown({MsgPasswordSaved, MsgPasswordSaved}));
    messages.clear();
    return View();
  }

  struct Row {
    std::string name;
    std::string bytes;
    unsigned startup, admin;  // the outcomes each gate may give
  };
  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      WriteFileBytes(app.icon("view"), row.bytes);
      const Outcome startup = Startup(), admin = Admin();
      EXPECT_TRUE(row.startup & startup) << "start-up gate: " << NameOf(startup);
      EXPECT_TRUE(row.admin & admin) << "administrator gate: " << NameOf(admin);
      EXPECT_EQ(ReadFileBytes(app.icon("view")), row.bytes);
    }
  }
};

// What a gate may give for a written file cut at byte cut: a password whose
// line the cut left out reads none (or is refused: another line cut), one cut
// inside its line, before its line end, is refused, one whose line stays whole
// reads whole (or is refused: another line cut).
unsigned AfterCut(const std::string& file, size_t cut, const std::string& key) {
  const size_t line = file.find("\n" + key + "=") + 1;
  const size_t end = file.find('\r', line);
  if (cut <= line) return None | Refused;
  if (cut <= end) return Refused;
  return Whole | Refused;
}

}  // namespace

TEST_F(PasswordGatesTest, WellFormedFilesReadAsTheySayAndNoCutGivesAnotherPassword) {
  const std::string written = ProgramWritten(u"/media/card");
  const std::string pm = "p_m=" + HexText(ScramblePassword(StartupPlain).str());
  const std::string pk = "p_k=" + HexText(ScramblePassword(AdminPlain).str());
  ASSERT_NE(written.find("\r\n" + pm + "\r\n"), std::string::npos) << written;
  ASSERT_NE(written.find("\r\n" + pk + "\r\n"), std::string::npos) << written;
  const std::string both = "[SYSTEM]\r\n" + pm + "\r\n" + pk + "\r\n";
  std::vector<Row> rows = {
      {"as the program writes it", written, Whole, Whole},
      {"an unknown key", "[SYSTEM]\r\nFOO=1\r\n" + pm + "\r\n" + pk + "\r\n", Whole, Whole},
      {"hand-set keys misspelled by one letter",
       both + "STEERING_DEDUCTION_POINT=50\r\nACCEL_DEDUCTON_POINTS=50\r\nBRAKE_DEDUCTION_POINTZ=50\r\n"
              "SPEED_DRIVNG_TIME=ENABLE\r\nENGINE_ROT_DRIVING_TIMES=ENABLE\r\nIDLING_DRIVING_TIME=DISABLE\r\n",
       Whole, Whole},
      {"a key a later version adds", both + "MAPZOOM=12\r\n", Whole, Whole},
      {"an extra section", "[MEMO]\r\nnote=office PC\r\n" + both + "[VIEWER_VER]\r\nversion=Q4LM07\r\n", Whole, Whole},
      {"no line end after the last line", both + "FOO=1", Whole, Whole},
      {"no line end after the last line, a comment", both + "; end", Whole, Whole},
      {"odd digit counts: the last digit is ignored", "[SYSTEM]\r\n" + pm + "7\r\n" + pk + "A\r\n", Whole, Whole},
      {"no password keys", "[SYSTEM]\r\nscreen=2\r\n", None, None},
      {"empty values", "[SYSTEM]\r\np_m=\r\np_k=\r\n", None, None},
      {"the administrator password deleted", "[SYSTEM]\r\n" + pm + "\r\n", Whole, None},
      {"a password value on the last line without its end", "[SYSTEM]\r\n" + pm + "\r\n" + pk, Refused, Refused},
      {"an empty value on the last line without its end", "[SYSTEM]\r\n" + pk + "\r\np_m=", Refused, Whole},
      {"odd digits on the last line without its end", "[SYSTEM]\r\n" + pk + "\r\n" + pm + "7", Refused, Whole},
      {"a damaged byte in the section name", "[SYST\xFFM]\r\n" + pm + "\r\n" + pk + "\r\n", Refused, Refused},
      // An administrator password unreadable but whole stays so after a write:
      // only its own gate refuses it.
      {"an administrator password that is no hexadecimal text", "[SYSTEM]\r\n" + pm + "\r\np_k=ZZ\r\n", Whole, Refused},
      {"an administrator password whose first byte is zero", "[SYSTEM]\r\n" + pm + "\r\np_k=00414243\r\n", Whole,
       Refused},
  };
  // The same file in UTF-8 (a folder the code page cannot hold), and every cut
  // of both.
  const std::string utf8 = ProgramWritten(u"/media/café");
  ASSERT_EQ(utf8.rfind("\xEF\xBB\xBF", 0), 0u);
  rows.push_back({"as the program writes it in UTF-8", utf8, Whole, Whole});
  for (const std::string* file : {&written, &utf8})
    for (size_t at = 0; at <= file->size(); ++at)
      rows.push_back({(file == &written ? "written file cut at byte " : "UTF-8 file cut at byte ") + std::to_string(at),
                      file->substr(0, at), AfterCut(*file, at, "p_m"), AfterCut(*file, at, "p_k")});
  Check(rows);
}

// A refused value says which password and why; a damaged name says which.
TEST_F(PasswordGatesTest, TheRefusalNamesTheFileTheKeyAndWhatIsWrong) {
  const std::string pm = "p_m=" + HexText(ScramblePassword(StartupPlain).str());
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\n" + pm.substr(0, 7));
  TStoredPassword read = ReadPasswordSetting(apppaths::ViewerIni(), u"p_m");
  EXPECT_EQ(read.State, TPasswordState::Unreadable);
  EXPECT_EQ(read.Problem,
            apppaths::ViewerIni() + u" の [SYSTEM] p_m が途中で切れています（最後の行に改行がありません）");
  WriteFileBytes(app.icon("view"), "[SYST\xFFM]\r\n" + pm + "\r\n");
  read = ReadPasswordSetting(apppaths::ViewerIni(), u"p_m");
  EXPECT_EQ(read.Problem, apppaths::ViewerIni() + u" が壊れています（[SYST\uFFFDM] に読めない文字があります）");
}

// A write to the file ends every line, so a cut administrator password would
// read shorter after the running viewer's first write: the start stops on it,
// naming the password, and the file stays as it is.
TEST_F(PasswordGatesTest, ACutAdministratorPasswordStopsTheStart) {
  const std::string pk = "p_k=" + HexText(ScramblePassword(AdminPlain).str());
  const std::string cut = "[VIEWER_VER]\r\nversion=Q4LM07\r\n[SYSTEM]\r\n" + pk.substr(0, 8);
  WriteFileBytes(app.icon("view"), cut);
  try {
    ExpectedStartupPassword();
    ADD_FAILURE() << "started";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, u"管理者パスワードを読み込めないため、ビューワを起動できません：" + apppaths::ViewerIni() +
                             u" の [SYSTEM] p_k が途中で切れています（最後の行に改行がありません）");
  }
  EXPECT_EQ(View(), cut);
  // What the stop spares: a write (a chart box) ends the line, and the cut
  // value reads as a shorter password.
  TIniFile(apppaths::ViewerIni(), viewerini::TextRule).WriteString(viewerini::SectionSystem, u"SPD", u"1");
  EXPECT_EQ(PWChange->GetPassword(), AnsiString("56"));
}
