// TGetGPSFromASF::ParseToGpsInfo: one telemetry line into one record.
//
// The recorder writes plain ASCII, which is split and converted as bytes; a line
// holding any other byte is decoded from the system code page and read as
// UTF-16. Both go through the same rules below, so they give the same records.
#include <cstdint>
#include <memory>
#include <string_view>

#include <rtl/Exception.h>

#include "recording/GetGPSFromASF.h"
#include "recording/TelemetryText.h"
#include "shellcore/MyLogModule.h"

namespace {

using telemetrytext::AsciiFields;
using telemetrytext::Fields;
using telemetrytext::HexToInt;
using telemetrytext::SignedFloatText;
using telemetrytext::Text;
using telemetrytext::ToDoubleOrZero;
using telemetrytext::ToFloat;
using telemetrytext::ToSingle;
using telemetrytext::ToSingleOrZero;

constexpr float kDegreeHundred = 100.0f;
constexpr float kMinutesPerDegree = 60.0f;
constexpr double kKnotsToKmh = 1.852;
constexpr double kGPerUnit = 0.063;

// Whether a field reads exactly the ASCII text.
template <typename C>
bool Is(std::basic_string_view<C> field, std::string_view text) {
  if (field.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (field[i] != static_cast<C>(text[i])) return false;
  return true;
}

// Truncation toward zero to a 32-bit integer; a value outside its range (or
// not a number) gives the processor's "integer indefinite", INT32_MIN.
int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees, as text; negated unless the
// hemisphere field reads exactly `positive`.
template <typename F>
AnsiString Degrees(const F& f, int valueField, int hemisphereField, std::string_view positive) {
  const double t = ToDoubleOrZero(f[valueField]);
  const int32_t d = TruncToInt32(t / kDegreeHundred);
  const double degrees = d + (t / kDegreeHundred - d) * kDegreeHundred / kMinutesPerDegree;
  return SignedFloatText(degrees, !Is(f[hemisphereField], positive));
}

template <typename C>
bool IsEmptyOrZero(std::basic_string_view<C> s) {
  return s.empty() || (s.size() == 1 && s[0] == C('0'));
}

template <typename V>
float GValue(V hexByte) {
  const int v = HexToInt(hexByte);
  return static_cast<float>(static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)) * kGPerUnit);
}

// Character `position` (from 1) of text alone, through the text-to-float
// conversion; a position past the end gives the empty text, which fails.
template <typename C>
float CharValue(std::basic_string_view<C> text, size_t position) {
  if (position > text.size()) return static_cast<float>(ToFloat(std::basic_string_view<C>()));
  const C c = text[position - 1];
  if (c >= C('0') && c <= C('9')) return static_cast<float>(c - C('0'));
  return static_cast<float>(ToFloat(std::basic_string_view<C>(&c, 1)));
}

template <typename F>
bool ParseGprmc(const F& f, TAsfFileInfo* info, int32_t time) {
  if (!Is(f[2], "A")) return false;
  auto rec = std::make_unique<TGpsInfo>();
  rec->m_Time = time;
  rec->m_Latitude = Degrees(f, 3, 4, "N");
  rec->m_Longitude = Degrees(f, 5, 6, "E");
  const auto speed = f[7];
  if (!IsEmptyOrZero(speed)) rec->m_Speed = SignedFloatText(ToDoubleOrZero(speed) * kKnotsToKmh, false);
  const auto course = f[8];
  if (!IsEmptyOrZero(course)) rec->m_Course = ToSingleOrZero(course);
  info->AddGpsInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseFb(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TGSensorInfo>();
  rec->m_Time = time;
  rec->m_GUpDown = GValue(f[5]);
  rec->m_GLeftRight = GValue(f[3]);
  rec->m_GFrontBack = GValue(f[1]);
  info->AddGSensorInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseId(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TIdInfo>();
  rec->m_Time = time;
  rec->m_Serial = Text(f[1]);
  rec->m_VehicleNo = Text(f[3]);
  rec->m_SpeedCoef = ToSingle(f[5]);
  rec->m_EngineCoef = ToSingle(f[7]);
  info->AddIdInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParsePin(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TPinInfo>();
  rec->m_Time = time;
  const auto states = f[1];
  rec->m_Pin1 = CharValue(states, 8);
  rec->m_Pin2 = CharValue(states, 7);
  rec->m_Pin3 = CharValue(states, 6);
  rec->m_Pin4 = CharValue(states, 5);
  info->AddPinInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseSpcnt(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TSpcntInfo>();
  rec->m_Time = time;
  rec->m_SpeedPulses = ToSingle(f[1]);
  info->AddSpcntInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseEncnt(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TEncntInfo>();
  rec->m_Time = time;
  rec->m_EnginePulses = ToSingle(f[1]);
  info->AddEncntInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseMaxsp(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TMaxspTripInfo>();
  rec->m_Time = time;
  rec->m_MaxSpeed = ToSingle(f[1]);
  rec->m_Distance = ToSingle(f[3]);
  info->AddMaxspTripInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseEvent(const F& f, TAsfFileInfo* info, int32_t time) {
  auto rec = std::make_unique<TEventInfo>();
  rec->m_Time = time;
  rec->m_Steering = ToSingle(f[1]);
  rec->m_Accel = ToSingle(f[2]);
  rec->m_Brake = ToSingle(f[3]);
  rec->m_OverSpeed = ToSingle(f[4]);
  rec->m_OverRev = ToSingle(f[5]);
  rec->m_IdlingMin = ToSingle(f[6]);
  info->AddEventInfo(rec.get());
  rec.release();
  return true;
}

template <typename F>
bool ParseLine(const F& fields, TAsfFileInfo* info, int32_t time) {
  const auto kind = fields[0];
  if (Is(kind, "$GPRMC")) return ParseGprmc(fields, info, time);
  if (Is(kind, "$FB")) return ParseFb(fields, info, time);
  if (Is(kind, "$ID1")) return ParseId(fields, info, time);
  if (Is(kind, "$PIN")) return ParsePin(fields, info, time);
  if (Is(kind, "$SPCNT")) return ParseSpcnt(fields, info, time);
  if (Is(kind, "$ENCNT")) return ParseEncnt(fields, info, time);
  if (Is(kind, "$MAXSP")) return ParseMaxsp(fields, info, time);
  if (Is(kind, "$EVENT")) return ParseEvent(fields, info, time);
  return true;
}

}  // namespace

bool TGetGPSFromASF::ParseToGpsInfo(const Byte* data, int32_t count, TAsfFileInfo* info, int32_t time) {
  // The field buffers are kept per thread between calls; no other state.
  thread_local AsciiFields ascii;
  thread_local Fields wide;
  try {
    if (ascii.SplitBytes(data, count)) return ParseLine(ascii, info, time);
    wide.SplitBytes(data, count);
    return ParseLine(wide, info, time);
  } catch (const Exception& e) {
    LogHandlerFailure("TGetGPSFromASF::ParseToGpsInfo", e);
    return false;
  }
}
