// Number conversions, float formatting and Format.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Exception.h"
#include "SysUtils.h"

namespace {

UnicodeString Ascii(const std::string& s) { return UnicodeString(std::u16string(s.begin(), s.end())); }

UnicodeString Quote(const UnicodeString& s) { return UnicodeString(u"'") + s + UnicodeString(u"'"); }

template <typename U>
UnicodeString Hex(U v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
  return Ascii(out);
}

}  // namespace

// ---------------------------------------------------------------------------
// Integers

UnicodeString IntToStr(int value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(unsigned int value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(long value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(unsigned long value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(long long value) { return Ascii(std::to_string(value)); }
UnicodeString IntToStr(unsigned long long value) { return Ascii(std::to_string(value)); }

UnicodeString IntToHex(int value, int digits) { return Hex(static_cast<uint32_t>(value), digits); }
UnicodeString IntToHex(unsigned int value, int digits) { return Hex(static_cast<uint32_t>(value), digits); }
UnicodeString IntToHex(long value, int digits) { return Hex(static_cast<uint64_t>(value), digits); }
UnicodeString IntToHex(unsigned long value, int digits) { return Hex(static_cast<uint64_t>(value), digits); }
UnicodeString IntToHex(long long value, int digits) { return Hex(static_cast<uint64_t>(value), digits); }
UnicodeString IntToHex(unsigned long long value, int digits) { return Hex(static_cast<uint64_t>(value), digits); }

bool TryStrToInt(const UnicodeString& s, int& value) { return rtl_detail::TryParseInt(s.str(), value); }

int StrToInt(const UnicodeString& s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError(Quote(s) + UnicodeString(" is not a valid integer value"));
  return v;
}

int StrToIntDef(const UnicodeString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

bool TryStrToInt64(const UnicodeString& s, long long& value) { return rtl_detail::TryParseInt64(s.str(), value); }

long long StrToInt64(const UnicodeString& s) {
  long long v;
  if (!TryStrToInt64(s, v)) throw EConvertError(Quote(s) + UnicodeString(" is not a valid integer value"));
  return v;
}

long long StrToInt64Def(const UnicodeString& s, long long def) {
  long long v;
  return TryStrToInt64(s, v) ? v : def;
}

UnicodeString BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return UnicodeString(value ? "True" : "False");
  return UnicodeString(value ? "-1" : "0");
}

bool TryStrToBool(const UnicodeString& s, bool& value) {
  UnicodeString t = s.Trim();
  if (SameText(t, "True")) {
    value = true;
    return true;
  }
  if (SameText(t, "False")) {
    value = false;
    return true;
  }
  double d;
  if (rtl_detail::TryParseDouble(t.str(), d)) {
    value = d != 0;
    return true;
  }
  long long i;
  if (rtl_detail::TryParseInt64(t.str(), i)) {
    value = i != 0;
    return true;
  }
  return false;
}

bool StrToBool(const UnicodeString& s) {
  bool v;
  if (!TryStrToBool(s, v)) throw EConvertError(Quote(s) + UnicodeString(" is not a valid boolean value"));
  return v;
}

bool StrToBoolDef(const UnicodeString& s, bool def) {
  bool v;
  return TryStrToBool(s, v) ? v : def;
}

// ---------------------------------------------------------------------------
// Floating point

bool TryStrToFloat(const UnicodeString& s, double& value) {
  double v;
  if (!rtl_detail::TryParseDouble(s.str(), v)) return false;
  value = v;
  return true;
}

double StrToFloat(const UnicodeString& s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError(Quote(s) + UnicodeString(" is not a valid floating point value"));
  return v;
}

double StrToFloatDef(const UnicodeString& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

namespace {

// The most significant digits a double carries in these conversions.
constexpr int kDoublePrecision = 15;

// A finite value as decimal digits: value = 0.d1 d2 ... x 10^exponent. digits has
// no trailing zeros; it is empty for zero (exponent 0 then).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Rounds the digit string d (value 0.d x 10^exp) to its first `keep` digits,
// halves away from zero; d becomes empty when nothing is left.
void RoundAt(std::string& d, int& exp, long long keep) {
  if (keep >= static_cast<long long>(d.size())) return;
  if (keep < 0) {
    d.clear();
    return;
  }
  bool up = d[static_cast<size_t>(keep)] >= '5';
  d.resize(static_cast<size_t>(keep));
  if (up) {
    int i = static_cast<int>(d.size()) - 1;
    while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d[static_cast<size_t>(i)];
    } else {
      d.insert(d.begin(), '1');
      ++exp;
    }
  }
}

// Rounds to `precision` significant digits first, then to at most `decimals`
// digits after the decimal point (so 1.005 with 2 decimals gives 1.01, as the
// 15-digit value 1.00500000000000 does), halves away from zero.
Decimal ToDecimal(double value, int precision, int decimals) {
  Decimal r;
  r.negative = std::signbit(value);
  double a = std::fabs(value);
  if (a == 0) return r;
  char buf[80];
  // 41 exact significant digits: enough for any rounding below. to_chars, not
  // printf: the C locale's decimal separator must not matter.
  auto written = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 40);
  *written.ptr = '\0';
  std::string d;
  const char* p = buf;
  d.push_back(*p++);
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') d.push_back(*p++);
  int exp10 = std::atoi(p + 1) + 1;  // after 'e'
  if (precision > 18) precision = 18;
  if (precision < 1) precision = 1;
  RoundAt(d, exp10, precision);
  RoundAt(d, exp10, static_cast<long long>(exp10) + decimals);
  while (!d.empty() && d.back() == '0') d.pop_back();
  if (d.empty()) return r;
  r.digits = d;
  r.exponent = exp10;
  return r;
}

std::string ExponentText(int e, int minDigits, bool plusSign) {
  std::string s;
  // Writes a minus sign for negative exponents and a plus only when plusSign is set, then the
  // magnitude zero-padded to minDigits without truncating: e = -5 with minDigits 3 gives "-005", e
  // = 7 with plusSign and minDigits 0 gives "+7".
  if (e < 0)
    s.push_back('-');
  else if (plusSign)
    s.push_back('+');
  std::string n = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(n.size()) < minDigits) n.insert(n.begin(), '0');
  return s + n;
}

// Puts a comma before each digit whose count of remaining digits, itself included, is a multiple
// of three and which is not the first: "1234567" has 7 digits, so commas go before indexes 1 and
// 4, giving "1,234,567".
std::string Group(const std::string& intPart) {
  std::string out;
  int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(intPart[static_cast<size_t>(i)]);
  }
  return out;
}

// Integer and fraction digits of a decimal in fixed notation.
void FixedParts(const Decimal& d, std::string& intPart, std::string& fracPart) {
  intPart.clear();
  fracPart.clear();
  int n = static_cast<int>(d.digits.size());
  // With a positive exponent the first `exponent` digits form the integer part, padded with zeros
  // when the digits run out: digits "12" with exponent 4 give "1200" and an empty fraction.
  if (d.exponent > 0) {
    for (int i = 0; i < d.exponent; ++i) intPart.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
    if (n > d.exponent) fracPart = d.digits.substr(static_cast<size_t>(d.exponent));
  } else {
    // With exponent zero or below, intPart stays empty (callers print "0") and the fraction starts
    // with -exponent zeros: digits "5" with exponent -2 stand for 0.005 and give the fraction
    // "005".
    fracPart = std::string(static_cast<size_t>(-d.exponent), '0') + d.digits;
  }
}

// Zero (empty digits) is printed as "0" padded to precision with exponent 0; the minus sign is
// dropped for zero, so -0.0 prints without sign. Example: 1234.5 rounded to precision 6 has digits
// "12345" and exponent 4, giving "1.23450E+003" with 3 exponent digits.
std::string FormatExponentStyle(const Decimal& d, int precision, int digits) {
  // d.ddd with `precision` digits in all.
  std::string m = d.digits.empty() ? std::string("0") : d.digits;
  while (static_cast<int>(m.size()) < precision) m.push_back('0');
  std::string s;
  if (d.negative && !d.digits.empty()) s.push_back('-');
  s.push_back(m[0]);
  if (m.size() > 1) s += "." + m.substr(1);
  s.push_back('E');
  s += ExponentText(d.digits.empty() ? 0 : d.exponent - 1, digits, true);
  return s;
}

// NaN and infinities return fixed text before any clamping; precision is clamped to 1..18 and
// digits to at least 0, with a further cap per format below.
std::string FloatText(double value, TFloatFormat format, int precision, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (precision > 18) precision = 18;
  if (precision < 1) precision = 1;
  if (digits < 0) digits = 0;
  switch (format) {
    case ffGeneral: {
      // In the general format, digits is only the minimum number of exponent digits, at most 4,
      // and the passed 9999 decimals makes the second rounding in ToDecimal a no-op.
      if (digits > 4) digits = 4;
      Decimal d = ToDecimal(value, precision, 9999);
      if (d.digits.empty()) return "0";
      std::string s = d.negative ? "-" : "";
      // Scientific form is chosen when the integer part would need more digits than precision or
      // the value is below 0.0001: 0.0001 has exponent -3 and prints "0.0001", 0.00001 has
      // exponent -4 and prints "1E-5"; 1e15 at precision 15 has exponent 16 and prints "1E15".
      if (d.exponent > precision || d.exponent < -3) {
        s.push_back(d.digits[0]);
        if (d.digits.size() > 1) s += "." + d.digits.substr(1);
        s.push_back('E');
        s += ExponentText(d.exponent - 1, digits, false);
        return s;
      }
      std::string ip, fp;
      FixedParts(d, ip, fp);
      s += ip.empty() ? "0" : ip;
      if (!fp.empty()) s += "." + fp;
      return s;
    }
    case ffExponent: {
      if (digits > 4) digits = 4;
      return FormatExponentStyle(ToDecimal(value, precision, 9999), precision, digits);
    }
    // These three formats round to `digits` decimals (capped at 18), then pad or cut the fraction
    // to exactly that many; ffNumber and ffCurrency also group the integer part with commas.
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      if (digits > 18) digits = 18;
      Decimal d = ToDecimal(value, precision, digits);
      // When the integer part is longer than precision, the result switches to exponent form with
      // 3 exponent digits and ignores `digits`: 1e20 at precision 15 gives
      // "1.00000000000000E+020".
      if (d.exponent > precision) return FormatExponentStyle(ToDecimal(value, precision, 9999), precision, 3);
      std::string ip, fp;
      FixedParts(d, ip, fp);
      if (ip.empty()) ip = "0";
      if (format != ffFixed) ip = Group(ip);
      while (static_cast<int>(fp.size()) < digits) fp.push_back('0');
      fp.resize(static_cast<size_t>(digits));
      std::string number = ip;
      if (digits > 0) number += "." + fp;
      // The sign is taken after rounding, so -0.001 with 2 decimals prints "0.00" rather than
      // "-0.00".
      bool neg = d.negative && !d.digits.empty();
      // The minus sign goes before the currency prefix, which is two UTF-8 bytes rather than
      // ASCII.
      if (format == ffCurrency) return std::string(neg ? "-" : "") + "\xC2\xA5" + number;  // yen sign
      return std::string(neg ? "-" : "") + number;
    }
  }
  return "";
}

}  // namespace

