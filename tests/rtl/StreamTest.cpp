/*
 * Tests the library's streams: share modes between file-stream opens in one process and across
 * forked processes, waiting reads on a non-blocking pipe, positions past four gigabytes, ReadAt on
 * file and memory streams, open and create error messages, and the memory, string and bytes
 * streams. Each test makes its files in a fresh TempDir. TryOpen turns a refused open into a null
 * pointer, so a case can compare the outcome with a bool. Tests that involve another process use
 * two pipes: the child opens, writes to `ready`, blocks on `release`, and exits with a code that
 * tells which step failed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <rtl/Classes.h>

#include "RtlTestUtil.h"
#include "support/TestSupport.h"

namespace {

using rtltest::MessageOf;

// Gives null only for EFileStreamError, and any other exception still propagates. The returned
// stream's share entry lasts until the pointer is reset or destroyed, so tests control when an
// open ends by resetting it.
std::unique_ptr<TFileStream> TryOpen(const std::string& path, Word mode) {
  try {
    return std::make_unique<TFileStream>(UnicodeString(path), mode);
  } catch (const EFileStreamError&) {
    return nullptr;
  }
}

}  // namespace

// A second open of the same file is allowed or refused as the two share modes say.
TEST(FileStream, ShareModesBetweenOpens) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  // The first open is held while the second is tried, and `allowed` says whether the second open
  // must succeed.
  struct Case {
    const char* name;
    Word first, second;
    bool allowed;
  } cases[] = {
      {"read/deny none twice", fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
      {"read/deny write twice", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {"writer after deny write", fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
      {"deny write after a writer", fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
      {"exclusive first", fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {"exclusive second", fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
      {"compat is exclusive", fmOpenRead | fmShareCompat, fmOpenRead | fmShareCompat, false},
      {"write-only beside deny read", fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {"reader beside deny read", fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {"reader allowing writers, then exclusive writer", fmOpenRead | fmShareDenyNone,
       fmOpenReadWrite | fmShareExclusive, false},
      {"two writers sharing all", fmOpenWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {"create over a shared reader", fmOpenRead | fmShareDenyNone, fmCreate | fmShareDenyNone, true},
      {"create over a deny-write reader", fmOpenRead | fmShareDenyWrite, fmCreate | fmShareDenyNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten on every case because an allowed fmCreate empties the file, and the check below
    // expects "content" again.
    testsupport::WriteFileBytes(path, "content");
    auto first = TryOpen(path, c.first);
    ASSERT_TRUE(first);
    auto second = TryOpen(path, c.second);
    EXPECT_EQ(static_cast<bool>(second), c.allowed);
    if (!c.allowed) {
      // Read right after the refused open, before the closes that follow.
      EXPECT_EQ(GetLastOSError(), ERROR_SHARING_VIOLATION);
    }
    // Both opens are closed, so the retry below meets no other open of the file.
    second.reset();
    first.reset();
    // A refused create leaves the file as it was; once both are closed anything opens.
    if (!c.allowed) {
      EXPECT_EQ(testsupport::ReadFileBytes(path), "content");
    }
    // The temporary stream is destroyed at the end of this statement, so the next case starts with
    // the file closed.
    EXPECT_TRUE(TryOpen(path, c.second));
  }
}

// Two opens of one file, then one of them closed: a third open is judged by
// the one that stays, whichever closed.
TEST(FileStream, ShareModesHoldUntilTheirOpenCloses) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  testsupport::WriteFileBytes(path, "content");
  const Word denyNone = fmOpenRead | fmShareDenyNone, denyWrite = fmOpenRead | fmShareDenyWrite;
  struct Case {
    const char* name;
    Word first, second;
    bool closeFirst;
    bool writerAllowed;  // an open for writing after the close
  } cases[] = {
      {"alike, first closed", denyWrite, denyWrite, true, false},
      {"alike, second closed", denyWrite, denyWrite, false, false},
      {"deny-write reader closed first", denyWrite, denyNone, true, true},
      {"deny-write reader closed second", denyNone, denyWrite, false, true},
      {"deny-none reader closed, deny-write stays", denyNone, denyWrite, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = TryOpen(path, c.first);
    auto second = TryOpen(path, c.second);
    ASSERT_TRUE(first && second);
    (c.closeFirst ? first : second).reset();
    // A write-only open is refused while any deny-write open is left, e.g. "deny-none reader
    // closed, deny-write stays" expects false.
    EXPECT_EQ(static_cast<bool>(TryOpen(path, fmOpenWrite | fmShareDenyNone)), c.writerAllowed);
  }
  // An exclusive open succeeds only if no case left a share entry behind after its streams were
  // destroyed.
  EXPECT_TRUE(TryOpen(path, fmOpenReadWrite | fmShareExclusive));  // every entry went with its open
}

// A descriptor its open left non-blocking: a read that finds nothing yet
// clears the flag and waits for the rest instead of ending short.
TEST(HandleStream, AReadThatWouldWaitWaitsWhenItsOpenLeftTheFlag) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  // Exists only to set blockOnAgain_ in its constructor, before any read is made.
  struct LeftNonBlocking : THandleStream {
    explicit LeftNonBlocking(int fd) : THandleStream(fd) { blockOnAgain_ = true; }
  } in(fds[0]);
  // Only three bytes are there before the read, so the read finds the pipe empty partway and must
  // wait for the writer thread.
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  std::thread writer([&] {
    EXPECT_EQ(write(fds[1], "def", 3), 3);
    // Closing the write end after "def" means a read that went on waiting past six bytes would get
    // end of file, not hang.
    close(fds[1]);
  });
  char buffer[6] = {};
  // Six bytes are asked for; a read that ended short at the empty pipe would return 3.
  EXPECT_EQ(in.Read(buffer, 6), 6);
  writer.join();
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  close(fds[0]);
}

TEST(FileStream, ShareModesFollowTheFileNotTheName) {
  testsupport::TempDir dir;
  const std::string path = dir.file("a.bin");
  testsupport::WriteFileBytes(path, "x");
  ASSERT_EQ(symlink(path.c_str(), dir.file("link.bin").c_str()), 0);
  TFileStream exclusive(UnicodeString(path), fmOpenReadWrite | fmShareExclusive);
  // The open goes through the symlink to the same file, so the exclusive open refuses it, and the
  // message names the link path as given.
  std::string message =
      MessageOf<EFOpenError>([&] { TFileStream other(UnicodeString(dir.file("link.bin")), fmOpenRead); });
  EXPECT_EQ(message, "Cannot open file \"" + dir.file("link.bin") +
                         "\". The process cannot access the file because it is being used by another process.");
  // The refused open left the exclusive stream's handle and name as they were.
  EXPECT_GT(exclusive.Handle(), 0);
  EXPECT_EQ(exclusive.FileName().Utf8(), path);
}

TEST(FileStream, ShareModesHoldAgainstAnotherProcess) {
  testsupport::TempDir dir;
  const std::string path = dir.file("shared.dat");
  testsupport::WriteFileBytes(path, "data");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Child: code 1 if the open threw, 2 if signalling ready failed, 3 if waiting for release
  // failed. _exit skips the child's copy of atexit handlers and stdio flushing.
  if (child == 0) {
    int code = 0;
    try {
      TFileStream held(UnicodeString(path), fmOpenRead | fmShareDenyWrite);
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) code = 2;
      if (read(release[0], &c, 1) != 1) code = 3;
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  char c;
  // Blocks until the child holds its deny-write open.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The child denies writes, so opens for writing and creates are refused, and it reads, so an
  // open denying reads is refused; a shared reader is allowed.
  EXPECT_FALSE(TryOpen(path, fmOpenReadWrite | fmShareDenyNone));
  EXPECT_FALSE(TryOpen(path, fmCreate));
  EXPECT_FALSE(TryOpen(path, fmOpenRead | fmShareDenyRead));
  EXPECT_TRUE(TryOpen(path, fmOpenRead | fmShareDenyNone));
  // Releases the child, whose stream closes when its try block ends, before _exit.
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once the child has exited, its share entry is gone.
  EXPECT_TRUE(TryOpen(path, fmOpenReadWrite | fmShareExclusive));
  // The refused fmCreate left the file's bytes as they were.
  EXPECT_EQ(testsupport::ReadFileBytes(path), "data");
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// The open that readers make (others may read and write) takes part in the
// share modes across processes both ways: it holds off an open that lets no one
// read, and is held off by one.
TEST(FileStream, ASharedReaderAndAnOpenDenyingReadsInAnotherProcess) {
  testsupport::TempDir dir;
  const std::string path = dir.file("shared.dat");
  testsupport::WriteFileBytes(path, "data");
  struct Case {
    const char* name;
    Word held;  // by the other process
    Word tried;
    bool allowed;
  } cases[] = {
      {"exclusive writer beside a shared reader", fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive,
       false},
      {"writer beside a shared reader", fmOpenRead | fmShareDenyNone, fmOpenWrite | fmShareDenyNone, true},
      {"shared reader beside an exclusive writer", fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New pipes for each case, because each case closes its pipes at its end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      try {
        TFileStream held(UnicodeString(path), c.held);
        char x = 'r';
        if (write(ready[1], &x, 1) != 1) code = 2;
        if (read(release[0], &x, 1) != 1) code = 3;
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    EXPECT_EQ(static_cast<bool>(TryOpen(path, c.tried)), c.allowed);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  }
}

TEST(FileStream, PositionsBeyondFourGigabytes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("big.asf");
  // 5 GiB + 3 = 5368709123, a position no 32-bit offset can hold.
  const long long far = 5LL * 1024 * 1024 * 1024 + 3;
  {
    TFileStream out(UnicodeString(path), fmCreate);
    // A seek past the end of an empty file returns the full 64-bit position; the write there makes
    // the size far + 4.
    EXPECT_EQ(out.Seek(far, soBeginning), far);
    out.WriteBuffer("ABCD", 4);
    EXPECT_EQ(out.Position(), far + 4);
    EXPECT_EQ(out.Size(), far + 4);
  }
  TFileStream in(UnicodeString(path), fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(in.Size(), far + 4);
  EXPECT_EQ(in.Seek(-4LL, soEnd), far);
  char buf[8] = {};
  in.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "ABCD");
  // Read at the end returns 0, while ReadBuffer for a single byte raises EReadError.
  EXPECT_EQ(in.Read(buf, 8), 0);
  EXPECT_EQ(MessageOf<EReadError>([&] { in.ReadBuffer(buf, 1); }), "Stream read error");
  // Two bytes remain from far + 2, so a read of 8 returns 2.
  in.SetPosition(far + 2);
  EXPECT_EQ(in.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "CD");
  // The 32-bit seek of the original keeps its 32-bit result.
  EXPECT_EQ(in.Seek(0, soFromBeginning), 0);
  // A negative target gives -1 instead of raising.
  EXPECT_EQ(in.Seek(-1LL, soBeginning), -1);
}

namespace {

// A read in place answers from the offset it is given and leaves the position
// where the stream's own reads and seeks put it. The stream holds "0123456789"
// at 0 and "WXYZ" at far, and stands at 3.
void CheckReadAt(TStream& in, long long far) {
  // `got` is ReadAt's expected return, -1 for the negative offset; `bytes` is compared only when
  // `got` is positive.
  struct Case {
    const char* name;
    long long offset;
    int count;
    int got;
    const char* bytes;
  } cases[] = {
      {"start", 0, 4, 4, "0123"},        {"middle", 6, 3, 3, "678"},
      {"far", far + 1, 2, 2, "XY"},      {"short at the end", far + 2, 8, 2, "YZ"},
      {"at the end", far + 4, 4, 0, ""}, {"past the end", far + 100, 4, 0, ""},
      {"nothing asked", 2, 0, 0, ""},    {"negative offset", -1, 4, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[8] = {};
    EXPECT_EQ(in.ReadAt(c.offset, buf, c.count), c.got);
    if (c.got > 0) {
      EXPECT_EQ(std::string(buf, static_cast<size_t>(c.got)), c.bytes);
    }
    if (c.got < 0) {
      // A negative offset sets the OS error as well as returning -1.
      EXPECT_EQ(GetLastOSError(), ERROR_NEGATIVE_SEEK);
    }
    // Every ReadAt, including the failed one, leaves the position at 3.
    EXPECT_EQ(in.Position(), 3);
  }
  EXPECT_EQ(in.Size(), far + 4);
  EXPECT_EQ(in.Position(), 3);
  char next[2] = {};
  in.ReadBuffer(next, 2);
  // The stream's own next read still starts at 3.
  EXPECT_EQ(std::string(next, 2), "34");
}

}  // namespace

TEST(Stream, ReadAtLeavesThePosition) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  // The write at far leaves the file with size far + 4, and ReadAt is tried on both sides of the
  // gap.
  const long long far = 5LL * 1024 * 1024 * 1024;  // beyond four gigabytes
  {
    TFileStream out(UnicodeString(path), fmCreate);
    out.WriteBuffer("0123456789", 10);
    out.Seek(far, soBeginning);
    out.WriteBuffer("WXYZ", 4);
  }
  TFileStream file(UnicodeString(path), fmOpenRead | fmShareDenyNone);
  ASSERT_EQ(file.Seek(3LL, soBeginning), 3);
  CheckReadAt(file, far);

  TMemoryStream memory;
  memory.WriteBuffer("0123456789", 10);
  // Here far is 20: the write at 20 fills 10..19 with zeros, so the size is 24 = far + 4 as
  // CheckReadAt expects.
  memory.SetPosition(20);
  memory.WriteBuffer("WXYZ", 4);
  memory.SetPosition(3);
  CheckReadAt(memory, 20);
}

TEST(FileStream, OpenAndCreateErrors) {
  testsupport::TempDir dir;
  std::string missing = dir.file("missing.asf");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream s(UnicodeString(missing), fmOpenRead); }),
            "Cannot open file \"" + missing + "\". The system cannot find the file specified.");
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_NOT_FOUND);
  // Opening the folder itself as a file is refused with access denied, not file not found.
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream s(UnicodeString(dir.path()), fmOpenRead); }),
            "Cannot open file \"" + dir.path() + "\". Access is denied.");
  std::string nested = dir.file("no/dir/new.txt");
  // The folder of the new file does not exist, so the create fails with path not found.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream s(UnicodeString(nested), fmCreate); }),
            "Cannot create file \"" + nested + "\". The system cannot find the path specified.");
  // Writing through a read-only stream fails as a stream write error.
  testsupport::WriteFileBytes(dir.file("ro.txt"), "abc");
  {
    TFileStream ro(UnicodeString(dir.file("ro.txt")), fmOpenRead);
    EXPECT_EQ(MessageOf<EWriteError>([&] { ro.WriteBuffer("x", 1); }), "Stream write error");
  }
  // fmCreate empties an existing file; SetSize cuts or extends it.
  {
    // Opening with fmCreate empties the three-byte file before the write.
    TFileStream s(UnicodeString(dir.file("ro.txt")), fmCreate | fmShareDenyWrite);
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("hello", 5);
    s.SetSize(2);
    EXPECT_EQ(s.Size(), 2);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("ro.txt")), "he");
}

TEST(MemoryStream, ReadWriteSeekAndFiles) {
  testsupport::TempDir dir;
  TMemoryStream m;
  m.WriteBuffer("0123456789", 10);
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(m.Position(), 10);
  m.SetPosition(12);
  // Position 12 is past size 10, so bytes 10 and 11 become zeros and the size becomes 13.
  m.WriteBuffer("X", 1);  // writing past the end fills the gap with zeros
  EXPECT_EQ(m.Size(), 13);
  EXPECT_EQ(static_cast<const char*>(m.Memory())[10], '\0');
  // From size 13, -3 gives position 10; a read of 4 gets only the 3 bytes left.
  m.Seek(-3LL, soEnd);
  char buf[4] = {};
  EXPECT_EQ(m.Read(buf, 4), 3);
  // Cutting the size to 4 pulls the position back from 13 to the new end.
  m.SetSize(4);
  EXPECT_EQ(m.Position(), 4);
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 4), "0123");
  // 4 - 5 = -1: the target is before the start, so the seek returns -1.
  EXPECT_EQ(m.Seek(-5LL, soCurrent), -1);
  m.SetPosition(0);
  // Five bytes are asked of a four-byte stream at 0, so ReadBuffer raises.
  EXPECT_EQ(MessageOf<EReadError>([&] {
              char big[5];
              m.ReadBuffer(big, 5);
            }),
            "Stream read error");

  m.SaveToFile(UnicodeString(dir.file("m.bin")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("m.bin")), "0123");
  TMemoryStream loaded;
  loaded.WriteBuffer("old", 3);
  // LoadFromFile replaces "old" with the file's four bytes and rewinds to 0.
  loaded.LoadFromFile(UnicodeString(dir.file("m.bin")));
  EXPECT_EQ(loaded.Size(), 4);
  EXPECT_EQ(loaded.Position(), 0);

  TMemoryStream copy;
  m.SetPosition(1);
  // From position 1 two bytes are copied, "12".
  EXPECT_EQ(copy.CopyFrom(&m, 2), 2);
  EXPECT_EQ(std::string(static_cast<const char*>(copy.Memory()), 2), "12");
  EXPECT_EQ(copy.CopyFrom(&m, 0), 4);  // 0: all of the source from its start
  EXPECT_EQ(copy.Size(), 6);
  // The copy of all of m leaves no byte to read from m, so asking for one more byte raises
  // EReadError.
  EXPECT_THROW(copy.CopyFrom(&m, 1), EReadError);
  copy.Clear();
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_EQ(copy.Position(), 0);

  TStringStream s(UnicodeString(u"日本"));
  // Each of the two characters is two bytes in CP932, 4 in all.
  EXPECT_EQ(s.Size(), 4);  // CP932
  EXPECT_EQ(s.DataString(), UnicodeString(u"日本"));
  s.SetPosition(s.Size());
  s.WriteString(UnicodeString("ab"));
  // Position 2 lies just after the first character; ReadString(10) gets the 4 bytes left, the
  // second character and "ab".
  s.SetPosition(2);
  EXPECT_EQ(s.ReadString(10), UnicodeString(u"本ab"));
  TBytesStream bytes(TBytes{1, 2, 3});
  EXPECT_EQ(bytes.Bytes(), (TBytes{1, 2, 3}));
}
