// Open, Seek, Read and Close of both recording readers: result codes, log lines
// and the state they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include <rtl/SysUtils.h>

#include "RecordingTestUtil.h"
#include "recording/AsfFileEncode.h"
#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "recording/ReadAheadStream.h"

using testsupport::WriteFileBytes;

namespace {

// Each test gets a fresh ten-byte file holding "0123456789"; log_ collects the log lines that the
// tests check for errors.
class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file lies in the folder that log_'s app reports, so every test writes its own data.bin
    // before any reader opens it.
    path_ = log_.app().path() + "/data.bin";
    WriteFileBytes(path_, "0123456789");
  }
  UnicodeString Path() const { return UnicodeString(path_); }
  LogCapture log_;
  std::string path_;
};

}  // namespace

TEST_F(FileAccess, OpenCutsThePathAtACarriageReturn) {
  TGetGPSFromASF reader;
  // The path carries a trailing "\r\n", yet Open returns 0 and the next Read gives the file's
  // first bytes, so data.bin itself was opened.
  EXPECT_EQ(reader.Open(UnicodeString(path_ + "\r\n")), 0);
  ASSERT_EQ(reader.Read(4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.m_ReadBuffer.get()), 4), "0123");
  EXPECT_EQ(reader.m_ReadSize, 4);
  EXPECT_EQ(reader.Close(), 0);
  // Close releases both the stream and the read buffer.
  EXPECT_FALSE(reader.m_Stream);
  EXPECT_FALSE(reader.m_ReadBuffer);
  EXPECT_TRUE(log_.Texts("Error").empty());
}

TEST_F(FileAccess, SecondOpenFailsAndLeavesNoFileOpen) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  // A second Open on an open reader returns 18 and also closes the file it held, so a third Open
  // starts from a closed reader.
  EXPECT_EQ(reader.Open(Path()), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Open ERROR:Asf file open error."));
  EXPECT_FALSE(reader.m_Stream) << "the held file is closed";
  EXPECT_EQ(reader.Open(Path()), 0) << "a third open succeeds";
}

TEST_F(FileAccess, OpenOfAMissingFileGivesOne) {
  TGetGPSFromASF reader;
  // A missing file gives 1, not 18; rfind(prefix, 0) == 0 checks that the single error line starts
  // with that prefix.
  EXPECT_EQ(reader.Open(UnicodeString(log_.app().path() + "/missing.asf")), 1);
  ASSERT_EQ(log_.Texts("Error").size(), 1u);
  EXPECT_EQ(log_.Texts("Error")[0].rfind("TGetGPSFromASF::Open ERROR:Cannot open file", 0), 0u)
      << log_.Texts("Error")[0];
  EXPECT_FALSE(reader.m_Stream);
}

// Paths are opened as the file system names them, whatever the system code
// page can hold.
TEST_F(FileAccess, OpensPathsTheCodePageCannotHold) {
  // The folder and file names hold multi-byte UTF-8 sequences written as escapes; each path
  // reaches the reader as a UnicodeString.
  const std::string folder = log_.app().path() + "/jos\xC3\xA9";
  std::filesystem::create_directories(folder);
  // The literal is split in two so the hex escape stops before 'b'; written as one piece, "\x9Cb"
  // would be read as a single escape.
  for (const std::string name : {"caf\xC3\xA9.asf",
                                 "a\xE3\x80\x9C"
                                 "b.asf"}) {
    SCOPED_TRACE(name);
    WriteFileBytes(folder + "/" + name, "0123");
    TGetGPSFromASF reader;
    ASSERT_EQ(reader.Open(UnicodeString(folder + "/" + name)), 0);
    ASSERT_EQ(reader.Read(4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.m_ReadBuffer.get()), 4), "0123");
  }
  EXPECT_TRUE(log_.Texts("Error").empty());
}

