#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <rtl/DateTime.h>
#include <rtl/Exception.h>
#include <win/Registry.h>
#include <win/Windows.h>

#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "tests/app/AppFixture.h"

using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(DriveChecks, LettersAndPaths) {
  TempDir card;
  ScopedEnv drives("CORVALEN_DRIVES", "C=/;E=" + card.path() + ":removable;F=/nonexistent-corvalen-drive");
  EXPECT_TRUE(IsDriveReady('C'));
  EXPECT_TRUE(IsDriveReady('c'));
  EXPECT_TRUE(IsDriveReady('e'));
  EXPECT_FALSE(IsDriveReady('F')) << "a drive whose root does not answer";
  EXPECT_FALSE(IsDriveReady('G')) << "no such drive";
  EXPECT_FALSE(IsDriveReady('1'));
  EXPECT_FALSE(IsDriveReady('\\'));

  EXPECT_FALSE(IsPathDriveReady(""));
  EXPECT_FALSE(IsPathDriveReady("\\\\server\\share\\x.asf"));
  EXPECT_FALSE(IsPathDriveReady("relative/path"));
  EXPECT_TRUE(IsPathDriveReady(UnicodeString(card.path() + "/DATA/x.asf")));
  EXPECT_TRUE(IsPathDriveReady("E:/DATA"));
  EXPECT_FALSE(IsPathDriveReady("F:/DATA"));

  // A card pulled out: its root is gone and the drive is no longer ready.
  std::filesystem::remove_all(card.path());
  EXPECT_FALSE(IsDriveReady('E'));
  EXPECT_FALSE(IsPathDriveReady(UnicodeString(card.path() + "/DATA/x.asf")));
  std::filesystem::create_directories(card.path());
}

TEST(WriteProbe, CreatesAndDeletesItsFile) {
  AppFolder app;
  EXPECT_TRUE(IsIconFolderWritable());
  EXPECT_FALSE(std::filesystem::exists(app.icon(".rd")));
  // A stale probe from an earlier run is deleted and counts as success.
  WriteFileBytes(app.icon(".rd"), "");
  EXPECT_TRUE(IsIconFolderWritable());
  EXPECT_FALSE(std::filesystem::exists(app.icon(".rd")));
  // No Icon folder: nothing can be created.
  std::filesystem::remove_all(app.path() + "/Icon");
  EXPECT_FALSE(IsIconFolderWritable());
}

TEST(RestartCounter, CountsAndRefusesTheFourthRestart) {
  AppFolder app;
  TMyLogModule log;
  TMyLogModule* previous = MyLogModule;
  MyLogModule = &log;

  EXPECT_EQ(GetRestartCount(), 0) << "a missing value reads as 0";
  // The viewer's program is not installed beside the tests: the start fails, and
  // that is reported instead of ending the viewer.
  EXPECT_FALSE(RestartViewer());
  EXPECT_EQ(GetRestartCount(), 1);
  EXPECT_NE(log.Line(0).Pos("Corvalener Restarting... ...  restart_cnt:1"), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit after a failed start";

  EXPECT_EQ(SetRestartCount(3), 3);
  int lines = log.LineCount();
  EXPECT_FALSE(RestartViewer());
  EXPECT_EQ(GetRestartCount(), 0);
  EXPECT_EQ(log.LineCount(), lines) << "the refusal logs nothing";

  ResetRestartCount();
  EXPECT_EQ(GetRestartCount(), 0);

  // A counter stored as text that is no number raises to the caller.
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", true));
  reg.WriteString("restart_cnt", "two");
  EXPECT_THROW(GetRestartCount(), EConvertError);
  EXPECT_THROW(RestartViewer(), EConvertError);
  MyLogModule = previous;
}

TEST(Conversions, TimesNumbersAndSizes) {
  EXPECT_EQ(CompareDateTimeMs(EncodeDateTime(2024, 4, 3, 9, 5, 0, 1),
                              TDateTime(EncodeDateTime(2024, 4, 3, 9, 5, 0, 1).Val + 1e-12)),
            0);
  EXPECT_EQ(CompareDateTimeMs(EncodeDateTime(2024, 4, 3, 9, 5, 0, 2), EncodeDateTime(2024, 4, 3, 9, 5, 0, 1)), 1);
  EXPECT_EQ(CompareDateTimeMs(EncodeDateTime(2024, 4, 3, 9, 5, 0, 1), EncodeDateTime(2024, 4, 3, 9, 5, 0, 2)), -1);

  Word h, n, s, z;
  DecodeTime(MsecToTime(0), h, n, s, z);
  EXPECT_EQ(h + n + s + z, 0);
  DecodeTime(MsecToTime(86399999), h, n, s, z);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(n, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(z, 999);
  EXPECT_THROW(MsecToTime(86400000), EConvertError);

  struct {
    const char* text;
    double value;
  } numbers[] = {{"0", 0.0}, {"", 0.0}, {"abc", 0.0}, {"12.5", 12.5}, {"-0.25", -0.25}, {"35.6812", 35.6812}};
  for (const auto& c : numbers) EXPECT_DOUBLE_EQ(StrToDouble(c.text), c.value) << c.text;

  TempDir dir;
  EXPECT_EQ(GetFileSizeByName(UnicodeString(dir.path() + "/missing.asf")), 0);
  WriteFileBytes(dir.file("ab.asf"), "12345");
  // A name with wildcard characters is looked up as it stands.
  EXPECT_EQ(GetFileSizeByName(UnicodeString(dir.path() + "/a*.asf")), 0);
  EXPECT_EQ(GetFileSizeByName(UnicodeString(dir.path() + "/ab.asf")), 5);
  // A name as the file system spells it, whatever the code page can hold.
  WriteFileBytes(dir.file("caf\xC3\xA9\xE3\x80\x9C.asf"), "123");
  EXPECT_EQ(GetFileSizeByName(UnicodeString(dir.path() + "/caf\xC3\xA9\xE3\x80\x9C.asf")), 3);
  // Sizes over 4 GiB are not cut to 32 bits (a sparse file).
  std::filesystem::resize_file(dir.file("ab.asf"), 5LL << 30);
  EXPECT_EQ(GetFileSizeByName(UnicodeString(dir.path() + "/ab.asf")), 5LL << 30);
}
