// The loop over the pipe, socket and device entries: each kind made, checked
// and removed, also when the check throws; a path no entry can be made at fails
// the test; a kind the system refuses is skipped, and the test with it when
// every kind was.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SpecialEntry;

// What one loop reported (failures, skips), caught before it reaches the test,
// and the kinds it checked.
struct Loop {
  std::vector<SpecialEntry> checked;
  int failures = 0;
  int skips = 0;
};

Loop RunLoop(const std::string& path, const std::function<void(SpecialEntry)>& check = {}) {
  Loop loop;
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                       &results);
    testsupport::ForEachSpecialEntry(path, "the loop's check of a", [&](SpecialEntry kind) {
      loop.checked.push_back(kind);
      if (check) check(kind);
    });
  }
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) ++loop.failures;
    if (results.GetTestPartResult(i).skipped()) ++loop.skips;
  }
  return loop;
}

// Runs fn in a thread of its own without privileges: as root the thread alone
// takes another user's id (the kernel keeps the ids per thread; the C library's
// setresuid would change every thread's) and ends with it. False when it cannot.
bool InUnprivilegedThread(const std::function<void()>& fn) {
  bool ran = false;
  std::thread thread([&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) return;
    ran = true;
    fn();
  });
  thread.join();
  return ran;
}

TEST(SpecialEntries, EachKindIsMadeCheckedAndRemovedAfter) {
  testsupport::TempDir dir;
  const std::string path = dir.file("entry");
  std::vector<fs::file_type> seen;
  const Loop loop = RunLoop(path, [&](SpecialEntry) { seen.push_back(fs::symlink_status(path).type()); });
  EXPECT_EQ(loop.failures, 0);
  EXPECT_EQ(loop.skips, 0);
  // A device needs the right to make one; the other two are always made.
  ASSERT_GE(loop.checked.size(), 2u);
  const std::vector<fs::file_type> types = {fs::file_type::fifo, fs::file_type::socket, fs::file_type::character};
  EXPECT_EQ(seen, std::vector<fs::file_type>(types.begin(), types.begin() + loop.checked.size()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// The path taken or out of reach is the test's own fault, never a kind the
// system refused: every kind fails the test, nothing is checked, and what
// stands there stays.
TEST(SpecialEntries, APathNoEntryCanBeMadeAtFailsTheTestWithoutACheck) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("taken"), "a file");
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"a file stands there", dir.file("taken")},
      {"its folder is missing", dir.file("missing/entry")},
      {"its folder is a file", dir.file("taken/entry")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Loop loop = RunLoop(row.path);
    EXPECT_EQ(loop.failures, 3);
    EXPECT_EQ(loop.skips, 0);
    EXPECT_TRUE(loop.checked.empty());
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("taken")), "a file");
}

TEST(SpecialEntries, TheEntryGoesWhenTheCheckThrows) {
  testsupport::TempDir dir;
  const std::string path = dir.file("entry");
  int calls = 0;
  EXPECT_THROW(testsupport::ForEachSpecialEntry(path, "a throwing check of a",
                                                [&](SpecialEntry) {
                                                  ++calls;
                                                  throw std::runtime_error("the check failed");
                                                }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  // The place is free for the next loop, which checks every kind again.
  const Loop again = RunLoop(path);
  EXPECT_EQ(again.failures, 0);
  EXPECT_GE(again.checked.size(), 2u);
}

TEST(SpecialEntries, KindsTheSystemRefusesAreSkippedAndTheTestWhenEveryOneWas) {
  testsupport::TempDir dir;
  const std::string path = dir.file("entry");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  bool reachable = false;
  ASSERT_TRUE(InUnprivilegedThread([&] { reachable = access(dir.path().c_str(), X_OK) == 0; }))
      << "no thread without privileges";
  if (!reachable) GTEST_SKIP() << "the temporary folder is out of an unprivileged user's reach";
  const struct {
    const char* name;
    mode_t folderMode;
    std::vector<SpecialEntry> checked;
    int skips;
  } rows[] = {
      {"a folder it may not write: every kind refused, the test skipped", 0555, {}, 1},
      {"a device needs the right to: only it refused", 0777, {SpecialEntry::Pipe, SpecialEntry::Socket}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(chmod(dir.path().c_str(), row.folderMode), 0);
    Loop loop;
    ASSERT_TRUE(InUnprivilegedThread([&] { loop = RunLoop(path); }));
    EXPECT_EQ(loop.failures, 0);
    EXPECT_EQ(loop.skips, row.skips);
    EXPECT_EQ(loop.checked, row.checked);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  }
  chmod(dir.path().c_str(), 0700);
}

}  // namespace