TEST_F(FileAccess, ReadRefusesSizesBelowOneAndReportsShortReads) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  // Read(0) fails without moving the position, so the next Read(8) takes bytes 0 to 7 and leaves
  // 2.
  EXPECT_EQ(reader.Read(0), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Read ERROR:Parameter [Size] error"));
  EXPECT_EQ(reader.Read(8), 0);
  // Dropping the buffer shows that the short read below makes a block of its own.
  reader.m_ReadBuffer.reset();
  SetLastOSError(ERROR_FILE_NOT_FOUND);  // an earlier call's error is not the read's
  // 2 is the short-read result: it comes here with 2 bytes left, and in the next test with none
  // left at all.
  EXPECT_EQ(reader.Read(8), 2) << "only 2 bytes are left";
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Read ERROR:Read 2 of 8 bytes: the file ends here."));
  EXPECT_TRUE(reader.m_ReadBuffer) << "the short block stays until Close";
  EXPECT_TRUE(reader.m_Stream) << "the file stays open";
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_FALSE(reader.m_ReadBuffer);
}

TEST_F(FileAccess, SeekPastTheEndIsAcceptedAndTheNextReadIsShort) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  // A seek to 1000 in a ten-byte file is accepted; the following Read(1) finds no byte and gives
  // the short-read result.
  EXPECT_EQ(reader.Seek(1000, 0), 0);
  EXPECT_EQ(reader.Read(1), 2);
  // Origin 2 counts from the end: -2 lands on byte 8, so the read gives "89".
  EXPECT_EQ(reader.Seek(-2, 2), 0);
  EXPECT_EQ(reader.Read(2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.m_ReadBuffer.get()), 2), "89");
}

TEST_F(FileAccess, ASeekBeforeTheStartFails) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  // A seek from the start to -1 fails with 18 and logs exactly one Seek error.
  EXPECT_EQ(reader.Seek(-1, 0), 18);
  ASSERT_EQ(log_.Texts("Error").size(), 1u);
  EXPECT_EQ(log_.Texts("Error")[0].rfind("TGetGPSFromASF::Seek ERROR:", 0), 0u);
}

// The data object lies behind the header object; a header size that is no
// 32-bit offset fails the walk instead of sending it elsewhere.
TEST_F(FileAccess, AHeaderObjectOfTwoGigabytesOrMoreFailsTheWalk) {
  // 0x80000000 is 2 GiB; 0x100000082 cut to 32 bits would be 0x82, that is 130, an offset inside
  // the file.
  for (const uint64_t size : {0x80000000ULL, 0x100000082ULL}) {
    SCOPED_TRACE(size);
    std::string bytes = asfbuild::File({asfbuild::MultiPacket({asfbuild::Line("$PIN,00000001\r\n", 0)})});
    // The size is written little-endian into bytes 16 to 23, the eight bytes after the object's
    // first 16.
    for (int i = 0; i < 8; ++i) bytes[16 + i] = static_cast<char>(size >> (8 * i));
    WriteFileBytes(path_, bytes);
    TAsfFileInfo info;
    TGetGPSFromASF reader;
    EXPECT_EQ(reader.GetGpsInfo(Path(), &info), 18);
    // When the walk fails, no pin line is collected.
    EXPECT_EQ(info.m_PinInfoList->Count(), 0);
  }
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Seek ERROR:Header object too large."));
}

