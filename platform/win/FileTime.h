// Calendar fields of a FILETIME (100-ns units since 1601-01-01), as the system
// converts it: the fields of the value itself, without any time-zone conversion.
#pragma once

#include <win/WinTypes.h>

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;      // 1 .. 12
  WORD wDayOfWeek = 0;  // 0 Sunday .. 6 Saturday
  WORD wDay = 0;        // 1 .. 31
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

// FALSE (and *out untouched) for a value of 2^63 or more, which is no date.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out);
