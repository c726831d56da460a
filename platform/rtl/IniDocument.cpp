// The INI engine's text in memory: splitting, classifying, reading and changing
// lines.
#include "IniDocument.h"

#include <cstdint>
#include <set>

#include "Classes.h"
#include "SysUtils.h"
#include "System.h"

namespace rtl_detail {
char16_t FoldUpper(char16_t c);
}

namespace rtl_ini {

namespace {

// Unquoted cuts every value it returns to this many characters.
constexpr size_t kMaxValueLength = 2047;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Drops only spaces and tabs from both ends; other whitespace stays, so u"\t a " gives u"a".
std::u16string_view Trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Where the trimmed part [b, e) of text stands.
void Place(std::u16string_view text, size_t b, size_t e, uint32_t& at, uint32_t& length) {
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  // Offsets into the line rather than copies, so Name and Value later cut the text straight from
  // the stored line.
  at = static_cast<uint32_t>(b);
  length = static_cast<uint32_t>(e - b);
}

// The tests run in order on the trimmed text: nothing left is Blank; a leading ';' or '#' is
// Comment; a leading '[' is Section; otherwise the line is Key when it holds '=' and Other when it
// does not.
Line ClassifyText(std::u16string_view raw) {
  Line l;
  size_t b = 0, e = raw.size();
  while (b < e && IsBlank(raw[b])) ++b;
  while (e > b && IsBlank(raw[e - 1])) --e;
  if (b == e) {
    l.kind = LineKind::Blank;
  } else if (raw[b] == u';' || raw[b] == u'#') {
    l.kind = LineKind::Comment;
  } else if (raw[b] == u'[') {
    l.kind = LineKind::Section;
    // The name runs to the last ']' of the trimmed text, or to its end when there is none; "  [
    // Main ] " gives nameAt 4 and nameLength 4.
    size_t close = raw.substr(0, e).rfind(u']');
    Place(raw, b + 1, close == std::u16string_view::npos || close <= b ? e : close, l.nameAt, l.nameLength);
  } else {
    // Only the first '=' splits the line, so "a=b=c" gives the key "a" and the value "b=c".
    size_t eq = raw.substr(0, e).find(u'=', b);
    if (eq == std::u16string_view::npos) {
      l.kind = LineKind::Other;
    } else {
      l.kind = LineKind::Key;
      Place(raw, b, eq, l.nameAt, l.nameLength);
      Place(raw, eq + 1, e, l.valueAt, l.valueLength);
    }
  }
  return l;
}

// The same name without regard to case, as AnsiSameText tells.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && rtl_detail::FoldUpper(a[i]) != rtl_detail::FoldUpper(b[i])) return false;
  return true;
}

// Splits a file's bytes into lines.
void Parse(const std::string& bytes, IniText& out) {
  out = IniText();
  out.existed = true;
  const auto* u = reinterpret_cast<const uint8_t*>(bytes.data());
  // A UTF-16LE file is decoded whole and then split; other files are split as bytes, and each line
  // is decoded on its own.
  if (bytes.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
    out.encoding = FileEncoding::Utf16Le;
    std::u16string text = TEncoding::Unicode->GetString(u + 2, bytes.size() - 2).str();
    size_t p = 0;
    while (p < text.size()) {
      size_t start = p;
      while (p < text.size() && text[p] != u'\r' && text[p] != u'\n') ++p;
      out.lines.push_back(text.substr(start, p - start));
      out.raw.emplace_back(std::nullopt);  // UTF-16 units encode back exactly
      // CRLF, a lone CR and a lone LF each end one line, so "a\r\rb" gives "a", "" and "b".
      if (p < text.size() && text[p] == u'\r') ++p;
      if (p < text.size() && text[p] == u'\n') ++p;
    }
    // Tells whether the text ended without a line break; empty text counts as ended.
    out.lastLineOpen = !text.empty() && text.back() != u'\r' && text.back() != u'\n';
    return;
  }
  size_t p = 0;
  if (bytes.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    out.encoding = FileEncoding::Utf8Bom;
    p = 3;
  }
  // CR and LF bytes never occur inside a CP932 or UTF-8 character.
  while (p < bytes.size()) {
    size_t start = p;
    while (p < bytes.size() && bytes[p] != '\r' && bytes[p] != '\n') ++p;
    std::string line = bytes.substr(start, p - start);
    out.lines.push_back(out.encoding == FileEncoding::Utf8Bom ? rtl_detail::Utf8ToUtf16(line)
                                                              : rtl_detail::Cp932ToUtf16(line));
    out.raw.emplace_back(std::move(line));
    if (p < bytes.size() && bytes[p] == '\r') ++p;
    if (p < bytes.size() && bytes[p] == '\n') ++p;
  }
  // A file that holds only a UTF-8 BOM yields no lines, and lastLineOpen stays false.
  out.lastLineOpen = !out.lines.empty() && bytes.back() != '\r' && bytes.back() != '\n';
}

// Ansi goes to CP932, UTF-8 files get UTF-8, and UTF-16 files get little-endian units without a
// BOM.
std::string EncodeLine(FileEncoding e, std::u16string_view text) {
  switch (e) {
    case FileEncoding::Utf16Le: {
      TBytes b = TEncoding::Unicode->GetBytes(UnicodeString(text));
      return std::string(b.begin(), b.end());
    }
    case FileEncoding::Utf8Bom: return rtl_detail::Utf16ToUtf8(text);
    case FileEncoding::Ansi: break;
  }
  return rtl_detail::Utf16ToCp932(text);
}

// True when the system code page holds the text: it reads back the same.
bool CodePageHolds(std::u16string_view text) {
  // Text below 0x80 passes without conversion; anything else must survive a trip to CP932 and back
  // unchanged.
  for (char16_t c : text)
    if (c >= 0x80) return rtl_detail::Cp932ToUtf16(rtl_detail::Utf16ToCp932(text)) == text;
  return true;
}

std::string Encode(const IniText& t, bool keepEveryCharacter) {
  FileEncoding encoding = t.encoding;
  bool whole = false;  // every line encoded anew, none kept as its bytes
  // In an Ansi file, the first line without kept bytes that CP932 cannot hold moves the whole file
  // to UTF-8 with a BOM.
  if (keepEveryCharacter && encoding == FileEncoding::Ansi)
    for (size_t i = 0; i < t.lines.size() && !whole; ++i)
      if (!t.raw[i] && !CodePageHolds(t.lines[i])) {
        encoding = FileEncoding::Utf8Bom;
        whole = true;
      }
  std::string out;
  if (encoding == FileEncoding::Utf16Le) out = std::string("\xFF\xFE", 2);
  if (encoding == FileEncoding::Utf8Bom) out = "\xEF\xBB\xBF";
  const std::string lineEnd = EncodeLine(encoding, u"\r\n");
  for (size_t i = 0; i < t.lines.size(); ++i) {
    // Once the encoding has changed, the kept CP932 bytes no longer fit, so every line is encoded
    // again from its text.
    out += t.raw[i] && !whole ? *t.raw[i] : EncodeLine(encoding, t.lines[i]);
    // Every line, the last one too, ends with CRLF in the file's encoding, so a file whose last
    // line was open gains a line end.
    out += lineEnd;
  }
  return out;
}

// A key line with a new value (line: the key as read, "=" and the value); the key
// keeps the bytes it had in the file, unless the value must be kept whole where
// the file's code page cannot hold it (the line is then encoded with the file).
void ReplaceValue(IniText& t, size_t i, std::u16string line, std::u16string_view value, bool keepEveryCharacter) {
  t.lastLineOpen = false;
  const std::optional<std::string>& raw = t.raw[i];
  // The key's original bytes are kept when they exist and contain '=', and the value fits the
  // file's code page or need not be kept whole.
  if (raw && !(keepEveryCharacter && t.encoding == FileEncoding::Ansi && !CodePageHolds(value))) {
    size_t eq = raw->find('=');
    size_t b = 0, e = eq == std::string::npos ? 0 : eq;
    while (b < e && ((*raw)[b] == ' ' || (*raw)[b] == '\t')) ++b;
    while (e > b && ((*raw)[e - 1] == ' ' || (*raw)[e - 1] == '\t')) --e;
    if (eq != std::string::npos) {
      // Blanks around the kept key and around '=' are dropped, so the bytes "  Name = x" with the
      // value "y" become "Name=y".
      t.raw[i] = raw->substr(b, e - b) + "=" + EncodeLine(t.encoding, value);
      t.lines[i] = std::move(line);
      return;
    }
  }
  t.lines[i] = std::move(line);
  t.raw[i] = std::nullopt;
}

// The result is parallel to t.lines, one Line per index; every change below keeps lines_ and
// text_.lines the same length and order.
std::vector<Line> ClassifyAll(const IniText& t) {
  std::vector<Line> r;
  r.reserve(t.lines.size());
  for (const auto& l : t.lines) r.push_back(ClassifyText(l));
  return r;
}

std::u16string Unquoted(std::u16string_view v) {
  // Strips one matching pair of double or single quotes, so 'a b' gives a b, while "a' and a lone
  // quote stay as they are.
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return std::u16string(v.substr(0, kMaxValueLength));
}

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; }

