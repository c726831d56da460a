/*
 * Converts between calendar fields and TDateTime values, whose integer part counts days from
 * 1899-12-30 and whose fraction is the time of day; for negative days the time is stored as a
 * magnitude subtracted from the day, so -1.25 means day -1 at 06:00. Split is the common decoder:
 * it rounds to the millisecond and checks the range, and Decode, LinearMs and comparisons build on
 * it. Arithmetic on hours or smaller units goes through a linear millisecond count and back
 * through FromLinearMs. Formatting walks pattern tokens against decoded Parts using fixed built-in
 * patterns and names, parsing uses a small Scanner for y/m/d and h:n:s text, and packed file dates
 * and Unix seconds are converted at the end.
 */
#include "DateTime.h"

#include <cmath>
#include <ctime>
#include <string>

#include "Exception.h"
#include "SysUtils.h"

namespace {

constexpr long long kMsPerDay = 86400000LL;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr long long kMinDay = -693593;
constexpr long long kMaxDay = 2958465;

// Integer division in C++ truncates toward zero; this steps the quotient down when the signs
// differ and there is a remainder, so -1 / 7 gives -1 instead of 0.
long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1899-12-30 to a civil date (proleptic Gregorian).
long long DayNumber(int y, int m, int d) {
  // Counts years from March so the leap day falls at the end of a year: January and February
  // belong to the previous year.
  y -= m <= 2;
  // A 400-year era holds exactly 146097 days; the era's start and the day within it are computed
  // separately so negative years work.
  const long long era = FloorDiv(y, 400);
  const long long yoe = y - era * 400;
  // Day of the year counted from March 1: for March (m = 3) the month term is 0, and each five
  // months span 153 days.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The sum counts days in the proleptic calendar; -719468 rebases it on 1970-01-01 and +25569
  // moves it to the 1899-12-30 origin, so 1970-01-01 gives 25569.
  return era * 146097 + doe - 719468 + 25569;
}

void CivilDate(long long day, int& y, int& m, int& d) {
  // Undoes the shifts of DayNumber to get days counted from the March-based day 0.
  long long z = day - 25569 + 719468;
  const long long era = FloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  // Removes the extra leap days inside the era before dividing by 365, giving the year within the
  // era (0..399).
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 come after the March-based year ends, so they belong to the next calendar year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A value's calendar day and millisecond of the day, rounded to the millisecond.
// False for values outside 0001-01-01 .. 9999-12-31 (and NaN).
bool Split(double v, long long& day, long long& ms) {
  // NaN, infinities and values well outside the range are rejected before converting to an
  // integer; one day of slack on each side lets a rounding carry still reach a valid edge day.
  if (!std::isfinite(v) || v < kMinDay - 1 || v > kMaxDay + 1) return false;
  double ip = std::trunc(v);
  // The time is the magnitude of the fraction because negative days store it subtracted: -1.25
  // gives day -1 and a fraction of 0.25.
  double frac = std::fabs(v - ip);
  ms = std::llround(frac * static_cast<double>(kMsPerDay));
  day = static_cast<long long>(ip);
  // Rounding to milliseconds can reach a whole day, e.g. a fraction of 0.9999999999; the time then
  // becomes 0 and the day moves on by one.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += 1;
  }
  // The range is checked again after the carry.
  return day >= kMinDay && day <= kMaxDay;
}

// Milliseconds on the real time line (0 at 1899-12-30 00:00).
long long LinearMs(const TDateTime& dt) {
  // Throws for values Split rejects. day * 86400000 + ms keeps order even for negative days, which
  // raw doubles do not: -1.25 becomes -86400000 + 21600000.
  long long day, ms;
  if (!Split(dt.Val, day, ms)) throw EConvertError(UnicodeString("Invalid date-time value"));
  return day * kMsPerDay + ms;
}

TDateTime FromLinearMs(long long t) {
  // Floor division keeps ms in 0..86399999, and negative days get the time fraction subtracted
  // again: -64800000 gives day -1 and ms 21600000, so -1.25.
  long long day = FloorDiv(t, kMsPerDay);
  long long ms = t - day * kMsPerDay;
  double frac = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

// Joins a whole day number and a time fraction with the same sign rule used by Split.
TDateTime Compose(long long day, double timeFrac) {
  return day >= 0 ? static_cast<double>(day) + timeFrac : static_cast<double>(day) - timeFrac;
}

// dow runs from 1 for Sunday to 7 for Saturday, and is 0 when the value could not be decoded.
struct Parts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dow = 0;
};

Parts Decode(const TDateTime& dt) {
  Parts p;
  long long day, ms;
  // Values outside the range decode to all-zero fields.
  if (!Split(dt.Val, day, ms)) return p;
  CivilDate(day, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  // Day 0 (1899-12-30) gives ((0 + 7 + 6) % 7) + 1 = 7, Saturday; adding 7 keeps the C++ remainder
  // of negative days non-negative.
  p.dow = static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
  return p;
}

UnicodeString Ascii(const std::string& s) { return UnicodeString(std::u16string(s.begin(), s.end())); }

}  // namespace

// Gregorian rule: every fourth year, except centuries not divisible by 400.
bool IsLeapYear(Word year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  static const Word days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An invalid month gives 0, which makes any day fail the day check in TryEncodeDate.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& result) {
  // Accepts only 0001-01-01 through 9999-12-31 with a real day of the month; the result is the
  // whole day number.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  result = static_cast<double>(DayNumber(year, month, day));
  return true;
}

bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& result) {
  if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
  // The time becomes a fraction of a day, so 12:00:00.000 gives 0.5.
  long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  result = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return true;
}

bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word minute, Word second, Word msec,
                       TDateTime& result) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
  // d.Val is a whole number here, so the cast is exact; Compose subtracts the time for dates
  // before the origin.
  result = Compose(static_cast<long long>(d.Val), t.Val);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError(UnicodeString("Invalid argument to date encode"));
  return r;
}

TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r))
    throw EConvertError(UnicodeString("Invalid argument to time encode"));
  return r;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word minute, Word second, Word msec) {
  TDateTime r;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, r)) {
    // The message repeats the raw fields, invalid ones included, so callers can see which part was
    // rejected.
    std::string t = std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day) + " " +
                    std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) + "." +
                    std::to_string(msec);
    throw EConvertError(UnicodeString("'") + Ascii(t) + UnicodeString("' is not a valid date and time"));
  }
  return r;
}

// An out-of-range value yields zeros in every output.
void DecodeDate(const TDateTime& dt, Word& year, Word& month, Word& day) {
  Parts p = Decode(dt);
  year = static_cast<Word>(p.year);
  month = static_cast<Word>(p.month);
  day = static_cast<Word>(p.day);
}

void DecodeTime(const TDateTime& dt, Word& hour, Word& minute, Word& second, Word& msec) {
  Parts p = Decode(dt);
  hour = static_cast<Word>(p.hour);
  minute = static_cast<Word>(p.minute);
  second = static_cast<Word>(p.second);
  msec = static_cast<Word>(p.msec);
}

void DecodeDateTime(const TDateTime& dt, Word& year, Word& month, Word& day, Word& hour, Word& minute, Word& second,
                    Word& msec) {
  Parts p = Decode(dt);
  year = static_cast<Word>(p.year);
  month = static_cast<Word>(p.month);
  day = static_cast<Word>(p.day);
  hour = static_cast<Word>(p.hour);
  minute = static_cast<Word>(p.minute);
  second = static_cast<Word>(p.second);
  msec = static_cast<Word>(p.msec);
}

TDateTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  TDateTime r;
  TryEncodeDateTime(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                    static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                    static_cast<Word>(std::min(local.tm_sec, 59)), static_cast<Word>(ts.tv_nsec / 1000000), r);
  return r;
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

TDateTime DateOf(const TDateTime& dt) {
  long long day, ms;
  // Values Split rejects keep their truncated raw value as the date.
  if (!Split(dt.Val, day, ms)) return std::trunc(dt.Val);
  return static_cast<double>(day);
}

TDateTime TimeOf(const TDateTime& dt) {
  long long day, ms;
  // Values Split rejects give time 0; valid ones give the time rounded to the millisecond.
  if (!Split(dt.Val, day, ms)) return 0.0;
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

// Each of these decodes the whole value once, so reading several fields costs several decodes;
// Decode or DecodeDateTime gets them together.
Word YearOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).year); }
Word MonthOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).month); }
Word DayOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).day); }
Word HourOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).hour); }
Word MinuteOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).minute); }
Word SecondOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).second); }
Word MilliSecondOf(const TDateTime& dt) { return static_cast<Word>(Decode(dt).msec); }

