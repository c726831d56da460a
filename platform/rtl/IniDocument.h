// The INI engine's text in memory: a file's lines as read, each classified, with
// the engine's reads and changes on them (see IniFiles.h for the rules). TIniFile
// reads and writes its files through it; besides the engine only the engine's
// fuzz target uses it. Not for callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl_ini {

enum class FileEncoding { Ansi, Utf8Bom, Utf16Le };

// The file's lines, decoded, with the bytes each line had in the file: a line
// that is not changed is written back byte for byte (also bytes that do not
// decode). raw[i] is empty (nullopt) for a new or changed line.
struct IniText {
  FileEncoding encoding = FileEncoding::Ansi;
  bool existed = false;
  // The last line had no line end after it in the file; false once the text is
  // changed (every line is written with its end).
  bool lastLineOpen = false;
  std::vector<std::u16string> lines;
  std::vector<std::optional<std::string>> raw;

  void Insert(size_t at, std::u16string text) {
    // Room for a few more lines: keys are written a set at a time.
    if (lines.size() == lines.capacity()) Reserve(lines.size() + 32);
    lastLineOpen = false;
    lines.insert(lines.begin() + static_cast<long>(at), std::move(text));
    raw.insert(raw.begin() + static_cast<long>(at), std::nullopt);
  }
  void Append(std::u16string text) { Insert(lines.size(), std::move(text)); }
  void Reserve(size_t n) {
    lines.reserve(n);
    raw.reserve(n);
  }
  void Erase(size_t from, size_t to) {
    lastLineOpen = false;
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    raw.erase(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to));
  }
};

enum class LineKind { Blank, Comment, Section, Key, Other };

// A line's kind, and where its name (section name or key) and its value (of a
// key) stand in the line's text, trimmed.
struct Line {
  LineKind kind = LineKind::Other;
  uint32_t nameAt = 0, nameLength = 0;
  uint32_t valueAt = 0, valueLength = 0;
};

// A file's text: its bytes split into lines, and the engine's operations on it.
class IniDocument {
 public:
  // The text of a missing file.
  IniDocument() = default;
  // The text of a file with these bytes.
  explicit IniDocument(const std::string& bytes);

  // The bytes of the file as it now reads, with CR LF line ends. A file in the
  // system code page that a new or changed line does not fit: such characters
  // become '?', or, when the document keeps every character, the file is written
  // whole as UTF-8 with a byte-order mark. A file the code page holds stays as it
  // was.
  std::string Encode() const;
  void KeepEveryCharacter(bool keep) { keepEveryCharacter_ = keep; }

  // Whether the text is one the engine writes or a person would edit: every line
  // blank, a comment, a section header "[name]" or a key line; no key or other
  // line before the first header; no section name twice, no key twice in its
  // section; no NUL character; at least one header. nullopt when it is (also for
  // a missing file); else the first line (from 1) that is not, or 0 when the
  // text holds no header at all.
  std::optional<size_t> Damage() const;

  // The value of the first key ident in the first section named section, as
  // ReadString gives it (unquoted, at most 2047 characters); false when missing.
  bool ReadString(const std::u16string& section, const std::u16string& ident, std::u16string& value) const;
  // Whether that value stands on the text's last line and the file had no line
  // end after it; false when the key is missing or the text was changed.
  bool ValueUnended(const std::u16string& section, const std::u16string& ident) const;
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
  std::u16string_view Name(size_t i) const;
  // Line i is of this kind and has this name (without regard to case).
  bool Named(size_t i, LineKind kind, std::u16string_view name) const;
  std::u16string_view Value(size_t i) const;
  // The index of the first header of section, or -1; one past the last line of
  // the section starting at header.
  int FindSection(std::u16string_view section) const;
  // The index of the line a read of ident in section takes its value from, or -1.
  int ValueLine(const std::u16string& section, const std::u16string& ident) const;
  size_t SectionEnd(int header) const;
  void Classify(size_t i);

  IniText text_;
  std::vector<Line> lines_;
  bool keepEveryCharacter_ = false;
};

}  // namespace rtl_ini
