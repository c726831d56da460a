// The INI engine's text in memory: a file's lines as read, each classified, with
// the engine's reads and changes on them (see IniFiles.h for the rules). TIniFile
// reads and writes its files through it; besides the engine only the engine's
// fuzz target uses it. Not for callers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rtl_ini {

enum class FileEncoding { Ansi, Utf8Bom, Utf16Le };

// The file's lines, decoded, with the bytes each line had in the file: a line
// that is not changed is written back byte for byte (also bytes that do not
// decode). raw[i] is empty (nullopt) for a new or changed line.
struct IniText {
  FileEncoding encoding = FileEncoding::Ansi;
  bool existed = false;
  std::vector<std::u16string> lines;
  std::vector<std::optional<std::string>> raw;

  void Insert(size_t at, std::u16string text) {
    lines.insert(lines.begin() + static_cast<long>(at), std::move(text));
    raw.insert(raw.begin() + static_cast<long>(at), std::nullopt);
  }
  void Append(std::u16string text) { Insert(lines.size(), std::move(text)); }
  void Erase(size_t from, size_t to) {
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    raw.erase(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to));
  }
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::u16string name;   // section name or key, trimmed
  std::u16string value;  // key value, trimmed
};

// A file's text: its bytes split into lines, and the engine's operations on it.
class IniDocument {
 public:
  // The text of a missing file.
  IniDocument() = default;
  // The text of a file with these bytes.
  explicit IniDocument(const std::string& bytes);

  // The bytes of the file as it now reads, with CR LF line ends.
  std::string Encode() const;

  // The value of the first key ident in the first section named section, as
  // ReadString gives it (unquoted, at most 2047 characters); false when missing.
  bool ReadString(const std::u16string& section, const std::u16string& ident, std::u16string& value) const;
  // Key names of a section; section names (each once); "key=value" lines of a
  // section with the values a read gives.
  std::vector<std::u16string> ReadSection(const std::u16string& section) const;
  std::vector<std::u16string> ReadSections() const;
  std::vector<std::u16string> ReadSectionValues(const std::u16string& section) const;

  enum class Change { None, Changed, Refused };
  // Sets a value as WriteString does; Refused for names that cannot be written.
  Change WriteString(const std::u16string& section, const std::u16string& ident, const std::u16string& value);
  Change EraseSection(const std::u16string& section);
  Change DeleteKey(const std::u16string& section, const std::u16string& ident);

 private:
  IniText text_;
  std::vector<Line> lines_;
};

}  // namespace rtl_ini
