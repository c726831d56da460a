// The drive table, readiness and the drive of a path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <rtl/SysUtils.h>
#include <win/Windows.h>

#include "support/TestSupport.h"

namespace {

// The fixture's drive list has seven entries, and the table test expects only four of them to
// survive: C, E, F and H. The lower-case "e" becomes E, and a "/" at the end of F's root is
// dropped. The test expects "bad" (no "="), "7=/x" (no letter) and "Q=rel" (a relative root) to be
// left out.
class DrivesFromEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    card_ = tmp_.file("card");
    disk_ = tmp_.file("disk");
    std::filesystem::create_directories(card_ + "/inner");
    std::filesystem::create_directories(disk_);
    // The entries are separated by ";". Each one is a letter, "=", a root folder and an optional
    // ":removable" or ":fixed". H's root lies inside E's root, which the longest-prefix test
    // depends on.
    env_ = std::make_unique<testsupport::ScopedEnv>(
        "CORVALEN_DRIVES", "C=/;e=" + card_ + ":removable;F=" + disk_ + "/;H=" + card_ + "/inner:fixed;bad;7=/x;Q=rel");
  }
  testsupport::TempDir tmp_;
  std::string card_, disk_;
  std::unique_ptr<testsupport::ScopedEnv> env_;
};

TEST_F(DrivesFromEnvironment, TableLettersTypesAndRoots) {
  auto table = GetDriveTable();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].letter, 'C');
  EXPECT_EQ(table[1].letter, 'E');
  EXPECT_TRUE(table[1].removable);
  EXPECT_EQ(table[2].root, UnicodeString(disk_));  // trailing "/" dropped
  EXPECT_FALSE(table[3].removable);
  // Bit n stands for letter 'A'+n, so C, E, F and H set bits 2, 4, 5 and 7: 4+16+32+128 = 180.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7));
  EXPECT_EQ(DriveRoot('e'), UnicodeString(card_));
  // A letter that is not in the table has an empty root.
  EXPECT_EQ(DriveRoot('G'), UnicodeString());
  EXPECT_EQ(GetDriveType(u"E:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveType(u"f:"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveType('C'), DRIVE_FIXED);
  // Both a letter outside the table and a path below a drive's root count as no root, so only a
  // bare root or "X:" names a drive.
  EXPECT_EQ(GetDriveType(u"G:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveType(u"E:\\DATA"), DRIVE_NO_ROOT_DIR);
  // A root given in its host form, even with a "/" at the end, finds the drive whose root it is.
  EXPECT_EQ(GetDriveType(UnicodeString(card_ + "/").c_str()), DRIVE_REMOVABLE);
}

TEST_F(DrivesFromEnvironment, DriveOfAPathIsTheLongestRootPrefix) {
  struct Case {
    std::string path;
    char drive;
  };
  // Paths in host form pick the drive with the longest root that matches at a folder boundary. For
  // card_/inner/a, both E (card_) and H (card_/inner) match, and H wins. For card_x/y, E does not
  // match part of a name, so only C ("/") is left. Paths in "X:" form go by their letter in either
  // case, an unknown letter gives 0, and empty or relative paths also give 0.
  const Case cases[] = {
      {"", 0},
      {"relative/file.asf", 0},
      {"/", 'C'},
      {"/usr/bin", 'C'},
      {card_, 'E'},
      {card_ + "/DATA/x.asf", 'E'},
      {card_ + "x/y", 'C'},  // a root matches whole folder names only
      {card_ + "/inner/a", 'H'},
      {disk_ + "/", 'F'},
      {"E:\\DATA", 'E'},
      {"e:/DATA", 'E'},
      {"G:\\DATA", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DriveLetterOfPath(UnicodeString(c.path)), c.drive) << c.path;
}

TEST_F(DrivesFromEnvironment, ADriveIsReadyWhileItsRootAnswers) {
  // The program's drive test: error mode first, then the runtime's DiskSize.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  // DiskSize counts drives from 1 = A, so 5 is E, 6 is F and 7 is G. The value -1 means no drive,
  // or no answer from its root.
  EXPECT_GT(DiskSize(5), 0);  // E:
  EXPECT_GE(DiskFree(5), 0);
  EXPECT_LE(DiskFree(5), DiskSize(5));
  EXPECT_TRUE(IsDriveRootReady('e'));
  EXPECT_EQ(DiskSize(7), -1);   // G: does not exist
  EXPECT_EQ(DiskSize(27), -1);  // past Z:
  EXPECT_EQ(DiskSize(200), -1);
  // Once the E root's folder is gone, the same letter stops answering. F, on another folder, still
  // answers.
  std::filesystem::remove_all(card_);
  EXPECT_EQ(DiskSize(5), -1);
  EXPECT_EQ(DiskFree(5), -1);
  EXPECT_FALSE(IsDriveRootReady('E'));
  EXPECT_GT(DiskSize(6), 0);
  SetErrorMode(old);
}

TEST_F(DrivesFromEnvironment, DriveZeroIsTheCurrentFoldersDrive) {
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(disk_);
  // The resolver is installed after the change of folder, so drive 0 is expected to resolve to F,
  // where disk_ is.
  InstallDriveResolver();
  EXPECT_EQ(DiskSize(0), DiskSize(6));
  // A null root path is expected to mean the current folder's drive, which is fixed here.
  EXPECT_EQ(GetDriveType(static_cast<const char16_t*>(nullptr)), DRIVE_FIXED);
  std::filesystem::current_path(old);
}

TEST(Drives, RealTableStartsWithTheRootFileSystem) {
  // An empty setting makes the table come from the host. C must be "/", every root must be a
  // folder that stat can read, and no root may lie under /proc.
  testsupport::ScopedEnv none("CORVALEN_DRIVES", "");
  auto table = GetDriveTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].letter, 'C');
  EXPECT_EQ(table[0].root, UnicodeString("/"));
  EXPECT_FALSE(table[0].removable);
  for (auto& d : table) {
    struct stat st;
    ASSERT_EQ(stat(d.root.Utf8().c_str(), &st), 0) << d.root;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d.root;
    EXPECT_NE(d.root.Utf8().rfind("/proc", 0), 0u) << d.root;
  }
  InstallDriveResolver();
  // Drive 3 is C, the root file system, so its size must be positive.
  EXPECT_GT(DiskSize(3), 0);
  EXPECT_EQ(DriveLetterOfPath(UnicodeString("/")), 'C');
}

}  // namespace
