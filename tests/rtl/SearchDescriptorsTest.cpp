// The descriptors of a folder search that reads its found files one by one:
// each regular file it finds is opened when its turn comes, and those it is
// done with are closed in groups.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>

#include "support/TestSupport.h"

namespace {

UnicodeString U(const std::string& s) { return UnicodeString::FromUtf8(s); }

// The descriptor numbers open in the process (the listing's own left out).
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return fds;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != dirfd(d)) fds.insert(fd);
  }
  closedir(d);
  return fds;
}

// The lowest limit of the process's descriptor numbers under which `free`
// numbers are free besides those open now.
int LimitLeaving(const std::set<int>& open, int free) {
  int n = 0;
  for (; free > 0; ++n) free -= open.count(n) == 0;
  return n;
}

// Lowers the process's soft limit of descriptor numbers (every descriptor it
// opens has a number below it) for the object's lifetime.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(int below) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit few = saved_;
    few.rlim_cur = static_cast<rlim_t>(below);
    active_ = setrlimit(RLIMIT_NOFILE, &few) == 0;
  }
  ~ScopedDescriptorLimit() {
    if (active_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;
  bool active() const { return active_; }

 private:
  struct rlimit saved_ {};
  bool active_ = false;
};

// A folder of files f000.asf, f001.asf, ..., each holding its name without the
// extension.
std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d", i);
  return name;
}

void MakeFiles(const std::string& folder, int files) {
  mkdir(folder.c_str(), 0700);
  for (int i = 0; i < files; ++i) testsupport::WriteFileBytes(folder + FileName(i) + ".asf", FileName(i));
}

// What a search whose found files are all read gives: "name bytes" each.
std::vector<std::string> AllRead(int files) {
  std::vector<std::string> all;
  for (int i = 0; i < files; ++i) all.push_back(FileName(i) + ".asf " + FileName(i));
  return all;
}

// The batching ring of this thread, made by its first search, stays open: made
// before a test counts.
void StartRing(const std::string& folder) {
  TSearchRec rec;
  FindFirst(U(folder + "*.*"), faAnyFile, rec);
}

// Bytes past the most a read is batched for: such a read opens its file.
constexpr int kLargeRead = 8192;

}  // namespace

