// Date-time values of the runtime: a double whose integer part counts the days
// since 1899-12-30 and whose fraction is the time of day. For a negative value the
// fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
//
// Decoding rounds to the nearest millisecond (23:59:59.9996 is the next midnight,
// for negative values too). The Inc... and ...Between functions work on the real
// time line, so they stay right across 1899-12-30 as well.
#pragma once

#include <cstdint>

#include "System.h"

class TDateTime {
 public:
  double Val = 0.0;

  TDateTime() = default;
  TDateTime(double v) : Val(v) {}
  TDateTime(int v) : Val(v) {}
  // EncodeDate / EncodeTime; raise EConvertError on invalid parts.
  TDateTime(Word year, Word month, Word day);
  TDateTime(Word hour, Word minute, Word second, Word msec);

  operator double() const { return Val; }

  static TDateTime CurrentDate();
  static TDateTime CurrentTime();
  static TDateTime CurrentDateTime();

  void DecodeDate(Word* year, Word* month, Word* day) const;
  void DecodeTime(Word* hour, Word* minute, Word* second, Word* msec) const;
  UnicodeString FormatString(const UnicodeString& format) const;
  UnicodeString DateString() const;      // "yyyy/mm/dd"
  UnicodeString TimeString() const;      // "hh:nn:ss"
  UnicodeString DateTimeString() const;  // as DateTimeToStr
  int DayOfWeek() const;                 // 1 Sunday .. 7 Saturday

  TDateTime& operator=(double v) {
    Val = v;
    return *this;
  }
  TDateTime& operator+=(const TDateTime& o) {
    Val += o.Val;
    return *this;
  }
  TDateTime& operator+=(double d) {
    Val += d;
    return *this;
  }
  TDateTime& operator+=(int d) {
    Val += d;
    return *this;
  }
  TDateTime& operator-=(const TDateTime& o) {
    Val -= o.Val;
    return *this;
  }
  TDateTime& operator-=(double d) {
    Val -= d;
    return *this;
  }
  TDateTime& operator-=(int d) {
    Val -= d;
    return *this;
  }
  TDateTime& operator++() {
    Val += 1;
    return *this;
  }
  TDateTime operator++(int) {
    TDateTime t = *this;
    Val += 1;
    return t;
  }
  TDateTime& operator--() {
    Val -= 1;
    return *this;
  }
  TDateTime operator--(int) {
    TDateTime t = *this;
    Val -= 1;
    return t;
  }

  TDateTime operator+(const TDateTime& o) const { return Val + o.Val; }
  TDateTime operator+(double d) const { return Val + d; }
  TDateTime operator+(int d) const { return Val + d; }
  TDateTime operator-(const TDateTime& o) const { return Val - o.Val; }
  TDateTime operator-(double d) const { return Val - d; }
  TDateTime operator-(int d) const { return Val - d; }

#define RTL_DATETIME_COMPARE(op)                                      \
  bool operator op(const TDateTime& o) const { return Val op o.Val; } \
  bool operator op(double d) const { return Val op d; }               \
  bool operator op(int d) const { return Val op d; }
  RTL_DATETIME_COMPARE(==)
  RTL_DATETIME_COMPARE(!=)
  RTL_DATETIME_COMPARE(<)
  RTL_DATETIME_COMPARE(<=)
  RTL_DATETIME_COMPARE(>)
  RTL_DATETIME_COMPARE(>=)
#undef RTL_DATETIME_COMPARE
};

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int MSecsPerDay = 24 * 60 * 60 * 1000;
constexpr int MSecsPerSec = 1000;
// Day number of 1899-12-30 counted from 0001-01-01 as day 1.
constexpr int DateDelta = 693594;

// Encoding. Invalid parts raise EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode"; EncodeDateTime raises
// "'<y>/<m>/<d> <h>:<n>:<s>.<ms>' is not a valid date and time".
TDateTime EncodeDate(Word year, Word month, Word day);
TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word minute, Word second, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& result);
bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& result);
bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word minute, Word second, Word msec,
                       TDateTime& result);

// Decoding (rounded to the millisecond; see above).
void DecodeDate(const TDateTime& dt, Word& year, Word& month, Word& day);
void DecodeTime(const TDateTime& dt, Word& hour, Word& minute, Word& second, Word& msec);
void DecodeDateTime(const TDateTime& dt, Word& year, Word& month, Word& day, Word& hour, Word& minute, Word& second,
                    Word& msec);

bool IsLeapYear(Word year);
Word DaysInAMonth(Word year, Word month);  // 0 for an invalid month

