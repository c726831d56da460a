// The diagnosis arithmetic on worked examples: category scores by time mode,
// single-precision deductions and truncation toward zero, group means with
// enabled categories and clamping, totals from pulses, the report's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/DiagnosisScores.h"

using namespace diagnosis;

namespace {

// One row per category: the deduction and time mode put into the default settings, the event count
// and recorded seconds, and the score expected for that category, whose events are the only ones
// set.
struct ScoreCase {
  const char* name;
  Category category;
  float deduction;
  bool perHour;
  int events;
  int totalSeconds;
  int score;
};

class CategoryScore : public testing::TestWithParam<ScoreCase> {};

// Category scores are checked unclamped: a negative deduction lifts a score past 100, and many
// events push it below zero.
TEST_P(CategoryScore, FollowsTheTimeModeAndTruncates) {
  const ScoreCase& c = GetParam();
  Settings s = DefaultSettings();
  s.Deduction[c.category] = c.deduction;
  s.PerHour[c.category] = c.perHour;
  Totals t;
  t.Events[c.category] = c.events;
  EXPECT_EQ(ComputeScores(t, s, c.totalSeconds).Category[c.category], c.score);
}

// Per event the score is 100 less events times deduction, truncated: 3 at 2.5 give 92.5, read as
// 92. Per hour the count is divided by the recorded hours and the rows expect rounding: 3 in one
// hour give 92.5, read as 93; 3 in two hours deduct 3.75, leaving 96. The idling rows fit counts
// in minutes: 30 minutes per event deduct 50 at 100; per hour over two hours they deduct 25; 59
// minutes per event leave 1.67, read as 2.
INSTANTIATE_TEST_SUITE_P(Scores, CategoryScore,
                         testing::Values(ScoreCase{"default_three_brakings", Brake, 100, false, 3, 3600, -200},
                                         ScoreCase{"d2_5_n3_per_event_truncates", Brake, 2.5f, false, 3, 3600, 92},
                                         ScoreCase{"d2_5_n3_per_hour_rounds", Brake, 2.5f, true, 3, 3600, 93},
                                         ScoreCase{"d2_5_n3_per_hour_two_hours", Accel, 2.5f, true, 3, 7200, 96},
                                         // 0.1 as a float is slightly above 0.1: ten events deduct a hair over 1.
                                         ScoreCase{"single_precision_deduction", Steering, 0.1f, false, 10, 3600, 98},
                                         // trunc(-7.5) is -7, not -8.
                                         ScoreCase{"negative_score_truncates_toward_zero", OverSpeed, 2.5f, false, 43,
                                                   3600, -7},
                                         ScoreCase{"negative_deduction_above_100", OverRev, -10, false, 1, 3600, 110},
                                         ScoreCase{"idling_per_hour_default", Idling, 100, true, 30, 7200, 75},
                                         ScoreCase{"idling_per_event_rounds", Idling, 100, false, 30, 7200, 50},
                                         ScoreCase{"idling_59_minutes_per_event", Idling, 100, false, 59, 0, 2},
                                         ScoreCase{"no_idling", Idling, 100, true, 0, 1, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Safety averages Accel, Brake and Steering, Overall all six categories; the unclamped -200 enters
// both means.
TEST(Scores, GroupMeansOfTheDefaultsWithThreeBrakings) {
  Totals t;
  t.Events[Brake] = 3;
  const Scores s = ComputeScores(t, DefaultSettings(), 3600);
  EXPECT_EQ(s.Category[Brake], -200);  // stored unclamped
  EXPECT_EQ(s.Safety, 0);              // (100 + 100 - 200) div 3
  EXPECT_EQ(s.Overall, 50);            // 300 div 6
  EXPECT_EQ(s.Eco, 100);
}

// Eco holds Accel, OverSpeed, OverRev and Idling, so disabling Steering takes it out of Safety and
// Overall only; each mean is an integer division, clamped to 100 after it.
TEST(Scores, GroupsCountOnlyEnabledCategoriesAndClamp) {
  Settings s = DefaultSettings();
  s.Enable[Steering] = 0;
  s.Deduction[Accel] = 10;
  s.Deduction[Brake] = 25;
  s.Deduction[OverRev] = -100;  // 200 in its category
  Totals t;
  t.Events[Accel] = 1;
  t.Events[Brake] = 1;
  t.Events[OverRev] = 1;
  const Scores r = ComputeScores(t, s, 3600);
  EXPECT_EQ(r.Safety, 82);    // (90 + 75) div 2
  EXPECT_EQ(r.Eco, 100);      // (90 + 100 + 200 + 100) div 4 = 122, clamped
  EXPECT_EQ(r.Overall, 100);  // (90 + 75 + 100 + 200 + 100) div 5 = 113, clamped
}

struct ErrorCase {
  const char* name;
  int disabledCategories;  // bit c: Enable[c] = 0
  bool idlingPerHour;
  int totalSeconds;
};

class ScoreError : public testing::TestWithParam<ErrorCase> {};

// Each row leaves a zero divisor: per-hour idling over 0 recorded seconds, or a group whose
// categories are all disabled; Eco's row sets idling per event so that only the empty group can
// fail.
TEST_P(ScoreError, RaisesInsteadOfDividingByZero) {
  const ErrorCase& c = GetParam();
  Settings s = DefaultSettings();
  s.PerHour[Idling] = c.idlingPerHour;
  for (int i = 0; i < CategoryCount; ++i)
    if (c.disabledCategories & (1 << i)) s.Enable[i] = 0;
  EXPECT_THROW(ComputeScores(Totals(), s, c.totalSeconds), EDiagnosisError);
}

INSTANTIATE_TEST_SUITE_P(
    Scores, ScoreError,
    testing::Values(ErrorCase{"no_recorded_time_per_hour", 0, true, 0},
                    ErrorCase{"safety_all_disabled", (1 << Accel) | (1 << Brake) | (1 << Steering), true, 60},
                    ErrorCase{"eco_all_disabled", (1 << Accel) | (1 << OverSpeed) | (1 << OverRev) | (1 << Idling),
                              false, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// With idling per event, 0 recorded seconds raise nothing, which shows that no other category
// scales by hour in the default settings.
TEST(Scores, NoRecordedTimeIsFineWhenNothingScalesByHour) {
  Settings s = DefaultSettings();
  s.PerHour[Idling] = false;
  const Scores r = ComputeScores(Totals(), s, 0);
  EXPECT_EQ(r.Overall, 100);
}

// 3e38 times 1000 lies beyond the float range: the category score saturates at INT_MIN, and Safety
// clamps at 0.
TEST(Scores, ExtremeDeductionsSaturate) {
  Settings s = DefaultSettings();
  s.Deduction[Brake] = 3e38f;
  Totals t;
  t.Events[Brake] = 1000;
  const Scores r = ComputeScores(t, s, 1);
  EXPECT_EQ(r.Category[Brake], INT_MIN);
  EXPECT_EQ(r.Safety, 0);
}

// Counts are added to the running total and then truncated, idling minutes add up, the top speed
// keeps the larger, and each trip's pulses divided by 6370 per km add 6.48 km, giving 12.96.
TEST(Totals, AddsTruncatedCountsDistanceAndTheTopSpeed) {
  TIdInfo id;
  id.m_SpeedCoef = 100;  // 6370 pulses per km
  TMaxspTripInfo trip;
  trip.m_MaxSpeed = 177;  // 100.03 km/h
  trip.m_Distance = 6370 * 6.48f;
  TEventInfo event;
  event.m_Accel = 1.5f;
  event.m_IdlingMin = 30;
  Totals t;
  AddRecording(t, id, trip, event);
  EXPECT_EQ(t.Events[Accel], 1);
  EXPECT_EQ(t.MaxSpeedKmh, 100);
  trip.m_MaxSpeed = 100;
  AddRecording(t, id, trip, event);
  EXPECT_EQ(t.Events[Accel], 2);  // trunc(1 + 1.5), not 3
  EXPECT_EQ(t.Events[Idling], 60);
  EXPECT_EQ(t.MaxSpeedKmh, 100);  // the larger stays
  EXPECT_NEAR(t.DistanceKm, 12.96, 1e-4);
  EXPECT_EQ(DistanceText(t.DistanceKm), UnicodeString(u"13Km"));
}

// A fresh TIdInfo carries the zero speed coefficient the test name gives, and AddRecording raises
// rather than convert pulses with it.
TEST(Totals, SpeedCoefficientOfZeroRaises) {
  TIdInfo id;
  Totals t;
  EXPECT_THROW(AddRecording(t, id, TMaxspTripInfo(), TEventInfo()), EDiagnosisError);
}

struct TextCase {
  const char* name;
  UnicodeString text;
  const char16_t* expected;
};

class ReportText : public testing::TestWithParam<TextCase> {};

TEST_P(ReportText, ReadsAsShown) { EXPECT_EQ(GetParam().text, UnicodeString(GetParam().expected)); }

// Recorded time rounds to whole minutes: 3569 s is 59.48 minutes, shown as 59, and 3570 s is 59.5,
// shown as 1 hour 0. Distance keeps one decimal and drops a .0, so 12.96 reads 13Km, and idling
// from 60 minutes splits into hours and minutes.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReportText,
    testing::Values(TextCase{"time_3569s", RecordedTimeText(3569), u"0時間59分"},
                    TextCase{"time_3570s", RecordedTimeText(3570), u"1時間0分"},
                    TextCase{"time_5430s", RecordedTimeText(5430), u"1時間31分"},
                    TextCase{"distance_12_96", DistanceText(12.96), u"13Km"},
                    TextCase{"distance_12_34", DistanceText(12.34), u"12.3Km"},
                    // 12.35 as a double lies just below the half: it rounds down.
                    TextCase{"distance_12_35_below_half", DistanceText(12.35), u"12.3Km"},
                    TextCase{"distance_none", DistanceText(0), u"0Km"}, TextCase{"speed", SpeedText(100), u"100Km/h"},
                    TextCase{"speed_none", SpeedText(0), u"0Km/h"}, TextCase{"count", CountText(3), u"3回"},
                    TextCase{"idling_59", IdlingText(59), u"59分"}, TextCase{"idling_60", IdlingText(60), u"1時間0分"},
                    TextCase{"idling_135", IdlingText(135), u"2時間15分"},
                    TextCase{"score_negative", ScoreText(-200), u"-200"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
