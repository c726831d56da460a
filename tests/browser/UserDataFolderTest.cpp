// The browser's profile and cache folder: the current user's alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <browser/EdgeBrowser.h>

#include "browser/src/Internal.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Checks the helpers behind the browser's profile folder: MakePrivateFolder makes a missing folder
// and its parents, or narrows an existing one, to owner-only access, and refuses links, plain
// files, relative and empty paths. PrivateUserDataFolder builds the path under XDG_CACHE_HOME,
// else under HOME/.cache, and gives an empty string when neither gives an absolute base. ModeOf
// uses lstat, so a link reports its own bits rather than its target's, and it returns 0 when the
// path is absent.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(UserDataFolder, MadeOrClosedForTheUserAloneAndRefusedWhenNotARealFolder) {
  testsupport::TempDir dir;
  const std::string missing = dir.file("a/b/WebView2_cache");
  const std::string open = dir.file("open");
  const std::string link = dir.file("link");
  const std::string file = dir.file("file");
  fs::create_directory(open);
  // The chmod runs after creation because the umask would otherwise drop the group and other bits,
  // leaving the folder not really open.
  chmod(open.c_str(), 0777);
  fs::create_directory(dir.file("target"));
  // The target is fixed at 0755 so the last check can show that refusing the link left its target
  // unchanged.
  chmod(dir.file("target").c_str(), 0755);
  fs::create_directory_symlink(dir.file("target"), link);
  testsupport::WriteFileBytes(file, "x");

  struct Case {
    const char* name;
    std::string path;
    bool usable;
  } cases[] = {
      {"missing folder and parents are made", missing, true},
      {"existing folder open to others is closed", open, true},
      {"a link is refused", link, false},
      {"a file is refused", file, false},
      {"a relative path is refused", "relative/folder", false},
      {"no path is refused", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(browser_detail::MakePrivateFolder(String(c.path)), c.usable);
    if (c.usable) {
      EXPECT_EQ(ModeOf(c.path), 0700u);
    }
  }
  EXPECT_EQ(ModeOf(dir.file("a")), 0700u);       // made parents are private too
  EXPECT_EQ(ModeOf(dir.file("target")), 0755u);  // a link's target is left alone
}

TEST(UserDataFolder, LiesInTheUsersCacheFolder) {
  {
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", "/home/u/.xdgcache");
    EXPECT_EQ(PrivateUserDataFolder(u"WebView2_cache"), String(u"/home/u/.xdgcache/corvalen/WebView2_cache"));
  }
  {
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", "");
    testsupport::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(PrivateUserDataFolder(u"WebView2_cache"), String(u"/home/u/.cache/corvalen/WebView2_cache"));
  }
  {
    // A relative cache base counts as none, and with HOME empty there is no fallback, so the
    // result is empty.
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", "relative");
    testsupport::ScopedEnv home("HOME", "");
    EXPECT_TRUE(PrivateUserDataFolder(u"WebView2_cache").IsEmpty());
  }
}

}  // namespace
