// The driving diagnosis's arithmetic: totals over the counted recordings, the
// six category scores, the three group scores and the report's texts.
//
//   diagnosis::Totals totals;
//   for (each counted recording) diagnosis::AddRecording(totals, *id, *trip, *event);
//   diagnosis::Scores s = diagnosis::CategoryScores(totals, settings, totalSeconds);
//   ... keep s.Category ...
//   diagnosis::FormGroupScores(s, settings);  // may raise: the categories stay
//
// Categories are numbered in the radar chart's axis order (Categories[]). A
// category loses its deduction per event (per idling hour for idling), scaled
// to events per recorded hour unless its time mode is "DISABLE". Deductions are
// single-precision floats as read; the arithmetic runs in extended precision
// and truncates toward zero. Category scores are not clamped (they may be
// negative); each group score is the integer mean of its enabled categories,
// clamped to 0..100. A zero divisor (no recorded time where a category scales
// by hour, a speed coefficient of 0, a group without an enabled category)
// raises EDiagnosisError with a short description instead of dividing. Scores
// beyond the 32-bit range saturate.
#pragma once

#include <rtl/Exception.h>
#include <rtl/System.h>

#include "recording/AsfFileInfo.h"

RTL_EXCEPTION_CLASS(EDiagnosisError, Exception)

namespace diagnosis {

constexpr int CategoryCount = 6;
enum Category { Accel, Brake, Steering, OverSpeed, OverRev, Idling };

struct CategoryInfo {
  const char16_t* AxisLabel;     // the chart's axis text
  const char16_t* DeductionKey;  // viewer INI [SYSTEM], float, default 100
  const char16_t* TimeModeKey;   // viewer INI [SYSTEM], "DISABLE" or anything else
  const char16_t* EnableKey;     // setup.ini [KELVOR], 0 leaves the category out of the groups
  bool PerHourByDefault;         // time mode when the key is absent
  bool Safety;                   // member of the safety group
  bool Eco;                      // member of the eco group
};
extern const CategoryInfo Categories[CategoryCount];

// The time-mode value that keeps a deduction per event.
inline const char16_t* const TimeModeDisabled = u"DISABLE";

struct Settings {
  float Deduction[CategoryCount];
  bool PerHour[CategoryCount];
  int Enable[CategoryCount];
};
// Deductions 100, time modes by default, every category enabled (idling with 5,
// the value a missing setup.ini stands for).
Settings DefaultSettings();

struct Totals {
  int Events[CategoryCount] = {};  // counts; idling in minutes
  double DistanceKm = 0;
  int MaxSpeedKmh = 0;
};

// Adds one counted recording: each count is added to its total and the sum
// truncated; distance and speed from pulses with m_SpeedCoef / 10 x 637 pulses
// per km (the speed rounded half up). Raises EDiagnosisError for a speed
// coefficient of 0.
void AddRecording(Totals& totals, const TIdInfo& id, const TMaxspTripInfo& trip, const TEventInfo& event);

struct Scores {
  int Category[CategoryCount] = {};
  int Overall = 0;
  int Safety = 0;
  int Eco = 0;
};

// The six category scores; the group scores stay 0.
Scores CategoryScores(const Totals& totals, const Settings& settings, int totalSeconds);
// The three group scores from the category scores.
void FormGroupScores(Scores& scores, const Settings& settings);
// Both steps.
Scores ComputeScores(const Totals& totals, const Settings& settings, int totalSeconds);

// Texts of the report.
UnicodeString RecordedTimeText(int totalSeconds);  // "1時間31分", rounded to the minute
UnicodeString DistanceText(double km);             // "12.3Km", one decimal at most
UnicodeString SpeedText(int kmh);                  // "100Km/h"
UnicodeString CountText(int count);                // "3回"
UnicodeString IdlingText(int minutes);             // "45分", "1時間0分"
UnicodeString ScoreText(int score);                // "%i"

}  // namespace diagnosis
