// The diagnosis report file: byte layout (CP932, CR LF, line order), a save and
// load round trip, byte-order marks, the failure paths and the file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>

#include "reports/DiagnosisReport.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;

// Builds a report with every field set: the 17 labels, six scores of which -200 and 101 lie
// outside 0 to 100, and a three-line comment whose last line is empty, so the formatted file holds
// 17 + 6 + 3 = 26 lines.
TDiagnosisReport Sample() {
  TDiagnosisReport r;
  const char16_t* labels[diagnosisreport::LabelLines] = {
      u"2011/12/31 09:00", u"2011/12/31 18:00", u"1234", u"XY12ZW34", u"山田太郎", u"50",  u"0",   u"83",  u"1時間31分",
      u"12.3Km",           u"100Km/h",          u"3回",  u"1回",      u"0回",      u"2回", u"0回", u"45分"};
  for (int i = 0; i < diagnosisreport::LabelLines; ++i) r.Labels[i] = labels[i];
  const int scores[] = {-200, 92, 100, 75, 0, 101};
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) r.Scores[i] = scores[i];
  r.Comment = {u"安全運転を", u"心がけましょう", u""};
  return r;
}

// Cuts the bytes at each CR LF and returns the pieces without their terminators; trailing bytes
// with no CR LF after them are left out of the result and caught by the check after the loop.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  EXPECT_EQ(start, bytes.size()) << "the last line ends with CR LF";
  return lines;
}

// Index 4 holds the name and index 8 the time text as CP932 bytes, 17 and 22 the first and sixth
// score written unclamped, 25 the empty last comment line.
TEST(ReportFile, LinesInOrderInTheCodePageWithCrLf) {
  const std::string bytes = FormatDiagnosisReport(Sample());
  const std::vector<std::string> lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "2011/12/31 09:00");
  EXPECT_EQ(lines[4], "\x8e\x52\x93\x63\x91\xbe\x98\x59");  // 山田太郎 in CP932
  EXPECT_EQ(lines[8],
            "1\x8e\x9e\x8a\xd4"
            "31\x95\xaa");  // 1時間31分
  EXPECT_EQ(lines[17], "-200");
  EXPECT_EQ(lines[22], "101");
  EXPECT_EQ(lines[25], "");
  // Checks that the first LF in the output comes directly after a CR.
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "no bare LF";
}

// A cleared comment still writes one empty line after the scores, so the file keeps the 24 lines
// that loading needs (the short_file row fails at 23).
TEST(ReportFile, EmptyCommentIsOneEmptyLine24) {
  TDiagnosisReport r = Sample();
  r.Comment.clear();
  const std::vector<std::string> lines = SplitCrLf(FormatDiagnosisReport(r));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[23], "");
}

// Writing, reading back and writing again must give the same bytes, so the reader has to restore
// each label, score and comment line exactly as the writer formats it, the CP932 texts included.
TEST(ReportFile, SaveLoadSaveIsByteIdentical) {
  testsupport::TempDir dir;
  const UnicodeString path(dir.file("report.dat").c_str());
  const TDiagnosisReport original = Sample();
  WriteDiagnosisReport(path, original);
  const std::string first = testsupport::ReadFileBytes(dir.file("report.dat"));
  TDiagnosisReport loaded;
  ReadDiagnosisReport(path, loaded);
  for (int i = 0; i < diagnosisreport::LabelLines; ++i) EXPECT_EQ(loaded.Labels[i], original.Labels[i]) << i;
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) EXPECT_EQ(loaded.Scores[i], original.Scores[i]) << i;
  EXPECT_EQ(loaded.Comment, original.Comment);
  WriteDiagnosisReport(path, loaded);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("report.dat")), first);
}

struct LoadCase {
  const char* name;
  std::string bytes;
  bool ok;
  int labelsFilled;  // labels read before the fault (all 17 when ok)
  size_t commentLines;
};

std::string Lines(int count, const std::string& end = "\r\n", int badScoreLine = 0) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    if (i == badScoreLine)
      s += "12x";
    else if (i >= 18 && i <= 23)
      s += std::to_string(i);
    else
      s += "L" + std::to_string(i);
    s += end;
  }
  return s;
}

class ReportLoad : public testing::TestWithParam<LoadCase> {};

// Labels are checked on failure too: a parse that throws keeps the labels it had filled, so the
// first labelsFilled of them must read L1, L2 and so on.
TEST_P(ReportLoad, FillsOrFails) {
  const LoadCase& c = GetParam();
  TDiagnosisReport r;
  bool ok = true;
  try {
    ParseDiagnosisReport(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), r);
  } catch (const EReportFileError&) {
    ok = false;
  }
  EXPECT_EQ(ok, c.ok);
  for (int i = 0; i < c.labelsFilled; ++i) EXPECT_EQ(r.Labels[i], "L" + IntToStr(i + 1)) << i;
  if (c.ok) {
    EXPECT_EQ(r.Scores[0], 18);
    EXPECT_EQ(r.Scores[5], 23);
    EXPECT_EQ(r.Comment.size(), c.commentLines);
  }
}