// A line break, or a NUL where the platform's strings end.
bool HasLineEnd(std::u16string_view s) {
  for (char16_t c : s)
    if (IsLineEnd(c)) return true;
  return false;
}

}  // namespace

IniDocument::IniDocument(const std::string& bytes) {
  Parse(bytes, text_);
  lines_ = ClassifyAll(text_);
}

bool IniDocument::Named(size_t i, LineKind kind, std::u16string_view name) const {
  return lines_[i].kind == kind && lines_[i].nameLength == name.size() && SameName(Name(i), name);
}

std::u16string_view IniDocument::Name(size_t i) const {
  return std::u16string_view(text_.lines[i]).substr(lines_[i].nameAt, lines_[i].nameLength);
}

std::u16string_view IniDocument::Value(size_t i) const {
  return std::u16string_view(text_.lines[i]).substr(lines_[i].valueAt, lines_[i].valueLength);
}

int IniDocument::FindSection(std::u16string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (Named(i, LineKind::Section, section)) return static_cast<int>(i);
  return -1;
}

// Returns the index of the next section header, or lines_.size(); the section's lines lie strictly
// between header and this index.
size_t IniDocument::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
  return i;
}

// Needed after any change to line i, since the offsets in lines_[i] point into the old text.
void IniDocument::Classify(size_t i) { lines_[i] = ClassifyText(text_.lines[i]); }