// FromUtf8 is needed here because the currency format emits multi-byte UTF-8; Ascii would widen
// each byte into its own unit.
UnicodeString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return UnicodeString::FromUtf8(FloatText(value, format, precision, digits));
}

// Uses the general format with 15 significant digits and no exponent padding, so 1e20 gives
// "1E20"; that path emits only ASCII, so Ascii suffices.
UnicodeString FloatToStr(double value) { return Ascii(FloatText(value, ffGeneral, kDoublePrecision, 0)); }

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

// Splits a pattern into its sections at ';' outside quotes.
std::vector<std::u16string> SplitSections(const std::u16string& f) {
  // Starts with one empty section, so an empty pattern yields one empty section and FormatFloat
  // can always index sections[0].
  std::vector<std::u16string> out(1);
  char16_t quote = 0;
  for (char16_t c : f) {
    // Inside quotes every character, a ';' included, stays in the current section; the quote
    // characters are kept so RenderSection can find the literal again.
    if (quote) {
      if (c == quote) quote = 0;
      out.back().push_back(c);
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      out.back().push_back(c);
      continue;
    }
    // At most three sections are made; after the third starts, further ';' characters become text
    // of the third section.
    if (c == u';' && out.size() < 3) {
      out.emplace_back();
      continue;
    }
    out.back().push_back(c);
  }
  return out;
}

