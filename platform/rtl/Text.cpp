// Text helpers and encodings.
#include <algorithm>
#include <cstring>

#include "Exception.h"
#include "SysUtils.h"

namespace rtl_detail {

// Upper case of one UTF-16 unit for the scripts the program may meet: ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width forms.
char16_t FoldUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // Latin-1 small letters sit 0x20 above their capitals, except 0xF7, the division sign, which has
  // no case pair. 0xDF lies below the range and is returned unchanged.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // In Latin Extended-A most pairs are adjacent units, and the letters outside the listed runs are
  // returned unchanged.
  if (c >= 0x100 && c <= 0x17F) {
    // In these runs the capital is the even unit, so clearing bit 0 gives it: 0x101 becomes 0x100,
    // and 0x100 stays 0x100.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return static_cast<char16_t>(c & ~1u);
    // In these runs the capital is the odd unit, so an even small letter steps down by one: 0x13A
    // becomes 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
    return c;
  }
  // Greek small alpha to omega are 0x20 above their capitals. Final sigma 0x3C2 goes to 0x3A3
  // because 0x3A2 is unassigned.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t{0x3A3} : static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  // The Cyrillic block 0x450 to 0x45F has its capitals 0x50 lower, at 0x400 to 0x40F.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

// This mirrors FoldUpper range by range. Lowering 0x3A3 gives 0x3C3, so a final sigma that is
// upper-cased and then lowered comes back as the ordinary sigma.
char16_t FoldLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return static_cast<char16_t>(c | 1u);
    // Here the capitals are odd, so an odd unit steps up by one to its small letter: 0x139 becomes
    // 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? static_cast<char16_t>(c + 1) : c;
    return c;
  }
  // 0x3A2 is skipped because it is unassigned. Otherwise its shift would produce final sigma.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
  return c;
}

}  // namespace rtl_detail

namespace {

// This folds ASCII only, so CompareText treats other letters, such as 'É' against 'é', as
// different.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Units are compared in order after folding. The result is the difference of the first unequal
// folded pair, otherwise the difference in length. For example, ("abc", "ABD") with AsciiUpper
// gives 'C' - 'D' = -1, and ("ab", "abc") gives -1.
template <typename Fold>
int CompareFolded(const std::u16string& a, const std::u16string& b, Fold fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = fold(a[i]), cb = fold(b[i]);
    if (ca != cb) return ca - cb;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

}  // namespace

UnicodeString Trim(const UnicodeString& s) { return s.Trim(); }
UnicodeString TrimLeft(const UnicodeString& s) { return s.TrimLeft(); }
UnicodeString TrimRight(const UnicodeString& s) { return s.TrimRight(); }
AnsiString Trim(const AnsiString& s) { return s.Trim(); }
AnsiString TrimLeft(const AnsiString& s) { return s.TrimLeft(); }
AnsiString TrimRight(const AnsiString& s) { return s.TrimRight(); }

UnicodeString UpperCase(const UnicodeString& s) { return s.UpperCase(); }
UnicodeString LowerCase(const UnicodeString& s) { return s.LowerCase(); }

UnicodeString AnsiUpperCase(const UnicodeString& s) {
  std::u16string r = s.str();
  for (auto& c : r) c = rtl_detail::FoldUpper(c);
  return UnicodeString(std::move(r));
}

UnicodeString AnsiLowerCase(const UnicodeString& s) {
  std::u16string r = s.str();
  for (auto& c : r) c = rtl_detail::FoldLower(c);
  return UnicodeString(std::move(r));
}

int CompareStr(const UnicodeString& a, const UnicodeString& b) {
  return CompareFolded(a.str(), b.str(), [](char16_t c) { return c; });
}
int CompareText(const UnicodeString& a, const UnicodeString& b) { return CompareFolded(a.str(), b.str(), AsciiUpper); }
bool SameStr(const UnicodeString& a, const UnicodeString& b) { return a == b; }
// Folding maps one unit to one unit, so texts of different lengths can never match. The length
// test skips the scan.
bool SameText(const UnicodeString& a, const UnicodeString& b) {
  return a.Length() == b.Length() && CompareText(a, b) == 0;
}
int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b) { return CompareStr(a, b); }
// FoldUpper makes case differences in Latin-1, Latin Extended-A, Greek, Cyrillic and full-width
// letters count as equal, not only ASCII.
int AnsiCompareText(const UnicodeString& a, const UnicodeString& b) {
  return CompareFolded(a.str(), b.str(), rtl_detail::FoldUpper);
}
bool AnsiSameStr(const UnicodeString& a, const UnicodeString& b) { return a == b; }
bool AnsiSameText(const UnicodeString& a, const UnicodeString& b) {
  return a.Length() == b.Length() && AnsiCompareText(a, b) == 0;
}

UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern, const UnicodeString& newPattern,
                            TReplaceFlags flags) {
  // An empty pattern would match at every position. It returns the text unchanged instead.
  if (oldPattern.IsEmpty()) return s;
  const bool all = flags.Contains(rfReplaceAll);
  const std::u16string& src = s.str();
  // The search runs on upper-cased copies but text is copied from src. This works because
  // AnsiUpperCase keeps each unit in place, so positions in hay match positions in src.
  std::u16string hay = flags.Contains(rfIgnoreCase) ? AnsiUpperCase(s).str() : src;
  std::u16string needle = flags.Contains(rfIgnoreCase) ? AnsiUpperCase(oldPattern).str() : oldPattern.str();
  std::u16string out;
  size_t pos = 0;
  while (true) {
    size_t hit = hay.find(needle, pos);
    if (hit == std::u16string::npos) break;
    out.append(src, pos, hit - pos);
    out += newPattern.str();
    // The search resumes past the whole match, so matches never overlap. Replacing "aa" in "aaa"
    // with all set gives one replacement and keeps the last 'a'.
    pos = hit + needle.size();
    if (!all) break;
  }
  out.append(src, pos, std::u16string::npos);
  return UnicodeString(std::move(out));
}

UnicodeString StringOfChar(char16_t c, int count) { return UnicodeString(c, count); }

// Each quote inside the text is doubled and the whole is wrapped in quotes: it's becomes 'it''s'.
UnicodeString AnsiQuotedStr(const UnicodeString& s, char16_t quote) {
  std::u16string r(1, quote);
  for (char16_t c : s.str()) {
    r.push_back(c);
    if (c == quote) r.push_back(c);
  }
  r.push_back(quote);
  return UnicodeString(std::move(r));
}

UnicodeString QuotedStr(const UnicodeString& s) { return AnsiQuotedStr(s, u'\''); }

// A doubled quote reads as one quote, and the first single quote ends the text. Anything after it
// is dropped: 'it''s'x gives it's. Text that does not start with quote is returned as is.
UnicodeString AnsiDequotedStr(const UnicodeString& s, char16_t quote) {
  const std::u16string& t = s.str();
  if (t.empty() || t[0] != quote) return s;
  std::u16string r;
  size_t i = 1;
  while (i < t.size()) {
    if (t[i] == quote) {
      if (i + 1 < t.size() && t[i + 1] == quote) {
        r.push_back(quote);
        i += 2;
        continue;
      }
      return UnicodeString(std::move(r));
    }
    r.push_back(t[i++]);
  }
  // No closing quote: the text stays as it was.
  return s;
}

int AnsiPos(const UnicodeString& sub, const UnicodeString& s) { return s.Pos(sub); }
int Pos(const UnicodeString& sub, const UnicodeString& s) { return s.Pos(sub); }
bool IsDelimiter(const UnicodeString& delimiters, const UnicodeString& s, int index) {
  return s.IsDelimiter(delimiters, index);
}
int LastDelimiter(const UnicodeString& delimiters, const UnicodeString& s) { return s.LastDelimiter(delimiters); }

// ---------------------------------------------------------------------------
// Encodings

namespace {

// Reads and writes the system code page through the CP932 converters, with their U+FFFD and '?'
// replacements.
class AnsiEncoding : public TEncoding {
 public:
  TBytes GetBytes(const UnicodeString& s) const override {
    std::string b = rtl_detail::Utf16ToCp932(s.str());
    return TBytes(b.begin(), b.end());
  }
  UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
    return UnicodeString(rtl_detail::Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), count)));
  }
  int CodePage() const override { return 932; }
};