std::string IniDocument::Encode() const { return rtl_ini::Encode(text_, keepEveryCharacter_); }

// Gives the 1-based number of the first line that breaks the rules: a NUL, a header without ']' or
// without a name, a repeated section, a key before any header or repeated within its section, or
// an Other line.
std::optional<size_t> IniDocument::Damage() const {
  if (!text_.existed) return std::nullopt;
  std::set<std::u16string> sections, keys;
  // Section and key names are compared after AnsiUpperCase, so "Main" and "MAIN" count as the same
  // name.
  auto folded = [](std::u16string_view name) { return AnsiUpperCase(UnicodeString(name)).str(); };
  bool header = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::u16string& text = text_.lines[i];
    const size_t number = i + 1;
    if (text.find(u'\0') != std::u16string::npos) return number;
    switch (lines_[i].kind) {
      case LineKind::Blank:
      case LineKind::Comment: break;
      case LineKind::Section:
        if (text.find(u']') == std::u16string::npos || Name(i).empty()) return number;  // cut, or no name
        if (!sections.insert(folded(Name(i))).second) return number;
        // Key names only need to be unique within one section.
        keys.clear();
        header = true;
        break;
      case LineKind::Key:
        if (!header || !keys.insert(folded(Name(i))).second) return number;
        break;
      case LineKind::Other: return number;
    }
  }
  // A file with no header at all, even an empty one, gives 0 rather than a line number.
  if (!header) return size_t{0};
  return std::nullopt;
}

int IniDocument::ValueLine(const std::u16string& section, const std::u16string& ident) const {
  const std::u16string_view sec = Trimmed(section), key = Trimmed(ident);
  bool inSection = false;
  // Searching stops at the header that follows the first matching section, so a key found only in
  // a later section of the same name, or before any header, is never returned.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::Section) {
      if (inSection) return -1;  // only the first section of that name counts
      inSection = SameName(Name(i), sec);
    } else if (inSection && Named(i, LineKind::Key, key)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool IniDocument::ReadString(const std::u16string& section, const std::u16string& ident, std::u16string& value) const {
  const int i = ValueLine(section, ident);
  if (i < 0) return false;
  value = Unquoted(Value(static_cast<size_t>(i)));
  return true;
}

bool IniDocument::ValueUnended(const std::u16string& section, const std::u16string& ident) const {
  const int i = ValueLine(section, ident);
  // True only when the key sits on the last line and the file ended there without a line break.
  return i >= 0 && static_cast<size_t>(i) + 1 == lines_.size() && text_.lastLineOpen;
}

std::vector<std::u16string> IniDocument::ReadSection(const std::u16string& section) const {
  std::vector<std::u16string> keys;
  int header = FindSection(Trimmed(section));
  if (header < 0) return keys;
  size_t end = SectionEnd(header);
  // Names come back as written and in file order, repeats included.
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (lines_[i].kind == LineKind::Key) keys.emplace_back(Name(i));
  return keys;
}

std::vector<std::u16string> IniDocument::ReadSections() const {
  std::vector<std::u16string> seen;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != LineKind::Section) continue;
    bool dup = false;
    // Keeps the first spelling of each name, in order of first appearance.
    for (const auto& s : seen)
      if (SameName(s, Name(i))) dup = true;
    if (!dup) seen.emplace_back(Name(i));
  }
  return seen;
}

