// The driving diagnosis's report file (".dat"): the report's texts as shown,
// the six category scores and the comment, one item per line.
//
// Format: system code page text (CP932), every line ended by CR LF, the last
// one too. Lines 1 to 17 are the label texts (DiagnosisReportLabel order), lines
// 18 to 23 the category scores as decimal integers in score-field order
// (steering, acceleration, braking, over-speed, over-rev, idling), lines 24 and
// on the comment, one line each (an empty comment is one empty line 24).
//
// Reading: a byte-order mark chooses its encoding, otherwise CP932; CR LF, LF
// and CR all end a line. Fewer than 24 lines, or a score line that is not a
// decimal integer with an optional sign, raises EReportFileError; what was read
// before the fault is left in the report. Only a file of at most MostFileBytes
// is read: a larger one, and a pipe, device or socket of that name (never
// waited on), raise EReportFileError too. Writing replaces the file whole, or
// leaves it as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <rtl/System.h>

RTL_EXCEPTION_CLASS(EReportFileError, Exception)

namespace diagnosisreport {
constexpr int LabelLines = 17;
constexpr int ScoreLines = 6;
constexpr int FirstCommentLine = LabelLines + ScoreLines + 1;  // 24
inline const char16_t* const Extension = u".dat";
// The vehicle number of a recorder that has none set.
inline const char16_t* const NoVehicleNo = u"00000000";
// The largest file taken for a report: far more than 23 short lines and a
// comment of a few lines can fill.
constexpr long long MostFileBytes = 1 << 20;
}  // namespace diagnosisreport

// Score-field order of lines 18 to 23.
enum DiagnosisScoreLine { ScoreSteering, ScoreAccel, ScoreBrake, ScoreSpeed, ScoreEngine, ScoreIdling };

struct TDiagnosisReport {
  UnicodeString Labels[diagnosisreport::LabelLines];
  int Scores[diagnosisreport::ScoreLines] = {};
  std::vector<UnicodeString> Comment;  // lines, at least one when read from a file
};

// The file's bytes.
std::string FormatDiagnosisReport(const TDiagnosisReport& report);
// Fills report from a file's bytes (see Reading above).
void ParseDiagnosisReport(const uint8_t* data, size_t size, TDiagnosisReport& report);
// Reads the file; EReportFileError also when it cannot be read.
void ReadDiagnosisReport(const UnicodeString& path, TDiagnosisReport& report);
// Writes the file whole or not at all (WriteFileAtomically); raises
// EReportFileError "<path> に書き込めません" when it cannot (the old file stays).
void WriteDiagnosisReport(const UnicodeString& path, const TDiagnosisReport& report);

// The name the save dialog proposes for a report made from recordings: the
// vehicle number (or "SN" and the serial when none is set), "_", the date stamp
// and ".dat", with characters a file name cannot hold replaced by "_".
UnicodeString DefaultReportName(const UnicodeString& vehicleNo, const UnicodeString& serial,
                                const UnicodeString& dateStamp);
// The chosen name with ".dat" appended unless it ends in exactly ".dat".
UnicodeString WithReportExtension(const UnicodeString& path);
