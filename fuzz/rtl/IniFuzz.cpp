// Arbitrary bytes as an INI file, held in memory by the engine's own text layer:
// every section, key, integer, float and binary value is read; the text written
// back reads the same and is as sound; values are written and must read back.
#include <cstdint>
#include <string>
#include <vector>

#include <rtl/IniDocument.h>
#include <rtl/IniFiles.h>

#include "fuzz/rtl/MemoryIni.h"

namespace {

using rtl_ini::IniDocument;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Two texts read alike: the same sections, and in each the same key lines.
bool SameReading(const IniDocument& a, const IniDocument& b) {
  const std::vector<std::u16string> sections = a.ReadSections();
  if (sections != b.ReadSections()) return false;
  for (const auto& s : sections)
    if (a.ReadSectionValues(s) != b.ReadSectionValues(s)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  MemoryIni ini(std::string(reinterpret_cast<const char*>(data), size));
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
  // What the engine would write back reads as the file did, and its check of
  // the text finds the same line.
  const IniDocument written(ini.Doc().Encode());
  Check(SameReading(ini.Doc(), written));
  Check(ini.Doc().Damage() == written.Damage());

  // A write lands, reads back, and survives the way through the file's bytes.
  UnicodeString section = sections.Count() > 0 ? sections.Strings(0) : UnicodeString("SYSTEM");
  try {
    ini.WriteString(section, "fuzz_key", "  written value  ");
    Check(ini.ReadString(section, "fuzz_key", "").Utf8() == "written value");
    IniDocument reread(ini.Doc().Encode());
    std::u16string value;
    Check(reread.ReadString(section.str(), u"fuzz_key", value) && value == u"written value");
  } catch (const EIniFileException&) {
    // A section name the file cannot hold on one line.
  }
  ini.DeleteKey(section, "fuzz_key");

  // Kept whole, a value the system code page cannot hold reads back exactly
  // from the bytes written.
  try {
    const std::u16string kept = u"caf\u00E9 \U0001F4F7 \u301C";
    ini.KeepEveryCharacter(true);
    ini.WriteString(section, "fuzz_kept", UnicodeString(kept));
    IniDocument reread(ini.Doc().Encode());
    std::u16string value;
    Check(reread.ReadString(section.str(), u"fuzz_kept", value) && value == kept);
  } catch (const EIniFileException&) {
  }
  return 0;
}