std::vector<std::u16string> IniDocument::ReadSectionValues(const std::u16string& section) const {
  std::vector<std::u16string> values;
  int header = FindSection(Trimmed(section));
  if (header < 0) return values;
  size_t end = SectionEnd(header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind != LineKind::Key) continue;
    // A repeated key shows the value a read gives: the first one's.
    std::u16string_view value = Value(i);
    // The first earlier key line with the same name decides, so [S] a=1 a=2 yields "a=1" twice.
    for (size_t j = static_cast<size_t>(header) + 1; j < i; ++j)
      if (lines_[j].kind == LineKind::Key && SameName(Name(j), Name(i))) {
        value = Value(j);
        break;
      }
    values.push_back(std::u16string(Name(i)) + u"=" + Unquoted(value));
  }
  return values;
}

IniDocument::Change IniDocument::WriteString(const std::u16string& section, const std::u16string& ident,
                                             const std::u16string& value) {
  const std::u16string_view sec = Trimmed(section);
  const std::u16string_view key = Trimmed(ident);
  // Keys holding '=' or starting with ';', '#' or '[' would read back as another kind of line, so
  // they are refused.
  if (HasLineEnd(sec) || HasLineEnd(key) || key.find(u'=') != std::u16string_view::npos ||
      (!key.empty() && (key[0] == u';' || key[0] == u'#' || key[0] == u'[')))
    return Change::Refused;
  size_t cut = 0;
  while (cut < value.size() && !IsLineEnd(value[cut])) ++cut;
  // The value is cut at its first CR, LF or NUL and trimmed, so u"  a b\r\nc" is stored as "a b".
  const std::u16string_view val = Trimmed(std::u16string_view(value).substr(0, cut));
  // A key line, made in one piece.
  auto keyLine = [&](std::u16string_view name) {
    std::u16string line;
    line.reserve(name.size() + 1 + val.size());
    line.append(name).append(1, u'=').append(val);
    return line;
  };

  // Only the lines added or changed are classified again.
  int header = FindSection(sec);
  // A missing section is added at the end of the text, as a header line followed by the key line.
  if (header < 0) {
    text_.Append(std::u16string(u"[").append(sec).append(1, u']'));
    text_.Append(keyLine(key));
    lines_.reserve(text_.lines.capacity());
    lines_.push_back(ClassifyText(text_.lines[text_.lines.size() - 2]));
    lines_.push_back(ClassifyText(text_.lines.back()));
    return Change::Changed;
  }
  size_t insertAt = static_cast<size_t>(header) + 1;
  for (size_t i = insertAt; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i) {
    // New keys go after the section's last Key or Other line, ahead of any trailing blank and
    // comment lines; with a header at 0, a key at 1, a blank at 2 and a header at 3, insertAt is
    // 2.
    if (lines_[i].kind == LineKind::Key || lines_[i].kind == LineKind::Other) insertAt = i + 1;
    if (Named(i, LineKind::Key, key)) {
      // Only the first matching key is changed, and its name keeps the case it has in the file.
      std::u16string line = keyLine(Name(i));
      // A line that would come out identical reports None, so nothing needs writing.
      if (text_.existed && line == text_.lines[i]) return Change::None;  // already so
      ReplaceValue(text_, i, std::move(line), val, keepEveryCharacter_);
      Classify(i);
      return Change::Changed;
    }
  }
  text_.Insert(insertAt, keyLine(key));
  lines_.reserve(text_.lines.capacity());
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), ClassifyText(text_.lines[insertAt]));
  return Change::Changed;
}

IniDocument::Change IniDocument::EraseSection(const std::u16string& section) {
  // Removes the header and all lines up to the next header, comments included; later sections of
  // the same name stay.
  int header = FindSection(Trimmed(section));
  if (header < 0) return Change::None;
  const size_t end = SectionEnd(header);
  text_.Erase(static_cast<size_t>(header), end);
  lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
  return Change::Changed;
}

IniDocument::Change IniDocument::DeleteKey(const std::u16string& section, const std::u16string& ident) {
  int header = FindSection(Trimmed(section));
  if (header < 0) return Change::None;
  size_t end = SectionEnd(header);
  const std::u16string_view key = Trimmed(ident);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    // Only the first matching key line of the first matching section goes; any repeats remain.
    if (Named(i, LineKind::Key, key)) {
      text_.Erase(i, i + 1);
      lines_.erase(lines_.begin() + static_cast<long>(i));
      return Change::Changed;
    }
  }
  return Change::None;
}

}  // namespace rtl_ini