// 1 is Sunday and 7 is Saturday.
int DayOfWeek(const TDateTime& dt) { return Decode(dt).dow; }
Word DayOfTheWeek(const TDateTime& dt) {
  int d = Decode(dt).dow;  // 1 Sunday
  // Moves to a Monday-based week: Sunday, 1 in DayOfWeek, becomes 7 and Monday becomes 1.
  return static_cast<Word>(d == 1 ? 7 : d - 1);
}

TDateTime IncDay(const TDateTime& dt, int days) {
  double ip = std::trunc(dt.Val);
  double frac = std::fabs(dt.Val - ip);
  // When both the value and the result stay at or above zero, plain addition keeps the time
  // fraction.
  if (dt.Val >= 0 && ip + days >= 0) return dt.Val + days;
  // Otherwise the day is made linear as ip + time and rebuilt with the negative-day sign rule:
  // 0.25 minus one day gives lin = -0.75, floor -1 and time 0.25, so -1.25.
  double lin = ip + frac + days;
  double d = std::floor(lin);
  double f = lin - d;
  return d >= 0 ? d + f : d - f;
}

TDateTime IncWeek(const TDateTime& dt, int weeks) { return IncDay(dt, weeks * 7); }
// These go through LinearMs and throw for values Split rejects; the result is exact to the
// millisecond.
TDateTime IncHour(const TDateTime& dt, long long hours) { return FromLinearMs(LinearMs(dt) + hours * 3600000LL); }
TDateTime IncMinute(const TDateTime& dt, long long minutes) { return FromLinearMs(LinearMs(dt) + minutes * 60000LL); }
TDateTime IncSecond(const TDateTime& dt, long long seconds) { return FromLinearMs(LinearMs(dt) + seconds * 1000LL); }
TDateTime IncMilliSecond(const TDateTime& dt, long long msecs) { return FromLinearMs(LinearMs(dt) + msecs); }

TDateTime IncMonth(const TDateTime& dt, int months) {
  long long day, ms;
  if (!Split(dt.Val, day, ms)) throw EConvertError(UnicodeString("Invalid argument to date encode"));
  int y, m, d;
  CivilDate(day, y, m, d);
  // Counts months from year 0 so FloorDiv can carry across year boundaries in both directions,
  // e.g. January minus one month gives December of the year before.
  long long total = static_cast<long long>(y) * 12 + (m - 1) + months;
  long long ny = FloorDiv(total, 12);
  int nm = static_cast<int>(total - ny * 12) + 1;
  // A result year outside 1..9999 throws rather than being wrapped.
  if (ny < 1 || ny > 9999) throw EConvertError(UnicodeString("Invalid argument to date encode"));
  // The day is clamped to the target month's length, so January 31 plus one month lands on the
  // last day of February; the time of day is kept.
  int nd = std::min<int>(d, DaysInAMonth(static_cast<Word>(ny), static_cast<Word>(nm)));
  return Compose(DayNumber(static_cast<int>(ny), nm, nd), static_cast<double>(ms) / static_cast<double>(kMsPerDay));
}

// A leap day plus one year is clamped to February 28.
TDateTime IncYear(const TDateTime& dt, int years) { return IncMonth(dt, years * 12); }

// Always non-negative, and throws for values Split rejects.
long long MilliSecondsBetween(const TDateTime& now, const TDateTime& then) {
  long long d = LinearMs(now) - LinearMs(then);
  return d < 0 ? -d : d;
}
// These truncate, so 1.5 days apart gives DaysBetween 1.
long long SecondsBetween(const TDateTime& now, const TDateTime& then) { return MilliSecondsBetween(now, then) / 1000; }
long long MinutesBetween(const TDateTime& now, const TDateTime& then) { return MilliSecondsBetween(now, then) / 60000; }
long long HoursBetween(const TDateTime& now, const TDateTime& then) { return MilliSecondsBetween(now, then) / 3600000; }
int DaysBetween(const TDateTime& now, const TDateTime& then) {
  return static_cast<int>(MilliSecondsBetween(now, then) / kMsPerDay);
}

