#include "recording/TelemetryText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

namespace telemetrytext {

namespace {

// Exact powers of ten (each a double without rounding).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

template <typename C>
inline unsigned Code(C c) {
  return static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(c));
}

template <typename C>
inline bool IsDigit(C c) {
  return Code(c) - '0' < 10u;
}

// The runtime's float grammar: blanks (space, tab) around, a sign, digits with
// an optional point, an optional exponent. Plain decimals of up to 15 digits are
// computed exactly (an integer below 2^53 divided by an exact power of ten is
// correctly rounded, as strtod is); anything longer goes through from_chars,
// which is correctly rounded too.
template <typename C>
bool ParseDouble(const C* s, size_t n, double& value) {
  if (n - 1 < 15) {
    // Digits alone, the recorder's usual number: exact, as below.
    uint64_t digitsOnly = 0;
    size_t k = 0;
    for (; k < n && IsDigit(s[k]); ++k) digitsOnly = digitsOnly * 10 + (Code(s[k]) - '0');
    if (k == n) {
      value = static_cast<double>(digitsOnly);
      return true;
    }
  }
  size_t b = 0, e = n;
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  if (b == e || e - b > 60) return false;
  size_t i = b;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  const size_t numberStart = i;
  uint64_t mantissa = 0;
  int digits = 0;    // significant digits in mantissa
  int fraction = 0;  // of them after the point
  bool anyDigit = false;
  for (; i < e && IsDigit(s[i]); ++i) {
    anyDigit = true;
    if (mantissa != 0 || s[i] != '0') ++digits;
    mantissa = mantissa * 10 + (Code(s[i]) - '0');
  }
  if (i < e && s[i] == '.') {
    for (++i; i < e && IsDigit(s[i]); ++i) {
      anyDigit = true;
      if (mantissa != 0 || s[i] != '0') ++digits;
      mantissa = mantissa * 10 + (Code(s[i]) - '0');
      ++fraction;
    }
  }
  if (!anyDigit) return false;
  bool exponent = false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
    bool expDigit = false;
    for (; i < e && IsDigit(s[i]); ++i) expDigit = true;
    if (!expDigit) return false;
  }
  if (i != e) return false;
  double v;
  if (!exponent && digits <= 15 && fraction <= 22) {
    v = static_cast<double>(mantissa) / kPow10[fraction];
  } else {
    char buf[64];
    size_t k = 0;
    for (size_t j = numberStart; j < e; ++j) buf[k++] = static_cast<char>(s[j]);
    auto r = std::from_chars(buf, buf + k, v);
    if (r.ec != std::errc() || r.ptr != buf + k) return false;
  }
  value = negative ? -v : v;
  return true;
}

