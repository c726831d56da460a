// The report file reader over arbitrary bytes: it fills the report or raises
// EReportFileError; a report it read writes out in a form that reads back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reports/DiagnosisReport.h"

namespace {

bool Parse(const std::string& bytes, TDiagnosisReport& report) {
  try {
    ParseDiagnosisReport(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), report);
    return true;
  } catch (const EReportFileError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDiagnosisReport report;
  if (!Parse(std::string(reinterpret_cast<const char*>(data), size), report)) return 0;
  const std::string once = FormatDiagnosisReport(report);
  TDiagnosisReport again;
  if (!Parse(once, again)) std::abort();
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i)
    if (again.Scores[i] != report.Scores[i]) std::abort();
  if (FormatDiagnosisReport(again) != once) std::abort();
  return 0;
}