int CompareDateTime(const TDateTime& a, const TDateTime& b) {
  long long da, ma, db, mb;
  // Two valid values are compared at millisecond resolution, so values less than half a
  // millisecond apart compare equal; otherwise the raw doubles are compared.
  if (Split(a.Val, da, ma) && Split(b.Val, db, mb)) {
    long long la = da * kMsPerDay + ma, lb = db * kMsPerDay + mb;
    return la < lb ? -1 : (la > lb ? 1 : 0);
  }
  return a.Val < b.Val ? -1 : (a.Val > b.Val ? 1 : 0);
}

bool SameDateTime(const TDateTime& a, const TDateTime& b) { return CompareDateTime(a, b) == 0; }

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Built-in patterns used by the ddddd, dddddd, t, tt and c tokens and by DateToStr and TimeToStr.
const char16_t* const kShortDate = u"yyyy/mm/dd";
const char16_t* const kLongDate = u"yyyy'年'm'月'd'日'";
const char16_t* const kShortTime = u"hh:nn";
const char16_t* const kLongTime = u"hh:nn:ss";
// Day names are indexed by dow - 1, starting with Sunday.
const char16_t* const kShortDayNames[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
const char16_t* const kLongDayNames[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"};
const char16_t* const kAm = u"午前";
const char16_t* const kPm = u"午後";

// Folds only ASCII letters; all other characters pass through unchanged.
char16_t Up(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Only s is folded, so `what` must already be upper case; running past the end of s is a mismatch.
bool StartsWithNoCase(const std::u16string& s, size_t i, const char16_t* what) {
  for (size_t k = 0; what[k]; ++k) {
    if (i + k >= s.size() || Up(s[i + k]) != what[k]) return false;
  }
  return true;
}

// Pads with zeros to at least `digits` but never truncates, so a year of 12345 prints all five
// digits.
void Number(std::u16string& out, int v, int digits) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  out.append(s.begin(), s.end());
}

// Any AM/PM, A/P or AMPM marker outside quotes switches every h token of this pattern to 12-hour
// form; built-in patterns expanded by recursion check their own text.
bool Uses12Hour(const std::u16string& f) {
  char16_t quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (f[i] == u'"' || f[i] == u'\'') {
      quote = f[i];
      continue;
    }
    if (StartsWithNoCase(f, i, u"AM/PM") || StartsWithNoCase(f, i, u"A/P") || StartsWithNoCase(f, i, u"AMPM"))
      return true;
  }
  return false;
}

void AppendFormat(std::u16string& out, const std::u16string& f, const Parts& p, int depth) {
  // Built-in patterns nest only one level, so the depth limit only stops runaway recursion.
  if (depth > 2) return;
  const bool twelve = Uses12Hour(f);
  char16_t last = 0;
  size_t i = 0;
  while (i < f.size()) {
    const char16_t starter = f[i];
    char16_t token = Up(starter);
    if (token >= u'A' && token <= u'Z') {
      // An m or mm right after an h token means minutes, as in "hh:mm"; `last` ignores
      // non-letters, so "h:m" also works.
      if (token == u'M' && last == u'H') token = u'N';
      last = token;
    }
    size_t count = 1;
    // A run counts repeats of the exact same character, so "Mm" is two runs of one.
    auto run = [&]() {
      while (i + count < f.size() && f[i + count] == starter) ++count;
    };
    switch (token) {
      case u'Y':
        run();
        // One or two y's give a two-digit year; three or more give four digits.
        if (count <= 2)
          Number(out, p.year % 100, 2);
        else
          Number(out, p.year, 4);
        i += count;
        break;
      case u'M':
        run();
        // Month names are not used: one or three m's give the plain number, two zero-pad it, and
        // four or more add a month suffix.
        if (count == 1)
          Number(out, p.month, 1);
        else if (count == 2)
          Number(out, p.month, 2);
        else if (count == 3)
          Number(out, p.month, 1);
        else {
          Number(out, p.month, 1);
          out += u"月";
        }
        i += count;
        break;
      case u'D':
        run();
        // d and dd give the day; ddd and dddd give day names (empty when dow is 0); ddddd expands
        // the short date and six or more the long date.
        if (count <= 2)
          Number(out, p.day, static_cast<int>(count));
        else if (count == 3)
          out += p.dow ? kShortDayNames[p.dow - 1] : u"";
        else if (count == 4)
          out += p.dow ? kLongDayNames[p.dow - 1] : u"";
        else if (count == 5)
          AppendFormat(out, kShortDate, p, depth + 1);
        else
          AppendFormat(out, kLongDate, p, depth + 1);
        i += count;
        break;
      case u'H': {
        run();
        int h = p.hour;
        if (twelve) {
          // In 12-hour form 0 becomes 12 and 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        Number(out, h, count >= 2 ? 2 : 1);
        i += count;
        break;
      }
      case u'N':
        run();
        Number(out, p.minute, count >= 2 ? 2 : 1);
        i += count;
        break;
      case u'S':
        run();
        Number(out, p.second, count >= 2 ? 2 : 1);
        i += count;
        break;
      case u'Z':
        run();
        // One or two z's print milliseconds unpadded; three or more pad to three digits.
        Number(out, p.msec, count >= 3 ? 3 : 1);
        i += count;
        break;
      case u'T':
        run();
        AppendFormat(out, count == 1 ? kShortTime : kLongTime, p, depth + 1);
        i += count;
        break;
      case u'C':
        run();
        // The time is added only when some time field is nonzero, so midnight shows just the date.
        AppendFormat(out, kShortDate, p, depth + 1);
        if (p.hour || p.minute || p.second || p.msec) {
          out.push_back(u' ');
          AppendFormat(out, kLongTime, p, depth + 1);
        }
        i += count;
        break;
      case u'A': {
        const bool pm = p.hour >= 12;
        // "am/pm" prints "am" or "pm" and "AM/PM" prints "AM" or "PM"; the letters are copied from
        // the pattern itself.
        if (StartsWithNoCase(f, i, u"AM/PM")) {
          // The case of the pattern's first letter of each half decides.
          out.push_back(pm ? f[i + 3] : f[i]);
          out.push_back(pm ? f[i + 4] : f[i + 1]);
          i += 5;
        } else if (StartsWithNoCase(f, i, u"A/P")) {
          out.push_back(pm ? f[i + 2] : f[i]);
          i += 3;
        } else if (StartsWithNoCase(f, i, u"AMPM")) {
          // AMPM uses the built-in markers; an A that starts no marker is copied as text.
          out += pm ? kPm : kAm;
          i += 4;
        } else {
          out.push_back(starter);
          ++i;
        }
        break;
      }
      case u'/':
        // Separators are copied as written; no locale separator is substituted.
        out.push_back(u'/');
        ++i;
        break;
      case u':':
        out.push_back(u':');
        ++i;
        break;
      case u'"':
      case u'\'': {
        // A quoted literal is copied without its quotes; an unterminated one runs to the end.
        size_t j = f.find(starter, i + 1);
        if (j == std::u16string::npos) j = f.size();
        out.append(f, i + 1, j - i - 1);
        i = j + 1;
        break;
      }
      default:
        // Any other character, unknown letters included, is copied as is.
        out.push_back(starter);
        ++i;
        break;
    }
  }
}

}  // namespace

UnicodeString FormatDateTime(const UnicodeString& format, const TDateTime& dt) {
  std::u16string out;
  Parts p = Decode(dt);
  // An empty format acts like "c"; values Decode rejects print as zero fields.
  if (format.IsEmpty())
    AppendFormat(out, u"c", p, 0);
  else
    AppendFormat(out, format.str(), p, 0);
  return UnicodeString(std::move(out));
}

UnicodeString DateTimeToStr(const TDateTime& dt) { return FormatDateTime(u"c", dt); }
UnicodeString DateToStr(const TDateTime& dt) { return FormatDateTime(kShortDate, dt); }
UnicodeString TimeToStr(const TDateTime& dt) { return FormatDateTime(kLongTime, dt); }

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Holds a reference to the text, which must outlive the scanner; each read skips spaces (only
// U+0020) first.
struct Scanner {
  const std::u16string& s;
  size_t pos = 0;
  void Blanks() {
    while (pos < s.size() && s[pos] == u' ') ++pos;
  }
  bool Char(char16_t c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Up to four digits; the next character must not be a digit.
  bool Number(int& v, int* digits = nullptr) {
    // Reads up to four digits; a fifth digit right after them fails the read, so "12345" is
    // rejected rather than split.
    Blanks();
    size_t start = pos;
    v = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && pos - start < 4) v = v * 10 + (s[pos++] - u'0');
    if (pos == start) return false;
    if (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') return false;
    if (digits) *digits = static_cast<int>(pos - start);
    return true;
  }
  bool AtEnd() {
    // Trailing spaces count as the end.
    Blanks();
    return pos >= s.size();
  }
};

bool ScanDate(Scanner& sc, TDateTime& value) {
  int n1, n2, n3 = 0, digits1 = 0, digits3 = 0;
  if (!sc.Number(n1, &digits1) || !sc.Char(u'/') || !sc.Number(n2)) return false;
  int y, m, d, yearDigits;
  // Three numbers are year/month/day; two numbers are month/day in the current year.
  if (sc.Char(u'/')) {
    if (!sc.Number(n3, &digits3)) return false;
    y = n1;
    m = n2;
    d = n3;
    yearDigits = digits1;
  } else {
    y = YearOf(Now());
    m = n1;
    d = n2;
    // Setting 4 here keeps the current year from being remapped below.
    yearDigits = 4;
  }
  // A year written with at most two digits is moved into the 100-year window starting 50 years
  // before the current year; a year written as "0049" keeps four digits and stays year 49.
  if (y <= 99 && yearDigits <= 2) {
    int base = YearOf(Now()) - 50;
    y += base / 100 * 100;
    if (y < base) y += 100;
  }
  return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), value);
}

int ScanAmPm(Scanner& sc) {
  // Tries AM and PM, then the built-in markers, then a single A or P; on no match it returns -1
  // with only spaces consumed.
  sc.Blanks();
  const std::u16string& s = sc.s;
  if (StartsWithNoCase(s, sc.pos, u"AM")) {
    sc.pos += 2;
    return 0;
  }
  if (StartsWithNoCase(s, sc.pos, u"PM")) {
    sc.pos += 2;
    return 1;
  }
  if (s.compare(sc.pos, 2, kAm) == 0) {
    sc.pos += 2;
    return 0;
  }
  if (s.compare(sc.pos, 2, kPm) == 0) {
    sc.pos += 2;
    return 1;
  }
  if (StartsWithNoCase(s, sc.pos, u"A")) {
    sc.pos += 1;
    return 0;
  }
  if (StartsWithNoCase(s, sc.pos, u"P")) {
    sc.pos += 1;
    return 1;
  }
  return -1;
}

bool ScanTime(Scanner& sc, TDateTime& value) {
  int ampm = ScanAmPm(sc);
  int h, n, s = 0, z = 0;
  // Hours and minutes are required; seconds are optional and milliseconds are read only after
  // seconds.
  if (!sc.Number(h) || !sc.Char(u':') || !sc.Number(n)) return false;
  if (sc.Char(u':')) {
    if (!sc.Number(s)) return false;
    if (sc.Char(u'.') && !sc.Number(z)) return false;
  }
  // The marker may come before or after the numbers.
  if (ampm < 0) ampm = ScanAmPm(sc);
  if (ampm >= 0) {
    // With a marker the hour must be 1..12; 12 AM becomes 0 and 1 to 11 PM add 12, while without
    // one TryEncodeTime checks 0..23.
    if (h == 0 || h > 12) return false;
    if (ampm == 0 && h == 12)
      h = 0;
    else if (ampm == 1 && h < 12)
      h += 12;
  }
  return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s), static_cast<Word>(z), value);
}