template <typename C>
bool IsZeroText(const C* s, size_t n) {
  return n == 1 && s[0] == '0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Fields

namespace {

// Splits t[0..end) into out (room for end characters) and spans; the
// characters are copied as they are. True when the last field runs into the
// end (an unclosed quote, a field the end cut, the empty field of a final
// comma): text after the end could still change it.
template <typename C, typename O>
bool SplitInto(const C* t, size_t end, O* out, Spans& spans) {
  spans.clear();
  bool open = false;
  size_t used = 0;
  auto blank = [&](size_t i) { return i < end && Code(t[i]) <= ' '; };
  size_t p = 0;
  while (blank(p)) ++p;
  while (p < end) {
    const size_t start = used;
    open = true;
    if (t[p] == '"') {
      ++p;
      while (p < end) {
        if (t[p] == '"') {
          if (p + 1 < end && t[p + 1] == '"') {
            out[used++] = static_cast<O>('"');
            p += 2;
            continue;
          }
          ++p;
          open = false;
          break;
        }
        out[used++] = static_cast<O>(t[p++]);
      }
    } else {
      while (p < end && Code(t[p]) > ' ' && t[p] != ',') out[used++] = static_cast<O>(t[p++]);
      open = p == end;
    }
    spans.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(used - start));
    while (blank(p)) ++p;
    if (p < end && t[p] == ',') {
      if (p + 1 >= end) {
        spans.emplace_back(static_cast<uint32_t>(used), 0u);
        open = true;
      }
      do {
        ++p;
      } while (blank(p));
    }
  }
  return open;
}

template <typename C>
size_t TextEnd(const C* t, size_t size) {
  size_t end = 0;
  while (end < size && t[end] != 0) ++end;
  return end;
}

// Bytes before the first zero byte, and whether any of them is above 127.
size_t ByteTextEnd(const uint8_t* data, size_t n, bool& high) {
  const void* zero = n ? std::memchr(data, 0, n) : nullptr;
  const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : n;
  uint8_t bits = 0;
  for (size_t i = 0; i < used; ++i) bits |= data[i];
  high = (bits & 0x80) != 0;
  return used;
}

// The bytes before the first one above 127.
size_t AsciiLead(const uint8_t* data, size_t n) {
  size_t i = 0;
  while (i < n && data[i] < 0x80) ++i;
  return i;
}

// Bytes that an unquoted field runs over: above the blank and no comma.
constexpr auto kFieldByte = [] {
  std::array<bool, 256> t{};
  for (int c = 33; c < 256; ++c) t[static_cast<size_t>(c)] = c != ',';
  return t;
}();

// The end of an unquoted field starting at p: the first blank (code up to 32)
// or comma at or after p, or end; eight bytes at a time while they last. Bytes
// above 127 belong to fields; the field's bytes are added to bits. Always
// inline: a call per field would cost about what the field does.
[[gnu::always_inline]] inline size_t FieldEnd(const uint8_t* t, size_t p, size_t end, uint64_t& bits) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  while (p + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, t + p, 8);
    // Bytes below 0x21, and bytes equal to ','; the lowest flag is always a true one.
    const uint64_t blanks = (w - kOnes * 0x21) & ~w & kHighs;
    const uint64_t commas = w ^ (kOnes * ',');
    const uint64_t hits = blanks | ((commas - kOnes) & ~commas & kHighs);
    if (hits) {
      // The bits below the first hit's top bit: the field's bytes in w
      // (little-endian), and the hit's own low bits, which are below 0x80.
      bits |= w & ((hits & (0 - hits)) - 1);
      return p + static_cast<size_t>(__builtin_ctzll(hits) / 8);
    }
    bits |= w;
    p += 8;
  }
  for (; p < end && kFieldByte[t[p]]; ++p) bits |= t[p];
  return p;
}

// SplitInto over bytes, each field a view: an unquoted field views the bytes
// themselves, a quoted one (its doubled quotes made single) is written to out
// (room for end bytes). fields needs room for end + 1 views; the count of
// fields is returned, and whether the last one runs into the end (as
// SplitInto), and whether any byte of the fields is above 127. Limited, the
// split stops once `limit` fields are complete (a later byte can no longer
// change them).
template <bool Limited = false>
size_t SplitViews(const uint8_t* t, size_t end, char* out, std::string_view* fields, bool& lastOpen, bool& high,
                  size_t limit = 0) {
  size_t count = 0;
  uint64_t bits = 0;
  bool open = false;
  size_t used = 0;
  auto blank = [&](size_t i) { return i < end && t[i] <= ' '; };
  size_t p = 0;
  while (blank(p)) ++p;
  while (p < end) {
    open = true;
    if (t[p] == '"') {
      const size_t start = used;
      ++p;
      while (p < end) {
        if (t[p] == '"') {
          if (p + 1 < end && t[p + 1] == '"') {
            out[used++] = '"';
            p += 2;
            continue;
          }
          ++p;
          open = false;
          break;
        }
        bits |= t[p];
        out[used++] = static_cast<char>(t[p++]);
      }
      fields[count++] = std::string_view(out + start, used - start);
    } else {
      const size_t start = p;
      p = FieldEnd(t, p, end, bits);
      fields[count++] = std::string_view(reinterpret_cast<const char*>(t) + start, p - start);
      open = p == end;
    }
    if (Limited && count >= limit && !open) break;
    while (blank(p)) ++p;
    if (p < end && t[p] == ',') {
      if (p + 1 >= end) {
        fields[count++] = std::string_view();
        open = true;
      }
      do {
        ++p;
      } while (blank(p));
    }
  }
  lastOpen = open;
  high = (bits & 0x8080808080808080ULL) != 0;
  return count;
}

}  // namespace

