// Arbitrary bytes as a recorder's "setup.ini", held in memory by the INI engine's
// text layer, which TIniFile and TMemIniFile both read through (no file is
// opened or written): every stored value must read as a choice the editor's
// lists hold; writing what was read and reading it again must settle after one
// pass; merged into its own text the same values must read back; and the speed
// and engine-speed limits of every allowed coefficient must read back as the
// choice they were written from.
#include <cstdint>
#include <string>

#include "fuzz/rtl/MemoryIni.h"
#include "settings/RecorderSettings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckChoices(const TRecorderSettings& s) {
  for (int v : {s.BrakeLimit, s.AccelLimit, s.SteeringLimit}) {
    int g = GIndexOfValue(v);
    Check(g >= 0 && g < setupini::GChoices);
  }
  int speed = SpeedIndexOfLimit(s.SpeedLimit, SpeedCoefficientOf(s.Id3));
  Check(speed >= 0 && speed < setupini::SpeedChoices);
  int engine = EngineIndexOfLimit(s.EngineRotLimit, EngineCoefficientOf(s.Id4));
  Check(engine >= 0 && engine < setupini::EngineChoices);
  int stop = StopIndexOfMinutes(s.RecStopTimer);
  Check(stop >= 0 && stop < setupini::StopTimerChoices);
  int face = -1, direction = -1;
  MountingOfValue(s.GPosition, face, direction);
  Check(face >= 0 && face < setupini::Faces && direction >= 0 && direction < 4);
  Check(!CoefficientText(SpeedCoefficientOf(s.Id3)).IsEmpty());
}

// Two readings agree; the vehicle number up to the blanks at its ends, which
// quotes keep on reading and the unquoted write (as the platform writes it) does
// not.
bool Same(TRecorderSettings a, TRecorderSettings b) {
  const auto unblanked = [](const UnicodeString& s) {
    std::u16string t = s.str();
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!t.empty() && blank(t.back())) t.pop_back();
    size_t start = 0;
    while (start < t.size() && blank(t[start])) ++start;
    return UnicodeString(t.substr(start));
  };
  a.Id2 = unblanked(a.Id2);
  b.Id2 = unblanked(b.Id2);
  return a == b;
}

// The values written into a new file, read back.
TRecorderSettings ReadBack(const TRecorderSettings& s) {
  MemoryIni ini{std::string()};
  WriteRecorderSettings(ini, s);
  return ReadRecorderSettings(ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  MemoryIni file(std::string(reinterpret_cast<const char*>(data), size));
  const TRecorderSettings read = ReadRecorderSettings(file);
  CheckChoices(read);

  // Written and read again, the values settle after one pass; coefficients that
  // fit their 8 digits come back as they were.
  const TRecorderSettings once = ReadBack(read);
  Check(Same(ReadBack(once), once));
  if (read.Id3 >= 0 && read.Id3 <= 99999999) Check(once.Id3 == read.Id3);
  CheckChoices(once);
  // Merged into the text it came from, the same values read back.
  WriteRecorderSettings(file, read);
  Check(Same(ReadRecorderSettings(file), once));

  // The limits of the coefficients the editor allows read back as written (the
  // speed from 0.6 up, too coarse below).
  const int k = static_cast<int>(size > 0 ? (data[0] | (size > 1 ? data[1] << 8 : 0)) % 1000 : 40);
  if (k >= 1) {
    for (int i = 0; i < setupini::EngineChoices; ++i)
      Check(EngineIndexOfLimit(EngineLimitValue(i, k), EngineCoefficientOf(k)) == i);
    if (k >= 6)
      for (int i = 0; i < setupini::SpeedChoices; ++i)
        Check(SpeedIndexOfLimit(SpeedLimitValue(i, k), SpeedCoefficientOf(k)) == i);
  }
  return 0;
}
