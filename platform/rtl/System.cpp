/*
 * Converts text between CP932, UTF-8 and UTF-16, parses integer and floating point text, and
 * implements the members of UnicodeString and AnsiString. CP932 goes through one iconv converter
 * per thread and direction, with all-ASCII text copied without it. UTF-8 and UTF-16 are converted
 * by hand, and each bad sequence gives U+FFFD. Integer text is read into a sign and a 64-bit
 * magnitude by ParseIntegerText, then range-checked for the target width by FitSigned. The string
 * members share templates that use 1-based indexes, and AnsiString's number conversions go through
 * UnicodeString.
 */
#include "System.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include "Exception.h"

namespace rtl_detail {
namespace {

// True when every byte is below 0x80; such text is the same in CP932 and UTF-16, so the callers
// skip iconv. Empty text counts as ASCII.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

// One converter per thread and direction: an iconv descriptor is not thread-safe.
class Converter {
 public:
  // iconv_open gives (iconv_t)-1 when it fails; ok() tests for that, and the destructor closes
  // only a descriptor that opened.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [*src, *src + *left) as decodes; appends the output to out.
  // Returns false when it stopped at an invalid or incomplete sequence.
  bool Convert(const char** src, size_t* left, std::string& out) {
    // Calling iconv with null buffers resets the shift state, so a sequence an earlier call
    // stopped at leaves nothing behind.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[4096];
    while (*left > 0) {
      char* in = const_cast<char*>(*src);
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      // iconv moves in and *left past what it consumed, and dst past what it wrote, so both are
      // read back after each call.
      size_t r = iconv(cd_, &in, left, &dst, &dstLeft);
      *src = in;
      out.append(buf, static_cast<size_t>(dst - buf));
      // E2BIG only means buf filled up; its content is already appended, so the loop goes on. Any
      // other error (an invalid or incomplete sequence) stops with *src at the offending byte.
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string Cp932ToUtf16(std::string_view bytes) {
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  // Each thread opens its own descriptor on first use and keeps it for the thread's life.
  thread_local Converter conv("UTF-16LE", "CP932");
  std::u16string result;
  // If the converter could not be opened, non-ASCII text comes back empty.
  if (!conv.ok()) return result;
  std::string out;
  const char* src = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    out.clear();
    bool whole = conv.Convert(&src, &left, out);
    // The output bytes are UTF-16LE, low byte first: bytes 0x42 0x30 give U+3042.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
      result.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(out[i]) | (static_cast<unsigned char>(out[i + 1]) << 8)));
    if (!whole) {
      // One replacement character per undecodable byte.
      result.push_back(u'\uFFFD');
      // Only the byte iconv stopped at is skipped; the next byte is then read as the start of a
      // fresh character.
      ++src;
      --left;
    }
  }
  return result;
}

std::string Utf16ToCp932(std::u16string_view text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  thread_local Converter conv("CP932", "UTF-16LE");
  std::string result;
  if (!conv.ok()) return result;
  std::string in;
  // The text is laid out as UTF-16LE bytes, low byte first, to match the converter's source
  // encoding.
  in.reserve(text.size() * 2);
  for (char16_t c : text) {
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  const char* src = in.data();
  size_t left = in.size();
  while (left > 0) {
    // Convert returns true only once all input is consumed.
    if (conv.Convert(&src, &left, result)) break;
    // A character CP932 cannot hold: '?' for it, a surrogate pair counting as one.
    result.push_back('?');
    // A high surrogate (D800 to DBFF) skips its pair too, 4 bytes, so one '?' stands for the whole
    // character. The min keeps the step within what is left.
    size_t step = 2;
    if (left >= 4) {
      char16_t c =
          static_cast<char16_t>(static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8));
      if (c >= 0xD800 && c < 0xDC00) step = 4;
    }
    step = std::min(step, left);
    src += step;
    left -= step;
  }
  return result;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  // ASCII (names, numbers, most paths) is itself in either encoding: copied
  // while checked, in one pass.
  std::u16string out(s.size(), u'\0');
  char16_t* o = out.data();
  unsigned bits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    bits |= c;
    o[i] = c;
  }
  // bits is the OR of every byte, so below 0x80 means all ASCII and the copy already made is the
  // result.
  if (bits < 0x80) return out;
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    // The lead byte's high bits give the sequence length n and the payload bits to keep.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      // A continuation byte, or a byte 0xF8 and above, in lead position gives one U+FFFD and the
      // next byte is tried.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // A sequence cut short by the end of the text gives one U+FFFD per remaining lead attempt.
    if (i + n > s.size()) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // On a bad continuation byte only the lead is skipped, so the byte that broke the sequence is
    // read again as a possible lead.
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += n;
    // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600 after the
    // subtraction, then 0xD800 + 0x3D and 0xDC00 + 0x200, that is D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Wraps the overload that fills an existing string, which can reuse that string's storage.
std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  Utf16ToUtf8(s, out);
  return out;
}

void Utf16ToUtf8(std::u16string_view s, std::string& out) {
  // ASCII is itself in either encoding: copied while checked, in one pass.
  out.resize(s.size());
  char* o = out.data();
  unsigned bits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    bits |= s[i];
    o[i] = static_cast<char>(s[i]);
  }
  // All ASCII: the narrowed copy is already correct; otherwise the cut-down copy is thrown away
  // and rebuilt.
  if (bits < 0x80) return;
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A lone surrogate of either kind becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    // One byte below 0x80, two below 0x800, three below 0x10000 and four above.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace rtl_detail

// ---------------------------------------------------------------------------
// Number parsing

namespace rtl_detail {

namespace {

// An integer text: blanks, a sign, "$", "0x" or "x" for hexadecimal, digits.
// The magnitude, when it fits 64 bits.
struct IntegerText {
  bool negative = false;
  bool hex = false;
  unsigned long long magnitude = 0;
};

// Blanks and tabs are skipped only before the text, so "12 " fails. The sign comes before the
// prefix, so "-$FF" reads as negative 255. A text with no digits after the sign and prefix ("",
// "-", "$", "0x") fails.
bool ParseIntegerText(std::u16string_view t, IntegerText& out) {
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  out = IntegerText();
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) out.negative = t[i++] == u'-';
  if (i < t.size() && t[i] == u'$') {
    out.hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    out.hex = true;
    i += 2;
  } else if (i < t.size() && (t[i] == u'x' || t[i] == u'X')) {
    out.hex = true;
    ++i;
  }
  if (i >= t.size()) return false;
  const unsigned long long base = out.hex ? 16 : 10;
  unsigned long long acc = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    unsigned long long d;
    if (c >= u'0' && c <= u'9')
      d = static_cast<unsigned long long>(c - u'0');
    else if (out.hex && c >= u'a' && c <= u'f')
      d = static_cast<unsigned long long>(c - u'a' + 10);
    else if (out.hex && c >= u'A' && c <= u'F')
      d = static_cast<unsigned long long>(c - u'A' + 10);
    else
      return false;
    // The check stops acc * base + d from passing 2^64 - 1: decimal 18446744073709551615 fits,
    // 18446744073709551616 fails.
    if (acc > (~0ULL - d) / base) return false;
    acc = acc * base + d;
  }
  out.magnitude = acc;
  return true;
}

// The value of a text in a signed type of `bits` bits: a negative text down to
// the type's least value, a decimal one up to its greatest, a hexadecimal one
// up to the type's full bit pattern ("$FFFFFFFF" is -1 in 32 bits). Anything
// beyond fails, in every base.
bool FitSigned(const IntegerText& n, int bits, long long& value) {
  // For 32 bits, top is 2147483648 and pattern is 0xFFFFFFFF. 64 bits is taken apart because
  // shifting 1ULL by 64 is undefined.
  const unsigned long long top = 1ULL << (bits - 1);  // the least value's magnitude
  const unsigned long long pattern = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  if (n.negative) {
    // A magnitude equal to top is allowed, so "-2147483648" fits in 32 bits.
    if (n.magnitude > top) return false;
    // Negated in unsigned arithmetic: the least value has no positive counterpart.
    value = static_cast<long long>(0ULL - n.magnitude);
    return true;
  }
  // A positive text up to the greatest value passes in either base.
  if (n.magnitude <= top - 1) {
    value = static_cast<long long>(n.magnitude);
    return true;
  }
  // Above that, only hex up to the full pattern passes. In 32 bits "$FFFFFFFF" gives 4294967295 -
  // 2^32 = -1 and "$80000000" gives -2147483648. In 64 bits the conversion of the magnitude gives
  // the same bit pattern.
  if (!n.hex || n.magnitude > pattern) return false;
  // The bit pattern of a negative value.
  value = bits == 64 ? static_cast<long long>(n.magnitude) : static_cast<long long>(n.magnitude) - (1LL << bits);
  return true;
}

}  // namespace