void Fields::SplitBytes(const uint8_t* data, int count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  // Plain ASCII up to the first zero byte decodes to itself, and the text ends
  // there; anything else is decoded from the system code page as a whole.
  bool high = false;
  const size_t used = ByteTextEnd(data, n, high);
  if (!high) {
    if (text_.size() < used) text_.resize(used);
    SplitInto(data, used, text_.data(), spans_);
    return;
  }
  wide_ = rtl_detail::Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(data), n));
  Split(wide_);
}

void Fields::Split(std::u16string_view text) {
  const size_t end = TextEnd(text.data(), text.size());
  // The fields hold at most the text's characters.
  if (text_.size() < end) text_.resize(end);
  SplitInto(text.data(), end, text_.data(), spans_);
}

void Fields::IndexError(int index) {
  throw EStringListError(UnicodeString("List index out of bounds (") + IntToStr(index) + UnicodeString(")"));
}

bool AsciiFields::SplitBytes(const uint8_t* data, int count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  const void* zero = n ? std::memchr(data, 0, n) : nullptr;
  const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : n;
  if (text_.size() < used) text_.resize(used);
  if (fields_.size() < used + 1) fields_.resize(used + 1);
  bool open = false, high = false;
  count_ = SplitViews(data, used, text_.data(), fields_.data(), open, high);
  if (high) count_ = 0;
  return !high;
}

bool AsciiFields::SplitLeading(const uint8_t* data, int count, int needed) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  const void* zero = n ? std::memchr(data, 0, n) : nullptr;
  const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : n;
  if (text_.size() < used) text_.resize(used);
  if (fields_.size() < used + 1) fields_.resize(used + 1);
  const size_t limit = needed > 0 ? static_cast<size_t>(needed) : 1;
  // Fields complete before any byte above 127 are those of the whole text:
  // such a byte is no blank, comma or quote, and decoding it changes nothing
  // before it.
  bool open = false, high = false;
  count_ = SplitViews<true>(data, used, text_.data(), fields_.data(), open, high, limit);
  if (!high) return true;
  // The fields before the one the first such byte falls into.
  count_ = SplitViews<true>(data, AsciiLead(data, used), text_.data(), fields_.data(), open, high, limit);
  return Count() - (open ? 1 : 0) >= needed;
}

// ---------------------------------------------------------------------------
// Numbers

bool FastParseDouble(std::u16string_view text, double& value) { return ParseDouble(text.data(), text.size(), value); }
bool FastParseDouble(std::string_view text, double& value) { return ParseDouble(text.data(), text.size(), value); }

double ToFloat(std::u16string_view text) {
  double v;
  if (ParseDouble(text.data(), text.size(), v)) return v;
  return StrToFloat(UnicodeString(text));
}

double ToFloat(std::string_view ascii) {
  double v;
  if (ParseDouble(ascii.data(), ascii.size(), v)) return v;
  return StrToFloat(Text(ascii));
}

namespace {

// Whether a finite double rounds to a finite single: below the point halfway
// from the largest single to 2^128 (that point itself rounds up, to even).
bool FitsSingle(double v) { return std::fabs(v) < 0x1.ffffffp127; }

template <typename C>
float Single(std::basic_string_view<C> text, double v) {
  if (!FitsSingle(v))
    throw EConvertError(UnicodeString(u"'") + Text(text) + UnicodeString(u"' is not a valid floating point value"));
  return static_cast<float>(v);
}

}  // namespace

float ToSingle(std::u16string_view text) { return Single(text, ToFloat(text)); }
float ToSingle(std::string_view ascii) { return Single(ascii, ToFloat(ascii)); }

