// What the kill test's writer writes: two versions each of the recorder's
// settings file and of a diagnosis report, and the log lines.
#pragma once

#include <string>

#include "reports/DiagnosisReport.h"
#include "settings/RecorderSettings.h"

namespace killwrite {

inline TRecorderSettings Settings(int version) {
  TRecorderSettings s;
  s.Id2 = version ? u"KT123456" : u"AB000001";
  s.BrakeLimit = version ? 16 : 3;
  s.IdlingLimit = version ? 99 : 0;
  return s;
}

inline TDiagnosisReport Report(int version) {
  TDiagnosisReport r;
  for (int i = 0; i < diagnosisreport::LabelLines; ++i)
    r.Labels[i] = UnicodeString(version ? u"運転診断 " : u"ラベル ") + IntToStr(i);
  for (int i = 0; i < diagnosisreport::ScoreLines; ++i) r.Scores[i] = version ? 100 - i : i;
  // Long enough that a write takes more than one system call.
  r.Comment.assign(400, UnicodeString(version ? u"コメント行" : u"comment line"));
  return r;
}

inline std::string LogEntry(int n) { return "entry " + std::to_string(n); }

}  // namespace killwrite