// value is written only on success; on failure the caller's variable keeps what it held.
bool TryParseInt64(std::u16string_view t, long long& value) {
  IntegerText n;
  long long v;
  if (!ParseIntegerText(t, n) || !FitSigned(n, 64, v)) return false;
  value = v;
  return true;
}

bool TryParseInt(std::u16string_view t, int& value) {
  IntegerText n;
  long long v;
  if (!ParseIntegerText(t, n) || !FitSigned(n, 32, v)) return false;
  // FitSigned with 32 bits has already kept v within int's range.
  value = static_cast<int>(v);
  return true;
}

// The accepted form: blanks and tabs trimmed at both ends, an optional sign, digits with an
// optional '.', at least one mantissa digit ("5." and ".5" pass, "." fails), an optional exponent
// that needs digits, and nothing else. Only characters already checked go into ascii, so it is
// plain ASCII.
bool TryParseDouble(std::u16string_view t, double& value) {
  size_t b = 0, e = t.size();
  while (b < e && (t[b] == u' ' || t[b] == u'\t')) ++b;
  while (e > b && (t[e - 1] == u' ' || t[e - 1] == u'\t')) --e;
  if (b == e) return false;
  std::string ascii;
  size_t i = b;
  if (t[i] == u'+' || t[i] == u'-') ascii.push_back(static_cast<char>(t[i++]));
  bool digits = false;
  while (i < e && t[i] >= u'0' && t[i] <= u'9') {
    ascii.push_back(static_cast<char>(t[i++]));
    digits = true;
  }
  if (i < e && t[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < e && t[i] >= u'0' && t[i] <= u'9') {
      ascii.push_back(static_cast<char>(t[i++]));
      digits = true;
    }
  }
  if (!digits) return false;
  if (i < e && (t[i] == u'e' || t[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < e && (t[i] == u'+' || t[i] == u'-')) ascii.push_back(static_cast<char>(t[i++]));
    bool expDigits = false;
    while (i < e && t[i] >= u'0' && t[i] <= u'9') {
      ascii.push_back(static_cast<char>(t[i++]));
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  if (i != e) return false;
  // from_chars, not strtod: the C locale's decimal separator must not matter.
  double parsed = 0;
  const char* first = ascii.c_str();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const char* last = ascii.c_str() + ascii.size();
  auto [end, error] = std::from_chars(first, last, parsed);
  // The grammar above already rejects what from_chars would stop early on; this also rejects any
  // leftover it did not consume.
  if (end != last) return false;
  // Example: "1e400" has its first nonzero digit at 0 and the 'e' at 1, so place = 400 + 1 = 401 >
  // 0 and it fails. For "-0.001e-400" the digit is at 5 and the point at 2, so place = -400 - 3 =
  // -403 and the result is -0.0.
  if (error == std::errc::result_out_of_range) {
    // Too large fails; too small is zero, as the nearest double. The text's
    // magnitude tells which: the place of its first digit that is not zero,
    // moved by its exponent (read saturating: any exponent far beyond the
    // range of a double tells the same).
    const bool negative = ascii[0] == '-';
    const size_t mark = std::min(ascii.find('e'), ascii.size());
    const size_t digit = ascii.find_first_of("123456789");
    // A mantissa of only zeros (the first nonzero digit found is at or past the 'e', or absent) is
    // zero whatever the exponent.
    if (digit >= mark) {
      value = negative ? -0.0 : 0.0;
      return true;
    }
    // Once place reaches kFar the exponent loop stops, so a very long exponent cannot overflow
    // long long.
    constexpr long long kFar = 1000000000000000LL;  // beyond any place a text can move
    long long place = 0;
    if (mark < ascii.size()) {
      size_t k = mark + 1;
      const bool down = ascii[k] == '-';
      if (ascii[k] == '+' || ascii[k] == '-') ++k;
      for (; k < ascii.size() && place < kFar; ++k) place = place * 10 + (ascii[k] - '0');
      if (down) place = -place;
    }
    const size_t point = std::min(ascii.find('.'), mark);
    place += digit < point ? static_cast<long long>(point - digit) : -static_cast<long long>(digit - point);
    // A positive place means the value is at least 1 in size and out of range, so it is too large.
    if (place > 0) return false;
    value = negative ? -0.0 : 0.0;
    return true;
  }
  // Any other error, or an infinite result, fails.
  if (error != std::errc() || std::isinf(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace rtl_detail

// ---------------------------------------------------------------------------
// String members, shared between the two string types.

namespace {

template <typename S>
S SubStr(const S& s, int index, int count) {
  // Indexes are 1-based. An index below 1 shortens count by the part before position 1:
  // SubStr("abcdef", -1, 4) gives count 2 and "ab". substr clamps a count past the end.
  if (index < 1) {
    count += index - 1;
    index = 1;
  }
  if (count <= 0 || index > static_cast<int>(s.size())) return S();
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

template <typename S>
int PosOf(const S& s, const S& sub) {
  // An empty sub gives 0, not 1.
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == S::npos ? 0 : static_cast<int>(p) + 1;
}

template <typename S>
void DeleteRange(S& s, int index, int count) {
  // An index outside 1..size or a count of zero or less leaves s as it is; erase clamps a count
  // past the end.
  if (index < 1 || index > static_cast<int>(s.size()) || count <= 0) return;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

template <typename S>
void InsertAt(S& s, const S& what, int index) {
  // The index is clamped to 1..size+1, so an out-of-range one inserts at the start or appends.
  if (index < 1) index = 1;
  if (index > static_cast<int>(s.size()) + 1) index = static_cast<int>(s.size()) + 1;
  s.insert(static_cast<size_t>(index - 1), what);
}

template <typename S>
int LastDelim(const S& s, const S& delims) {
  // Scans from the end; returns the 1-based position of the last character found in delims, or 0.
  for (size_t i = s.size(); i > 0; --i)
    if (delims.find(s[i - 1]) != S::npos) return static_cast<int>(i);
  return 0;
}

// Trim removes control characters and blanks (code <= 32), as the runtime does.
template <typename S>
S TrimImpl(const S& s, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && static_cast<std::make_unsigned_t<typename S::value_type>>(s[b]) <= 32) ++b;
  if (right)
    while (e > b && static_cast<std::make_unsigned_t<typename S::value_type>>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

template <typename S>
S CaseMap(S s, bool upper) {
  for (auto& c : s) {
    // Only ASCII letters change; every other character, CP932 bytes included, stays as it is.
    if (upper && c >= 'a' && c <= 'z') c = static_cast<typename S::value_type>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c + 32);
  }
  return s;
}

UnicodeString Quoted(const UnicodeString& s) { return UnicodeString(u"'") + s + UnicodeString(u"'"); }

}  // namespace

char16_t UnicodeString::operator[](int index) const {
  // Any index outside 1..Length() throws, so every index throws on an empty string.
  if (index < 1 || index > Length()) throw ERangeError(UnicodeString("Range check error"));
  return s_[static_cast<size_t>(index - 1)];
}

char16_t& UnicodeString::operator[](int index) {
  if (index < 1 || index > Length()) throw ERangeError(UnicodeString("Range check error"));
  return s_[static_cast<size_t>(index - 1)];
}

UnicodeString UnicodeString::SubString(int index, int count) const { return SubStr(s_, index, count); }
int UnicodeString::Pos(const UnicodeString& sub) const { return PosOf(s_, sub.s_); }
UnicodeString& UnicodeString::Delete(int index, int count) {
  DeleteRange(s_, index, count);
  return *this;
}
UnicodeString& UnicodeString::Insert(const UnicodeString& str, int index) {
  InsertAt(s_, str.s_, index);
  return *this;
}
// A negative length counts as 0; growing pads with zero characters.
void UnicodeString::SetLength(int len) { s_.resize(static_cast<size_t>(len < 0 ? 0 : len)); }
int UnicodeString::LastDelimiter(const UnicodeString& d) const { return LastDelim(s_, d.s_); }
bool UnicodeString::IsDelimiter(const UnicodeString& d, int index) const {
  // An index outside the text gives false rather than throwing.
  if (index < 1 || index > Length()) return false;
  return d.s_.find(s_[static_cast<size_t>(index - 1)]) != std::u16string::npos;
}
UnicodeString UnicodeString::Trim() const { return TrimImpl(s_, true, true); }
UnicodeString UnicodeString::TrimLeft() const { return TrimImpl(s_, true, false); }
UnicodeString UnicodeString::TrimRight() const { return TrimImpl(s_, false, true); }
UnicodeString UnicodeString::UpperCase() const { return CaseMap(s_, true); }
UnicodeString UnicodeString::LowerCase() const { return CaseMap(s_, false); }

int UnicodeString::ToInt() const {
  int v;
  // The message starts with the text in single quotes (Quoted), then the reason.
  if (!rtl_detail::TryParseInt(s_, v))
    throw EConvertError(Quoted(*this) + UnicodeString(" is not a valid integer value"));
  return v;
}
int UnicodeString::ToIntDef(int def) const {
  int v;
  return rtl_detail::TryParseInt(s_, v) ? v : def;
}
double UnicodeString::ToDouble() const {
  double v;
  if (!rtl_detail::TryParseDouble(s_, v))
    throw EConvertError(Quoted(*this) + UnicodeString(" is not a valid floating point value"));
  return v;
}

char AnsiString::operator[](int index) const {
  if (index < 1 || index > Length()) throw ERangeError(UnicodeString("Range check error"));
  return s_[static_cast<size_t>(index - 1)];
}
char& AnsiString::operator[](int index) {
  if (index < 1 || index > Length()) throw ERangeError(UnicodeString("Range check error"));
  return s_[static_cast<size_t>(index - 1)];
}
AnsiString AnsiString::SubString(int index, int count) const { return SubStr(s_, index, count); }
int AnsiString::Pos(const AnsiString& sub) const { return PosOf(s_, sub.s_); }
AnsiString& AnsiString::Delete(int index, int count) {
  DeleteRange(s_, index, count);
  return *this;
}
AnsiString& AnsiString::Insert(const AnsiString& str, int index) {
  InsertAt(s_, str.s_, index);
  return *this;
}
void AnsiString::SetLength(int len) { s_.resize(static_cast<size_t>(len < 0 ? 0 : len)); }
int AnsiString::LastDelimiter(const AnsiString& d) const { return LastDelim(s_, d.s_); }
AnsiString AnsiString::Trim() const { return TrimImpl(s_, true, true); }
AnsiString AnsiString::TrimLeft() const { return TrimImpl(s_, true, false); }
AnsiString AnsiString::TrimRight() const { return TrimImpl(s_, false, true); }
AnsiString AnsiString::UpperCase() const { return CaseMap(s_, true); }
AnsiString AnsiString::LowerCase() const { return CaseMap(s_, false); }
// AnsiString's conversions go through UnicodeString, so they take the same text and raise the same
// errors.
int AnsiString::ToInt() const { return UnicodeString(*this).ToInt(); }
int AnsiString::ToIntDef(int def) const { return UnicodeString(*this).ToIntDef(def); }
double AnsiString::ToDouble() const { return UnicodeString(*this).ToDouble(); }

// Both string types are written to a stream in their UTF-8 form.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s) { return os << s.Utf8(); }
std::ostream& operator<<(std::ostream& os, const AnsiString& s) { return os << s.Utf8(); }