[[noreturn]] void Invalid(const UnicodeString& s, const char* what) {
  throw EConvertError(UnicodeString("'") + s + UnicodeString("' is not a valid ") + UnicodeString(what));
}

}  // namespace

bool TryStrToDate(const UnicodeString& s, TDateTime& value) {
  Scanner sc{s.str()};
  TDateTime d;
  // The whole string must be used, trailing spaces aside; value is left unchanged on failure.
  if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(const UnicodeString& s, TDateTime& value) {
  Scanner sc{s.str()};
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(const UnicodeString& s, TDateTime& value) {
  Scanner sc{s.str()};
  TDateTime d, t;
  // Tries a date alone, then a date followed by a time; when both fail, the whole string is parsed
  // again as a time alone.
  if (ScanDate(sc, d)) {
    if (sc.AtEnd()) {
      value = d;
      return true;
    }
    if (ScanTime(sc, t) && sc.AtEnd()) {
      value = Compose(static_cast<long long>(d.Val), t.Val);
      return true;
    }
  }
  return TryStrToTime(s, value);
}

TDateTime StrToDate(const UnicodeString& s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) Invalid(s, "date");
  return v;
}

TDateTime StrToTime(const UnicodeString& s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) Invalid(s, "time");
  return v;
}

TDateTime StrToDateTime(const UnicodeString& s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) Invalid(s, "date and time");
  return v;
}

