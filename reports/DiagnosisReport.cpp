/*
 * Converts the driving diagnosis report between its text file and TDiagnosisReport: labels first,
 * then one score per line, then the comment lines. Reading loads at most MostFileBytes, splits the
 * bytes into lines with TStringList and parses them. Writing formats the same order with CRLF
 * endings and hands the bytes to WriteFileAtomically. Failures in either direction reach the
 * caller as EReportFileError.
 */
#include "reports/DiagnosisReport.h"

#include <climits>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>

using namespace diagnosisreport;

namespace {

const char* const LineEnd = "\r\n";

// A decimal integer with an optional sign, nothing around it.
bool ParseScore(const UnicodeString& text, int& value) {
  const std::u16string& s = text.str();
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
    // Stopping once past INT_MAX + 1 keeps v from overflowing on long digit strings while still
    // letting "-2147483648" through.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  // "2147483648" is refused here and "-2147483648" kept; "+7" and "-0" pass, while "", "+" and "
  // 7" already failed above.
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Characters a file name cannot hold here or on the card's file system.
UnicodeString FileNamePart(const UnicodeString& text) {
  std::u16string s = text.str();
  for (char16_t& c : s)
    if (c < 32 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      c = u'_';
  return UnicodeString(s.c_str(), static_cast<int>(s.size()));
}

}  // namespace

std::string FormatDiagnosisReport(const TDiagnosisReport& report) {
  std::string bytes;
  for (const UnicodeString& label : report.Labels) bytes += AnsiString(label).str() + LineEnd;
  for (int score : report.Scores) bytes += AnsiString(Format(u"%d", score)).str() + LineEnd;
  // An empty comment is still written as one empty line after the scores.
  if (report.Comment.empty()) bytes += LineEnd;
  for (const UnicodeString& line : report.Comment) bytes += AnsiString(line).str() + LineEnd;
  return bytes;
}

void ParseDiagnosisReport(const uint8_t* data, size_t size, TDiagnosisReport& report) {
  TBytesStream stream(TBytes(data, data + size));
  TStringList lines;
  lines.LoadFromStream(&stream);
  const int count = lines.Count();
  for (int i = 0; i < LabelLines && i < count; ++i) report.Labels[i] = lines[i];
  for (int i = 0; i < ScoreLines && LabelLines + i < count; ++i) {
    // Labels and earlier scores are already in report when this check or the line-count check
    // throws.
    if (!ParseScore(lines[LabelLines + i], report.Scores[i]))
      throw EReportFileError(Format(u"%d行目が数値ではありません。", LabelLines + i + 1));
  }
  if (count < FirstCommentLine) throw EReportFileError(Format(u"行数が足りません（%d行）。", count));
  report.Comment.clear();
  for (int i = FirstCommentLine - 1; i < count; ++i) report.Comment.push_back(lines[i]);
}

void ReadDiagnosisReport(const UnicodeString& path, TDiagnosisReport& report) {
  std::string bytes;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    // At most what the open found, should the file grow meanwhile.
    if (!file.ReadAtOpenSize(bytes, MostFileBytes))
      throw EReportFileError(path + u" は運転診断のファイルではありません（大きすぎます）");
  } catch (const EReportFileError&) {
    // An EReportFileError passes on unchanged; any other Exception from the open or read becomes
    // one with the same message, so callers catch a single type.
    throw;
  } catch (const Exception& e) {
    throw EReportFileError(e.Message);
  }
  // Parsed after the file stream has gone out of scope, so the file is closed before parsing
  // starts.
  ParseDiagnosisReport(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), report);
}

void WriteDiagnosisReport(const UnicodeString& path, const TDiagnosisReport& report) {
  const std::string bytes = FormatDiagnosisReport(report);
  if (!WriteFileAtomically(path, bytes.data(), bytes.size())) throw EReportFileError(path + u" に書き込めません");
}

UnicodeString DefaultReportName(const UnicodeString& vehicleNo, const UnicodeString& serial,
                                const UnicodeString& dateStamp) {
  // A vehicle number equal to NoVehicleNo falls back to "SN" followed by the serial.
  const UnicodeString base = vehicleNo != UnicodeString(NoVehicleNo) ? vehicleNo : u"SN" + serial;
  // The extension is added after the replacement, so only the name part changes: "12:34" with
  // "20111231" gives "12_34_20111231" followed by Extension.
  return FileNamePart(base + u"_" + dateStamp) + Extension;
}

UnicodeString WithReportExtension(const UnicodeString& path) {
  const int n = path.Length();
  if (n >= 4 && path.SubString(n - 3, 4) == UnicodeString(Extension)) return path;
  return path + Extension;
}
