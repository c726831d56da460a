// Installation settings: reading, defaults and errors that never show a value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <rtl/Exception.h>
#include <win/Install.h>
#include <win/Process.h>

#include "support/InstallCases.h"
#include "support/TestSupport.h"

namespace {

// Section and key names match in any case, values are trimmed, and the DefaultPassword under
// [Other] is ignored. DataDir is relative to the file's folder, so conf/../data is dir_/data.
const char* kGood =
    "; comment\r\n"
    "[Other]\r\n"
    "DefaultPassword=0000\r\n"
    "[install]\r\n"
    "  passwordscramblekey = AbVkVyAfFq5976527310 \r\n"
    "DefaultPassword=2468\r\n"
    "DefaultDecodePassword=1357\r\n"
    "ScrambleKeyBase=0x5A3C9E71\r\n"
    "DataDir=../data\r\n";

// env_ is declared after dir_, so it is built after dir_ exists, and it points the settings path
// at conf/install.ini.
class Install : public testing::Test {
 protected:
  void Write(const std::string& text) { testsupport::WriteFileBytes(dir_.file("conf/install.ini"), text); }
  void SetUp() override { std::filesystem::create_directories(dir_.file("conf")); }
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_{"CORVALEN_INSTALL", dir_.file("conf/install.ini")};
};

TEST_F(Install, ValuesComeFromTheInstallSection) {
  Write(kGood);
  EXPECT_EQ(InstallSettingsPath(), UnicodeString(dir_.file("conf/install.ini")));
  EXPECT_EQ(InstallPasswordScrambleKey(), AnsiString("AbVkVyAfFq5976527310"));
  EXPECT_EQ(InstallDefaultPassword(), AnsiString("2468"));
  EXPECT_EQ(InstallDefaultDecodePassword(), AnsiString("1357"));
  EXPECT_EQ(InstallScrambleKeyBase(), 0x5A3C9E71u);
  EXPECT_EQ(InstallDataDir(), UnicodeString(dir_.file("data")));
  EXPECT_EQ(InstallFilterDir(), UnicodeString(dir_.file("data/system")));
  Write("[INSTALL]\nScrambleKeyBase=4294967295\n");
  // The decimal 4294967295 is accepted as the largest 32-bit value.
  EXPECT_EQ(InstallScrambleKeyBase(), 0xFFFFFFFFu);
}

TEST_F(Install, MissingFileRaisesAnOSErrorNamingIt) {
  try {
    InstallDefaultPassword();
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    // A missing file raises EOSError with ERROR_FILE_NOT_FOUND, and the message names the path.
    EXPECT_EQ(e.ErrorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(e.Message.Utf8().find(dir_.file("conf/install.ini")), std::string::npos);
  }
  // The folders have their defaults without a file.
  auto bin = std::filesystem::path(GetInstallBinDir().Utf8());
  // Without a file, data goes to var/corvalen beside the program's folder, and filters to its
  // "system" folder.
  EXPECT_EQ(InstallDataDir().Utf8(), (bin.parent_path() / "var" / "corvalen").string());
  EXPECT_EQ(InstallFilterDir().Utf8(), (bin.parent_path() / "var" / "corvalen" / "system").string());
}

// A pipe, socket or device in the settings file's place reads as no file, at
// once: never waited on, never read without end.
TEST_F(Install, WhatIsNoFileReadsAsNoFile) {
  const std::string path = dir_.file("conf/install.ini");
  std::filesystem::create_directories(dir_.file("conf"));
  // Each kind of special entry is placed at the settings path in turn, and each must read as a
  // missing file.
  testsupport::ForEachSpecialEntry(path, "installation settings that are a", [&](testsupport::SpecialEntry) {
    try {
      InstallDefaultPassword();
      ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode, ERROR_FILE_NOT_FOUND);
    }
  });
}

TEST_F(Install, MalformedValuesRaiseWithoutShowingThem) {
  struct Case {
    const char* line;
    std::function<void()> ask;
    const char* key;
    const char* secret;
  };
  const Case cases[] = {
      {"PasswordScrambleKey=Short1234", [] { InstallPasswordScrambleKey(); }, "PasswordScrambleKey", "Short1234"},
      {"PasswordScrambleKey=AbCdEfGhIj012345678!", [] { InstallPasswordScrambleKey(); }, "PasswordScrambleKey", "678!"},
      {"DefaultPassword=12a4", [] { InstallDefaultPassword(); }, "DefaultPassword", "12a4"},
      {"DefaultPassword=24680", [] { InstallDefaultPassword(); }, "DefaultPassword", "24680"},
      {"DefaultDecodePassword=", [] { InstallDefaultDecodePassword(); }, "DefaultDecodePassword", nullptr},
      {"ScrambleKeyBase=0x1FFFFFFFF", [] { InstallScrambleKeyBase(); }, "ScrambleKeyBase", "1FFFFFFFF"},
      {"ScrambleKeyBase=-5", [] { InstallScrambleKeyBase(); }, "ScrambleKeyBase", "-5"},
      {"ScrambleKeyBase=0x", [] { InstallScrambleKeyBase(); }, "ScrambleKeyBase", nullptr},
      {"Other=1", [] { InstallDefaultPassword(); }, "DefaultPassword", nullptr},
  };
  for (const auto& c : cases) {
    Write(std::string("[INSTALL]\n") + c.line + "\n");
    try {
      c.ask();
      ADD_FAILURE() << c.line;
    } catch (const EOSError&) {
      ADD_FAILURE() << "file error for " << c.line;
    } catch (const Exception& e) {
      std::string m = e.Message.Utf8();
      EXPECT_NE(m.find(c.key), std::string::npos) << m;
      EXPECT_NE(m.find("install.ini"), std::string::npos) << m;
      std::string path = dir_.file("conf/install.ini");
      // The temporary path is removed before the search, so a value that happens to appear in the
      // path is not taken for a shown value.
      if (size_t at = m.find(path); at != std::string::npos) m.erase(at, path.size());
      if (c.secret) {
        EXPECT_EQ(m.find(c.secret), std::string::npos) << m;
      }
    }
  }
}

// The reader's table, shared with the synthesizer's tests: a value or a failure
// that names the key.
TEST_F(Install, ReadsEachCaseOfTheSharedTable) {
  // Each case gives either the expected key base and decode password, or a failure that names
  // ScrambleKeyBase.
  for (const auto& c : installcases::kCases) {
    SCOPED_TRACE(c.name);
    Write(c.text);
    if (c.keyBase) {
      EXPECT_EQ(InstallScrambleKeyBase(), *c.keyBase);
    } else {
      try {
        InstallScrambleKeyBase();
        ADD_FAILURE() << "no failure";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message.Utf8().find("ScrambleKeyBase"), std::string::npos) << e.Message.Utf8();
      }
    }
    if (c.decodePassword) {
      EXPECT_EQ(InstallDefaultDecodePassword(), AnsiString(c.decodePassword));
    } else {
      EXPECT_THROW(InstallDefaultDecodePassword(), Exception);
    }
  }
}

TEST(InstallDevelopmentCopy, BesideTheTestProgramAndValid) {
  // An empty setting falls back to install.ini beside the program. The copy there must hold a
  // 20-character key and four-character passwords.
  testsupport::ScopedEnv none("CORVALEN_INSTALL", "");
  EXPECT_EQ(InstallSettingsPath(), GetInstallBinDir() + UnicodeString("/install.ini"));
  EXPECT_EQ(InstallPasswordScrambleKey().Length(), 20);
  EXPECT_EQ(InstallDefaultPassword().Length(), 4);
  EXPECT_EQ(InstallDefaultDecodePassword().Length(), 4);
  EXPECT_NO_THROW(InstallScrambleKeyBase());
}

}  // namespace
