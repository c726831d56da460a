// The telemetry line parser, and its text helpers against the runtime's own
// conversions: the split, the number parsing and the float text must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>

#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "recording/TelemetryText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TAsfFileInfo info;
  TGetGPSFromASF::ParseToGpsInfo(data, static_cast<int32_t>(size), &info, 1000);

  // The split equals the string list's comma text.
  const UnicodeString text(AnsiString(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  TStringList list;
  list.SetCommaText(text);
  telemetrytext::Fields fields;
  fields.SplitBytes(data, static_cast<int>(size));
  if (fields.Count() != list.Count()) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    if (std::u16string(fields[i]) != list.Strings(i).str()) std::abort();
    // Numbers read as the runtime reads them, and print as it prints them.
    double fast = 0, slow = 0;
    if (telemetrytext::FastParseDouble(fields[i], fast)) {
      if (!TryStrToFloat(list.Strings(i), slow) || std::memcmp(&fast, &slow, sizeof fast) != 0) std::abort();
      if (telemetrytext::FloatText(fast) != AnsiString(FloatToStr(fast))) std::abort();
      if (telemetrytext::FloatText(fast * 1.852) != AnsiString(FloatToStr(fast * 1.852))) std::abort();
    }
  }
  return 0;
}
