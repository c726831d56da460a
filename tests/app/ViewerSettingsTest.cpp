/*
 * Checks how the viewer stores passwords and keeps its settings file: the byte-by-byte scrambling,
 * the hexadecimal text it is written as, the start-up load and save, and the reads the guards
 * make. Each test builds an AppFolder, writes the settings file at app.icon("view") as raw bytes,
 * and reads it back through ReadStoredPassword, ReadPasswordSetting or LoadViewerIni, which open
 * apppaths::ViewerIni(), the same file. Several tests point CORVALEN_INSTALL at a missing file for
 * one scope so that scrambling cannot run. Many cases check that a damaged or odd file reads as
 * TPasswordState::Unreadable, never as "no password".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "AppFixture.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"
#include "shellcore/ViewerSettings.h"
#include "support/TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Replaces the whole file rather than editing it, so each case starts from exactly these bytes;
// the caller joins several lines in body with "\r\n".
void WriteView(const AppFolder& app, const std::string& body) {
  WriteFileBytes(app.icon("view"), "[SYSTEM]\r\n" + body + "\r\n");
}

// A settings file holding every key of [SYSTEM] that the program or a person
// sets, each in lower case, with the stored password.
std::string EveryKey(const std::string& value) {
  const char* const names[] = {"p_m",
                               "p_k",
                               "screen",
                               "showspeedset",
                               "TIMESET",
                               "OPENPATH",
                               "CPOYPATH",
                               "SETPATH",
                               "ASF_DECODE_PASS",
                               "SETEN1",
                               "SETEN2",
                               "SETEN3",
                               "SETEN4",
                               "SETEN1ONCOLOR",
                               "SETEN2ONCOLOR",
                               "SETEN3ONCOLOR",
                               "SETEN4ONCOLOR",
                               "SETEN1OFFCOLOR",
                               "SETEN2OFFCOLOR",
                               "SETEN3OFFCOLOR",
                               "SETEN4OFFCOLOR",
                               "STEERING_DEDUCTION_POINTS",
                               "ACCEL_DEDUCTION_POINTS",
                               "BRAKE_DEDUCTION_POINTS",
                               "SPEED_DEDUCTION_POINTS",
                               "ENGINE_ROT_DEDUCTION_POINTS",
                               "IDLIMG_DEDUCTION_POINTS",
                               "STEERING_DRIVING_TIME",
                               "ACCEL_DRIVING_TIME",
                               "BRAKE_DRIVING_TIME",
                               "SPEED_DRIVING_TIME",
                               "ENGINE_ROT_DRIVING_TIME",
                               "IDLIMG_DRIVING_TIME",
                               "SPD",
                               "ENG",
                               "FB",
                               "UD",
                               "LR"};
  // Lower-case section and keys check that reads ignore letter case, e.g. "SETEN1ONCOLOR" is
  // written as "seten1oncolor=1"; only p_m carries the password value, and the [viewer_ver]
  // section follows so [system] is not the last section.
  std::string text = "[system]\r\n";
  for (const char* key : names) {
    const std::string name = LowerCase(UnicodeString(key)).Utf8();
    text += name + "=" + (name == "p_m" ? value : std::string("1")) + "\r\n";
  }
  return text + "[viewer_ver]\r\nversion=Q4LM07\r\n";
}

// The bytes of hexadecimal digits, two for each byte.
std::string FromHex(const std::string& digits) {
  // An odd final digit is dropped because the loop needs two digits left, so "abc" gives the
  // single byte 0xab.
  std::string bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

TEST(StoredPasswords, ScrambleRoundTripsEveryByte) {
  AppFolder app;
  std::string all;
  // The 256 byte values, doubled to 512 bytes, so every value is scrambled at two different key
  // positions.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += all;  // longer than the key: it repeats from its first character
  AnsiString plain(all);
  AnsiString stored = ScramblePassword(plain);
  ASSERT_EQ(stored.Length(), plain.Length());
  EXPECT_EQ(UnscramblePassword(stored), plain);
  // Byte n uses key character n mod 20; position 21 starts the key again.
  const std::string key = TestScrambleKey;
  // The sum is kept in unsigned char, so it wraps: a XOR result from 0xD0 upward lands on 0x00 to
  // 0x2F, and exactly 0xD0 gives a zero byte.
  for (int n : {0, 19, 20, 21}) {
    auto expected = static_cast<unsigned char>(
        (static_cast<unsigned char>(key[n % 20]) ^ static_cast<unsigned char>(all[n])) + 0x30);
    EXPECT_EQ(static_cast<unsigned char>(stored.str()[n]), expected) << n;
  }
  // Empty input scrambles to an empty string, not to an error value.
  EXPECT_EQ(ScramblePassword(""), AnsiString());
}

TEST(StoredPasswords, ReadingTheStoredValue) {
  AppFolder app;
  // Scrambled bytes of "1234"; HexText turns them into the digit text the file holds, two digits
  // per byte.
  const std::string scrambled = ScramblePassword("1234").str();
  struct Case {
    const char* name;
    std::string value;  // the p_m line's value; "<none>" for no key
    std::string expected;
  } cases[] = {
      {"no key: no password", "<none>", ""},
      {"empty value: no password", "", ""},
      {"scrambled password", HexText(scrambled), "1234"},
      {"lower-case digits", HexText(scrambled, true), "1234"},
      {"odd digit count ignores the last digit", HexText(scrambled) + "7", "1234"},
      {"bad third pair keeps two bytes", HexText(scrambled.substr(0, 2)) + "ZZ" + HexText(scrambled.substr(3)),
       UnscramblePassword(AnsiString(scrambled.substr(0, 2))).str()},
      {"marker of the entry", HexText("HuvrExysJmia"), TestDefaultPassword},
      {"marker of the main window", HexText("BmxqZqbdCnqh"), TestDefaultPassword},
      {"marker of the settings", HexText("PassNoneNone"), TestDefaultPassword},
      {"marker in lower-case digits", HexText("PassNoneNone", true), TestDefaultPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteView(app, c.value == "<none>" ? "screen=4" : "p_m=" + c.value + "\r\np_k=" + c.value);
    // The ini object is opened again after each write, so every case reads the bytes just written.
    TIniFile ini(apppaths::ViewerIni());
    EXPECT_EQ(ReadStoredPassword(ini, u"p_m").str(), c.expected);
    EXPECT_EQ(ReadStoredPassword(ini, u"p_k").str(), c.expected);
  }
}

TEST(StoredPasswords, WritingStopsAtTheFirstZeroByte) {
  AppFolder app;
  TIniFile ini(apppaths::ViewerIni());
  // A plain byte equal to key byte XOR 0xD0 scrambles to a zero byte.
  std::string plain = "ab";
  // This third byte XORs with key byte 2 to 0xD0, and 0xD0 + 0x30 wraps to zero, so its scrambled
  // form holds a zero byte.
  plain += static_cast<char>(static_cast<unsigned char>(TestScrambleKey[2]) ^ 0xD0);
  plain += "cd";
  WriteStoredPassword(ini, u"p_k", AnsiString(plain));
  // Only the bytes before the zero were stored, so "ab" comes back and "cd" is lost.
  EXPECT_EQ(ReadStoredPassword(ini, u"p_k").str(), "ab");
  WriteStoredPassword(ini, u"p_k", "");
  // An empty password is written as an empty value, not left out, and it reads back as empty.
  EXPECT_NE(ReadFileBytes(app.icon("view")).find("p_k=\r\n"), std::string::npos);
  EXPECT_EQ(ReadStoredPassword(ini, u"p_k").str(), "");
}

TEST(ViewerIni, LoadAndSave) {
  AppFolder app;
  AnsiString password("untouched");
  int screenMode = 0;
  // First start without the file: no password, four-camera recorder.
  LoadViewerIni(password, screenMode);
  EXPECT_EQ(password, AnsiString());
  EXPECT_EQ(screenMode, 2);
  SaveViewerIni(password);
  std::string file = ReadFileBytes(app.icon("view"));
  // The save writes the section names in upper case and an empty p_m for the empty password.
  EXPECT_NE(file.find("[SYSTEM]\r\np_m=\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[VIEWER_VER]\r\nversion=Q4LM07\r\n"), std::string::npos) << file;

  WriteView(app, "screen=2\r\np_m=" + HexText("HuvrExysJmia") + "\r\nOPENPATH=/media/card");
  LoadViewerIni(password, screenMode);
  // screen=2 in the file gives mode 1, while no file gave mode 2.
  EXPECT_EQ(screenMode, 1);
  EXPECT_EQ(password.str(), TestDefaultPassword);
  // The rewrite at start-up keeps the default password and the other keys.
  SaveViewerIni(password);
  LoadViewerIni(password, screenMode);
  EXPECT_EQ(password.str(), TestDefaultPassword);
  file = ReadFileBytes(app.icon("view"));
  EXPECT_NE(file.find("OPENPATH=/media/card\r\n"), std::string::npos);

  // A plain password scrambles on save and unscrambles on load to the same text.
  SaveViewerIni("s3cret");
  LoadViewerIni(password, screenMode);
  EXPECT_EQ(password, AnsiString("s3cret"));
}

TEST(ViewerIni, SecretsStayOutOfTheLog) {
  AppFolder app;
  TMyLogModule log;
  TMyLogModule* previous = MyLogModule;
  // The global log pointer is swapped for a local log, so everything the save, the load and the
  // failing scramble write goes to Log.log and can be searched.
  MyLogModule = &log;
  SaveViewerIni("s3cretpass");
  AnsiString password;
  int screenMode;
  LoadViewerIni(password, screenMode);
  // A scrambling failure (no installation file) is logged without the value.
  testsupport::ScopedEnv noInstall("CORVALEN_INSTALL", app.path() + "/missing.ini");
  EXPECT_EQ(ScramblePassword("s3cretpass"), AnsiString());
  // The global is restored before the local log writes its last line and goes out of scope.
  MyLogModule = previous;
  log.ErrorLog("end");
  std::string file = ReadFileBytes(app.icon("Log.log"));
  EXPECT_EQ(file.find("s3cretpass"), std::string::npos);
  // Neither the password, the scrambling key nor the default password may appear in any logged
  // line.
  EXPECT_EQ(file.find(TestScrambleKey), std::string::npos);
  EXPECT_EQ(file.find(TestDefaultPassword), std::string::npos);
}

// The guards' reading fails closed: whatever stands in the file, a password
// that cannot be read never counts as "no password".
TEST(StoredPasswords, GuardsFailClosed) {
  AppFolder app;
  const std::string scrambled = ScramblePassword("1234").str();
  struct Case {
    const char* name;
    std::string value;  // the p_m/p_k value; "<none>" for no key
    TPasswordState state;
    std::string plain;
  } cases[] = {
      {"no key", "<none>", TPasswordState::None, ""},
      {"empty value", "", TPasswordState::None, ""},
      {"stored password", HexText(scrambled), TPasswordState::Set, "1234"},
      {"an odd number of digits: the last one is ignored", HexText(scrambled) + "7", TPasswordState::Set, "1234"},
      {"one digit short: the pairs read as they stand", HexText(scrambled).substr(1), TPasswordState::Set,
       UnscramblePassword(AnsiString(FromHex(HexText(scrambled).substr(1)))).str()},
      {"marker", HexText("PassNoneNone"), TPasswordState::Set, TestDefaultPassword},
      {"not hexadecimal", "ZZ" + HexText(scrambled), TPasswordState::Unreadable, ""},
      {"bad pair later on", HexText(scrambled.substr(0, 2)) + "G1" + HexText(scrambled.substr(3)),
       TPasswordState::Unreadable, ""},
      {"first byte zero", "00" + HexText(scrambled), TPasswordState::Unreadable, ""},
      {"one digit only", "4", TPasswordState::Unreadable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteView(app, c.value == "<none>" ? "screen=4" : "p_m=" + c.value + "\r\np_k=" + c.value);
    for (const char16_t* key : {u"p_m", u"p_k"}) {
      TStoredPassword read = ReadPasswordSetting(apppaths::ViewerIni(), key);
      EXPECT_EQ(read.State, c.state);
      EXPECT_EQ(read.Plain.str(), c.plain);
      // GuardPassword is empty only for None, so an unreadable value never yields the empty
      // password.
      EXPECT_EQ(GuardPassword(read).IsEmpty(), c.state == TPasswordState::None);
      // No typed text opens what cannot be read.
      for (const char* typed : {"", "1234", TestDefaultPassword})
        EXPECT_EQ(PasswordsEqual(typed, GuardPassword(read)), c.state != TPasswordState::Unreadable && c.plain == typed)
            << typed;
    }
  }
  // The installation cannot unscramble: unreadable, and the reason names the
  // installation file, never a value.
  WriteView(app, "p_k=" + HexText(scrambled));
  {
    testsupport::ScopedEnv noInstall("CORVALEN_INSTALL", app.path() + "/missing.ini");
    TStoredPassword read = ReadPasswordSetting(apppaths::ViewerIni(), u"p_k");
    EXPECT_EQ(read.State, TPasswordState::Unreadable);
    // Problem holds the path of the missing installation file.
    EXPECT_NE(read.Problem.Pos(u"missing.ini"), 0);
  }
  // A folder where the settings file should be.
  std::filesystem::remove(app.icon("view"));
  // A directory in place of the file gives Unreadable; once it is removed and no entry is left,
  // the answer is None.
  std::filesystem::create_directory(app.icon("view"));
  EXPECT_EQ(ReadPasswordSetting(apppaths::ViewerIni(), u"p_k").State, TPasswordState::Unreadable);
  std::filesystem::remove(app.icon("view"));
  EXPECT_EQ(ReadPasswordSetting(apppaths::ViewerIni(), u"p_k").State, TPasswordState::None);
}

// A settings file that is no settings text holds no answer: both stored
// passwords read as unreadable, the reason names the file, and the file stays
// as it is. Files the program or a person writes read as they say.
TEST(StoredPasswords, ADamagedFileFailsClosed) {
  AppFolder app;
  const std::string value = HexText(ScramblePassword("1234").str());
  const std::string file = app.icon("view");
  // DamagedViewerInis(value) supplies the broken files to try, each built around a valid scrambled
  // "1234".
  for (const DamagedViewerIni& damaged : DamagedViewerInis(value)) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(file, damaged.bytes);
    for (const char16_t* key : {u"p_m", u"p_k"}) {
      TStoredPassword read = ReadPasswordSetting(apppaths::ViewerIni(), key);
      EXPECT_EQ(read.State, TPasswordState::Unreadable);
      // The reason is the settings path followed by the fixed message text.
      EXPECT_NE(read.Problem.Pos(apppaths::ViewerIni() + u" が壊れています"), 0) << read.Problem.Utf8();
      EXPECT_FALSE(PasswordsEqual("1234", GuardPassword(read)));
    }
    AnsiString password;
    int screenMode;
    LoadViewerIni(password, screenMode);
    // The load sets the password to UnreadablePassword, and the next check confirms it leaves the
    // damaged file's bytes untouched.
    EXPECT_EQ(password, UnreadablePassword);
    EXPECT_EQ(ReadFileBytes(file), damaged.bytes);
  }
  // Files that look unusual but are still settings text; they must read normally.
  struct Sound {
    const char* name;
    std::string bytes;
    TPasswordState state;
  } sound[] = {
      {"as the program writes it", "[SYSTEM]\r\np_m=" + value + "\r\n[VIEWER_VER]\r\nversion=Q4LM07\r\n",
       TPasswordState::Set},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[SYSTEM]\r\nOPENPATH=\xC3\xA9\r\np_m=" + value + "\r\n",
       TPasswordState::Set},
      {"blank and comment lines, spaces, no last line end",
       "\r\n; viewer\r\n\r\n [system] \r\n  p_m = " + value + "\r\n\r\n# end", TPasswordState::Set},
      {"only the version", "[VIEWER_VER]\r\nversion=Q4LM07\r\n", TPasswordState::None},
      {"same key in two sections", "[VIEWER_VER]\r\np_m=\r\n[SYSTEM]\r\np_m=" + value + "\r\n", TPasswordState::Set},
      {"every key of [SYSTEM], in another letter case", EveryKey(value), TPasswordState::Set},
  };
  for (const Sound& s : sound) {
    SCOPED_TRACE(s.name);
    WriteFileBytes(file, s.bytes);
    EXPECT_EQ(ReadPasswordSetting(apppaths::ViewerIni(), u"p_m").State, s.state);
  }
}

// A pipe, socket or device where the settings file should be, or a file larger
// than any settings file: both stored passwords read as unreadable at once,
// never waited on or read without end, and the entry stays.
TEST(StoredPasswords, ASettingsFileThatIsNoFileFailsClosedAtOnce) {
  AppFolder app;
  const std::string file = app.icon("view");
  for (const testsupport::SpecialEntry kind : testsupport::kSpecialEntries) {
    SCOPED_TRACE(testsupport::NameOf(kind));
    std::filesystem::remove(file);
    // A kind this platform cannot make is skipped rather than failed.
    if (!testsupport::MakeSpecialEntry(file, kind)) continue;
    // symlink_status reads the entry itself without following it, and it is compared after the
    // load to show the entry was neither replaced nor removed.
    const auto type = std::filesystem::symlink_status(file).type();
    testsupport::HangGuard guard(std::string("the passwords of a settings file that is a ") +
                                 testsupport::NameOf(kind));
    for (const char16_t* key : {u"p_m", u"p_k"})
      EXPECT_EQ(ReadPasswordSetting(apppaths::ViewerIni(), key).State, TPasswordState::Unreadable);
    AnsiString password;
    int screenMode = 0;
    LoadViewerIni(password, screenMode);
    EXPECT_EQ(password, UnreadablePassword);
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), type);
  }
  std::filesystem::remove(file);
  WriteFileBytes(
      file, "[SYSTEM]\r\np_m=" + HexText(ScramblePassword("1234").str()) + "\r\n" + std::string(kMostIniBytes, ';'));
  EXPECT_EQ(ReadPasswordSetting(apppaths::ViewerIni(), u"p_m").State, TPasswordState::Unreadable);
}

// Values the system code page cannot hold come back exactly; a file it holds
// stays byte for byte as before.
TEST(ViewerIni, KeepsEveryCharacter) {
  AppFolder app;
  const std::string file = app.icon("view");
  SaveViewerIni("s3cret");
  {
    // The text rule the viewer writes with, so these writes take the same path as the program's
    // own.
    TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
    ini.WriteString(viewerini::SectionSystem, viewerini::KeyOpenPath, u"/media/カード/データ");
    ini.WriteString(viewerini::SectionSystem, viewerini::KeyLampName[0], u"接点１");
  }
  const std::string cp932 = ReadFileBytes(file);
  // Values the code page holds leave the file in the code page, without a UTF-8 byte-order mark.
  EXPECT_EQ(cp932.find("\xEF\xBB\xBF"), std::string::npos);
  EXPECT_NE(cp932.find("OPENPATH=" + AnsiString(UnicodeString(u"/media/カード/データ")).str() + "\r\n"),
            std::string::npos);

  // Café, an emoji, a wave dash and a full-width digit; each is written and then read back with
  // the plain reader.
  const UnicodeString values[] = {u"/media/café", u"/media/📷 clips", u"波〜線", u"接点１"};
  for (const UnicodeString& v : values) {
    SCOPED_TRACE(v.Utf8());
    TIniFile(apppaths::ViewerIni(), viewerini::TextRule)
        .WriteString(viewerini::SectionSystem, viewerini::KeyOpenPath, v);
    // The reader without a text rule returns each value exactly.
    EXPECT_EQ(TIniFile(apppaths::ViewerIni()).ReadString(viewerini::SectionSystem, viewerini::KeyOpenPath, u""), v);
  }
  // Every other value and the stored password read as before.
  TIniFile ini(apppaths::ViewerIni());
  EXPECT_EQ(ini.ReadString(viewerini::SectionSystem, viewerini::KeyLampName[0], u""), UnicodeString(u"接点１"));
  AnsiString password;
  int screenMode;
  LoadViewerIni(password, screenMode);
  EXPECT_EQ(password, AnsiString("s3cret"));
  // The file now starts with a UTF-8 byte-order mark, yet the lamp name and the password written
  // earlier in the code page still read the same.
  EXPECT_EQ(ReadFileBytes(file).rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST(StoredPasswords, PasswordsCompareExactly) {
  EXPECT_TRUE(PasswordsEqual("Ab12", "Ab12"));
  // Letter case and a trailing space both make passwords differ.
  EXPECT_FALSE(PasswordsEqual("ab12", "Ab12"));
  EXPECT_FALSE(PasswordsEqual("Ab12 ", "Ab12"));
  EXPECT_TRUE(PasswordsEqual("", ""));
  // UnreadablePassword never matches, not even itself, so a guard holding it cannot be opened.
  EXPECT_FALSE(PasswordsEqual(UnreadablePassword, UnreadablePassword));
  // Full-width and half-width forms are different passwords.
  EXPECT_FALSE(PasswordsEqual(AnsiString(UnicodeString(u"ＡＢ")), "AB"));
}

// A new password is stored whole or refused; a failed save reports itself.
TEST(StoredPasswords, SavingRefusesWhatCannotBeStoredWhole) {
  AppFolder app;
  std::string plain = "ab";
  plain += static_cast<char>(static_cast<unsigned char>(TestScrambleKey[2]) ^ 0xD0);
  // A password whose scrambled form holds a zero byte is refused, since it could not be stored
  // whole.
  EXPECT_THROW(CheckPasswordStorable(AnsiString(plain)), Exception);
  EXPECT_NO_THROW(CheckPasswordStorable("ab"));
  EXPECT_NO_THROW(CheckPasswordStorable(""));
  EXPECT_THROW(SaveViewerIni(AnsiString(plain)), Exception);
  // The refused save leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(app.icon("view")));
  {
    testsupport::ScopedEnv noInstall("CORVALEN_INSTALL", app.path() + "/missing.ini");
    // With no installation file even a plain password cannot be checked, so the check throws.
    EXPECT_THROW(CheckPasswordStorable("ab"), Exception);
  }
  std::filesystem::remove_all(app.path() + "/Icon");
  // Without the Icon folder the save throws rather than creating the folder.
  EXPECT_THROW(SaveViewerIni("ab"), Exception);
  SaveViewerVersion();  // no folder: nothing, no failure
  EXPECT_FALSE(std::filesystem::exists(app.icon("view")));
}
