// The INI engine's text in memory: splitting, classifying, reading and changing
// lines.
#include "IniDocument.h"

#include <cstdint>

#include "Classes.h"
#include "SysUtils.h"
#include "System.h"

namespace rtl_ini {

namespace {

constexpr size_t kMaxValueLength = 2047;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string TrimBlanks(const std::u16string& s, size_t b = 0, size_t e = std::u16string::npos) {
  if (e == std::u16string::npos || e > s.size()) e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

Line Classify(const std::u16string& raw) {
  Line l;
  std::u16string t = TrimBlanks(raw);
  if (t.empty()) {
    l.kind = LineKind::Blank;
  } else if (t[0] == u';' || t[0] == u'#') {
    l.kind = LineKind::Comment;
  } else if (t[0] == u'[') {
    l.kind = LineKind::Section;
    size_t close = t.rfind(u']');
    l.name = TrimBlanks(t, 1, close == std::u16string::npos || close == 0 ? t.size() : close);
  } else {
    size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) {
      l.kind = LineKind::Other;
    } else {
      l.kind = LineKind::Key;
      l.name = TrimBlanks(t, 0, eq);
      l.value = TrimBlanks(t, eq + 1);
    }
  }
  return l;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && AnsiCompareText(UnicodeString(a), UnicodeString(b)) == 0;
}

// Splits a file's bytes into lines.
void Parse(const std::string& bytes, IniText& out) {
  out = IniText();
  out.existed = true;
  const auto* u = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
    out.encoding = FileEncoding::Utf16Le;
    std::u16string text = TEncoding::Unicode->GetString(u + 2, bytes.size() - 2).str();
    size_t p = 0;
    while (p < text.size()) {
      size_t start = p;
      while (p < text.size() && text[p] != u'\r' && text[p] != u'\n') ++p;
      out.lines.push_back(text.substr(start, p - start));
      out.raw.emplace_back(std::nullopt);  // UTF-16 units encode back exactly
      if (p < text.size() && text[p] == u'\r') ++p;
      if (p < text.size() && text[p] == u'\n') ++p;
    }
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
}

std::string EncodeLine(FileEncoding e, const std::u16string& text) {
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

std::string Encode(const IniText& t) {
  std::string out;
  if (t.encoding == FileEncoding::Utf16Le) out = std::string("\xFF\xFE", 2);
  if (t.encoding == FileEncoding::Utf8Bom) out = "\xEF\xBB\xBF";
  const std::string lineEnd = EncodeLine(t.encoding, u"\r\n");
  for (size_t i = 0; i < t.lines.size(); ++i) {
    out += t.raw[i] ? *t.raw[i] : EncodeLine(t.encoding, t.lines[i]);
    out += lineEnd;
  }
  return out;
}

// A key line with a new value; the key keeps the bytes it had in the file.
void ReplaceValue(IniText& t, size_t i, const std::u16string& key, const std::u16string& value) {
  const std::optional<std::string>& raw = t.raw[i];
  if (raw) {
    size_t eq = raw->find('=');
    size_t b = 0, e = eq == std::string::npos ? 0 : eq;
    while (b < e && ((*raw)[b] == ' ' || (*raw)[b] == '\t')) ++b;
    while (e > b && ((*raw)[e - 1] == ' ' || (*raw)[e - 1] == '\t')) --e;
    if (eq != std::string::npos) {
      t.raw[i] = raw->substr(b, e - b) + "=" + EncodeLine(t.encoding, value);
      t.lines[i] = key + u"=" + value;
      return;
    }
  }
  t.lines[i] = key + u"=" + value;
  t.raw[i] = std::nullopt;
}

// The index of the first header of section, or -1.
int FindSection(const std::vector<Line>& lines, const std::u16string& section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// One past the last line of the section starting at header.
size_t SectionEnd(const std::vector<Line>& lines, int header) {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
  return i;
}

std::vector<Line> ClassifyAll(const IniText& t) {
  std::vector<Line> r;
  r.reserve(t.lines.size());
  for (const auto& l : t.lines) r.push_back(Classify(l));
  return r;
}

std::u16string Unquoted(std::u16string v) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  if (v.size() > kMaxValueLength) v.resize(kMaxValueLength);
  return v;
}

bool HasLineBreak(const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos; }

}  // namespace

IniDocument::IniDocument(const std::string& bytes) {
  Parse(bytes, text_);
  lines_ = ClassifyAll(text_);
}

std::string IniDocument::Encode() const { return rtl_ini::Encode(text_); }

bool IniDocument::ReadString(const std::u16string& section, const std::u16string& ident, std::u16string& value) const {
  const std::u16string sec = TrimBlanks(section), key = TrimBlanks(ident);
  bool inSection = false;
  for (const Line& l : lines_) {
    if (l.kind == LineKind::Section) {
      if (inSection) return false;  // only the first section of that name counts
      inSection = SameName(l.name, sec);
    } else if (inSection && l.kind == LineKind::Key && SameName(l.name, key)) {
      value = Unquoted(l.value);
      return true;
    }
  }
  return false;
}

std::vector<std::u16string> IniDocument::ReadSection(const std::u16string& section) const {
  std::vector<std::u16string> keys;
  int header = FindSection(lines_, TrimBlanks(section));
  if (header < 0) return keys;
  size_t end = SectionEnd(lines_, header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (lines_[i].kind == LineKind::Key) keys.push_back(lines_[i].name);
  return keys;
}

std::vector<std::u16string> IniDocument::ReadSections() const {
  std::vector<std::u16string> seen;
  for (const Line& l : lines_) {
    if (l.kind != LineKind::Section) continue;
    bool dup = false;
    for (const auto& s : seen)
      if (SameName(s, l.name)) dup = true;
    if (!dup) seen.push_back(l.name);
  }
  return seen;
}

std::vector<std::u16string> IniDocument::ReadSectionValues(const std::u16string& section) const {
  std::vector<std::u16string> values;
  int header = FindSection(lines_, TrimBlanks(section));
  if (header < 0) return values;
  size_t end = SectionEnd(lines_, header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind != LineKind::Key) continue;
    // A repeated key shows the value a read gives: the first one's.
    std::u16string value = lines_[i].value;
    for (size_t j = static_cast<size_t>(header) + 1; j < i; ++j)
      if (lines_[j].kind == LineKind::Key && SameName(lines_[j].name, lines_[i].name)) {
        value = lines_[j].value;
        break;
      }
    values.push_back(lines_[i].name + u"=" + Unquoted(value));
  }
  return values;
}

IniDocument::Change IniDocument::WriteString(const std::u16string& section, const std::u16string& ident,
                                             const std::u16string& value) {
  std::u16string sec = TrimBlanks(section);
  std::u16string key = TrimBlanks(ident);
  if (HasLineBreak(sec) || HasLineBreak(key) || key.find(u'=') != std::u16string::npos ||
      (!key.empty() && (key[0] == u';' || key[0] == u'#' || key[0] == u'[')))
    return Change::Refused;
  std::u16string val = value;
  size_t br = val.find_first_of(u"\r\n");
  if (br != std::u16string::npos) val.resize(br);
  val = TrimBlanks(val);

  int header = FindSection(lines_, sec);
  if (header < 0) {
    text_.Append(u"[" + sec + u"]");
    text_.Append(key + u"=" + val);
  } else {
    size_t end = SectionEnd(lines_, header);
    size_t insertAt = static_cast<size_t>(header) + 1;
    bool replaced = false;
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
      if (lines_[i].kind == LineKind::Key || lines_[i].kind == LineKind::Other) insertAt = i + 1;
      if (lines_[i].kind == LineKind::Key && SameName(lines_[i].name, key)) {
        if (text_.existed && lines_[i].name + u"=" + val == text_.lines[i]) return Change::None;  // already so
        ReplaceValue(text_, i, lines_[i].name, val);
        replaced = true;
        break;
      }
    }
    if (!replaced) text_.Insert(insertAt, key + u"=" + val);
  }
  lines_ = ClassifyAll(text_);
  return Change::Changed;
}

IniDocument::Change IniDocument::EraseSection(const std::u16string& section) {
  int header = FindSection(lines_, TrimBlanks(section));
  if (header < 0) return Change::None;
  text_.Erase(static_cast<size_t>(header), SectionEnd(lines_, header));
  lines_ = ClassifyAll(text_);
  return Change::Changed;
}

IniDocument::Change IniDocument::DeleteKey(const std::u16string& section, const std::u16string& ident) {
  int header = FindSection(lines_, TrimBlanks(section));
  if (header < 0) return Change::None;
  size_t end = SectionEnd(lines_, header);
  std::u16string key = TrimBlanks(ident);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::Key && SameName(lines_[i].name, key)) {
      text_.Erase(i, i + 1);
      lines_ = ClassifyAll(text_);
      return Change::Changed;
    }
  }
  return Change::None;
}

}  // namespace rtl_ini
