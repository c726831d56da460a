// Arbitrary bytes as a recorder's "setup.ini": the 19 values read through the
// file held in memory (the fast path) must equal those read key by key from the
// file (the plain path); every stored value must read as a choice the editor's
// lists hold; writing what was read and reading it again must settle after one
// pass; and the speed and engine-speed limits of every allowed coefficient must
// read back as the choice they were written from.
#include <cstdint>
#include <string>

#include <rtl/IniFiles.h>

#include "fuzz/MemoryFile.h"
#include "settings/RecorderSettings.h"

namespace {

MemoryFile& Input() {
  static MemoryFile file("setup.ini");
  return file;
}

MemoryFile& Scratch() {
  static MemoryFile file("written.ini");
  return file;
}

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

TRecorderSettings ReadBack(const TRecorderSettings& s) {
  if (!Scratch().Set(nullptr, 0)) __builtin_trap();
  TMemIniFile ini(UnicodeString(Scratch().Path()));
  WriteRecorderSettings(ini, s);
  return ReadRecorderSettings(ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  if (!Input().Set(data, size)) return 0;
  const std::string& path = Input().Path();

  TMemIniFile fast{UnicodeString(path)};
  TIniFile plain{UnicodeString(path)};
  const TRecorderSettings read = ReadRecorderSettings(fast);
  Check(read == ReadRecorderSettings(plain));
  CheckChoices(read);

  // Written and read again, the values settle after one pass; coefficients that
  // fit their 8 digits come back as they were.
  const TRecorderSettings once = ReadBack(read);
  Check(ReadBack(once) == once);
  if (read.Id3 >= 0 && read.Id3 <= 99999999) Check(once.Id3 == read.Id3);
  CheckChoices(once);
  // Merged into the text it came from, the same values read back.
  WriteRecorderSettings(fast, read);
  Check(ReadRecorderSettings(fast) == once);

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
