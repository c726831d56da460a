/*
 * Turns recordings into the driving diagnosis. AddRecording adds each recording's event counts,
 * distance and top speed into Totals. CategoryScores turns those totals and the Settings into six
 * category scores. FormGroupScores then averages the enabled categories into the overall, safety
 * and eco scores. The text functions format values for the report. The arithmetic runs in long
 * double and goes back to integers through the saturating Trunc helpers.
 */
#include "reports/DiagnosisScores.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include <rtl/SysUtils.h>

#include "shellcore/ViewerIni.h"

namespace diagnosis {

// Each row gives a category's axis label, INI keys, per-hour default and group membership. Safety
// holds accel, brake and steering; eco holds accel, over-speed, over-rev and idling. Only idling
// is per hour by default.
const CategoryInfo Categories[CategoryCount] = {
    {u"急加速", viewerini::KeyAccelDeduction, viewerini::KeyAccelDrivingTime, u"ACCEL_LIMIT", false, true, true},
    {u"急ブレーキ", viewerini::KeyBrakeDeduction, viewerini::KeyBrakeDrivingTime, u"BRAKE_LIMIT", false, true, false},
    {u"急ハンドル", viewerini::KeySteeringDeduction, viewerini::KeySteeringDrivingTime, u"STEERING_LIMIT", false, true,
     false},
    {u"速度超過", viewerini::KeySpeedDeduction, viewerini::KeySpeedDrivingTime, u"SPEED_LIMIT", false, false, true},
    {u"エンジン回転数超過", viewerini::KeyEngineRotDeduction, viewerini::KeyEngineRotDrivingTime, u"ENGINE_ROT_LIMIT",
     false, false, true},
    {u"アイドリング時間", viewerini::KeyIdlingDeduction, viewerini::KeyIdlingDrivingTime, u"IDLING_LIMIT", true, false,
     true},
};

namespace {

using Extended = long double;

// Truncation toward zero into the 32-bit range (saturating; NaN gives 0).
int Trunc(Extended v) {
  // NaN is tested first because every comparison with it is false. Out-of-range values clamp
  // instead of converting: 1e10 gives INT_MAX, and -3.7 gives -3.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<Extended>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<Extended>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

int64_t Trunc64(Extended v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<Extended>(INT64_MAX)) return INT64_MAX;
  if (v <= static_cast<Extended>(INT64_MIN)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Any index outside Accel..OverRev reads the idling minutes.
float EventField(const TEventInfo& e, int category) {
  switch (category) {
    case Accel: return e.m_Accel;
    case Brake: return e.m_Brake;
    case Steering: return e.m_Steering;
    case OverSpeed: return e.m_OverSpeed;
    case OverRev: return e.m_OverRev;
    default: return e.m_IdlingMin;
  }
}

// The integer mean of the enabled scores of a group, clamped to 0..100.
int GroupScore(const Scores& scores, const Settings& settings, bool (*member)(int), const char16_t* name) {
  // The sum is 64-bit, so six scores of INT_MAX cannot overflow it. An Enable value of 0 leaves a
  // category out, and any other value keeps it. Division truncates: 90, 85 and -20 give 155 / 3 =
  // 51.
  int64_t sum = 0;
  int count = 0;
  for (int c = 0; c < CategoryCount; ++c) {
    if (!member(c) || settings.Enable[c] == 0) continue;
    sum += scores.Category[c];
    ++count;
  }
  if (count == 0) throw EDiagnosisError(UnicodeString(name) + u"の診断項目が全て無効です。");
  const int64_t mean = sum / count;
  return mean > 100 ? 100 : mean <= 0 ? 0 : static_cast<int>(mean);
}

}  // namespace

Settings DefaultSettings() {
  Settings s{};
  for (int c = 0; c < CategoryCount; ++c) {
    s.Deduction[c] = 100.0f;
    s.PerHour[c] = Categories[c].PerHourByDefault;
    // Idling gets 5 and the others get 1. GroupScore only tests for non-zero, so both mean
    // enabled.
    s.Enable[c] = c == Idling ? 5 : 1;
  }
  return s;
}

void AddRecording(Totals& totals, const TIdInfo& id, const TMaxspTripInfo& trip, const TEventInfo& event) {
  // A coefficient of 100 gives 100 / 10 * 637 = 6370 pulses per km. This is checked before any
  // total changes, so a throw leaves totals untouched.
  const Extended pulsesPerKm = static_cast<Extended>(id.m_SpeedCoef) / 10 * 637;
  if (pulsesPerKm == 0) throw EDiagnosisError(u"車速パルス係数が0の記録があります。");
  for (int c = 0; c < CategoryCount; ++c)
    totals.Events[c] = Trunc(static_cast<Extended>(totals.Events[c]) + EventField(event, c));
  totals.DistanceKm += static_cast<double>(static_cast<Extended>(trip.m_Distance) / pulsesPerKm);
  // Top speed in pulses per second becomes km/h, rounded half up. With 6370 pulses per km, 177
  // pulses per second gives 637200 / 6370 = 100.03, which becomes 100.
  const int speed = Trunc(static_cast<Extended>(trip.m_MaxSpeed) * 3600 / pulsesPerKm + 0.5L);
  if (speed > totals.MaxSpeedKmh) totals.MaxSpeedKmh = speed;
}

Scores CategoryScores(const Totals& totals, const Settings& settings, int totalSeconds) {
  for (int c = 0; c < CategoryCount; ++c)
    if (settings.PerHour[c] && totalSeconds == 0) throw EDiagnosisError(u"記録時間が0秒です。");
  const Extended t = totalSeconds;
  Scores s;
  for (int c = 0; c < CategoryCount; ++c) {
    const Extended d = settings.Deduction[c];
    const Extended n = totals.Events[c];
    if (c == Idling) {
      // The deduction is per idling hour and the count is in minutes. With d = 100 and 30 minutes,
      // x = 50. Over t = 7200 s this gives 100 - 25 + 0.5, truncated to 75.
      const Extended x = d / 60 * n;
      s.Category[c] = settings.PerHour[c] ? Trunc(100 - x / (t / 3600) + 0.5L) : Trunc(100 - x + 0.5L);
    } else if (settings.PerHour[c]) {
      // Dividing by a negative number of hours subtracts the hourly rate. With d = 10, 3 events
      // and 5400 s, 30 / -1.5 = -20, so the score is 80.5, truncated to 80.
      s.Category[c] = Trunc(d * n / (t / -3600) + 100 + 0.5L);
    } else {
      // Per event there is no rounding: d = 2.5 with 3 events gives 92.5, which becomes 92.
      s.Category[c] = Trunc(100 - d * n);
    }
  }
  return s;
}

// The groups are formed in this order. If a throw comes from Overall, Safety and Eco keep their
// previous values.
void FormGroupScores(Scores& s, const Settings& settings) {
  s.Overall = GroupScore(
      s, settings, [](int) { return true; }, u"総合運転得点");
  s.Safety = GroupScore(
      s, settings, [](int c) { return Categories[c].Safety; }, u"安全運転得点");
  s.Eco = GroupScore(
      s, settings, [](int c) { return Categories[c].Eco; }, u"エコ運転得点");
}

Scores ComputeScores(const Totals& totals, const Settings& settings, int totalSeconds) {
  Scores s = CategoryScores(totals, settings, totalSeconds);
  FormGroupScores(s, settings);
  return s;
}

UnicodeString RecordedTimeText(int totalSeconds) {
  // Adding 30 s rounds to the nearest minute: 5430 s becomes 5460, shown as 1 hour 31 minutes.
  const int64_t t = static_cast<int64_t>(totalSeconds) + 30;
  return IntToStr(static_cast<long long>(t / 3600)) + u"時間" + IntToStr(static_cast<long long>(t % 3600 / 60)) + u"分";
}

UnicodeString DistanceText(double km) {
  // 12.34 km gives 123.9 tenths, truncated to 123, shown as 12.3.
  const int64_t tenths = Trunc64(static_cast<Extended>(km) * 10 + 0.5L);
  return FloatToStr(static_cast<double>(static_cast<Extended>(tenths) / 10)) + u"Km";
}

UnicodeString SpeedText(int kmh) { return IntToStr(kmh) + u"Km/h"; }

UnicodeString CountText(int count) { return IntToStr(count) + u"回"; }

UnicodeString IdlingText(int minutes) {
  // 125 minutes gives 2 hours 5 minutes; below 60 only minutes are shown.
  if (minutes < 60) return IntToStr(minutes) + u"分";
  return IntToStr(minutes / 60) + u"時間" + IntToStr(minutes % 60) + u"分";
}

UnicodeString ScoreText(int score) { return Format(u"%d", score); }

}  // namespace diagnosis
