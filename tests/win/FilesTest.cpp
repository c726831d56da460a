// Private temporary folders, what dead processes left of them, folder-tree
// removal, the replacing move, and folders made below a chosen one without
// going through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <rtl/OSError.h>
#include <win/Windows.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Turns a narrow test path into the UnicodeString that the functions under test take.
UnicodeString U(const std::string& s) { return UnicodeString(s); }

TEST(Files, PrivateFoldersAreNewUnsharedAndNeverAPlantedLink) {
  testsupport::TempDir dir, elsewhere;
  const UnicodeString first = CreatePrivateTempFolder(U(dir.path()), u"Temp");
  // A "/" at the end of the parent folder is accepted, and each call makes a new folder of its
  // own, never one already made.
  const UnicodeString second = CreatePrivateTempFolder(U(dir.path() + "/"), u"Temp");
  ASSERT_FALSE(first.IsEmpty());
  ASSERT_FALSE(second.IsEmpty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first.Utf8()).parent_path(), fs::path(dir.path()));
  // The name starts with the prefix, a dot, this process's id and another dot, so a later start
  // can tell which process made the folder.
  EXPECT_EQ(fs::path(first.Utf8()).filename().string().rfind("Temp." + std::to_string(getpid()) + ".", 0), 0u);
  struct stat st;
  ASSERT_EQ(lstat(first.Utf8().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // lstat is used so that a link is not taken for the folder, and only the owner may have access
  // (mode 0700).
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted at the plain name is not taken for the folder.
  fs::create_directory_symlink(elsewhere.path(), dir.path() + "/Temp");
  // The link at "Temp" does not stop the call. It still makes a real folder of its own, and the
  // empty "elsewhere" shows that nothing was written through the link.
  const UnicodeString third = CreatePrivateTempFolder(U(dir.path()), u"Temp");
  ASSERT_EQ(lstat(third.Utf8().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  // An empty result stands for failure: first when the parent folder does not exist, then when the
  // prefix holds a path separator.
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

  // The tree holds a link to a folder and a link to a file, both pointing outside. The file kept
  // outside shows that each link was removed as a link, not followed.
  EXPECT_TRUE(DeleteFolderTree(U(root)));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(testsupport::ReadFileBytes(outside.path() + "/keep"), "x");
  // A folder that is already gone counts as removed.
  EXPECT_TRUE(DeleteFolderTree(U(root)));  // already gone

  // A link given as the folder is refused, and what it points to stays.
  fs::create_directory_symlink(outside.path(), dir.path() + "/l");
  EXPECT_FALSE(DeleteFolderTree(U(dir.path() + "/l")));
  // The failure is reported as ERROR_DIRECTORY through the last-error value.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(fs::exists(outside.path() + "/keep"));
}

TEST(Files, FoldersOfDeadProcessesGoAtTheNextStartOthersStay) {
  testsupport::TempDir dir, outside;
  testsupport::WriteFileBytes(outside.path() + "/keep", "x");
  // The child exits at once and is reaped, so its id is taken to belong to no living process when
  // the stale folders are checked.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status;
  waitpid(child, &status, 0);
  const std::string dead = std::to_string(child), self = std::to_string(getpid());
  // Only a real folder named "TarnwickTemp.<dead pid>.<six characters>" is removed. A folder of
  // this process, a link, a file, another owner's folder, another prefix and a seven-character
  // suffix all stay.
  const struct {
    const char* name;
    const char* kind;  // "folder", "link" (to a folder outside), "file", "foreign" (another owner's folder)
    bool stays;
  } rows[] = {
      {"TarnwickTemp.DEAD.aB3dE9", "folder", false}, {"TarnwickTemp.SELF.aB3dE9", "folder", true},
      {"TarnwickTemp.DEAD.link00", "link", true},    {"TarnwickTemp.DEAD.file00", "file", true},
      {"TarnwickTemp.DEAD.other0", "foreign", true}, {"OtherTemp.DEAD.aB3dE9", "folder", true},
      {"TarnwickTemp.DEAD.long123", "folder", true},
  };
  // Replaces the DEAD and SELF marks in a row name with the reaped child's id and this process's
  // id.
  auto nameOf = [&](std::string n) {
    for (const std::string mark : {"DEAD", "SELF"}) {
      const size_t at = n.find(mark);
      if (at != std::string::npos) n.replace(at, mark.size(), mark == "DEAD" ? dead : self);
    }
    return dir.path() + "/" + n;
  };
  for (const auto& row : rows) {
    const std::string path = nameOf(row.name), kind = row.kind;
    if (kind == "folder" || kind == "foreign") {
      // Each folder holds a nested file and a link to the outside folder, so that removing it must
      // cope with both and must not follow the link.
      fs::create_directories(path + "/inside");
      testsupport::WriteFileBytes(path + "/inside/copy.ASF", "unscrambled");
      fs::create_directory_symlink(outside.path(), path + "/out");
    }
    // Giving a folder to another owner needs root. Without root the foreign row is left unmade and
    // skipped.
    if (kind == "foreign" && (geteuid() != 0 || chown(path.c_str(), 65534, 65534) != 0)) continue;
    if (kind == "link") fs::create_directory_symlink(outside.path(), path);
    if (kind == "file") testsupport::WriteFileBytes(path, "x");
  }
  RemoveStaleTempFolders(U(dir.path()), u"TarnwickTemp");
  for (const auto& row : rows) {
    if (std::string(row.kind) == "foreign" && geteuid() != 0) continue;
    // symlink_status is used so that a link row counts as present by itself, not by what it points
    // to.
    EXPECT_EQ(fs::symlink_status(nameOf(row.name)).type() != fs::file_type::not_found, row.stays) << row.name;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(outside.path() + "/keep"), "x");
  EXPECT_TRUE(fs::is_symlink(nameOf("TarnwickTemp.DEAD.link00")));
}

TEST(Files, AReplacingMoveLeavesAReadOnlyTarget) {
  testsupport::TempDir dir;
  const std::string from = dir.path() + "/new", to = dir.path() + "/old";
  testsupport::WriteFileBytes(from, "new");
  testsupport::WriteFileBytes(to, "old");
  // The target is made read-only. The replacing move must then fail with ERROR_ACCESS_DENIED and
  // leave the old content in place.
  chmod(to.c_str(), 0444);
  EXPECT_FALSE(MoveFileEx(U(from).c_str(), U(to).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(testsupport::ReadFileBytes(to), "old");
  chmod(to.c_str(), 0644);
  // Once the target is writable again, the same move replaces it.
  EXPECT_TRUE(MoveFileEx(U(from).c_str(), U(to).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::ReadFileBytes(to), "new");
}

// The folders made below a chosen folder: missing ones are made, existing ones
// taken, and a link on the way (or anything that is no folder) ends it there
// with nothing made through it. The chosen folder itself may be a link.
TEST(Files, FoldersBelowAChosenOneAreNeverMadeThroughALink) {
  // Each row clears the chosen folder, plants its obstacle and asks for the folders below. An
  // error of 0 means the call must succeed, and any other value is the error it must report.
  testsupport::TempDir dir, outside;
  const std::string base = dir.path() + "/chosen";
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string folder;  // below base
    DWORD error;         // 0: made
  } rows[] = {
      {"all missing", [] {}, "a/b", 0},
      {"the first there", [&] { fs::create_directory(base + "/a"); }, "a/b", 0},
      {"both there, a trailing slash", [&] { fs::create_directories(base + "/a/b"); }, "a/b/", 0},
      {"the first a link", [&] { fs::create_directory_symlink(outside.path(), base + "/a"); }, "a/b",
       ERROR_CANT_RESOLVE_FILENAME},
      {"the last a link",
       [&] {
         fs::create_directory(base + "/a");
         fs::create_directory_symlink(outside.path(), base + "/a/b");
       },
       "a/b", ERROR_CANT_RESOLVE_FILENAME},
      {"a link to nothing", [&] { fs::create_symlink(outside.path() + "/gone", base + "/a"); }, "a/b",
       ERROR_CANT_RESOLVE_FILENAME},
      {"a file on the way", [&] { testsupport::WriteFileBytes(base + "/a", "x"); }, "a/b", ERROR_DIRECTORY},
      {"up and out", [] {}, "../b", ERROR_BAD_PATHNAME},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The chosen folder is made again for each row, so that obstacles do not carry over between
    // rows.
    fs::remove_all(base);
    fs::create_directory(base);
    row.plant();
    // The error is cleared first, so a success row can check that no error was left behind.
    SetLastOSError(ERROR_SUCCESS);
    EXPECT_EQ(CreateFoldersBelow(U(base), U(base + "/" + row.folder)), row.error == 0);
    EXPECT_EQ(GetLastOSError(), row.error);
    if (row.error == 0) {
      EXPECT_TRUE(fs::is_directory(base + "/a/b"));
    }
    // No row may create anything in the folder that the planted links point to.
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing made outside";
  }
  // A target outside the chosen folder is refused with ERROR_BAD_PATHNAME, the same error as a
  // "../" that climbs out of it.
  EXPECT_FALSE(CreateFoldersBelow(U(base), U(dir.path() + "/elsewhere/a")));
  EXPECT_EQ(GetLastOSError(), ERROR_BAD_PATHNAME);
  // The chosen folder itself is the user's choice, a link or not.
  fs::remove_all(base);
  fs::create_directory_symlink(outside.path(), base);
  // The chosen folder itself may be a link, and the call works through it, so the new folder
  // appears in the linked-to place.
  EXPECT_TRUE(CreateFoldersBelow(U(base), U(base + "/a")));
  EXPECT_TRUE(fs::is_directory(outside.path() + "/a"));
  EXPECT_TRUE(IsLinkAt(U(base)));
  // IsLinkAt is false both for a real folder and for a path that does not exist.
  EXPECT_FALSE(IsLinkAt(U(base + "/a")));
  EXPECT_FALSE(IsLinkAt(U(base + "/missing")));
}

}  // namespace
