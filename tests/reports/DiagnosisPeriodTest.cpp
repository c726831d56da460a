// The diagnosis period: its checks in order, range keys, the texts shown and
// the date stamp.
#include <gtest/gtest.h>

#include <string>

#include <rtl/DateTime.h>

#include "reports/DiagnosisPeriod.h"

namespace {

// One row of the table. An hour index of 0 means no hour was chosen; index i means hour i-1 (10
// gives 09:00, 24 gives 23:00). When neither hour is chosen, dayStart sets the hour at which both
// range keys fall.
struct PeriodCase {
  const char* name;
  TDateTime start, end;
  int startIndex, endIndex, dayStart;
  const char16_t* error;  // "" for a period
  const char16_t *key1, *key2, *startText, *endText, *stamp;
};

// Every date carries 14:30, so the expected keys show that the time of day is dropped.
TDateTime Day(int y, int m, int d) { return EncodeDateTime(y, m, d, 14, 30, 0, 0); }

// Shared by every case where the start lies after the end.
const char16_t* const Order = u"開始日付は終了日付より前の日付で指定してください。";

class Period : public testing::TestWithParam<PeriodCase> {};

// Checks the error text first. Only a case with no error goes on to check the keys, texts and
// stamp.
TEST_P(Period, ChecksAndStates) {
  const PeriodCase& c = GetParam();
  TDiagnosisPeriodChoice choice{c.start, c.end, c.startIndex, c.endIndex, c.dayStart};
  TDiagnosisPeriod p;
  EXPECT_EQ(MakeDiagnosisPeriod(choice, p), UnicodeString(c.error));
  if (*c.error) return;
  EXPECT_EQ(p.Key1, UnicodeString(c.key1));
  EXPECT_EQ(p.Key2, UnicodeString(c.key2));
  EXPECT_EQ(p.StartText, UnicodeString(c.startText));
  EXPECT_EQ(p.EndText, UnicodeString(c.endText));
  EXPECT_EQ(p.DateStamp, UnicodeString(c.stamp));
}

// Each case's name becomes its test name. start_after_end_whatever_the_hours shows that the order
// check runs before the hour pairing: indexes 0 and 5 alone would give the end-hour message.
// day_starts_at_5 runs from 05:00 on the start day to 05:00 on the day after the end. hours_given
// ignores dayStart. same_day_equal_hours_pass accepts 10:00 to 10:00.
INSTANTIATE_TEST_SUITE_P(
    Diagnosis, Period,
    testing::Values(PeriodCase{"one_day_no_hours", Day(2011, 12, 31), Day(2011, 12, 31), 0, 0, 0, u"",
                               u"2011/12/31 00:00:00.000", u"2012/01/01 00:00:00.000", u"2011年12月31日(土)",
                               u"2011年12月31日(土)", u"20111231"},
                    PeriodCase{"day_starts_at_5", Day(2011, 12, 30), Day(2011, 12, 31), 0, 0, 5, u"",
                               u"2011/12/30 05:00:00.000", u"2012/01/01 05:00:00.000", u"2011年12月30日(金)",
                               u"2011年12月31日(土)", u"20111230"},
                    PeriodCase{"hours_given", Day(2011, 12, 31), Day(2011, 12, 31), 10, 19, 5, u"",
                               u"2011/12/31 09:00:00.000", u"2011/12/31 18:00:00.000", u"2011年12月31日(土) 09:00",
                               u"2011年12月31日(土) 18:00", u"20111231_0900"},
                    PeriodCase{"midnight_and_23", Day(2012, 2, 28), Day(2012, 2, 29), 1, 24, 0, u"",
                               u"2012/02/28 00:00:00.000", u"2012/02/29 23:00:00.000", u"2012年02月28日(火) 00:00",
                               u"2012年02月29日(水) 23:00", u"20120228_0000"},
                    PeriodCase{"leap_day_runs_into_march", Day(2012, 2, 29), Day(2012, 2, 29), 0, 0, 0, u"",
                               u"2012/02/29 00:00:00.000", u"2012/03/01 00:00:00.000", u"2012年02月29日(水)",
                               u"2012年02月29日(水)", u"20120229"},
                    PeriodCase{"start_after_end", Day(2012, 1, 2), Day(2012, 1, 1), 0, 0, 0, Order},
                    PeriodCase{"start_after_end_whatever_the_hours", Day(2012, 1, 2), Day(2012, 1, 1), 0, 5, 0, Order},
                    PeriodCase{"end_hour_without_start_hour", Day(2012, 1, 1), Day(2012, 1, 1), 0, 5, 0,
                               u"終了時刻に「指定しない」を選択してください。"},
                    PeriodCase{"start_hour_without_end_hour", Day(2012, 1, 1), Day(2012, 1, 1), 5, 0, 0,
                               u"終了時刻に「時間（0時～23時）」を選択してください。"},
                    PeriodCase{"same_day_end_before_start", Day(2012, 1, 1), Day(2012, 1, 1), 10, 9, 0, Order},
                    PeriodCase{"same_day_equal_hours_pass", Day(2012, 1, 1), Day(2012, 1, 1), 11, 11, 0, u"",
                               u"2012/01/01 10:00:00.000", u"2012/01/01 10:00:00.000", u"2012年01月01日(日) 10:00",
                               u"2012年01月01日(日) 10:00", u"20120101_1000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
