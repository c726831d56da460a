// The copy command: vehicle and day folders from the recordings' identity and
// the day-change hour, the overwrite answers, the ways a run ends, and a copy
// that fails half-way.

#include <filesystem>

#include "FileOpsFixture.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

namespace {

class CopyTest : public FileOpsTest {
 protected:
  std::string copies() const { return app->path() + "/copies"; }
  // Runs the command with the folder dialog answered by `folder`.
  void Copy(const std::string& folder) {
    hook->AnswerFolder(UnicodeString(folder));
    list->ImageDownLoadClick();
  }
  std::string Ini() const { return ReadFileBytes(app->icon("view")); }
  // Every file below the copy folder, relative to it.
  std::vector<std::string> Copied() const {
    std::vector<std::string> files;
    if (!fs::exists(copies())) return files;
    for (const auto& e : fs::recursive_directory_iterator(copies()))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), copies()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(CopyTest, VehicleAndDayFoldersFollowTheIdentityAndTheDayChangeHour) {
  WriteIni("OPENPATH=" + Data() + "\r\nTIMESET=4\r\n");
  Record("REC_A.asf", "2012-03-04 03:59:59", 1, "--serial 7654321 --vehicle KT123456");
  Record("REC_B.asf", "2012-03-04 04:00:00", 1, "--serial 7654321 --vehicle KT123456");
  Record("REC_C.asf", "2013-01-01 02:00:00", 1, "--serial 1234567 --vehicle 00000000");
  // A hostile vehicle number, written over one of the same length.
  const std::string d = Record("REC_D.asf", "2012-03-05 05:00:00", 1, "--serial 1 --vehicle ABCDEFGH");
  std::string bytes = ReadFileBytes(d);
  const size_t at = bytes.find("ID2,ABCDEFGH,");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 4, 8, "../../..");
  testsupport::WriteFileBytes(d, bytes);
  Record("REC_E.asf", "2012-03-05 06:00:00", 1, "--serial 1 --vehicle KT123456");
  Refresh();
  ASSERT_EQ(RowCount(), 5);
  Check({0, 1, 2, 4});  // in start order A, B, D, E, C: not REC_E
  fs::create_directories(copies());
  Copy(copies());
  EXPECT_EQ(Messages(), std::vector<int>{24});
  EXPECT_TRUE(ErrorBoxes().empty()) << ErrorBoxes()[0];
  const std::vector<std::string> expected = {".._.._../2012_03_05/REC_D.asf", "KT123456/2012_03_03/REC_A.asf",
                                             "KT123456/2012_03_04/REC_B.asf", "SN1234567/2012_12_31/REC_C.asf"};
  EXPECT_EQ(Copied(), expected);
  EXPECT_EQ(ReadFileBytes(copies() + "/KT123456/2012_03_03/REC_A.asf"), ReadFileBytes(Data("REC_A.asf")));
  EXPECT_FALSE(fs::exists(fs::path(copies() + "/../../../2012_03_05").lexically_normal()))
      << "nothing was made outside the copy folder";
  EXPECT_NE(Ini().find("CPOYPATH=" + copies() + "\r\n"), std::string::npos) << Ini();
  EXPECT_EQ(ProgForm->Visible, false);
  EXPECT_EQ(RowCount(), 5) << "the list is left as it was";
  EXPECT_TRUE(list->ListView1->Items->Item[0]->Checked);
}

TEST_F(CopyTest, OverwriteAnswersAndAFailedCopyLeaveOldTargetsAlone) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1");
  Record("REC_2.asf", "2012-03-04 10:01:00", 1, "--vehicle V1");
  Record("REC_3.asf", "2012-03-04 10:02:00", 1, "--vehicle V1");
  Refresh();
  Check({0, 1, 2});
  const std::string day = copies() + "/V1/2012_03_04";
  fs::create_directories(day);
  for (const char* name : {"REC_1.asf", "REC_2.asf"}) testsupport::WriteFileBytes(day + "/" + name, "old");

  // No to the first, yes to the second: one replaced, one kept, one new.
  Answer({2, 1});
  Copy(copies());
  EXPECT_EQ(Messages(), (std::vector<int>{12, 12, 24}));
  EXPECT_EQ(ReadFileBytes(day + "/REC_1.asf"), "old");
  EXPECT_EQ(ReadFileBytes(day + "/REC_2.asf"), ReadFileBytes(Data("REC_2.asf")));
  EXPECT_EQ(ReadFileBytes(day + "/REC_3.asf"), ReadFileBytes(Data("REC_3.asf")));
  EXPECT_EQ(list->FExistFilePath, UnicodeString(day + "/REC_2.asf"));