// Descriptors of the process's own, of a file outside the searched folder,
// stand between the search's: after each run of free numbers in a block (runs
// of one to four, which the search takes), or opened after each of the
// search's while it runs. After each step of the search and at its end, each
// still refers to that file: the search closed none of them, also where the
// descriptors run out (those it left behind closed at the open that failed).
// One by one, batched with reads too large to batch (each file opened for
// them), and batched.
TEST(FileSearchDescriptors, ASearchClosesNoDescriptorItDidNotOpen) {
  testsupport::TempDir dir;
  const std::string data = dir.file("DATA/");
  constexpr int kFiles = 100;
  MakeFiles(data, kFiles);
  const std::string outside = dir.file("outside.asf");
  testsupport::WriteFileBytes(outside, "outside");
  struct stat outsideState {};
  ASSERT_EQ(stat(outside.c_str(), &outsideState), 0);
  enum class Mine { InHoles, OpenedBetween };
  struct Row {
    const char* name;
    bool batched;
    int readBytes;
    Mine mine;
    int holes;     // InHoles: the free numbers in the block
    bool limited;  // InHoles: no number past the block may be opened
  } rows[] = {
      {"one by one, in holes", false, 16, Mine::InHoles, 48, false},
      {"one by one, opened between", false, 16, Mine::OpenedBetween, 0, false},
      {"one by one, in holes, descriptors run out", false, 16, Mine::InHoles, 10, true},
      {"batched, large reads, in holes", true, kLargeRead, Mine::InHoles, 48, false},
      {"batched, large reads, opened between", true, kLargeRead, Mine::OpenedBetween, 0, false},
      {"batched, large reads, in holes, descriptors run out", true, kLargeRead, Mine::InHoles, 10, true},
      {"batched, opened between", true, 16, Mine::OpenedBetween, 0, false},
  };
  StartRing(data);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<testsupport::ScopedEnv> plain;
    if (!r.batched) plain = std::make_unique<testsupport::ScopedEnv>("CORVALEN_NO_IORING", "1");
    const std::set<int> before = OpenDescriptors();
    std::vector<int> mine;
    const auto openMine = [&] {
      const int fd = open(outside.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) mine.push_back(fd);
      return fd;
    };
    // Each of mine still open on the outside file.
    const auto intact = [&](const std::string& when) {
      for (int fd : mine) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_dev != outsideState.st_dev || st.st_ino != outsideState.st_ino) {
          ADD_FAILURE() << "descriptor " << fd << " of the test's closed or replaced " << when;
          return false;
        }
      }
      return true;
    };
    int blockEnd = 0;
    if (r.mine == Mine::InHoles) {
      // Runs of 1, 2, 3 and 4 holes in turn, one of mine after each.
      std::vector<int> holes;
      for (int run = 1; static_cast<int>(holes.size()) < r.holes; run = run % 4 + 1) {
        for (int k = 0; k < run; ++k) holes.push_back(open(outside.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(openMine(), 0);
      }
      for (int fd : holes) {
        ASSERT_GE(fd, 0);
        close(fd);
      }
      blockEnd = mine.back() + 1;
    }
    std::vector<std::string> got;
    {
      std::unique_ptr<ScopedDescriptorLimit> limit;
      if (r.limited) {
        limit = std::make_unique<ScopedDescriptorLimit>(blockEnd);
        ASSERT_TRUE(limit->active());
      }
      std::vector<char> bytes(static_cast<size_t>(r.readBytes));
      TSearchRec rec;
      for (int found = FindFirst(U(data + "*.asf"), faAnyFile, rec); found == 0; found = FindNext(rec)) {
        const int n = ReadFoundFile(rec, 0, bytes.data(), r.readBytes);
        got.push_back(rec.Name.Utf8() + " " + (n < 0 ? "-" : std::string(bytes.data(), static_cast<size_t>(n))));
        if (r.mine == Mine::OpenedBetween) {
          ASSERT_GE(openMine(), 0);
        }
        if (!intact("after " + got.back())) break;
      }
      FindClose(rec);
    }
    const bool kept = intact("by the search's end");
    for (int fd : mine) close(fd);
    if (!kept) continue;
    EXPECT_EQ(got, AllRead(kFiles));
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// One by one, a search that reads its found files holds few descriptors (at
// most 40) however many files it finds, once it has given its last entry only
// its folder's, and none once it is closed, run to its end or given up
// halfway: the process has the same descriptor numbers open as before. Also
// where the descriptors run out on the way (those it left behind are closed
// and the open made again: every file is read). One by one, and batched with
// reads too large to batch (each file opened for them).
TEST(FileSearchDescriptors, ASearchHoldsFewDescriptorsAndClosesAllItOpened) {
  testsupport::TempDir dir;
  const std::string data = dir.file("DATA/");
  constexpr int kFiles = 150;
  constexpr size_t kHeldMost = 40;
  MakeFiles(data, kFiles);
  struct Row {
    const char* name;
    bool batched;
    int readBytes;
    int spare;     // numbers the process may open besides those open; 0: no limit
    int giveUpAt;  // entries read before the search is closed; 0: all
  } rows[] = {
      {"one by one, to the end", false, 16, 0, 0},
      {"one by one, given up halfway", false, 16, 0, kFiles / 2},
      {"one by one, few descriptors, to the end", false, 16, 6, 0},
      {"one by one, few descriptors, given up halfway", false, 16, 6, kFiles / 2},
      {"batched, large reads, to the end", true, kLargeRead, 0, 0},
      {"batched, large reads, given up halfway", true, kLargeRead, 0, kFiles / 2},
      {"batched, large reads, few descriptors, to the end", true, kLargeRead, 6, 0},
  };
  StartRing(data);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<testsupport::ScopedEnv> plain;
    if (!r.batched) plain = std::make_unique<testsupport::ScopedEnv>("CORVALEN_NO_IORING", "1");
    const std::set<int> before = OpenDescriptors();
    // The descriptors the search holds now (those open that were not before).
    const auto held = [&] {
      size_t n = 0;
      for (int fd : OpenDescriptors()) n += before.count(fd) == 0;
      return n;
    };
    std::vector<std::string> got;
    std::vector<char> bytes(static_cast<size_t>(r.readBytes));
    TSearchRec rec;
    {
      std::unique_ptr<ScopedDescriptorLimit> limit;
      if (r.spare > 0) {
        limit = std::make_unique<ScopedDescriptorLimit>(LimitLeaving(before, r.spare));
        ASSERT_TRUE(limit->active());
      }
      for (int found = FindFirst(U(data + "*.asf"), faAnyFile, rec); found == 0; found = FindNext(rec)) {
        const int n = ReadFoundFile(rec, 0, bytes.data(), r.readBytes);
        got.push_back(rec.Name.Utf8() + " " + (n < 0 ? "-" : std::string(bytes.data(), static_cast<size_t>(n))));
        // Under a limit, which bounds them, the count would need a descriptor.
        if (!limit) {
          ASSERT_LE(held(), kHeldMost) << "after " << got.back();
        }
        if (static_cast<int>(got.size()) == r.giveUpAt) break;
      }
    }
    if (r.giveUpAt == 0) {
      EXPECT_EQ(got, AllRead(kFiles));
      EXPECT_LE(held(), 1u) << "once the search has given its last entry";
    } else {
      EXPECT_EQ(got.size(), static_cast<size_t>(r.giveUpAt));
    }
    FindClose(rec);
    EXPECT_EQ(OpenDescriptors(), before);
  }
}
