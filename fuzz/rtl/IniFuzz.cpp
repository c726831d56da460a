// Arbitrary bytes as an INI file: every section, key, integer, float and binary
// value is read, then one value is written and must read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <rtl/IniFiles.h>

namespace {

std::string& FilePath() {
  static std::string path = [] {
    char dir[] = "/tmp/rtl-ini-fuzz-XXXXXX";
    if (!mkdtemp(dir)) abort();
    return std::string(dir) + "/view";
  }();
  return path;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every read reads the whole file again: keep files and loops small.
  if (size > 8192) return 0;
  const std::string& path = FilePath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  TIniFile ini{UnicodeString(path)};
  TStringList sections, keys, values;
  ini.ReadSections(&sections);
  for (int s = 0; s < sections.Count() && s < 16; ++s) {
    UnicodeString section = sections.Strings(s);
    ini.ReadSection(section, &keys);
    ini.ReadSectionValues(section, &values);
    Check(values.Count() == keys.Count());
    Check(ini.SectionExists(section) == (keys.Count() > 0));
    for (int k = 0; k < keys.Count() && k < 16; ++k) {
      UnicodeString key = keys.Strings(k);
      UnicodeString text = ini.ReadString(section, key, UnicodeString(u"\x01missing"));
      Check(text.Length() <= 2047);
      Check(ini.ValueExists(section, key));
      int number = ini.ReadInteger(section, key, -12345);
      (void)number;
      (void)ini.ReadFloat(section, key, 0.5);
      (void)ini.ReadBool(section, key, true);
      (void)ini.ReadDateTime(section, key, 0.0);
      TMemoryStream bytes;
      int n = ini.ReadBinaryStream(section, key, bytes);
      Check(n == text.Length() / 2);
      Check(bytes.Size() == n && bytes.Position() == 0);
    }
  }
  // A write lands and reads back (for one input in sixteen: writes are synced to
  // disk and slow).
  if (size == 0 || data[size - 1] % 16 != 0) return 0;
  UnicodeString section = sections.Count() > 0 ? sections.Strings(0) : UnicodeString("SYSTEM");
  try {
    ini.WriteString(section, "fuzz_key", "  written value  ");
    Check(ini.ReadString(section, "fuzz_key", "").Utf8() == "written value");
  } catch (const EIniFileException&) {
    // A section name the file cannot hold on one line.
  }
  ini.DeleteKey(section, "fuzz_key");
  return 0;
}
