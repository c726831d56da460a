// INI files of the runtime, with the original platform's profile-file rules:
//
// - Every read sees the file as it is now, and every write changes the file at
//   once, so two objects on one file (and other programs) see each other's writes.
//   A file is read and split once per change (its identity, size and times tell
//   a change), not once per value read: the last 16 files read are kept.
//   The first write creates the file (never its folder); a missing file reads as
//   empty.
// - Only a regular file of at most kMostIniBytes is an INI file: a folder, pipe,
//   device or socket of that name (never waited on) and a larger file cannot be
//   read; a read then gives the default, and a write raises as below.
// - Section and key names are matched without regard to case; keys and values are
//   trimmed; a value between a pair of single or double quotes is read without them.
//   A read gives at most 2047 characters of a value.
// - A value is replaced in its line; a missing key is added after the last key line
//   of its section; a missing section is added at the end of the file. Comment
//   lines (';' or '#'), blank lines and the order of everything else stay.
// - Text is CP932 with CR LF line ends (a file starting with a UTF-16LE or UTF-8
//   byte-order mark is read and written back in that encoding). A character
//   CP932 cannot hold is written as '?', unless the file is opened to keep every
//   character: the file is then written whole as UTF-8 with a byte-order mark
//   (and stays so); a file CP932 holds stays byte for byte as the platform
//   writes it.
// - A write goes to a temporary file beside the file, renamed over it, so a crash
//   never leaves an empty or half-written file. A write that cannot be done raises
//   EIniFileException "<file> に書き込めません".
// - A value holding a line break or a NUL is written up to it (the rest would
//   otherwise become lines of its own; the platform's strings end at a NUL); a
//   section or key name holding one, '[' ']' in a section name or '=' in a key
//   name cannot be written (the error above).
#pragma once

#include "Classes.h"
#include "DateTime.h"
#include "Exception.h"
#include "System.h"

#include <memory>

constexpr long long kMostIniBytes = 1 << 20;

class TCustomIniFile : public TObject {
 public:
  explicit TCustomIniFile(const UnicodeString& fileName) : fileName_(fileName) {}
  const UnicodeString& FileName() const { return fileName_; }

  virtual UnicodeString ReadString(const UnicodeString& section, const UnicodeString& ident,
                                   const UnicodeString& def) = 0;
  virtual void WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) = 0;
  // Decimal, or hexadecimal after "0x" or "$"; a missing key, an empty value or text
  // that is not a number gives def.
  virtual int ReadInteger(const UnicodeString& section, const UnicodeString& ident, int def);
  virtual void WriteInteger(const UnicodeString& section, const UnicodeString& ident, int value);
  // A number that is not 0 is true; written as "1" / "0".
  virtual bool ReadBool(const UnicodeString& section, const UnicodeString& ident, bool def);
  virtual void WriteBool(const UnicodeString& section, const UnicodeString& ident, bool value);
  virtual double ReadFloat(const UnicodeString& section, const UnicodeString& ident, double def);
  virtual void WriteFloat(const UnicodeString& section, const UnicodeString& ident, double value);
  virtual TDateTime ReadDate(const UnicodeString& section, const UnicodeString& ident, TDateTime def);
  virtual TDateTime ReadDateTime(const UnicodeString& section, const UnicodeString& ident, TDateTime def);
  virtual TDateTime ReadTime(const UnicodeString& section, const UnicodeString& ident, TDateTime def);
  virtual void WriteDate(const UnicodeString& section, const UnicodeString& ident, TDateTime value);
  virtual void WriteDateTime(const UnicodeString& section, const UnicodeString& ident, TDateTime value);
  virtual void WriteTime(const UnicodeString& section, const UnicodeString& ident, TDateTime value);

  // Binary values: two hexadecimal digits per byte. Reading decodes length / 2
  // bytes (either letter case), stops at the first pair that is not two hex digits
  // and leaves the rest of those bytes zero; they are written at the stream's
  // position. A memory stream keeps its position (the caller reads the bytes from
  // there); another stream moves past them. Returns the byte count (0 for an empty
  // or missing value). Writing takes the bytes from the stream's position to its
  // end, in upper-case digits without separators.
  virtual int ReadBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream* value);
  int ReadBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream& value) {
    return ReadBinaryStream(section, name, &value);
  }
  virtual void WriteBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream* value);
  void WriteBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream& value) {
    WriteBinaryStream(section, name, &value);
  }

  // The key names of a section / every section name / "key=value" lines of a
  // section; each replaces the list's content.
  virtual void ReadSection(const UnicodeString& section, TStrings* strings) = 0;
  virtual void ReadSections(TStrings* strings) = 0;
  virtual void ReadSectionValues(const UnicodeString& section, TStrings* strings) = 0;
  // A section exists when it has a key (as in the original).
  virtual bool SectionExists(const UnicodeString& section);
  virtual bool ValueExists(const UnicodeString& section, const UnicodeString& ident);
  virtual void EraseSection(const UnicodeString& section) = 0;
  virtual void DeleteKey(const UnicodeString& section, const UnicodeString& ident) = 0;
  virtual void UpdateFile() = 0;

 private:
  UnicodeString fileName_;
};