// One pattern element.
struct Elem {
  // Literal holds text printed as is, Digit is a '0' or '#' placeholder, Point is the first
  // decimal point, and Exponent is an "E+"-style marker.
  enum Kind { Literal, Digit, Point, Exponent } kind;
  std::u16string text;  // literal text, or the exponent's "E+" / "e-" ...
  bool zero = false;    // '0' placeholder (else '#')
  // Number of '0' characters after the exponent marker, used as the minimum number of exponent
  // digits.
  int expDigits = 0;
};

// Parses one section into elements, decides the integer and fraction digits from the placeholders,
// then walks the elements again to emit text. A ',' anywhere before the point turns on thousands
// grouping and adds no element. addMinus prepends '-' for callers that pass a magnitude, but only
// when the rounded value is not zero.
std::u16string RenderSection(const std::u16string& fmt, double value, bool addMinus) {
  std::vector<Elem> elems;
  bool thousands = false;
  bool seenPoint = false;
  bool scientific = false;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char16_t c = fmt[i];
    if (c == u'"' || c == u'\'') {
      // A quoted literal runs to the matching quote; an unterminated one takes the rest of the
      // section and ends parsing.
      size_t j = fmt.find(c, i + 1);
      std::u16string lit = fmt.substr(i + 1, j == std::u16string::npos ? std::u16string::npos : j - i - 1);
      elems.push_back({Elem::Literal, lit});
      if (j == std::u16string::npos) break;
      i = j;
    } else if (c == u'0' || c == u'#') {
      Elem e{Elem::Digit, u""};
      e.zero = c == u'0';
      elems.push_back(e);
    } else if (c == u'.' && !seenPoint && !scientific) {
      seenPoint = true;
      elems.push_back({Elem::Point, u""});
    } else if (c == u',' && !seenPoint) {
      thousands = true;
    } else if ((c == u'E' || c == u'e') && !scientific && i + 1 < fmt.size() &&
               (fmt[i + 1] == u'+' || fmt[i + 1] == u'-')) {
      // E or e counts as an exponent only when followed by '+' or '-'. The zeros after it are
      // consumed and counted, and i is moved back one because the for loop steps it again:
      // "0.00E+000" gives expDigits 3.
      Elem e{Elem::Exponent, fmt.substr(i, 2)};
      i += 2;
      while (i < fmt.size() && fmt[i] == u'0') {
        ++e.expDigits;
        ++i;
      }
      --i;
      scientific = true;
      elems.push_back(e);
    } else if (c == u'\\' && i + 1 < fmt.size()) {
      // A backslash makes the next character literal; a backslash at the end is itself printed.
      elems.push_back({Elem::Literal, std::u16string(1, fmt[++i])});
    } else {
      elems.push_back({Elem::Literal, std::u16string(1, c)});
    }
  }

  // Integer placeholders (before the point or the exponent) and fraction ones.
  std::vector<size_t> intPos, fracPos;
  bool afterPoint = false, afterExp = false;
  for (size_t i = 0; i < elems.size(); ++i) {
    if (elems[i].kind == Elem::Point) afterPoint = true;
    if (elems[i].kind == Elem::Exponent) afterExp = true;
    // Placeholders after the exponent marker are left out of both lists, so they never print.
    if (elems[i].kind != Elem::Digit || afterExp) continue;
    (afterPoint ? fracPos : intPos).push_back(i);
  }
  // With no placeholder at all the value and sign are ignored and only the literal text is
  // returned.
  if (intPos.empty() && fracPos.empty()) {
    // No placeholder: the literal text alone.
    std::u16string out;
    for (auto& e : elems)
      if (e.kind == Elem::Literal) out += e.text;
    return out;
  }
  int minFrac = 0;
  // minFrac is the position of the last '0' among fraction placeholders: "0.0#0#" has zeros at
  // fraction places 1 and 3, so at least 3 fraction digits print.
  for (size_t k = 0; k < fracPos.size(); ++k)
    if (elems[fracPos[k]].zero) minFrac = static_cast<int>(k) + 1;
  // From the first '0' integer placeholder rightwards every placeholder prints a digit even when
  // the value has none there; '#' placeholders to its left print nothing.
  int firstZero = -1;  // index in intPos of the first '0'
  for (size_t k = 0; k < intPos.size(); ++k)
    if (elems[intPos[k]].zero) {
      firstZero = static_cast<int>(k);
      break;
    }

  std::string intDigits, fracDigits;
  int exponent = 0;
  bool nonZero;
  if (scientific) {
    // In scientific mode the mantissa gets as many integer digits as there are integer
    // placeholders (at least one), and the significant digits are those plus the fraction
    // placeholders, capped at 18. Example: "0.00E+00" with 1234.5 rounds to 3 digits "123" with
    // exponent 4, so the printed exponent is 4 - 1 = 3 and the output is "1.23E+03".
    int intCount = intPos.empty() ? 1 : static_cast<int>(intPos.size());
    Decimal d = ToDecimal(value, std::min(18, intCount + static_cast<int>(fracPos.size())), 9999);
    nonZero = !d.digits.empty();
    std::string m = d.digits;
    // For zero the exponent stays 0 and the padded mantissa is all zeros.
    if (nonZero) exponent = d.exponent - intCount;
    while (static_cast<int>(m.size()) < intCount) m.push_back('0');
    intDigits = m.substr(0, static_cast<size_t>(intCount));
    fracDigits = m.substr(static_cast<size_t>(intCount));
    // Leading zeros of the mantissa only where '0' placeholders stand.
    size_t lead = 0;
    while (lead + 1 < intDigits.size() && intDigits[lead] == '0') ++lead;
    intDigits = intDigits.substr(lead);
    // A lone zero digit is cleared so that zero is printed through the '0' placeholder rule below
    // rather than as a digit.
    if (intDigits == "0") intDigits.clear();
  } else {
    // In fixed mode the value is rounded to 15 significant digits and then to as many decimals as
    // there are fraction placeholders; trailing zeros are stripped, so '#' places past the last
    // digit stay empty.
    Decimal d = ToDecimal(value, kDoublePrecision, static_cast<int>(fracPos.size()));
    // nonZero is taken after rounding, so a negative value that rounds to zero gets no minus sign.
    nonZero = !d.digits.empty();
    FixedParts(d, intDigits, fracDigits);
  }
  while (static_cast<int>(fracDigits.size()) < minFrac) fracDigits.push_back('0');

  // Integer digits per placeholder, right to left; the first takes the rest.
  std::vector<std::string> perInt(intPos.size());
  int n = static_cast<int>(intDigits.size());
  int places = static_cast<int>(intPos.size());
  // posFromRight counts from the units digit; a comma follows each digit at a nonzero multiple of
  // three, so '1' in "1234" (position 3) becomes "1,", giving "1,234".
  auto digitWithSep = [&](int posFromRight, char digit) {
    std::string s(1, digit);
    if (thousands && posFromRight > 0 && posFromRight % 3 == 0) s.push_back(',');
    return s;
  };
  // Placeholders are filled from the right, one digit each, and the leftmost takes all remaining
  // digits so wide numbers are never cut: "#0" with 12345 gives "1234" in the first placeholder
  // and "5" in the second.
  for (int k = places - 1; k >= 0; --k) {
    int fromRight = places - 1 - k;
    if (k == 0) {
      std::string s;
      for (int j = 0; j < n - fromRight; ++j) s += digitWithSep(n - 1 - j, intDigits[static_cast<size_t>(j)]);
      // When no digits are left for the leftmost placeholder and it is itself a '0', it prints
      // "0".
      if (n - fromRight <= 0 && firstZero == 0) s = digitWithSep(fromRight, '0');
      perInt[0] = s;
    } else if (fromRight < n) {
      perInt[static_cast<size_t>(k)] = digitWithSep(fromRight, intDigits[static_cast<size_t>(n - 1 - fromRight)]);
    } else if (firstZero >= 0 && k >= firstZero) {
      perInt[static_cast<size_t>(k)] = digitWithSep(fromRight, '0');
    }
  }
  // A pattern such as ".00" has no integer placeholders; the integer digits then go right after
  // the sign, ahead of every element.
  if (intPos.empty() && n > 0) {
    // No integer placeholder: the digits go before the point.
    std::string s;
    for (int j = 0; j < n; ++j) s += digitWithSep(n - 1 - j, intDigits[static_cast<size_t>(j)]);
    perInt.push_back(s);
  }

  std::u16string out;
  if (addMinus && nonZero) out.push_back(u'-');
  if (intPos.empty() && n > 0) out += std::u16string(perInt.back().begin(), perInt.back().end());
  size_t intIndex = 0, fracIndex = 0;
  bool afterExpElem = false;
  for (size_t i = 0; i < elems.size(); ++i) {
    const Elem& e = elems[i];
    switch (e.kind) {
      case Elem::Literal: out += e.text; break;
      case Elem::Point:
        // The point prints only when there are fraction digits, so "0.##" with 3 gives "3" without
        // a trailing point.
        if (!fracDigits.empty()) out.push_back(u'.');
        break;
      case Elem::Digit:
        if (afterExpElem) break;
        if (intIndex < intPos.size() && intPos[intIndex] == i) {
          const std::string& s = perInt[intIndex++];
          out += std::u16string(s.begin(), s.end());
        } else if (fracIndex < fracPos.size() && fracPos[fracIndex] == i) {
          // A fraction placeholder prints a digit only if one remains; minFrac padding has already
          // added the zeros that '0' placeholders require.
          if (fracIndex < fracDigits.size()) out.push_back(static_cast<char16_t>(fracDigits[fracIndex]));
          ++fracIndex;
        }
        break;
      case Elem::Exponent: {
        afterExpElem = true;
        // The marker keeps the pattern's letter case; a '+' marker shows the sign for positive
        // exponents, a '-' marker only for negative ones.
        out.push_back(e.text[0]);
        std::string t = ExponentText(exponent, e.expDigits, e.text[1] == u'+');
        out += std::u16string(t.begin(), t.end());
        break;
      }
    }
  }
  return out;
}

}  // namespace

