// Private temporary folders and folder-tree removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <rtl/OSError.h>
#include <win/Windows.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

UnicodeString U(const std::string& s) { return UnicodeString(s); }

TEST(Files, PrivateFoldersAreNewUnsharedAndNeverAPlantedLink) {
  testsupport::TempDir dir, elsewhere;
  const UnicodeString first = CreatePrivateTempFolder(U(dir.path()), u"Temp");
  const UnicodeString second = CreatePrivateTempFolder(U(dir.path() + "/"), u"Temp");
  ASSERT_FALSE(first.IsEmpty());
  ASSERT_FALSE(second.IsEmpty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first.Utf8()).parent_path(), fs::path(dir.path()));
  EXPECT_EQ(fs::path(first.Utf8()).filename().string().rfind("Temp.", 0), 0u);
  struct stat st;
  ASSERT_EQ(lstat(first.Utf8().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted at the plain name is not taken for the folder.
  fs::create_directory_symlink(elsewhere.path(), dir.path() + "/Temp");
  const UnicodeString third = CreatePrivateTempFolder(U(dir.path()), u"Temp");
  ASSERT_EQ(lstat(third.Utf8().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  EXPECT_TRUE(CreatePrivateTempFolder(U(dir.path() + "/missing"), u"Temp").IsEmpty());
  EXPECT_TRUE(CreatePrivateTempFolder(U(dir.path()), u"a/b").IsEmpty());
}

TEST(Files, FolderTreeRemovalRemovesLinksWithoutFollowingThem) {
  testsupport::TempDir dir, outside;
  testsupport::WriteFileBytes(outside.path() + "/keep", "x");
  const std::string root = dir.path() + "/tree";
  fs::create_directories(root + "/a/b");
  testsupport::WriteFileBytes(root + "/a/b/f", "1");
  testsupport::WriteFileBytes(root + "/g", "2");
  fs::create_directory_symlink(outside.path(), root + "/link");
  fs::create_symlink(outside.path() + "/keep", root + "/a/filelink");

  EXPECT_TRUE(DeleteFolderTree(U(root)));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(testsupport::ReadFileBytes(outside.path() + "/keep"), "x");
  EXPECT_TRUE(DeleteFolderTree(U(root)));  // already gone

  // A link given as the folder is refused, and what it points to stays.
  fs::create_directory_symlink(outside.path(), dir.path() + "/l");
  EXPECT_FALSE(DeleteFolderTree(U(dir.path() + "/l")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(fs::exists(outside.path() + "/keep"));
}

}  // namespace
