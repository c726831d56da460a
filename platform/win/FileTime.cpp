/*
 * Splits a FILETIME count of 100-ns ticks into calendar fields: the ticks become milliseconds,
 * those split into whole days and the time within the day, and the day count becomes year, month
 * and day in the Gregorian calendar carried back before 1582, with no time-zone step.
 */
#include "win/FileTime.h"

#include <cstdint>

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kMsPerDay = 86400000;

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out) {
  if (!fileTime || !out) return FALSE;
  const uint64_t ticks = (uint64_t{fileTime->dwHighDateTime} << 32) | fileTime->dwLowDateTime;
  // A value with the top bit set is refused before out is written.
  if (ticks >> 63) return FALSE;
  const uint64_t ms = ticks / kTicksPerMs;
  const uint64_t days = ms / kMsPerDay;
  const uint64_t inDay = ms % kMsPerDay;
  // Civil date of a day count, reckoned in 400-year cycles from 0000-03-01
  // (1601-01-01 is day 584694 of that count).
  const int64_t z = static_cast<int64_t>(days) + 584694;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Years are reckoned from March, so mp 10 and 11 are January and February, which count towards
  // the following year.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  out->wDay = static_cast<WORD>(day);
  out->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  out->wHour = static_cast<WORD>(inDay / 3600000);
  out->wMinute = static_cast<WORD>(inDay / 60000 % 60);
  out->wSecond = static_cast<WORD>(inDay / 1000 % 60);
  out->wMilliseconds = static_cast<WORD>(inDay % 1000);
  return TRUE;
}