INSTANTIATE_TEST_SUITE_P(ReportFile, ReportLoad,
                         testing::Values(LoadCase{"crlf_24_lines", Lines(24), true, 17, 1},
                                         LoadCase{"lf_only", Lines(26, "\n"), true, 17, 3},
                                         LoadCase{"cr_only", Lines(25, "\r"), true, 17, 2},
                                         LoadCase{"utf8_bom", "\xef\xbb\xbf" + Lines(24), true, 17, 1},
                                         LoadCase{"nine_comment_lines_all_read", Lines(32), true, 17, 9},
                                         LoadCase{"short_file", Lines(23), false, 17, 0},
                                         LoadCase{"labels_only", Lines(10), false, 10, 0},
                                         LoadCase{"score_not_a_number", Lines(24, "\r\n", 20), false, 17, 0},
                                         LoadCase{"empty_file", "", false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds UTF-16 in the machine's byte order behind a BOM: 24 lines, -5 on the six score lines and
// 運転 on each other line.
TEST(ReportFile, Utf16BomLoads) {
  std::u16string text = u"\uFEFF";
  for (int i = 1; i <= 24; ++i) text += (i >= 18 && i <= 23 ? u"-5" : u"運転") + std::u16string(u"\r\n");
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  TDiagnosisReport r;
  ParseDiagnosisReport(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r);
  EXPECT_EQ(r.Labels[16], UnicodeString(u"運転"));
  EXPECT_EQ(r.Scores[3], -5);
}

TEST(ReportFile, UnwritableTargetRaisesAndLeavesNoTemporary) {
  testsupport::TempDir dir;
  const std::string target = dir.file("sub");  // a folder stands where the file would go
  std::filesystem::create_directories(target);
  testsupport::WriteFileBytes(dir.file("sub/keep"), "x");
  EXPECT_THROW(WriteDiagnosisReport(UnicodeString(target.c_str()), Sample()), EReportFileError);
  EXPECT_FALSE(FileExists(UnicodeString(dir.file(".sub.tmp").c_str())));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("sub/keep")), "x");
}

TEST(ReportFile, MissingFileRaises) {
  TDiagnosisReport r;
  EXPECT_THROW(ReadDiagnosisReport(u"/nonexistent/report.dat", r), EReportFileError);
}

// What stands where a report file was chosen: a pipe, socket or device fails at
// once (never waited on, never read without end), and so does a file larger
// than any report; a whole-file save over one of them fails and leaves it.
TEST(ReportFile, WhatIsNoReportFailsAtOnce) {
  testsupport::TempDir dir;
  const std::string path = dir.file("report.dat");
  testsupport::ForEachSpecialEntry(path, "a report that is a", [&](testsupport::SpecialEntry) {
    TDiagnosisReport r;
    EXPECT_THROW(ReadDiagnosisReport(UnicodeString(path), r), EReportFileError);
    EXPECT_THROW(WriteDiagnosisReport(UnicodeString(path), Sample()), EReportFileError);
    // After both failures no regular file stands at the path: the refused save left the special
    // entry in place.
    EXPECT_FALSE(std::filesystem::is_regular_file(path));
  });
  // The report padded with MostFileBytes extra bytes is over the size limit and refused; the same
  // report alone then loads, its first score showing it was read.
  const std::string report = FormatDiagnosisReport(Sample());
  testsupport::WriteFileBytes(path, report + std::string(diagnosisreport::MostFileBytes, 'c'));
  TDiagnosisReport r;
  EXPECT_THROW(ReadDiagnosisReport(UnicodeString(path), r), EReportFileError);
  testsupport::WriteFileBytes(path, report);
  ReadDiagnosisReport(UnicodeString(path), r);
  EXPECT_EQ(r.Scores[0], -200);
}

struct NameCase {
  const char* name;
  const char16_t* vehicle;
  const char16_t* serial;
  const char16_t* expected;
};

class ReportName : public testing::TestWithParam<NameCase> {};

TEST_P(ReportName, IsBuiltFromTheIdentity) {
  const NameCase& c = GetParam();
  EXPECT_EQ(DefaultReportName(c.vehicle, c.serial, u"20111231_0900"), UnicodeString(c.expected));
}

// The name is the vehicle number, or SN and the serial when the vehicle number is 00000000, then
// an underscore, the given stamp and .dat; slash and colon become underscores while the dots stay.
INSTANTIATE_TEST_SUITE_P(
    ReportFile, ReportName,
    testing::Values(NameCase{"vehicle_number", u"XY12ZW34", u"1234", u"XY12ZW34_20111231_0900.dat"},
                    NameCase{"no_vehicle_number", u"00000000", u"1234", u"SN1234_20111231_0900.dat"},
                    NameCase{"separators_sanitised", u"../a/b:c", u"1", u".._a_b_c_20111231_0900.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtCase {
  const char* name;
  const char16_t* chosen;
  const char16_t* expected;
};

class ReportExtension : public testing::TestWithParam<ExtCase> {};

TEST_P(ReportExtension, AppendsUnlessExactlyDat) {
  EXPECT_EQ(WithReportExtension(GetParam().chosen), UnicodeString(GetParam().expected));
}

// The extension check is case-sensitive: .dat is kept, .DAT gets .dat added after it, and a name
// with no extension gets .dat.
INSTANTIATE_TEST_SUITE_P(ReportFile, ReportExtension,
                         testing::Values(ExtCase{"bare", u"/d/abc", u"/d/abc.dat"},
                                         ExtCase{"dat", u"/d/abc.dat", u"/d/abc.dat"},
                                         ExtCase{"upper_case", u"/d/abc.DAT", u"/d/abc.DAT.dat"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
