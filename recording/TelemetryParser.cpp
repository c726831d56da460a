// TGetGPSFromASF::ParseToGpsInfo: one telemetry line into one record.
#include <cstdint>
#include <memory>
#include <string_view>

#include <rtl/Exception.h>

#include "app/core/MyLogModule.h"
#include "recording/GetGPSFromASF.h"
#include "recording/TelemetryText.h"

namespace {

using telemetrytext::Fields;
using telemetrytext::FloatText;
using telemetrytext::HexToInt;
using telemetrytext::ToDoubleOrZero;
using telemetrytext::ToFloat;

constexpr float kDegreeHundred = 100.0f;
constexpr float kMinutesPerDegree = 60.0f;
constexpr double kKnotsToKmh = 1.852;
constexpr double kGPerUnit = 0.063;

// Truncation toward zero to a 32-bit integer; a value outside its range (or
// not a number) gives the processor's "integer indefinite", INT32_MIN.
int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees, as text; negated unless the
// hemisphere field reads exactly `positive`.
AnsiString Degrees(const Fields& f, int valueField, int hemisphereField, const char16_t* positive) {
  const double t = ToDoubleOrZero(f[valueField]);
  const int32_t d = TruncToInt32(t / kDegreeHundred);
  const double degrees = d + (t / kDegreeHundred - d) * kDegreeHundred / kMinutesPerDegree;
  AnsiString text = FloatText(degrees);
  if (f[hemisphereField] != positive) text = FloatText(-ToDoubleOrZero(std::string_view(text.str())));
  return text;
}

bool IsEmptyOrZero(std::u16string_view s) { return s.empty() || s == u"0"; }

float GValue(std::u16string_view hexByte) {
  const int v = HexToInt(hexByte);
  return static_cast<float>(static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)) * kGPerUnit);
}

// Character `position` (from 1) of text alone, through the text-to-float
// conversion; a position past the end gives the empty text, which fails.
float CharValue(std::u16string_view text, size_t position) {
  if (position > text.size()) return static_cast<float>(ToFloat(std::u16string_view()));
  const char16_t c = text[position - 1];
  if (c >= u'0' && c <= u'9') return static_cast<float>(c - u'0');
  return static_cast<float>(ToFloat(std::u16string_view(&c, 1)));
}

bool ParseGprmc(const Fields& f, TAsfFileInfo* info, int32_t time) {
  if (f[2] != u"A") return false;
  auto rec = std::make_unique<TGpsInfo>();
  rec->m_Time = time;
  rec->m_Latitude = Degrees(f, 3, 4, u"N");
  rec->m_Longitude = Degrees(f, 5, 6, u"E");
  const std::u16string_view speed = f[7];
  if (!IsEmptyOrZero(speed)) rec->m_Speed = FloatText(ToDoubleOrZero(speed) * kKnotsToKmh);
  const std::u16string_view course = f[8];
  if (!IsEmptyOrZero(course)) rec->m_Course = static_cast<float>(ToDoubleOrZero(course));
  info->AddGpsInfo(rec.get());
  rec.release();
  return true;
}

bool ParseFb(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TGSensorInfo>();
  rec->m_Time = time;
  rec->m_GUpDown = GValue(f[5]);
  rec->m_GLeftRight = GValue(f[3]);
  rec->m_GFrontBack = GValue(f[1]);
  info->AddGSensorInfo(rec.get());
  rec.release();
  return true;
}

bool ParseId(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TIdInfo>();
  rec->m_Time = time;
  rec->m_Serial = UnicodeString(f[1]);
  rec->m_VehicleNo = UnicodeString(f[3]);
  rec->m_SpeedCoef = static_cast<float>(ToFloat(f[5]));
  rec->m_EngineCoef = static_cast<float>(ToFloat(f[7]));
  info->AddIdInfo(rec.get());
  rec.release();
  return true;
}

bool ParsePin(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TPinInfo>();
  rec->m_Time = time;
  const std::u16string_view states = f[1];
  rec->m_Pin1 = CharValue(states, 8);
  rec->m_Pin2 = CharValue(states, 7);
  rec->m_Pin3 = CharValue(states, 6);
  rec->m_Pin4 = CharValue(states, 5);
  info->AddPinInfo(rec.get());
  rec.release();
  return true;
}

bool ParseSpcnt(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TSpcntInfo>();
  rec->m_Time = time;
  rec->m_SpeedPulses = static_cast<float>(ToFloat(f[1]));
  info->AddSpcntInfo(rec.get());
  rec.release();
  return true;
}

bool ParseEncnt(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TEncntInfo>();
  rec->m_Time = time;
  rec->m_EnginePulses = static_cast<float>(ToFloat(f[1]));
  info->AddEncntInfo(rec.get());
  rec.release();
  return true;
}

bool ParseMaxsp(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TMaxspTripInfo>();
  rec->m_Time = time;
  rec->m_MaxSpeed = static_cast<float>(ToFloat(f[1]));
  rec->m_Distance = static_cast<float>(ToFloat(f[3]));
  info->AddMaxspTripInfo(rec.get());
  rec.release();
  return true;
}

bool ParseEvent(const Fields& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TEventInfo>();
  rec->m_Time = time;
  rec->m_Steering = static_cast<float>(ToFloat(f[1]));
  rec->m_Accel = static_cast<float>(ToFloat(f[2]));
  rec->m_Brake = static_cast<float>(ToFloat(f[3]));
  rec->m_OverSpeed = static_cast<float>(ToFloat(f[4]));
  rec->m_OverRev = static_cast<float>(ToFloat(f[5]));
  rec->m_IdlingMin = static_cast<float>(ToFloat(f[6]));
  info->AddEventInfo(rec.get());
  rec.release();
  return true;
}

}  // namespace

bool TGetGPSFromASF::ParseToGpsInfo(const Byte* data, int32_t count, TAsfFileInfo* info, int32_t time) {
  // The field buffers are kept per thread between calls; no other state.
  thread_local Fields fields;
  try {
    fields.SplitBytes(data, count);
    const std::u16string_view kind = fields[0];
    if (kind == u"$GPRMC") return ParseGprmc(fields, info, time);
    if (kind == u"$FB") return ParseFb(fields, info, time);
    if (kind == u"$ID1") return ParseId(fields, info, time);
    if (kind == u"$PIN") return ParsePin(fields, info, time);
    if (kind == u"$SPCNT") return ParseSpcnt(fields, info, time);
    if (kind == u"$ENCNT") return ParseEncnt(fields, info, time);
    if (kind == u"$MAXSP") return ParseMaxsp(fields, info, time);
    if (kind == u"$EVENT") return ParseEvent(fields, info, time);
    return true;
  } catch (const Exception& e) {
    LogHandlerFailure("TGetGPSFromASF::ParseToGpsInfo", e);
    return false;
  }
}
