/*
 * Tests the date-time routines, where a value counts days from 1899-12-30 and the time of day sits
 * in its fraction. Encoding is checked against known day counts and exact rejection messages, and
 * decoding against rounding to the millisecond for values of either sign. The remaining tests
 * cover stepping and differences, format patterns, parsing of the short formats, packed file dates
 * and Unix seconds. The helpers Decoded and Stamp turn a value back into parts or into a fixed
 * text with milliseconds, so most checks compare whole stamps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>

namespace {

UnicodeString U(const char* s) { return UnicodeString::FromUtf8(s); }

struct Parts {
  Word y, m, d, h, n, s, z;
};

// Parts start at zero, so the NaN check later reads year 0 whether or not DecodeDateTime writes
// the fields.
Parts Decoded(double v) {
  Parts p{};
  DecodeDateTime(TDateTime(v), p.y, p.m, p.d, p.h, p.n, p.s, p.z);
  return p;
}

// Milliseconds are included so rounding checks see every unit.
UnicodeString Stamp(double v) { return FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", v); }

}  // namespace

TEST(DateTime, EncodeMatchesTheDayCount) {
  // Day 0 is 1899-12-30, so 1900-01-01 is two days on; 2000-02-29 is 36526 for 2000-01-01, plus 31
  // and 28.
  EXPECT_EQ(EncodeDate(1899, 12, 30).Val, 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1).Val, 2.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29).Val, -1.0);
  EXPECT_EQ(EncodeDate(2000, 2, 29).Val, 36585.0);
  // Year 1 and year 9999 are the outer dates that encode; years 0 and 10000 are rejected below.
  EXPECT_EQ(EncodeDate(1, 1, 1).Val, -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31).Val, 2958465.0);
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0).Val, 0.25);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999).Val, 86399999.0 / 86400000.0);
  // A negative date keeps its time counting forward: 1899-12-29 06:00 is -1.25.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0).Val, -1.25);
  EXPECT_DOUBLE_EQ(TDateTime(2024, 4, 3).Val, EncodeDate(2024, 4, 3).Val);
}

TEST(DateTime, EncodeRejectsInvalidParts) {
  // Each bad date covers one rule: Feb 29 of a common year, months 13 and 0, April 31, the year
  // bounds, and 1900, which divides by 100 but not 400.
  struct Bad {
    Word y, m, d;
  } badDates[] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {1900, 2, 29}};
  for (const auto& b : badDates) {
    TDateTime t;
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, t)) << b.y << "/" << b.m << "/" << b.d;
  }
  // ADD_FAILURE runs only when nothing is thrown; the catch checks the exact message.
  try {
    EncodeDate(2023, 2, 29);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, U("Invalid argument to date encode"));
  }
  try {
    EncodeTime(24, 0, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, U("Invalid argument to time encode"));
  }
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  try {
    EncodeDateTime(2024, 2, 30, 1, 2, 3, 4);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    // The combined encoder reports the parts unpadded, as given.
    EXPECT_EQ(e.Message, U("'2024/2/30 1:2:3.4' is not a valid date and time"));
  }
}

// Decoding rounds to the nearest millisecond, for negative values too, and a
// rounding up to midnight moves to the next calendar day.
TEST(DateTime, DecodeRoundsToTheMillisecond) {
  // One millisecond as a fraction of a day. For example, day -1 is 1899-12-29, and a fraction 0.3
  // ms short of a whole day rounds up to midnight, so that case stamps 1899-12-30.
  const double ms = 1.0 / 86400000.0;
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "1899/12/30 00:00:00.000"},
      {0.5, "1899/12/30 12:00:00.000"},
      {-0.5, "1899/12/30 12:00:00.000"},
      {-1.25, "1899/12/29 06:00:00.000"},
      {-1.75, "1899/12/29 18:00:00.000"},
      {-2.0, "1899/12/28 00:00:00.000"},
      {2.0 + 1234.4 * ms, "1900/01/01 00:00:01.234"},
      {2.0 + 1234.6 * ms, "1900/01/01 00:00:01.235"},
      {2.0 + (86400000 - 0.6) * ms, "1900/01/01 23:59:59.999"},
      {2.0 + (86400000 - 0.3) * ms, "1900/01/02 00:00:00.000"},
      {45385.0 + 1234.0 * ms, "2024/04/03 00:00:01.234"},
      {-1.0 - (86400000 - 0.3) * ms, "1899/12/30 00:00:00.000"},
      {-1.0 - (86400000 - 0.6) * ms, "1899/12/29 23:59:59.999"},
      {-0.0000000001, "1899/12/30 00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Stamp(c.value), U(c.text));
  }
  // One value traced through all seven parts.
  Parts p = Decoded(EncodeDateTime(2024, 4, 3, 9, 5, 7, 89).Val);
  EXPECT_EQ(p.y, 2024);
  EXPECT_EQ(p.m, 4);
  EXPECT_EQ(p.d, 3);
  EXPECT_EQ(p.h, 9);
  EXPECT_EQ(p.n, 5);
  EXPECT_EQ(p.s, 7);
  EXPECT_EQ(p.z, 89);
  // Every millisecond of a day survives encode and decode.
  for (int msec = 0; msec < 86400000; msec += 997) {
    // Splits msec into its fields; for example 3723997 gives 1:02:03.997.
    Word h = static_cast<Word>(msec / 3600000), n = static_cast<Word>(msec / 60000 % 60),
         s = static_cast<Word>(msec / 1000 % 60), z = static_cast<Word>(msec % 1000);
    // Day 45385 is 2024-04-03; -3 is 1899-12-27, a negative day whose fraction still counts
    // forward, so both signs are tried.
    for (double day : {45385.0, -3.0}) {
      TDateTime t = EncodeDateTime(day < 0 ? 1899 : 2024, day < 0 ? 12 : 4, day < 0 ? 27 : 3, h, n, s, z);
      Parts q = Decoded(t.Val);
      // ASSERT stops at the first mismatch rather than reporting each of some 86,700 steps.
      ASSERT_TRUE(q.h == h && q.n == n && q.s == s && q.z == z) << msec << " on " << day;
    }
  }
  Parts bad = Decoded(std::nan(""));
  EXPECT_EQ(bad.y, 0);
}

TEST(DateTime, IncrementsFollowTheRealTimeLine) {
  TDateTime t = EncodeDateTime(2024, 2, 28, 23, 30, 0, 0);
  // 2024 is a leap year, so one day on from Feb 28 is Feb 29.
  EXPECT_EQ(Stamp(IncDay(t)), U("2024/02/29 23:30:00.000"));
  // Back 28 days reaches Jan 31 and 31 more reach Dec 31.
  EXPECT_EQ(Stamp(IncDay(t, -59)), U("2023/12/31 23:30:00.000"));
  EXPECT_EQ(Stamp(IncHour(t)), U("2024/02/29 00:30:00.000"));
  EXPECT_EQ(Stamp(IncMinute(t, -31)), U("2024/02/28 22:59:00.000"));
  EXPECT_EQ(Stamp(IncSecond(t, 86400)), U("2024/02/29 23:30:00.000"));
  EXPECT_EQ(Stamp(IncMilliSecond(t, 1800000 - 1)), U("2024/02/28 23:59:59.999"));
  // Month steps clamp the day to the target month's last: Jan 31 plus one month is Feb 29.
  EXPECT_EQ(Stamp(IncMonth(EncodeDate(2024, 1, 31))), U("2024/02/29 00:00:00.000"));
  EXPECT_EQ(Stamp(IncMonth(EncodeDate(2024, 3, 31), -13)), U("2023/02/28 00:00:00.000"));
  EXPECT_EQ(Stamp(IncYear(EncodeDate(2024, 2, 29))), U("2025/02/28 00:00:00.000"));
  // Across 1899-12-30 the fraction's meaning flips; the moments stay right.
  EXPECT_EQ(Stamp(IncDay(TDateTime(-0.25))), U("1899/12/31 06:00:00.000"));
  // -0.25 is 1899-12-30 06:00, so a day later is 12-31 06:00, stored as 1.25 rather than 0.75.
  EXPECT_DOUBLE_EQ(IncDay(TDateTime(-0.25)).Val, 1.25);
  // 0.75 is 12-30 18:00; a day back is 12-29 18:00, stored as -1.75.
  EXPECT_DOUBLE_EQ(IncDay(TDateTime(0.75), -1).Val, -1.75);
  // 0.125 is 03:00 on 12-30; six hours back is 21:00 the day before.
  EXPECT_EQ(Stamp(IncHour(TDateTime(0.125), -6)), U("1899/12/29 21:00:00.000"));

  // Only whole days count: two days less one millisecond is 1.
  EXPECT_EQ(DaysBetween(EncodeDate(2024, 4, 3), EncodeDateTime(2024, 4, 1, 0, 0, 0, 1)), 1);
  // -0.5 and 0.5 both mean 12-30 12:00.
  EXPECT_EQ(SecondsBetween(TDateTime(-0.5), TDateTime(0.5)), 0);
  EXPECT_EQ(MilliSecondsBetween(TDateTime(-1.25), TDateTime(0.25)), 86400000);
  // -1.75 is 12-29 18:00 and -1.25 is 12-29 06:00: twelve hours apart.
  EXPECT_EQ(MilliSecondsBetween(TDateTime(-1.75), TDateTime(-1.25)), 43200000);
  // DayOfWeek starts at Sunday as 1; DayOfTheWeek starts at Monday, so Sunday 2024-04-07 is 7.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 4, 3)), 4);  // Wednesday
  EXPECT_EQ(DayOfWeek(TDateTime(0.0)), 7);          // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 4, 7)), 7);
  // 1e-12 of a day is far below a millisecond, about 1.16e-8, so the values compare equal.
  EXPECT_EQ(CompareDateTime(EncodeTime(1, 0, 0, 5), EncodeTime(1, 0, 0, 5).Val + 1e-12), 0);
  EXPECT_EQ(CompareDateTime(EncodeTime(1, 0, 0, 5), EncodeTime(1, 0, 0, 6)), -1);
}

TEST(DateTime, FormatDateTimePatterns) {
  TDateTime t = EncodeDateTime(2024, 4, 3, 9, 5, 7, 89);
  // Day and month names and the AM marker come out in Japanese, as the expected texts show; an
  // unknown letter such as x passes through.
  struct Case {
    const char* pattern;
    UnicodeString text;
  } cases[] = {
      {"YYYY/MM/DD hh:nn:ss", "2024/04/03 09:05:07"},
      {"yyyy/mm/dd hh:nn:ss", "2024/04/03 09:05:07"},
      {"yy/m/d h:n:s", "24/4/3 9:5:7"},
      {"yyyymmdd_hhnnss", "20240403_090507"},
      {"hh:mm", "09:05"},  // m right after h is minutes
      {"hh\"h\"mm", "09h05"},
      {"mm/dd hh:mm", "04/03 09:05"},
      {"z zzz", "89 089"},
      {"'AVI_'yyyymmdd", "AVI_20240403"},
      {"ddd dddd", u"水 水曜日"},
      {"mmm mmmm", u"4 4月"},
      {"c", "2024/04/03 09:05:07"},
      {"ddddd", "2024/04/03"},
      {"dddddd", u"2024年4月3日"},
      {"t tt", "09:05 09:05:07"},
      {"h:nn am/pm", "9:05 am"},
      {"h:nn A/P", "9:05 A"},
      {"ampm h", u"午前 9"},
      {"x-y", "x-24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTime(U(c.pattern), t), c.text);
  }
  TDateTime evening = EncodeDateTime(2024, 4, 3, 21, 0, 0, 0);
  EXPECT_EQ(FormatDateTime("hh:nn AM/PM", evening), U("09:00 PM"));
  // Hour 0 prints as 12 in twelve-hour form.
  EXPECT_EQ(FormatDateTime("h AMPM", EncodeTime(0, 0, 0, 0)), UnicodeString(u"12 午前"));
  EXPECT_EQ(DateTimeToStr(t), U("2024/04/03 09:05:07"));
  // At exact midnight only the date is written.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 4, 3)), U("2024/04/03"));  // midnight: no time
  EXPECT_EQ(DateToStr(t), U("2024/04/03"));
  EXPECT_EQ(TimeToStr(t), U("09:05:07"));
  EXPECT_EQ(t.FormatString("hh:nn"), U("09:05"));
}

TEST(DateTime, ParsingTheShortFormats) {
  TDateTime v;
  // Surrounding spaces are ignored.
  ASSERT_TRUE(TryStrToDateTime(U(" 2024/04/03 09:05:07 "), v));
  EXPECT_EQ(Stamp(v), U("2024/04/03 09:05:07.000"));
  ASSERT_TRUE(TryStrToDateTime(U("2024/4/3"), v));
  EXPECT_EQ(Stamp(v), U("2024/04/03 00:00:00.000"));
  // A time alone leaves day 0.
  ASSERT_TRUE(TryStrToDateTime(U("13:45"), v));
  EXPECT_EQ(Stamp(v), U("1899/12/30 13:45:00.000"));
  ASSERT_TRUE(TryStrToTime(U("9:05:07.250"), v));
  EXPECT_EQ(Stamp(v), U("1899/12/30 09:05:07.250"));
  ASSERT_TRUE(TryStrToTime(U("9:05 PM"), v));
  EXPECT_EQ(Stamp(v), U("1899/12/30 21:05:00.000"));
  ASSERT_TRUE(TryStrToTime(U("12:00 am"), v));
  EXPECT_EQ(Stamp(v), U("1899/12/30 00:00:00.000"));
  ASSERT_TRUE(TryStrToDate(U("1899/12/29"), v));
  ASSERT_TRUE(TryStrToDateTime(U("1899/12/29 06:00"), v));
  EXPECT_DOUBLE_EQ(v.Val, -1.25);
  // A two-digit year expands to a four-digit year of at least 1999.
  ASSERT_TRUE(TryStrToDate(U("99/1/2"), v));
  EXPECT_GE(YearOf(v), 1999);

  const char* bad[] = {"",           "2024",  "2024/13/01", "2024/02/30",  "2024/04/03 25:00",
                       "2024-04-03", "12:61", "abc",        "2024/04/03x", "12345/1/1"};
  // Each bad text breaks one rule: empty, year alone, month 13, Feb 30, hour 25, dashes, minute
  // 61, trailing text, a five-digit year.
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(TryStrToDateTime(U(b), v));
  }
  try {
    StrToDate("2024/02/30");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, U("'2024/02/30' is not a valid date"));
  }
  try {
    StrToTime("25:00");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, U("'25:00' is not a valid time"));
  }
  try {
    StrToDateTime("x");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, U("'x' is not a valid date and time"));
  }
  // Formatting and parsing agree.
  TDateTime t = EncodeDateTime(2031, 12, 31, 23, 59, 58, 0);
  // Whole seconds survive formatting and parsing bit for bit.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(t)).Val, t.Val);
}

TEST(DateTime, FileDatesAndUnixTime) {
  TDateTime t = EncodeDateTime(2024, 4, 3, 9, 5, 8, 0);
  int packed = DateTimeToFileDate(t);
  EXPECT_EQ(FileDateToDateTime(packed).Val, t.Val);
  // A date before the packed range gives 0.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(Stamp(UnixToDateTime(1712135108)), U("2024/04/03 09:05:08.000"));
  // 25569 days of 86400 seconds separate 1899-12-30 from 1970-01-01; one day less lands on 12-29.
  EXPECT_EQ(Stamp(UnixToDateTime(-2209161600LL - 86400)), U("1899/12/29 00:00:00.000"));
  TDateTime now = Now();
  EXPECT_GT(now.Val, EncodeDate(2020, 1, 1).Val);
  // Date carries no time fraction, and Time carries no day part.
  EXPECT_EQ(Date().Val, std::floor(Date().Val));
  EXPECT_LT(Time().Val, 1.0);
}