// NaN, infinities and an empty pattern fall back to FloatToStr.
UnicodeString FormatFloat(const UnicodeString& format, double value) {
  if (std::isnan(value) || std::isinf(value) || format.IsEmpty()) return FloatToStr(value);
  std::vector<std::u16string> sections = SplitSections(format.str());
  // Positive values use the first section; zero does too unless a non-empty third section exists.
  // -0.0 compares equal to 0, so it takes the zero path.
  if (value > 0 || (value == 0 && (sections.size() < 3 || sections[2].empty()))) {
    return UnicodeString(RenderSection(sections[0], value, false));
  }
  if (value == 0) return UnicodeString(RenderSection(sections[2], value, false));
  // A non-empty second section formats the magnitude with no added minus, so any sign must be
  // written in that section; otherwise the first section is used with '-' prepended.
  if (sections.size() >= 2 && !sections[1].empty()) return UnicodeString(RenderSection(sections[1], -value, false));
  return UnicodeString(RenderSection(sections[0], -value, true));
}

// ---------------------------------------------------------------------------
// Format

namespace {

// The message shows only the start of the format string, as cut by SubString(1, 31); missing
// selects the text for running out of arguments.
[[noreturn]] void FormatError(const UnicodeString& format, bool missing) {
  UnicodeString f = format.SubString(1, 31);
  if (missing) throw EConvertError(UnicodeString("No argument for format '") + f + UnicodeString("'"));
  throw EConvertError(UnicodeString("Format '") + f + UnicodeString("' invalid or incompatible with argument"));
}

// Only string and character argument kinds give text; any other kind clears ok so the caller
// raises a format error. A vtChar argument is one byte turned into a one-character AnsiString
// first.
UnicodeString ArgText(const TVarRec& a, bool& ok) {
  ok = true;
  switch (a.VType()) {
    case TVarRec::vtUnicodeString: return *static_cast<const UnicodeString*>(a.AsPointer());
    case TVarRec::vtAnsiString: return UnicodeString(*static_cast<const AnsiString*>(a.AsPointer()));
    case TVarRec::vtPChar: return UnicodeString(static_cast<const char*>(a.AsPointer()));
    case TVarRec::vtPWideChar: return UnicodeString(static_cast<const char16_t*>(a.AsPointer()));
    case TVarRec::vtChar: {
      char c = static_cast<char>(a.AsInteger());
      return UnicodeString(AnsiString(&c, 1));
    }
    case TVarRec::vtWideChar: return UnicodeString(static_cast<char16_t>(a.AsInteger()), 1);
    default: ok = false; return UnicodeString();
  }
}

}  // namespace