TDateTime StrToDateDef(const UnicodeString& s, const TDateTime& def) {
  TDateTime v;
  return TryStrToDate(s, v) ? v : def;
}
TDateTime StrToTimeDef(const UnicodeString& s, const TDateTime& def) {
  TDateTime v;
  return TryStrToTime(s, v) ? v : def;
}
TDateTime StrToDateTimeDef(const UnicodeString& s, const TDateTime& def) {
  TDateTime v;
  return TryStrToDateTime(s, v) ? v : def;
}

// ---------------------------------------------------------------------------
// File dates and Unix time

TDateTime FileDateToDateTime(int fileDate) {
  unsigned v = static_cast<unsigned>(fileDate);
  // Packed fields from the high bits down: year since 1980 (7 bits), month (4), day (5), hour (5),
  // minute (6), seconds halved (5); invalid fields make EncodeDateTime throw.
  Word year = static_cast<Word>((v >> 25) + 1980), month = static_cast<Word>((v >> 21) & 0xF),
       day = static_cast<Word>((v >> 16) & 0x1F);
  Word hour = static_cast<Word>((v >> 11) & 0x1F), minute = static_cast<Word>((v >> 5) & 0x3F),
       second = static_cast<Word>((v & 0x1F) * 2);
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

int DateTimeToFileDate(const TDateTime& dt) {
  Parts p = Decode(dt);
  // Only years 1980..2107 fit in seven bits; others, including values Decode rejects, give 0.
  if (p.year < 1980 || p.year > 2107) return 0;
  unsigned v = (static_cast<unsigned>(p.year - 1980) << 25) | (static_cast<unsigned>(p.month) << 21) |
               (static_cast<unsigned>(p.day) << 16) | (static_cast<unsigned>(p.hour) << 11) |
               (static_cast<unsigned>(p.minute) << 5) | static_cast<unsigned>(p.second / 2);
  return static_cast<int>(v);
}

// 25569 days separate the 1970-01-01 origin from 1899-12-30; seconds are moved to that origin and
// converted to milliseconds.
TDateTime UnixToDateTime(long long seconds) { return FromLinearMs((seconds + 25569LL * 86400) * 1000); }

// Floor division rounds fractional seconds down, also before 1970; throws for values Split
// rejects.
long long DateTimeToUnix(const TDateTime& dt) { return FloorDiv(LinearMs(dt), 1000) - 25569LL * 86400; }

// ---------------------------------------------------------------------------
// TDateTime members

TDateTime::TDateTime(Word year, Word month, Word day) : Val(EncodeDate(year, month, day).Val) {}
// Both constructors throw EConvertError for invalid fields, as EncodeDate and EncodeTime do.
TDateTime::TDateTime(Word hour, Word minute, Word second, Word msec)
    : Val(EncodeTime(hour, minute, second, msec).Val) {}
TDateTime TDateTime::CurrentDate() { return ::Date(); }
TDateTime TDateTime::CurrentTime() { return ::Time(); }
TDateTime TDateTime::CurrentDateTime() { return ::Now(); }
// The output pointers are dereferenced, so they must not be null.
void TDateTime::DecodeDate(Word* year, Word* month, Word* day) const { ::DecodeDate(*this, *year, *month, *day); }
void TDateTime::DecodeTime(Word* hour, Word* minute, Word* second, Word* msec) const {
  ::DecodeTime(*this, *hour, *minute, *second, *msec);
}
UnicodeString TDateTime::FormatString(const UnicodeString& format) const { return FormatDateTime(format, *this); }
UnicodeString TDateTime::DateString() const { return DateToStr(*this); }
UnicodeString TDateTime::TimeString() const { return TimeToStr(*this); }
UnicodeString TDateTime::DateTimeString() const { return DateTimeToStr(*this); }
int TDateTime::DayOfWeek() const { return ::DayOfWeek(*this); }
