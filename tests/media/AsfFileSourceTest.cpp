// The reader opens only a regular file: a pipe, a socket or a folder named like
// a recording fails at once and is never waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <ostream>
#include <string>

#include "asf/AsfParser.h"
#include "support/TestSupport.h"

namespace {

using namespace media::asf;

// Each entry pairs the label used in the test names and failure messages with a function that
// makes that kind of entry at a path, returning false when it cannot.
struct Entry {
  const char* name;
  bool (*make)(const std::string& path);
};

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }
bool MakeSocket(const std::string& path) {
  sockaddr_un addr{};
  // The path and its terminating NUL must fit in sun_path, so a path of exactly its size is
  // refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // Binding leaves the socket entry on disk after the descriptor is closed.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

class AsfFileSource : public ::testing::TestWithParam<Entry> {};

TEST_P(AsfFileSource, WhatIsNoFileFailsAtOnce) {
  testsupport::TempDir dir;
  const std::string path = dir.file("20260506_101010_N.ASF");
  if (!GetParam().make(path)) GTEST_SKIP() << "could not make a " << GetParam().name << " here";

  FileSource source;
  // Open runs on its own thread, so an open that blocks, as a FIFO's read open does without a
  // writer, is bounded by kEventBoundMs instead of hanging the test.
  auto opened = std::async(std::launch::async, [&] { return source.Open(path); });
  if (opened.wait_for(std::chrono::milliseconds(testsupport::kEventBoundMs)) != std::future_status::ready) {
    // A reader waiting on the pipe: give it a writer so the test ends.
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // Opening a writer lets the blocked open return; waiting for it means the task's references to
    // source and path are not left dangling.
    opened.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "the open waited on the " << GetParam().name;
  }
  // A zero from Open means the open succeeded, as the other tests assert.
  EXPECT_NE(opened.get(), 0) << "a " << GetParam().name << " was opened as a recording";
}

INSTANTIATE_TEST_SUITE_P(Entries, AsfFileSource,
                         ::testing::Values(Entry{"pipe", MakeFifo}, Entry{"socket", MakeSocket},
                                           Entry{"folder", MakeFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
