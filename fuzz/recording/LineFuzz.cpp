// The telemetry line parser against the plain path: the same line read by the
// rules themselves through the runtime's own functions (the string list's
// comma text, StrToFloat, StrToInt, FloatToStr and the shell's StrToDouble)
// must give the same result and the same records, byte for byte. The text
// helpers' fast paths are checked against the runtime's functions as well.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "recording/TelemetryText.h"
#include "shellcore/SystemUtils.h"

namespace {

// NaN and anything outside the open range (-2147483649, 2147483648) give INT32_MIN. Inside it, the
// cast truncates toward zero: 35.39 gives 35, -0.5 gives 0.
int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

AnsiString PlainDegrees(TStringList& f, int valueField, int hemisphereField, const char* positive) {
  // Turns ddmm.mmmm into degrees. Example: "3539.1200" gives t 3539.12, t / 100 gives 35.3912, d
  // 35, and 35 + 0.3912 * 100 / 60 gives 35.652. The float literals widen to double here.
  const double t = StrToDouble(AnsiString(f.Strings(valueField)));
  const int32_t d = TruncToInt32(t / 100.0f);
  const double degrees = d + (t / 100.0f - d) * 100.0f / 60.0f;
  AnsiString text(FloatToStr(degrees));
  // The sign is applied to the printed text read back, not to the double, so the negative value is
  // exactly what the printed positive one reads as.
  if (f.Strings(hemisphereField) != UnicodeString(positive)) text = AnsiString(FloatToStr(-StrToDouble(text)));
  return text;
}

float PlainG(const UnicodeString& field) {
  // The field is read as hex; only its low byte counts, as a signed byte. Example: "F0" gives -16
  // * 0.063 = -1.008, and "1FF" gives -0.063. An empty field leaves only "0x", which StrToInt is
  // expected to reject by throwing, so PlainParse then returns false.
  const int v = StrToInt(UnicodeString(u"0x") + field);
  return static_cast<float>(static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)) * 0.063);
}

// A number a single holds: below the point halfway from its largest to 2^128.
bool SingleHolds(double v) { return std::fabs(v) < 0x1.ffffffp127; }

// StrToFloat into a single: a number beyond its range fails as one beyond the double's.
float PlainFloat(const UnicodeString& text) {
  const double v = StrToFloat(text);
  if (!SingleHolds(v))
    throw EConvertError(UnicodeString(u"'") + text + UnicodeString(u"' is not a valid floating point value"));
  // Below the cut-off, the cast rounds to nearest, so a value just above the largest single
  // becomes that largest single rather than infinity.
  return static_cast<float>(v);
}

// Field `position` (from 1) of text alone; past its end the empty text.
UnicodeString Char(const UnicodeString& text, int position) {
  return position <= text.Length() ? text.SubString(position, 1) : UnicodeString();
}