  // Cancel ends the run without the closing message.
  ClearMessages();
  Answer({3});
  Copy(copies());
  EXPECT_EQ(Messages(), std::vector<int>{12});
  EXPECT_EQ(ReadFileBytes(day + "/REC_1.asf"), "old");

  // A copy that fails half-way (the file-size limit stops its writes): the old
  // target keeps every byte, no partial file is left, and the run ends on
  // message 9 without saying the copy ended.
  ClearMessages();
  {
    testsupport::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    Answer({1});
    Copy(copies());
  }
  EXPECT_EQ(Messages(), (std::vector<int>{12, 9}));
  EXPECT_EQ(ReadFileBytes(day + "/REC_1.asf"), "old");
  EXPECT_EQ(Copied(), (std::vector<std::string>{"V1/2012_03_04/REC_1.asf", "V1/2012_03_04/REC_2.asf",
                                                "V1/2012_03_04/REC_3.asf"}));
  EXPECT_FALSE(ProgForm->Visible);
}

// Tested alone, without the progress window, the copy copies and tells its end.
TEST_F(CopyTest, CopiesWithoutAProgressWindow) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1");
  Record("REC_2.asf", "2012-03-04 10:01:00", 1, "--vehicle V1");
  Refresh();
  Check({0, 1});
  ProgForm = nullptr;
  fs::create_directories(copies());
  Copy(copies());
  EXPECT_EQ(Messages(), std::vector<int>{24});
  EXPECT_EQ(Copied(), (std::vector<std::string>{"V1/2012_03_04/REC_1.asf", "V1/2012_03_04/REC_2.asf"}));
}

TEST_F(CopyTest, RunsThatEndEarly) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1");
  Record("REC_2.asf", "2012-03-04 10:01:00", 1, "--vehicle V2");
  Header("REC_3.asf", "2012-03-04 10:02:00");  // no identity line
  Refresh();

  // Nothing checked: message 23, no dialog, no folder made.
  list->ImageDownLoadClick();
  EXPECT_EQ(Messages(), std::vector<int>{23});
  EXPECT_EQ(hook->Count(vcl_test::DialogKind::Folder), 0);
  EXPECT_FALSE(fs::exists(home() + "/Brellin"));

  // The folder dialog cancelled: the work folder stays made, nothing copied.
  ClearMessages();
  Check({0, 1});
  hook->AnswerCancel(vcl_test::DialogKind::Folder);
  list->ImageDownLoadClick();
  EXPECT_TRUE(fs::is_directory(home() + "/Brellin"));
  EXPECT_FALSE(fs::exists(drive_c() + "/Brellin")) << "never at the root of drive C";
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Ini().find("CPOYPATH"), std::string::npos);

  // A vehicle folder that cannot be made (a file stands in its place): message
  // 9, and the run does not say that the copy ended.
  fs::create_directories(copies());
  testsupport::WriteFileBytes(copies() + "/V1", "a file");
  Copy(copies());
  EXPECT_EQ(Messages(), std::vector<int>{9});
  EXPECT_TRUE(Copied() == std::vector<std::string>{"V1"});

  // The stop button seen before the next row: the first row's copy stays.
  fs::remove(copies() + "/V1");
  ClearMessages();
  fs::create_directories(copies() + "/V1/2012_03_04");
  testsupport::WriteFileBytes(copies() + "/V1/2012_03_04/REC_1.asf", "old");
  OnMessage = [](int) { ProgForm->FStopped = true; };
  Answer({2});
  Copy(copies());
  OnMessage = nullptr;
  EXPECT_EQ(Messages(), std::vector<int>{12});
  EXPECT_FALSE(fs::exists(copies() + "/V2"));

  // A recording without an identity line ends the run with the failure box;
  // what was copied before it stays.
  ClearMessages();
  hook->ClearShown();
  list->ListView1->Items->Item[2]->Checked = true;
  Answer({1});
  Copy(copies());
  EXPECT_EQ(Messages(), std::vector<int>{12});
  ASSERT_EQ(ErrorBoxes().size(), 1u);
  EXPECT_EQ(ErrorBoxes()[0].rfind(U8(u"ファイルのコピーが失敗しました。 ERROR:"), 0), 0u) << ErrorBoxes()[0];
  EXPECT_TRUE(fs::exists(copies() + "/V2/2012_03_04/REC_2.asf"));
  EXPECT_FALSE(ProgForm->Visible);
}

}  // namespace