// Passes the highest index rather than the count, so an empty list gives argsHigh -1 and no
// arguments.
UnicodeString Format(const UnicodeString& format, std::initializer_list<TVarRec> args) {
  return Format(format, args.begin(), static_cast<int>(args.size()) - 1);
}

// Copies text up to each '%', then reads an item of the form %[index:][-][width][.prec]type,
// formats one argument and pads it with spaces to the width. Arguments are taken in order from
// argIndex, which an index prefix can reset; reading past the end or before the start raises the
// missing-argument error.
UnicodeString Format(const UnicodeString& format, const TVarRec* args, int argsHigh) {
  const std::u16string& f = format.str();
  const int argCount = argsHigh + 1;
  std::u16string out;
  int argIndex = 0;
  size_t i = 0;
  auto next = [&]() -> const TVarRec& {
    if (argIndex < 0 || argIndex >= argCount) FormatError(format, true);
    return args[argIndex++];
  };
  // A number in the format item: digits, or '*' for an integer argument; -1 when absent.
  auto number = [&]() -> int {
    // A '*' takes the next argument, which must be an integer kind, clamped to 0..2^20; a negative
    // value therefore gives width 0 and does not left-justify.
    if (i < f.size() && f[i] == u'*') {
      ++i;
      const TVarRec& a = next();
      if (a.VType() != TVarRec::vtInteger && a.VType() != TVarRec::vtInt64) FormatError(format, false);
      long long v = a.AsInteger();
      return static_cast<int>(std::max(0LL, std::min(v, 1LL << 20)));
    }
    if (i >= f.size() || f[i] < u'0' || f[i] > u'9') return -1;
    long long v = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
      // Digits are clamped to 2^20 as they are read, so a long run of digits cannot overflow.
      v = std::min(v * 10 + (f[i] - u'0'), 1LL << 20);
      ++i;
    }
    return static_cast<int>(v);
  };

  while (i < f.size()) {
    char16_t c = f[i++];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i >= f.size()) FormatError(format, false);
    // "%%" prints one '%'; a '%' at the end of the format is an error.
    if (f[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    int width = number();
    // A number followed by ':' is an argument index, not a width: "%1:s %s" prints arguments 1 and
    // then 2. With no number, argIndex becomes -1 and the next argument read fails.
    if (i < f.size() && f[i] == u':') {
      ++i;
      argIndex = width;
      width = -1;
    }
    bool left = false;
    if (i < f.size() && f[i] == u'-') {
      left = true;
      ++i;
    }
    // The width is read here only if the number before this point was used as an index or was
    // absent.
    if (width < 0) width = number();
    int prec = -1;
    if (i < f.size() && f[i] == u'.') {
      ++i;
      prec = number();
      // A '.' with no digits after it means precision 0.
      if (prec < 0) prec = 0;
    }
    if (i >= f.size()) FormatError(format, false);
    char16_t type = f[i++];
    // Type letters are uppercased, so "%d" and "%D" are the same.
    if (type >= u'a' && type <= u'z') type = static_cast<char16_t>(type - 32);
    UnicodeString text;
    switch (type) {
      case u'D':
      case u'U':
      case u'X': {
        const TVarRec& a = next();
        bool is32 = a.VType() == TVarRec::vtInteger;
        if (!is32 && a.VType() != TVarRec::vtInt64) FormatError(format, false);
        long long v = a.AsInteger();
        std::string digits, sign;
        if (type == u'D') {
          // The magnitude is taken through unsigned negation so the most negative 64-bit value
          // does not overflow; the sign goes in front of any zero padding, so -5 with "%.3d" gives
          // "-005".
          unsigned long long mag =
              v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
          digits = std::to_string(mag);
          if (v < 0) sign = "-";
        } else if (type == u'U') {
          // For 32-bit arguments 'U' reinterprets the low 32 bits: -1 prints 4294967295.
          digits = is32 ? std::to_string(static_cast<uint32_t>(v)) : std::to_string(static_cast<uint64_t>(v));
        } else {
          // Hex width follows the argument kind: -1 as a 32-bit argument gives "FFFFFFFF", as a
          // 64-bit one sixteen F's; only precision adds leading zeros.
          UnicodeString h = is32 ? IntToHex(static_cast<int>(v), 0) : IntToHex(v, 0);
          digits = h.Utf8();
        }
        while (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
        text = Ascii(sign + digits);
        break;
      }
      case u'E':
      case u'F':
      case u'G':
      case u'N':
      case u'M': {
        const TVarRec& a = next();
        if (a.VType() != TVarRec::vtExtended) FormatError(format, false);
        double v = a.AsExtended();
        switch (type) {
          // For 'E' and 'G' the precision counts significant digits, default 15, with 3 as the
          // minimum exponent digits; for 'F' and 'N' it counts decimals, default 2; for 'M',
          // default 0.
          case u'E': text = FloatToStrF(v, ffExponent, prec < 0 ? 15 : prec, 3); break;
          case u'F': text = FloatToStrF(v, ffFixed, kDoublePrecision, prec < 0 ? 2 : prec); break;
          case u'G': text = FloatToStrF(v, ffGeneral, prec < 0 ? 15 : prec, 3); break;
          case u'N': text = FloatToStrF(v, ffNumber, kDoublePrecision, prec < 0 ? 2 : prec); break;
          default: text = FloatToStrF(v, ffCurrency, kDoublePrecision, prec < 0 ? 0 : prec); break;
        }
        break;
      }
      case u'P': {
        const TVarRec& a = next();
        if (a.VType() != TVarRec::vtPointer && a.VType() != TVarRec::vtPChar && a.VType() != TVarRec::vtPWideChar)
          FormatError(format, false);
        // Pointers always print as 16 hex digits.
        text = IntToHex(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.AsPointer())), 16);
        break;
      }
      case u'S': {
        bool ok;
        text = ArgText(next(), ok);
        if (!ok) FormatError(format, false);
        // For strings the precision is a maximum length, cutting the text to prec characters.
        if (prec >= 0 && text.Length() > prec) text.SetLength(prec);
        break;
      }
      default: FormatError(format, false);
    }
    // Text longer than the width is never cut; padding is spaces, placed on the right when '-' was
    // given.
    int pad = width - text.Length();
    if (pad > 0 && !left) out.append(static_cast<size_t>(pad), u' ');
    out += text.str();
    if (pad > 0 && left) out.append(static_cast<size_t>(pad), u' ');
  }
  return UnicodeString(out);
}
