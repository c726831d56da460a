// The typed reads and writes of TCustomIniFile over an INI text held in memory
// by the engine's own text layer, for fuzz targets: no file is opened, read or
// written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/IniDocument.h>
#include <rtl/IniFiles.h>

class MemoryIni : public TCustomIniFile {
 public:
  // The file name handed to the base class is only a label. Every read and write goes to doc_,
  // which is parsed from the given bytes once, here.
  explicit MemoryIni(const std::string& bytes) : TCustomIniFile(UnicodeString("fuzz.ini")), doc_(bytes) {}
  const rtl_ini::IniDocument& Doc() const { return doc_; }
  void KeepEveryCharacter(bool keep) { doc_.KeepEveryCharacter(keep); }

  UnicodeString ReadString(const UnicodeString& section, const UnicodeString& ident,
                           const UnicodeString& def) override {
    std::u16string value;
    // The default comes back only when the document reports the key absent. A key that is present
    // with an empty value reads as empty, not as def.
    return doc_.ReadString(section.str(), ident.str(), value) ? UnicodeString(std::move(value)) : def;
  }
  void WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) override {
    // Only a Refused change raises, as EIniFileException, which callers can catch. Every other
    // Change result counts as written.
    if (doc_.WriteString(section.str(), ident.str(), value.str()) == rtl_ini::IniDocument::Change::Refused)
      throw EIniFileException(UnicodeString("Unable to write to fuzz.ini"));
  }
  void ReadSection(const UnicodeString& section, TStrings* strings) override {
    Fill(doc_.ReadSection(section.str()), strings);
  }
  void ReadSections(TStrings* strings) override { Fill(doc_.ReadSections(), strings); }
  void ReadSectionValues(const UnicodeString& section, TStrings* strings) override {
    Fill(doc_.ReadSectionValues(section.str()), strings);
  }
  void EraseSection(const UnicodeString& section) override { doc_.EraseSection(section.str()); }
  void DeleteKey(const UnicodeString& section, const UnicodeString& ident) override {
    doc_.DeleteKey(section.str(), ident.str());
  }
  // There is nothing to flush. Written text is reached by encoding Doc().
  void UpdateFile() override {}

 private:
  static void Fill(const std::vector<std::u16string>& lines, TStrings* strings) {
    // Clearing first means a TStrings reused across calls holds only the latest listing.
    strings->Clear();
    for (const auto& l : lines) strings->Add(UnicodeString(l));
  }
  rtl_ini::IniDocument doc_;
};