// How a file in the system code page takes a character the code page cannot hold.
enum class TIniTextRule {
  CodePage,            // as the platform: the character is written as '?'
  KeepEveryCharacter,  // the file becomes UTF-8 with a byte-order mark
};

class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(const UnicodeString& fileName, TIniTextRule rule = TIniTextRule::CodePage)
      : TCustomIniFile(fileName), rule_(rule) {}

  // Whether the file's text is one this engine writes or a person would edit:
  // every line blank, a comment, a section header "[name]" or a key line; no key
  // or other line before the first header; no section name twice and no key
  // twice in its section; no NUL character; at least one header. 0 when it is,
  // or when the file is missing; else the first line (from 1) that is not, or -1
  // for a text without any header (an empty file). Raises EIniFileException
  // "<file> を読み込めません" when the file cannot be read.
  int DamagedLine();
  // Whether the value a read of ident in section gives stands on the file's
  // last line with no line end after it: the engine ends every line it writes,
  // so such a value may have been cut short. False for a missing key or file;
  // raises as DamagedLine when the file cannot be read.
  bool ValueUnended(const UnicodeString& section, const UnicodeString& ident);

  UnicodeString ReadString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& def) override;
  void WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) override;
  void ReadSection(const UnicodeString& section, TStrings* strings) override;
  void ReadSections(TStrings* strings) override;
  void ReadSectionValues(const UnicodeString& section, TStrings* strings) override;
  // Removes the section's header and every line up to the next section.
  void EraseSection(const UnicodeString& section) override;
  void DeleteKey(const UnicodeString& section, const UnicodeString& ident) override;
  // Nothing to do: every write is already in the file.
  void UpdateFile() override {}

 private:
  TIniTextRule rule_;
};

// The same file held in memory: reads and changes work on the copy read when the
// object was made (a missing file is empty; a file that cannot be read raises
// EIniFileException "<file> を読み込めません"), with the rules above. UpdateFile
// writes the whole text at once, in the same way as a TIniFile write (a temporary
// file renamed over the file), so a set of changes reaches the file whole or not
// at all; it raises as a TIniFile write does.
class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(const UnicodeString& fileName);
  ~TMemIniFile() override;

  UnicodeString ReadString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& def) override;
  void WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) override;
  void ReadSection(const UnicodeString& section, TStrings* strings) override;
  void ReadSections(TStrings* strings) override;
  void ReadSectionValues(const UnicodeString& section, TStrings* strings) override;
  void EraseSection(const UnicodeString& section) override;
  void DeleteKey(const UnicodeString& section, const UnicodeString& ident) override;
  void UpdateFile() override;

 private:
  struct Text;
  std::unique_ptr<Text> text_;
};