// Local date and time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// The date part (midnight) and the time part (on 1899-12-30) of a value.
TDateTime DateOf(const TDateTime& dt);
TDateTime TimeOf(const TDateTime& dt);

Word YearOf(const TDateTime& dt);
Word MonthOf(const TDateTime& dt);
Word DayOf(const TDateTime& dt);
Word HourOf(const TDateTime& dt);
Word MinuteOf(const TDateTime& dt);
Word SecondOf(const TDateTime& dt);
Word MilliSecondOf(const TDateTime& dt);

// 1 Sunday .. 7 Saturday.
int DayOfWeek(const TDateTime& dt);
// 1 Monday .. 7 Sunday.
Word DayOfTheWeek(const TDateTime& dt);

TDateTime IncDay(const TDateTime& dt, int days = 1);
TDateTime IncWeek(const TDateTime& dt, int weeks = 1);
TDateTime IncHour(const TDateTime& dt, long long hours = 1);
TDateTime IncMinute(const TDateTime& dt, long long minutes = 1);
TDateTime IncSecond(const TDateTime& dt, long long seconds = 1);
TDateTime IncMilliSecond(const TDateTime& dt, long long msecs = 1);
// Same day of month, clipped to the month's last day; the time is kept.
TDateTime IncMonth(const TDateTime& dt, int months = 1);
TDateTime IncYear(const TDateTime& dt, int years = 1);

// Whole units between two moments (never negative; rounded to the millisecond first).
int DaysBetween(const TDateTime& now, const TDateTime& then);
long long HoursBetween(const TDateTime& now, const TDateTime& then);
long long MinutesBetween(const TDateTime& now, const TDateTime& then);
long long SecondsBetween(const TDateTime& now, const TDateTime& then);
long long MilliSecondsBetween(const TDateTime& now, const TDateTime& then);

// -1, 0 or 1; values within the same millisecond compare equal.
int CompareDateTime(const TDateTime& a, const TDateTime& b);
bool SameDateTime(const TDateTime& a, const TDateTime& b);

// Formatting. Pattern letters (either case): y yy yyyy, m mm mmm mmmm (minutes when
// right after h or hh), d dd ddd dddd ddddd dddddd, h hh, n nn, s ss, z zzz, t tt,
// c, am/pm a/p ampm (twelve-hour clock), "/" and ":" as '/' and ':', text in
// '...' or "..." as it stands; any other character is copied.
// Short date "yyyy/mm/dd", long date "yyyy'年'm'月'd'日'", short time "hh:nn", long
// time "hh:nn:ss"; day and month names are the Japanese ones.
UnicodeString FormatDateTime(const UnicodeString& format, const TDateTime& dt);
// "yyyy/mm/dd hh:nn:ss"; the time is left out at exactly midnight.
UnicodeString DateTimeToStr(const TDateTime& dt);
UnicodeString DateToStr(const TDateTime& dt);  // "yyyy/mm/dd"
UnicodeString TimeToStr(const TDateTime& dt);  // "hh:nn:ss"

// Parsing of the short formats: a date is y/m/d (or m/d of the current year; a year
// below 100 is taken within 50 years of now), a time is h:n[:s[.z]] with an
// optional AM/PM; blanks around are allowed. Errors raise EConvertError
// "'<text>' is not a valid date", "... valid time", "... valid date and time".
TDateTime StrToDate(const UnicodeString& s);
TDateTime StrToTime(const UnicodeString& s);
TDateTime StrToDateTime(const UnicodeString& s);
bool TryStrToDate(const UnicodeString& s, TDateTime& value);
bool TryStrToTime(const UnicodeString& s, TDateTime& value);
bool TryStrToDateTime(const UnicodeString& s, TDateTime& value);
TDateTime StrToDateDef(const UnicodeString& s, const TDateTime& def);
TDateTime StrToTimeDef(const UnicodeString& s, const TDateTime& def);
TDateTime StrToDateTimeDef(const UnicodeString& s, const TDateTime& def);

// File times: the packed local date-time of the original file system (bits 25-31
// year - 1980, 21-24 month, 16-20 day, 11-15 hour, 5-10 minute, 0-4 second / 2).
TDateTime FileDateToDateTime(int fileDate);
int DateTimeToFileDate(const TDateTime& dt);

// Unix time (seconds since 1970-01-01 UTC) to and from a UTC date-time value.
TDateTime UnixToDateTime(long long seconds);
long long DateTimeToUnix(const TDateTime& dt);