float ToSingleOrZero(std::u16string_view text) {
  const double v = ToDoubleOrZero(text);
  return FitsSingle(v) ? static_cast<float>(v) : 0.0f;
}

float ToSingleOrZero(std::string_view ascii) {
  const double v = ToDoubleOrZero(ascii);
  return FitsSingle(v) ? static_cast<float>(v) : 0.0f;
}

double ToDoubleOrZero(std::u16string_view text) {
  if (text.empty() || IsZeroText(text.data(), text.size())) return 0.0;
  double v;
  if (ParseDouble(text.data(), text.size(), v)) return v;
  return TryStrToFloat(UnicodeString(text), v) ? v : 0.0;
}

double ToDoubleOrZero(std::string_view ascii) {
  if (ascii.empty() || IsZeroText(ascii.data(), ascii.size())) return 0.0;
  double v;
  if (ParseDouble(ascii.data(), ascii.size(), v)) return v;
  return TryStrToFloat(UnicodeString(AnsiString(ascii)), v) ? v : 0.0;
}

namespace {

// One to eight hexadecimal digits; false for anything else.
template <typename C>
bool HexDigits(const C* text, size_t size, int& value) {
  if (size == 0 || size > 8) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned c = Code(text[i]);
    unsigned d;
    if (c - '0' < 10u)
      d = c - '0';
    else if (c - 'a' < 6u)
      d = c - 'a' + 10;
    else if (c - 'A' < 6u)
      d = c - 'A' + 10;
    else
      return false;
    v = (v << 4) | d;
  }
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int HexToInt(std::u16string_view text) {
  int v;
  if (HexDigits(text.data(), text.size(), v)) return v;
  return StrToInt(UnicodeString(u"0x") + UnicodeString(text));
}

int HexToInt(std::string_view ascii) {
  int v;
  if (HexDigits(ascii.data(), ascii.size(), v)) return v;
  return StrToInt(UnicodeString(u"0x") + Text(ascii));
}

UnicodeString Text(std::u16string_view text) { return UnicodeString(text); }

UnicodeString Text(std::string_view ascii) { return UnicodeString(std::u16string(ascii.begin(), ascii.end())); }

namespace {

constexpr uint64_t kTen14 = 100000000000000ULL;
constexpr uint64_t kTen15 = 1000000000000000ULL;

// 10^0 to 10^22, exact (10^22 < 2^74).
constexpr auto kTenPowers = [] {
  std::array<unsigned __int128, 23> t{};
  unsigned __int128 v = 1;
  for (auto& p : t) {
    p = v;
    v *= 10;
  }
  return t;
}();

// Writes digits d[0..n) (the value 0.d x 10^dexp, n >= 1, no trailing zeros)
// in the general format of 15 significant digits.
size_t WriteGeneral(bool negative, const char* d, int n, int dexp, char* out) {
  char* o = out;
  if (negative) *o++ = '-';
  if (dexp > 15 || dexp < -3) {
    *o++ = d[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, d + 1, static_cast<size_t>(n - 1));
      o += n - 1;
    }
    *o++ = 'E';
    o = std::to_chars(o, o + 8, dexp - 1).ptr;
  } else if (dexp > 0) {
    for (int i = 0; i < dexp; ++i) *o++ = i < n ? d[i] : '0';
    if (n > dexp) {
      *o++ = '.';
      std::memcpy(o, d + dexp, static_cast<size_t>(n - dexp));
      o += n - dexp;
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -dexp; ++i) *o++ = '0';
    std::memcpy(o, d, static_cast<size_t>(n));
    o += n;
  }
  return static_cast<size_t>(o - out);
}

// 15 significant digits of |value| by exact integer arithmetic, for magnitudes
// from 1e-7 up to 1e15: value = m x 2^e, and m x 10^k fits 128 bits, so the
// digits and the remainder that decides the rounding are exact.
bool ExactDigits(double a, char* d, int& dexp) {
  if (!(a >= 1e-7 && a < 1e15)) return false;
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  const int shift = 1075 - biased;  // a = m / 2^shift
  if (shift <= 0 || shift > 120) return false;
  // Decimal exponent estimate from the binary one, corrected below.
  int p = static_cast<int>(std::floor((52 - shift) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 14 - p;  // a x 10^k should lie in [1e14, 1e15)
    if (k < 0 || k > 22) return false;
    const unsigned __int128 n = static_cast<unsigned __int128>(m) * kTenPowers[k];
    uint64_t q = static_cast<uint64_t>(n >> shift);
    if (q < kTen14) {
      --p;
      continue;
    }
    if (q >= kTen15) {
      ++p;
      continue;
    }
    const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << shift) - 1);
    if (rest >= (static_cast<unsigned __int128>(1) << (shift - 1))) ++q;  // halves away from zero
    dexp = p + 1;
    if (q == kTen15) {
      q = kTen14;
      ++dexp;
    }
    // Seven digits, then eight, each in 32-bit arithmetic.
    uint32_t high = static_cast<uint32_t>(q / 100000000), low = static_cast<uint32_t>(q % 100000000);
    for (int i = 14; i >= 7; --i) {
      d[i] = static_cast<char>('0' + low % 10);
      low /= 10;
    }
    for (int i = 6; i >= 0; --i) {
      d[i] = static_cast<char>('0' + high % 10);
      high /= 10;
    }
    return true;
  }
  return false;
}

