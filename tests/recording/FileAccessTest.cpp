// Open, Seek, Read and Close of both recording readers: result codes, log lines
// and the state they leave.
#include <gtest/gtest.h>

#include <memory>

#include <rtl/SysUtils.h>

#include "RecordingTestUtil.h"
#include "recording/AsfFileEncode.h"
#include "recording/GetGPSFromASF.h"

using testsupport::WriteFileBytes;

namespace {

class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(reader.Open(UnicodeString(path_ + "\r\n")), 0);
  ASSERT_EQ(reader.Read(4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.m_ReadBuffer.get()), 4), "0123");
  EXPECT_EQ(reader.m_ReadSize, 4);
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_FALSE(reader.m_Stream);
  EXPECT_FALSE(reader.m_ReadBuffer);
  EXPECT_TRUE(log_.Texts("Error").empty());
}

TEST_F(FileAccess, SecondOpenFailsAndLeavesNoFileOpen) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  EXPECT_EQ(reader.Open(Path()), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Open ERROR:Asf file open error."));
  EXPECT_FALSE(reader.m_Stream) << "the held file is closed";
  EXPECT_EQ(reader.Open(Path()), 0) << "a third open succeeds";
}

TEST_F(FileAccess, OpenOfAMissingFileOrAnUnrepresentableNameGivesOne) {
  TGetGPSFromASF reader;
  EXPECT_EQ(reader.Open(UnicodeString(log_.app().path() + "/missing.asf")), 1);
  ASSERT_EQ(log_.Texts("Error").size(), 1u);
  EXPECT_EQ(log_.Texts("Error")[0].rfind("TGetGPSFromASF::Open ERROR:Cannot open file", 0), 0u) << log_.Texts("Error")[0];
  // The path goes through the system code page: a character it cannot hold
  // names another file.
  const std::string latin = log_.app().path() + "/caf\xC3\xA9.asf";
  WriteFileBytes(latin, "x");
  EXPECT_EQ(reader.Open(UnicodeString(latin)), 1);
  EXPECT_FALSE(reader.m_Stream);
}

TEST_F(FileAccess, ReadRefusesSizesBelowOneAndReportsShortReads) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  EXPECT_EQ(reader.Read(0), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Read ERROR:Parameter [Size] error"));
  EXPECT_EQ(reader.Read(8), 0);
  reader.m_ReadBuffer.reset();
  EXPECT_EQ(reader.Read(8), 2) << "only 2 bytes are left";
  EXPECT_TRUE(reader.m_ReadBuffer) << "the short block stays until Close";
  EXPECT_TRUE(reader.m_Stream) << "the file stays open";
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_FALSE(reader.m_ReadBuffer);
}

TEST_F(FileAccess, SeekPastTheEndIsAcceptedAndTheNextReadIsShort) {
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.Open(Path()), 0);
  EXPECT_EQ(reader.Seek(1000, 0), 0);
  EXPECT_EQ(reader.Read(1), 2);
  EXPECT_EQ(reader.Seek(-2, 2), 0);
  EXPECT_EQ(reader.Read(2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.m_ReadBuffer.get()), 2), "89");
}

TEST_F(FileAccess, OperationsOnAClosedReader) {
  TGetGPSFromASF reader;
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_TRUE(log_.Texts("Error").empty()) << "closing a closed reader logs nothing";
  EXPECT_EQ(reader.Seek(0, 0), 18);
  EXPECT_EQ(reader.Read(4), 18);
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Seek ERROR:Asf file isn't opening."));
  EXPECT_TRUE(log_.HasError("TGetGPSFromASF::Read ERROR:Asf file isn't opening."));

  TAsfFileEncode encode;
  EXPECT_EQ(encode.Seek(0, 0), 18);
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
  const Case cases[] = {
      {"reader after reader", false, false, 0},
      {"unscrambler after reader", false, true, 1},
      {"reader after unscrambler", true, false, 1},
      {"unscrambler after unscrambler", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGetGPSFromASF r1, r2;
    TAsfFileEncode e1, e2;
    TAsfFileAccess& first = c.firstIsEncoder ? static_cast<TAsfFileAccess&>(e1) : r1;
    TAsfFileAccess& second = c.secondIsEncoder ? static_cast<TAsfFileAccess&>(e2) : r2;
    ASSERT_EQ(first.Open(Path()), 0);
    EXPECT_EQ(second.Open(Path()), c.expected);
  }
  EXPECT_TRUE(log_.HasError(std::string("TAsfFileEncode::Open ERROR:Cannot open file \"") + path_ +
                            "\". The process cannot access the file because it is being used by another process."))
      << ::testing::PrintToString(log_.Texts("Error"));
}