class AsciiEncoding : public TEncoding {
 public:
  TBytes GetBytes(const UnicodeString& s) const override {
    TBytes b;
    b.reserve(static_cast<size_t>(s.Length()));
    // Each UTF-16 unit becomes one byte, so a surrogate pair turns into two '?' bytes.
    for (char16_t c : s.str()) b.push_back(c < 0x80 ? static_cast<uint8_t>(c) : '?');
    return b;
  }
  UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
    std::u16string r;
    r.reserve(count);
    for (size_t i = 0; i < count; ++i) r.push_back(bytes[i] < 0x80 ? bytes[i] : u'?');
    return UnicodeString(std::move(r));
  }
  int CodePage() const override { return 20127; }
};

class Utf8Encoding : public TEncoding {
 public:
  // GetBytes does not include the preamble; GetPreamble supplies it on request.
  TBytes GetBytes(const UnicodeString& s) const override {
    std::string b = s.Utf8();
    return TBytes(b.begin(), b.end());
  }
  UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
    return UnicodeString(rtl_detail::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), count)));
  }
  TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
  int CodePage() const override { return 65001; }
};

// Each UTF-16 unit is written as two bytes in the chosen order, with surrogates passed through
// unchanged.
class Utf16Encoding : public TEncoding {
 public:
  explicit Utf16Encoding(bool bigEndian) : big_(bigEndian) {}
  TBytes GetBytes(const UnicodeString& s) const override {
    TBytes b;
    b.reserve(static_cast<size_t>(s.Length()) * 2);
    for (char16_t c : s.str()) {
      uint8_t lo = static_cast<uint8_t>(c & 0xFF), hi = static_cast<uint8_t>(c >> 8);
      b.push_back(big_ ? hi : lo);
      b.push_back(big_ ? lo : hi);
    }
    return b;
  }
  UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
    std::u16string r;
    // The extra unit leaves room for the replacement character of an odd trailing byte.
    r.reserve(count / 2 + 1);
    for (size_t i = 0; i + 1 < count; i += 2)
      r.push_back(big_ ? static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])
                       : static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    // A lone trailing byte cannot form a unit. Little-endian bytes 41 00 42 decode to "A" followed
    // by U+FFFD.
    if (count % 2) r.push_back(u'\uFFFD');
    return UnicodeString(std::move(r));
  }
  TBytes GetPreamble() const override { return big_ ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE}; }
  int CodePage() const override { return big_ ? 1201 : 1200; }

 private:
  bool big_;
};

// These single instances back the TEncoding static pointers below. Callers share them and must not
// delete them.
AnsiEncoding ansiEncoding;
AsciiEncoding asciiEncoding;
Utf8Encoding utf8Encoding;
Utf16Encoding utf16Le(false);
Utf16Encoding utf16Be(true);

}  // namespace

// Default is the ANSI (CP932) encoding, so text without a byte-order mark is taken in the system
// code page.
TEncoding* const TEncoding::Default = &ansiEncoding;
TEncoding* const TEncoding::ANSI = &ansiEncoding;
TEncoding* const TEncoding::ASCII = &asciiEncoding;
TEncoding* const TEncoding::UTF8 = &utf8Encoding;
TEncoding* const TEncoding::Unicode = &utf16Le;
TEncoding* const TEncoding::BigEndianUnicode = &utf16Be;

// The 3-byte UTF-8 mark is tested first, then the UTF-16 little-endian and big-endian marks. With
// no mark the result is null with a preamble size of 0. preambleSize may be null when the caller
// needs only the encoding.
TEncoding* TEncoding::DetectBom(const uint8_t* buf, size_t size, size_t* preambleSize) {
  size_t n = 0;
  TEncoding* e = nullptr;
  if (size >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) {
    e = UTF8;
    n = 3;
  } else if (size >= 2 && buf[0] == 0xFF && buf[1] == 0xFE) {
    e = Unicode;
    n = 2;
  } else if (size >= 2 && buf[0] == 0xFE && buf[1] == 0xFF) {
    e = BigEndianUnicode;
    n = 2;
  }
  if (preambleSize) *preambleSize = n;
  return e;
}
