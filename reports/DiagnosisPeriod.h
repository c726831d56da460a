// The period of a driving diagnosis, as the date-range dialog checks and states
// it: from the start day at the start hour up to (not including) the end day at
// the end hour, where an unspecified hour stands for the hour the recording day
// starts, and an unspecified end hour makes the period run into the next day.
//
// Range keys have the form of a recording's start time ("2011/12/31 16:00:00.000"),
// so that an ordinal comparison of the texts orders them in time.
#pragma once

#include <rtl/DateTime.h>
#include <rtl/System.h>

struct TDiagnosisPeriodChoice {
  TDateTime StartDate, EndDate;  // compared whole (both carry the same time of day)
  int StartHourIndex = 0;        // 0 unspecified, i for hour i - 1
  int EndHourIndex = 0;
  int DayStartHour = 0;
};

struct TDiagnosisPeriod {
  UnicodeString Key1, Key2;          // Key1 <= start < Key2
  UnicodeString StartText, EndText;  // "2011年12月31日(土)", with " 09:00" when the hour is given
  UnicodeString DateStamp;           // "20111231_0900", or "20111231"
};

// Checks the choice; "" and the period, or the error text to show.
UnicodeString MakeDiagnosisPeriod(const TDiagnosisPeriodChoice& choice, TDiagnosisPeriod& period);

UnicodeString DiagnosisRangeKey(const TDateTime& day, int hour);