// Digits d[0..17) of |value| printed with 17 correctly rounded digits, rounded
// again to 15. That equals rounding the exact value unless digits 16 and 17 read
// "50" (a possible exact half), which is left to the runtime.
bool PrintedDigits(double a, char* d, int& dexp) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16);
  if (r.ec != std::errc() || buf[18] != 'e') return false;
  d[0] = buf[0];
  std::memcpy(d + 1, buf + 2, 16);
  int sciExp = 0;
  std::from_chars(buf[19] == '+' ? buf + 20 : buf + 19, r.ptr, sciExp);
  if (d[15] == '5' && d[16] == '0') return false;
  if (d[15] >= '5') {
    int i = 14;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i >= 0) {
      ++d[i];
    } else {
      d[0] = '1';
      ++sciExp;
    }
  }
  dexp = sciExp + 1;
  return true;
}

}  // namespace

// General format with 15 significant digits, halves away from zero.
bool FastFloatText(double value, char* out, size_t& length) {
  if (!std::isfinite(value)) return false;
  if (value == 0) {
    out[0] = '0';
    length = 1;
    return true;
  }
  const double a = std::fabs(value);
  char d[17];
  int dexp = 0;
  if (!ExactDigits(a, d, dexp) && !PrintedDigits(a, d, dexp)) return false;
  int n = 15;
  while (n > 0 && d[n - 1] == '0') --n;
  length = WriteGeneral(value < 0, d, n, dexp, out);
  return true;
}

AnsiString FloatText(double value) {
  char buf[48];
  size_t n = 0;
  if (FastFloatText(value, buf, n)) return AnsiString(std::string_view(buf, n));
  return AnsiString(FloatToStr(value));
}

AnsiString SignedFloatText(double value, bool negate) {
  char buf[48];
  size_t n = 0;
  // Fifteen digits of a normal double read back as that double (outside the
  // subnormal range), so the text of its negation is the text with its sign flipped.
  const double a = std::fabs(value);
  if (a > 1e-300 && a < 1e300 && FastFloatText(value, buf + 1, n)) {
    if (!negate) return AnsiString(std::string_view(buf + 1, n));
    if (buf[1] == '-') return AnsiString(std::string_view(buf + 2, n - 1));
    buf[0] = '-';
    return AnsiString(std::string_view(buf, n + 1));
  }
  const AnsiString text = FloatText(value);
  return negate ? FloatText(-ToDoubleOrZero(std::string_view(text.str()))) : text;
}

}  // namespace telemetrytext