bool PlainParse(const uint8_t* data, size_t size, TAsfFileInfo& info, int32_t time) {
  TStringList f;
  // Splits with the same comma text rules the fast parser must match; field 0 is the sentence
  // kind.
  f.SetCommaText(UnicodeString(AnsiString(reinterpret_cast<const char*>(data), static_cast<int>(size))));
  // Each record is owned by its unique_ptr until its Add call, so a conversion that throws halfway
  // frees it and leaves every list unchanged.
  try {
    const AnsiString kind(f.Strings(0));
    if (kind == AnsiString("$GPRMC")) {
      // A $GPRMC line whose field 2 is not exactly "A" gives false and no record.
      if (f.Strings(2) != UnicodeString("A")) return false;
      auto r = std::make_unique<TGpsInfo>();
      r->m_Time = time;
      r->m_Latitude = PlainDegrees(f, 3, 4, "N");
      r->m_Longitude = PlainDegrees(f, 5, 6, "E");
      const UnicodeString speed = f.Strings(7);
      // Left at its default when the field is empty or exactly "0"; "0.0" is still converted.
      if (!speed.IsEmpty() && speed != UnicodeString("0"))
        r->m_Speed = AnsiString(FloatToStr(StrToDouble(AnsiString(speed)) * 1.852));
      const UnicodeString course = f.Strings(8);
      if (!course.IsEmpty() && course != UnicodeString("0")) {
        const double v = StrToDouble(AnsiString(course));
        // Unlike PlainFloat, a course a single cannot hold becomes 0 instead of failing the line.
        r->m_Course = SingleHolds(v) ? static_cast<float>(v) : 0.0f;
      }
      info.AddGpsInfo(r.release());
    } else if (kind == AnsiString("$FB")) {
      auto r = std::make_unique<TGSensorInfo>();
      r->m_Time = time;
      // Fields are read out of order: 5 is up/down, 3 left/right, 1 front/back; the even fields
      // are not read.
      r->m_GUpDown = PlainG(f.Strings(5));
      r->m_GLeftRight = PlainG(f.Strings(3));
      r->m_GFrontBack = PlainG(f.Strings(1));
      info.AddGSensorInfo(r.release());
    } else if (kind == AnsiString("$ID1")) {
      auto r = std::make_unique<TIdInfo>();
      r->m_Time = time;
      r->m_Serial = f.Strings(1);
      r->m_VehicleNo = f.Strings(3);
      r->m_SpeedCoef = PlainFloat(f.Strings(5));
      r->m_EngineCoef = PlainFloat(f.Strings(7));
      info.AddIdInfo(r.release());
    } else if (kind == AnsiString("$PIN")) {
      auto r = std::make_unique<TPinInfo>();
      r->m_Time = time;
      const UnicodeString states = f.Strings(1);
      // Example: states "10100000" gives Pin1 from its eighth character and Pin4 from its fifth. A
      // shorter states text gives an empty field, which PlainFloat is expected to reject, failing
      // the line.
      r->m_Pin1 = PlainFloat(Char(states, 8));
      r->m_Pin2 = PlainFloat(Char(states, 7));
      r->m_Pin3 = PlainFloat(Char(states, 6));
      r->m_Pin4 = PlainFloat(Char(states, 5));
      info.AddPinInfo(r.release());
    } else if (kind == AnsiString("$SPCNT")) {
      auto r = std::make_unique<TSpcntInfo>();
      r->m_Time = time;
      r->m_SpeedPulses = PlainFloat(f.Strings(1));
      info.AddSpcntInfo(r.release());
    } else if (kind == AnsiString("$ENCNT")) {
      auto r = std::make_unique<TEncntInfo>();
      r->m_Time = time;
      r->m_EnginePulses = PlainFloat(f.Strings(1));
      info.AddEncntInfo(r.release());
    } else if (kind == AnsiString("$MAXSP")) {
      auto r = std::make_unique<TMaxspTripInfo>();
      r->m_Time = time;
      r->m_MaxSpeed = PlainFloat(f.Strings(1));
      r->m_Distance = PlainFloat(f.Strings(3));
      info.AddMaxspTripInfo(r.release());
    } else if (kind == AnsiString("$EVENT")) {
      auto r = std::make_unique<TEventInfo>();
      r->m_Time = time;
      r->m_Steering = PlainFloat(f.Strings(1));
      r->m_Accel = PlainFloat(f.Strings(2));
      r->m_Brake = PlainFloat(f.Strings(3));
      r->m_OverSpeed = PlainFloat(f.Strings(4));
      r->m_OverRev = PlainFloat(f.Strings(5));
      r->m_IdlingMin = PlainFloat(f.Strings(6));
      info.AddEventInfo(r.release());
    }
    // Also reached for a kind none of the branches name: such a line counts as parsed and adds no
    // record.
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Compares bits, so 0.0 and -0.0 differ while two NaNs with the same bits match.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every list holds the same records, field by field.
bool SameRecords(const TAsfFileInfo& a, const TAsfFileInfo& b) {
  // Counts are checked first, so the loops below can index both lists by the same i.
  if (a.m_GpsInfoList->Count() != b.m_GpsInfoList->Count() ||
      a.m_GSensorInfoList->Count() != b.m_GSensorInfoList->Count() ||
      a.m_IdInfoList->Count() != b.m_IdInfoList->Count() || a.m_PinInfoList->Count() != b.m_PinInfoList->Count() ||
      a.m_SpcntInfoList->Count() != b.m_SpcntInfoList->Count() ||
      a.m_EncntInfoList->Count() != b.m_EncntInfoList->Count() ||
      a.m_MaxspTripInfoList->Count() != b.m_MaxspTripInfoList->Count() ||
      a.m_EventInfoList->Count() != b.m_EventInfoList->Count())
    return false;
  for (int i = 0; i < a.m_GpsInfoList->Count(); ++i) {
    const TGpsInfo &x = *a.m_GpsInfoList->Item(i), &y = *b.m_GpsInfoList->Item(i);
    if (x.m_Time != y.m_Time || x.m_Latitude != y.m_Latitude || x.m_Longitude != y.m_Longitude ||
        x.m_Speed != y.m_Speed || !Same(x.m_Course, y.m_Course))
      return false;
  }
  for (int i = 0; i < a.m_GSensorInfoList->Count(); ++i) {
    const TGSensorInfo &x = *a.m_GSensorInfoList->Item(i), &y = *b.m_GSensorInfoList->Item(i);
    if (x.m_Time != y.m_Time || !Same(x.m_GUpDown, y.m_GUpDown) || !Same(x.m_GLeftRight, y.m_GLeftRight) ||
        !Same(x.m_GFrontBack, y.m_GFrontBack))
      return false;
  }
  for (int i = 0; i < a.m_IdInfoList->Count(); ++i) {
    const TIdInfo &x = *a.m_IdInfoList->Item(i), &y = *b.m_IdInfoList->Item(i);
    if (x.m_Time != y.m_Time || x.m_Serial != y.m_Serial || x.m_VehicleNo != y.m_VehicleNo ||
        !Same(x.m_SpeedCoef, y.m_SpeedCoef) || !Same(x.m_EngineCoef, y.m_EngineCoef))
      return false;
  }
  for (int i = 0; i < a.m_PinInfoList->Count(); ++i) {
    const TPinInfo &x = *a.m_PinInfoList->Item(i), &y = *b.m_PinInfoList->Item(i);
    if (x.m_Time != y.m_Time || !Same(x.m_Pin1, y.m_Pin1) || !Same(x.m_Pin2, y.m_Pin2) || !Same(x.m_Pin3, y.m_Pin3) ||
        !Same(x.m_Pin4, y.m_Pin4))
      return false;
  }
  for (int i = 0; i < a.m_SpcntInfoList->Count(); ++i)
    if (!Same(a.m_SpcntInfoList->Item(i)->m_SpeedPulses, b.m_SpcntInfoList->Item(i)->m_SpeedPulses)) return false;
  for (int i = 0; i < a.m_EncntInfoList->Count(); ++i)
    if (!Same(a.m_EncntInfoList->Item(i)->m_EnginePulses, b.m_EncntInfoList->Item(i)->m_EnginePulses)) return false;
  for (int i = 0; i < a.m_MaxspTripInfoList->Count(); ++i) {
    const TMaxspTripInfo &x = *a.m_MaxspTripInfoList->Item(i), &y = *b.m_MaxspTripInfoList->Item(i);
    if (!Same(x.m_MaxSpeed, y.m_MaxSpeed) || !Same(x.m_Distance, y.m_Distance)) return false;
  }
  for (int i = 0; i < a.m_EventInfoList->Count(); ++i) {
    const TEventInfo &x = *a.m_EventInfoList->Item(i), &y = *b.m_EventInfoList->Item(i);
    if (!Same(x.m_Steering, y.m_Steering) || !Same(x.m_Accel, y.m_Accel) || !Same(x.m_Brake, y.m_Brake) ||
        !Same(x.m_OverSpeed, y.m_OverSpeed) || !Same(x.m_OverRev, y.m_OverRev) || !Same(x.m_IdlingMin, y.m_IdlingMin))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TAsfFileInfo fast, plain;
  // Both parsers get the same time, 1000, so m_Time has to agree too.
  const bool fastResult = TGetGPSFromASF::ParseToGpsInfo(data, static_cast<int32_t>(size), &fast, 1000);
  if (fastResult != PlainParse(data, size, plain, 1000) || !SameRecords(fast, plain)) std::abort();

  // The split equals the string list's comma text, as bytes and as UTF-16.
  const UnicodeString text(AnsiString(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  TStringList list;
  list.SetCommaText(text);
  telemetrytext::Fields fields;
  fields.SplitBytes(data, static_cast<int>(size));
  // The general splitter must match the list's field count on every input.
  if (fields.Count() != list.Count()) std::abort();
  telemetrytext::AsciiFields bytes;
  // The ASCII splitter is held to the list only when it reports success.
  const bool ascii = bytes.SplitBytes(data, static_cast<int>(size));
  if (ascii && bytes.Count() != list.Count()) std::abort();
  // The fields an ASCII beginning settles are those of the whole text.
  telemetrytext::AsciiFields lead;
  // Example: a first byte '$' (36) asks for 6 fields; any value gives 0 to 9, and empty input asks
  // for 1.
  const int needed = size ? data[0] % 10 : 1;
  if (lead.SplitLeading(data, static_cast<int>(size), needed)) {
    // Getting fewer fields than asked for is allowed only when that is every field of the whole
    // line.
    if (lead.Count() < needed && lead.Count() != list.Count()) std::abort();
    for (int i = 0; i < needed && i < lead.Count(); ++i)
      if (telemetrytext::Text(lead[i]) != list.Strings(i)) std::abort();
  }
  for (int i = 0; i < list.Count(); ++i) {
    if (std::u16string(fields[i]) != list.Strings(i).str()) std::abort();
    if (ascii && telemetrytext::Text(bytes[i]) != list.Strings(i)) std::abort();
    // Numbers read as the runtime reads them, and print as it prints them.
    double fast = 0, slow = 0;
    if (telemetrytext::FastParseDouble(fields[i], fast)) {
      // Any field the fast reader accepts must also be accepted by TryStrToFloat and give the same
      // bits.
      if (!TryStrToFloat(list.Strings(i), slow) || std::memcmp(&fast, &slow, sizeof fast) != 0) std::abort();
      if (telemetrytext::FloatText(fast) != AnsiString(FloatToStr(fast))) std::abort();
      // Also checks the product with 1.852 that PlainParse prints for $GPRMC speed.
      if (telemetrytext::FloatText(fast * 1.852) != AnsiString(FloatToStr(fast * 1.852))) std::abort();
      // A value's text with its sign flipped in place, as read back and printed again.
      const AnsiString text = AnsiString(FloatToStr(fast / 60));
      // Matches the route PlainDegrees takes for a southern or western value.
      if (telemetrytext::SignedFloatText(fast / 60, true) != AnsiString(FloatToStr(-StrToDouble(text)))) std::abort();
    }
  }
  return 0;
}
