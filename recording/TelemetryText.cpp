#include "recording/TelemetryText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <rtl/Classes.h>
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
  size_t b = 0, e = n;
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  if (b == e || e - b > 60) return false;
  size_t i = b;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0;      // significant digits kept in mantissa
  int fraction = 0;    // of them after the point
  bool anyDigit = false;
  bool simple = true;  // fits the exact path
  char buf[72];
  size_t k = 0;
  while (i < e && IsDigit(s[i])) {
    anyDigit = true;
    buf[k++] = static_cast<char>(s[i]);
    if (mantissa != 0 || s[i] != '0') {
      if (++digits > 15) simple = false;
    }
    mantissa = mantissa * 10 + (Code(s[i]) - '0');
    ++i;
  }
  if (i < e && s[i] == '.') {
    buf[k++] = '.';
    ++i;
    while (i < e && IsDigit(s[i])) {
      anyDigit = true;
      buf[k++] = static_cast<char>(s[i]);
      if (mantissa != 0 || s[i] != '0') {
        if (++digits > 15) simple = false;
      }
      mantissa = mantissa * 10 + (Code(s[i]) - '0');
      ++fraction;
      ++i;
    }
  }
  if (!anyDigit) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    simple = false;
    buf[k++] = 'e';
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) buf[k++] = static_cast<char>(s[i++]);
    bool expDigit = false;
    while (i < e && IsDigit(s[i])) {
      buf[k++] = static_cast<char>(s[i++]);
      expDigit = true;
    }
    if (!expDigit) return false;
  }
  if (i != e) return false;
  double v;
  if (simple && fraction <= 22) {
    v = static_cast<double>(mantissa) / kPow10[fraction];
  } else {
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

template <typename C>
void Fields::SplitText(const C* t, size_t size) {
  text_.clear();
  spans_.clear();
  size_t end = 0;
  while (end < size && t[end] != 0) ++end;
  auto blank = [&](size_t i) { return i < end && Code(t[i]) <= ' '; };
  size_t p = 0;
  while (blank(p)) ++p;
  while (p < end) {
    const size_t start = text_.size();
    if (t[p] == '"') {
      ++p;
      while (p < end) {
        if (t[p] == '"') {
          if (p + 1 < end && t[p + 1] == '"') {
            text_.push_back(u'"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        text_.push_back(static_cast<char16_t>(t[p++]));
      }
    } else {
      while (p < end && Code(t[p]) > ' ' && t[p] != ',') text_.push_back(static_cast<char16_t>(t[p++]));
    }
    spans_.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(text_.size() - start));
    while (blank(p)) ++p;
    if (p < end && t[p] == ',') {
      if (p + 1 >= end) spans_.emplace_back(static_cast<uint32_t>(text_.size()), 0u);
      do {
        ++p;
      } while (blank(p));
    }
  }
}

void Fields::SplitBytes(const uint8_t* data, int count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  // Plain ASCII up to the first zero byte decodes to itself, and the text ends
  // there; anything else is decoded from the system code page as a whole.
  const void* zero = n ? std::memchr(data, 0, n) : nullptr;
  const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : n;
  uint8_t high = 0;
  for (size_t i = 0; i < used; ++i) high |= data[i];
  if ((high & 0x80) == 0) {
    SplitText(data, used);
    return;
  }
  wide_ = rtl_detail::Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(data), n));
  SplitText(wide_.data(), wide_.size());
}

void Fields::Split(std::u16string_view text) { SplitText(text.data(), text.size()); }

std::u16string_view Fields::operator[](int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError(UnicodeString("List index out of bounds (") + IntToStr(index) + UnicodeString(")"));
  const auto& s = spans_[static_cast<size_t>(index)];
  return std::u16string_view(text_).substr(s.first, s.second);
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

int HexToInt(std::u16string_view text) {
  if (!text.empty() && text.size() <= 8) {
    uint32_t v = 0;
    bool ok = true;
    for (char16_t c : text) {
      unsigned d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else {
        ok = false;
        break;
      }
      v = (v << 4) | d;
    }
    if (ok) return static_cast<int>(v);
  }
  return StrToInt(UnicodeString(u"0x") + UnicodeString(text));
}

// General format with 15 significant digits, halves away from zero. The value is
// printed with 17 correctly rounded digits and rounded again to 15; that equals
// rounding the exact value unless digits 16 and 17 read "50" (a possible exact
// half), which is left to the runtime.
bool FastFloatText(double value, char* out, size_t& length) {
  if (!std::isfinite(value)) return false;
  char* o = out;
  if (value == 0) {
    *o++ = '0';
    length = 1;
    return true;
  }
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 16);
  if (r.ec != std::errc()) return false;
  char d[17];
  d[0] = buf[0];
  std::memcpy(d + 1, buf + 2, 16);
  const char* ep = buf + 18;  // after "d.dddddddddddddddd"
  if (*ep != 'e') return false;
  int sciExp = 0;
  std::from_chars(ep[1] == '+' ? ep + 2 : ep + 1, r.ptr, sciExp);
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
  int n = 15;
  while (n > 0 && d[n - 1] == '0') --n;
  const int dexp = sciExp + 1;  // value = 0.d1d2... x 10^dexp
  if (value < 0) *o++ = '-';
  if (dexp > 15 || dexp < -3) {
    *o++ = d[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, d + 1, static_cast<size_t>(n - 1));
      o += n - 1;
    }
    *o++ = 'E';
    auto er = std::to_chars(o, o + 8, dexp - 1);
    o = er.ptr;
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
  length = static_cast<size_t>(o - out);
  return true;
}

AnsiString FloatText(double value) {
  char buf[48];
  size_t n = 0;
  if (FastFloatText(value, buf, n)) return AnsiString(std::string(buf, n));
  return AnsiString(FloatToStr(value));
}

}  // namespace telemetrytext
