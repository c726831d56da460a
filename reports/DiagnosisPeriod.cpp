/*
 * Turns the date-range dialog's choice into the period's range keys, display texts and file-name
 * stamp, or into the first refusal text that applies. The period is written only after every check
 * passes.
 */
#include "reports/DiagnosisPeriod.h"

#include <rtl/SysUtils.h>

namespace {

const char16_t* const DayNames[7] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

UnicodeString DayText(const TDateTime& day) {
  Word y, m, d;
  DecodeDate(day, y, m, d);
  // DayOfWeek counts from 1 for Sunday, hence the - 1 into DayNames.
  return Format(u"%.4d年%.2d月%.2d日(", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)) +
         DayNames[DayOfWeek(day) - 1] + u")";
}

}  // namespace

UnicodeString DiagnosisRangeKey(const TDateTime& day, int hour) {
  Word y, m, d;
  DecodeDate(day, y, m, d);
  return Format(u"%.4d/%.2d/%.2d %.2d:%.2d:%.2d.%.3d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                hour, 0, 0, 0);
}

UnicodeString MakeDiagnosisPeriod(const TDiagnosisPeriodChoice& c, TDiagnosisPeriod& p) {
  const UnicodeString order = u"開始日付は終了日付より前の日付で指定してください。";
  const int startDay = static_cast<int>(static_cast<double>(DateOf(c.StartDate)));
  const int endDay = static_cast<int>(static_cast<double>(DateOf(c.EndDate)));
  if (CompareDateTime(c.StartDate, c.EndDate) > 0) return order;
  if (c.StartHourIndex == 0 && c.EndHourIndex != 0) return u"終了時刻に「指定しない」を選択してください。";
  if (c.StartHourIndex != 0 && c.EndHourIndex == 0) return u"終了時刻に「時間（0時～23時）」を選択してください。";
  // An unspecified hour becomes DayStartHour; item 6 gives hour 5.
  const int s = c.StartHourIndex ? c.StartHourIndex - 1 : c.DayStartHour;
  const int e = c.EndHourIndex ? c.EndHourIndex - 1 : c.DayStartHour;
  // On a single day, an end hour equal to the start passes; only an earlier one is refused.
  if (startDay == endDay && e < s) return order;

  p.StartText = DayText(c.StartDate);
  p.EndText = DayText(c.EndDate);
  if (c.StartHourIndex) p.StartText += Format(u" %.2d:00", s);
  if (c.EndHourIndex) p.EndText += Format(u" %.2d:00", e);
  p.Key1 = DiagnosisRangeKey(c.StartDate, s);
  Word y, m, d;
  DecodeDate(c.StartDate, y, m, d);
  p.DateStamp =
      c.StartHourIndex
          ? Format(u"%.4d%.2d%.2d_%.2d%.2d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), s, 0)
          : Format(u"%.4d%.2d%.2d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  // With DayStartHour 4 and no hours, 2011/12/31 to 2011/12/31 gives keys "2011/12/31
  // 04:00:00.000" and "2012/01/01 04:00:00.000".
  const TDateTime endDayValue = c.EndHourIndex ? c.EndDate : IncDay(c.EndDate, 1);
  p.Key2 = DiagnosisRangeKey(endDayValue, e);
  return u"";
}