TEST_F(FileAccess, OperationsOnAClosedReader) {
  TGetGPSFromASF reader;
  // Closing a reader that never opened succeeds, while Seek and Read on it return 18 with the
  // not-open error.
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_TRUE(log_.Texts("Error").empty()) << "closing a closed reader logs nothing";
  EXPECT_EQ(reader.Seek(0, 0), 18);
  EXPECT_EQ(reader.Read(4), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Seek ERROR:Asf file isn't opening."));
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Read ERROR:Asf file isn't opening."));

  TAsfFileEncode encode;
  EXPECT_EQ(encode.Seek(0, 0), 18);
  // Even Read(0) on a closed TAsfFileEncode logs the not-open line checked below.
  EXPECT_EQ(encode.Read(0), 18);
  EXPECT_TRUE(log_.HasError("TAsfFileEncode::Seek ERROR:Asf file isn't opening."));
  EXPECT_TRUE(log_.HasError("TAsfFileEncode::Read ERROR:Asf file isn't opening."));
}

TEST_F(FileAccess, TheReaderSharesTheFileAndTheUnscramblerDoesNot) {
  struct Case {
    const char* name;
    bool firstIsEncoder;
    bool secondIsEncoder;
    int expected;
  };
  // Only two TGetGPSFromASF readers can hold the file together; any pair that includes a
  // TAsfFileEncode gets 1 on the second Open.
  const Case cases[] = {
      {"reader after reader", false, false, 0},
      {"unscrambler after reader", false, true, 1},
      {"reader after unscrambler", true, false, 1},
      {"unscrambler after unscrambler", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so every case starts with fresh objects.
    TGetGPSFromASF r1, r2;
    TAsfFileEncode e1, e2;
    // The static_cast gives both branches of the conditional one type, TAsfFileAccess&, the base
    // that both classes share.
    TAsfFileAccess& first = c.firstIsEncoder ? static_cast<TAsfFileAccess&>(e1) : r1;
    TAsfFileAccess& second = c.secondIsEncoder ? static_cast<TAsfFileAccess&>(e2) : r2;
    ASSERT_EQ(first.Open(Path()), 0);
    EXPECT_EQ(second.Open(Path()), c.expected);
  }
  // The TAsfFileEncode failure names the quoted path and the system's sharing error text.
  EXPECT_TRUE(log_.HasError(std::string("TAsfFileEncode::Open ERROR:Cannot open file \"") + path_ +
                            "\". The process cannot access the file because it is being used by another process."))
      << ::testing::PrintToString(log_.Texts("Error"));
}

// The reader's read-ahead gives the bytes and positions of the stream below.
TEST(ReadAhead, ReadsAndSeeksLikeTheStreamBelow) {
  std::string bytes(10000, '\0');
  // Every byte depends on its position, so a read from the wrong place shows up as differing
  // bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  auto make = [&] {
    auto s = std::make_unique<TMemoryStream>();
    s->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    s->SetPosition(0);
    return s;
  };
  auto plain = make();
  // The read-ahead copy gets 1000 as its block, the limit that View is checked against below.
  TReadAheadStream ahead(make(), 1000);
  // A fixed seed makes a failing step number repeatable.
  std::mt19937 rng(5);
  for (int step = 0; step < 5000; ++step) {
    if (rng() % 4 == 0) {
      const int origin = static_cast<int>(rng() % 3);
      // From the start, offsets run from -500 to 11499; otherwise they run from -6000 to 5999, so
      // seeks land both before the start and past the 10000th byte.
      const long long offset = static_cast<long long>(rng() % 12000) - (origin == 0 ? 500 : 6000);
      const TSeekOrigin o = origin == 0 ? soBeginning : origin == 1 ? soCurrent : soEnd;
      ASSERT_EQ(ahead.Seek(offset, o), plain->Seek(offset, o)) << step;
    } else if (rng() % 3 == 0) {
      // In place: the same bytes as a read, or nothing (position kept) when
      // fewer are left or more than a block is asked.
      const int n = static_cast<int>(rng() % 1200);
      const long long before = plain->Position();
      std::string b(static_cast<size_t>(n), 'b');
      const int rb = plain->Read(b.data(), n);
      const uint8_t* view = ahead.View(n);
      if (rb == n && n > 0 && n <= 1000) {
        ASSERT_NE(view, nullptr) << step;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(view), static_cast<size_t>(n)), b) << step;
      } else {
        ASSERT_EQ(view, nullptr) << step;
        plain->Seek(before, soBeginning);
      }
    } else {
      // Up to 2499 bytes per read, so reads cross and exceed the 1000-byte block.
      const int n = static_cast<int>(rng() % 2500);
      std::string a(static_cast<size_t>(n), 'a'), b(static_cast<size_t>(n), 'b');
      const int ra = ahead.Read(a.data(), n), rb = plain->Read(b.data(), n);
      ASSERT_EQ(ra, rb) << step;
      ASSERT_EQ(a.substr(0, static_cast<size_t>(ra)), b.substr(0, static_cast<size_t>(rb))) << step;
    }
    ASSERT_EQ(ahead.Position(), plain->Position()) << step;
  }
  // Write returns 0 because the stream is read-only.
  EXPECT_EQ(ahead.Write("x", 1), 0) << "read-only";
}
