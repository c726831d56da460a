/*
 * Checks the runtime library's conversions between numbers and text: integer and float parsing
 * with their exact EConvertError messages, float-to-text in general, fixed, number, exponent and
 * currency forms, pattern formatting with FormatFloat, printf-style Format, and string helpers.
 * Most tests run a table of inputs through one call and compare with exact expected text under
 * SCOPED_TRACE. Failing conversions are checked in three ways: the Try form returns false and
 * leaves its output variable alone, the Def form returns the default, and the throwing form's
 * message is captured with ConvertErrorOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <rtl/SysUtils.h>

#include "support/TestSupport.h"

namespace {

// Wraps a narrow literal as UnicodeString so EXPECT_EQ compares the same type the library returns.
UnicodeString U(const char* s) { return UnicodeString(s); }

// Runs f and returns the message of the EConvertError it throws. When f returns normally, it gives
// a marker text that no expected message equals, so a missing throw shows up as a mismatch. Any
// other exception type passes through and fails the test.
template <typename F>
UnicodeString ConvertErrorOf(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message;
  }
  return U("<no EConvertError>");
}

}  // namespace

TEST(Convert, IntegerTextAndErrors) {
  EXPECT_EQ(IntToStr(-42), U("-42"));
  EXPECT_EQ(IntToStr(9223372036854775807LL), U("9223372036854775807"));
  EXPECT_EQ(IntToHex(255, 4), U("00FF"));
  // The digit count is only a minimum. A negative int shows its whole 32-bit pattern (eight F's),
  // and the 64-bit overload shows sixteen.
  EXPECT_EQ(IntToHex(-1, 2), U("FFFFFFFF"));
  EXPECT_EQ(IntToHex(-1LL, 0), U("FFFFFFFFFFFFFFFF"));
  // A width smaller than the value's three digits does not cut any digits off.
  EXPECT_EQ(IntToHex(0x1F5, 1), U("1F5"));

  EXPECT_EQ(StrToInt(" -17"), -17);
  // Leading blanks are allowed, and both the 0x and $ prefixes mean hexadecimal.
  EXPECT_EQ(StrToInt("0x1F"), 31);
  EXPECT_EQ(StrToInt("$ff"), 255);
  EXPECT_EQ(StrToIntDef("12a", -5), -5);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<long long>::min());
  // One past the largest 64-bit value fails, so the default 7 comes back.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 7), 7);
  int v = 99;
  // Empty text fails, and v keeps its 99.
  EXPECT_FALSE(TryStrToInt("", v));
  EXPECT_EQ(v, 99);
  EXPECT_EQ(ConvertErrorOf([] { StrToInt("abc"); }), U("'abc' is not a valid integer value"));
  EXPECT_EQ(ConvertErrorOf([] { StrToInt(""); }), U("'' is not a valid integer value"));
  EXPECT_EQ(ConvertErrorOf([] { StrToInt64("1 2"); }), U("'1 2' is not a valid integer value"));
}

// Integer texts at the edges of their type, in every base: a value beyond the
// type fails; a hexadecimal text may name the type's whole bit pattern.
TEST(Convert, IntegerBoundaries) {
  struct Row {
    const char* text;
    bool fits32;
    int value32;
    bool fits64;
    long long value64;
  };
  constexpr long long kMin64 = std::numeric_limits<long long>::min();
  constexpr long long kMax64 = std::numeric_limits<long long>::max();
  // Unsigned hex may name the bit pattern: 0x80000000 is -2147483648 as an int but 2147483648 as a
  // 64-bit value. With a minus sign, hex is a plain value instead: -$FFFFFFFF is -4294967295 and
  // fails for int. Leading zeros, however many, do not count against the range.
  const Row rows[] = {
      {"2147483647", true, 2147483647, true, 2147483647LL},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483648", true, -2147483647 - 1, true, -2147483648LL},
      {"-2147483649", false, 0, true, -2147483649LL},
      {"$7FFFFFFF", true, 2147483647, true, 2147483647LL},
      {"0x80000000", true, -2147483647 - 1, true, 2147483648LL},
      {"0xFFFFFFFF", true, -1, true, 4294967295LL},
      {"0x100000000", false, 0, true, 4294967296LL},
      {"-0x80000000", true, -2147483647 - 1, true, -2147483648LL},
      {"-0x80000001", false, 0, true, -2147483649LL},
      {"-$FFFFFFFF", false, 0, true, -4294967295LL},
      {"9223372036854775807", false, 0, true, kMax64},
      {"9223372036854775808", false, 0, false, 0},
      {"-9223372036854775808", false, 0, true, kMin64},
      {"-9223372036854775809", false, 0, false, 0},
      {"18446744073709551616", false, 0, false, 0},
      {"0x7FFFFFFFFFFFFFFF", false, 0, true, kMax64},
      {"0x8000000000000000", false, 0, true, kMin64},
      {"0xFFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"0xffffffffffffff80", false, 0, true, -128},
      {"0x10000000000000000", false, 0, false, 0},
      {"-0x8000000000000000", false, 0, true, kMin64},
      {"-0x8000000000000001", false, 0, false, 0},
      {"-0xFFFFFFFFFFFFFFFF", false, 0, false, 0},
      {"$000000000000000000001", true, 1, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // 12345 is a sentinel that shows whether a failed conversion wrote to the output.
    int v32 = 12345;
    EXPECT_EQ(TryStrToInt(U(row.text), v32), row.fits32);
    EXPECT_EQ(v32, row.fits32 ? row.value32 : 12345) << "a failed conversion leaves the value";
    // The message is compared only for 32-bit failures; 64-bit failures are checked through the
    // default path.
    if (!row.fits32) {
      EXPECT_EQ(ConvertErrorOf([&] { StrToInt(U(row.text)); }),
                U("'") + U(row.text) + U("' is not a valid integer value"));
    }
    long long v64 = 12345;
    EXPECT_EQ(TryStrToInt64(U(row.text), v64), row.fits64);
    EXPECT_EQ(v64, row.fits64 ? row.value64 : 12345);
    if (!row.fits64) {
      EXPECT_EQ(StrToInt64Def(U(row.text), 7), 7);
    }
  }
}

TEST(Convert, FloatParsingAndErrors) {
  EXPECT_DOUBLE_EQ(StrToFloat("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -1.5E3 "), -1500.0);
  EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
  // A comma is not a decimal separator here, so the whole text fails and the default is returned.
  EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", 2.0), 2.0);
  EXPECT_DOUBLE_EQ(StrToFloatDef("", 3.0), 3.0);
  double d = 0;
  EXPECT_FALSE(TryStrToFloat("1e", d));
  EXPECT_FALSE(TryStrToFloat("--1", d));
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("abc"); }), U("'abc' is not a valid floating point value"));
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat(""); }), U("'' is not a valid floating point value"));
}

// General format with 15 digits: fixed while the decimal exponent of the rounded
// value lies in -4 .. 14, scientific outside.
TEST(Convert, FloatToStrTable) {
  // Worked case: 999999999999999.9 rounded to 15 digits is 1000000000000000, whose exponent 15 is
  // past 14, so it prints as 1E15. 0.00009999999999999999 rounds to 0.0001 (exponent -4) and stays
  // fixed, while 0.00001 (exponent -5) goes scientific. -0.0 prints without a sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {100, "100"},
      {-3, "-3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {35.66871666666666, "35.6687166666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {99999999999999.9, "99999999999999.9"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1.5e15, "1.5E15"},
      {-2.5e20, "-2.5E20"},
      {1e100, "1E100"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00009999999999999999, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {-1.25e-10, "-1.25E-10"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // NaN and the infinities give the fixed texts NAN, INF and -INF instead of digits.
    EXPECT_EQ(FloatToStr(c.value), U(c.text));
  }
  // The text reads back as the same 15-digit value.
  EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(19.446)), 19.446);
}

// Qt sets the C library's locale from the user's; a comma there changes
// nothing: numbers are written and read with '.'.
TEST(Convert, NumbersIgnoreTheCLocalesDecimalSeparator) {
  testsupport::ScopedCommaLocale comma;
  // The helper may fail to switch locale on machines without a comma locale; the test is then
  // skipped rather than passed.
  if (!comma.active()) GTEST_SKIP() << "no comma-separator locale here";
  EXPECT_EQ(FloatToStr(35.6812), U("35.6812"));
  // The float widened to double shows the float's error at 15 digits, written with '.' despite the
  // locale.
  EXPECT_EQ(FloatToStr(static_cast<double>(45.1f)), U("45.0999984741211"));
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), U("1234.57"));
  EXPECT_EQ(FormatFloat(u"0.00", 2.5), U("2.50"));
  double d = 0;
  ASSERT_TRUE(TryStrToFloat(u"139.7671", d));
  EXPECT_DOUBLE_EQ(d, 139.7671);
  // Comma text is still refused under a comma locale, so parsing does not depend on the C locale.
  EXPECT_FALSE(TryStrToFloat(u"139,7671", d));
  ASSERT_TRUE(TryStrToFloat(u"+1.5e2", d));
  EXPECT_DOUBLE_EQ(d, 150.0);
}

// Texts at and beyond the ends of the double range: too large fails, whatever
// the exponent's length; too small reads as zero; values near the ends read
// exactly, the smallest ones as denormals.
TEST(Convert, FloatTextsAtTheEndsOfTheRange) {
  // 400 zeros are longer than any double's digits, which tests digits and exponent that cancel.
  const std::u16string zeros400(400, u'0');
  const double max = std::numeric_limits<double>::max();
  struct {
    const char* name;
    std::u16string text;
    std::optional<double> value;  // nullopt: the conversion fails
  } cases[] = {
      {"beyond the range", u"1e400", std::nullopt},
      {"beyond the range, negative", u"-1e400", std::nullopt},
      {"large exponent", u"1e999", std::nullopt},
      {"large negative", u"-123.4e400", std::nullopt},
      {"just beyond the exponent of the largest", u"1e309", std::nullopt},
      {"small exponent", u"1e-999", 0.0},
      {"small mantissa and exponent", u"0.00001e-400", 0.0},
      {"small negative keeps its sign", u"-1e-999", -0.0},
      {"exponent beyond 64 bits", u"1e99999999999999999999", std::nullopt},
      {"negative, exponent beyond 64 bits", u"-1e99999999999999999999", std::nullopt},
      {"fraction, exponent beyond 64 bits", u"0.22e99999999999999999999", std::nullopt},
      {"signed exponent beyond 64 bits", u"+7.5E+99999999999999999999", std::nullopt},
      {"tiny exponent beyond 64 bits", u"1e-99999999999999999999", 0.0},
      {"negative tiny beyond 64 bits", u"-5.5e-99999999999999999999", -0.0},
      {"zero with a huge exponent", u"0e99999999999999999999", 0.0},
      {"negative zero with a huge exponent", u"-0.000e99999999999999999999", -0.0},
      {"digits cancel the exponent", u"1" + zeros400 + u"e-400", 1.0},
      {"400 digits", u"1" + zeros400, std::nullopt},
      {"400 zeros after the point", u"0." + zeros400 + u"1", 0.0},
      {"largest double", u"1.7976931348623157e308", max},
      {"largest negative double", u"-1.7976931348623157e308", -max},
      {"rounds down to the largest", u"1.7976931348623158e308", max},
      {"rounds up beyond the largest", u"1.7976931348623159e308", std::nullopt},
      {"just beyond the largest", u"1.8e308", std::nullopt},
      {"smallest normal", u"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      {"denormal", u"1e-310", 1e-310},
      {"smallest denormal", u"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"rounds up to the smallest denormal", u"3e-324", std::numeric_limits<double>::denorm_min()},
      {"below half the smallest denormal", u"2e-324", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // d starts at 1 so each failing row can show the output was left untouched.
    double d = 1;
    ASSERT_EQ(TryStrToFloat(UnicodeString(c.text), d), c.value.has_value());
    if (!c.value) {
      EXPECT_EQ(d, 1);  // untouched
      EXPECT_EQ(StrToFloatDef(UnicodeString(c.text), 7), 7);
      EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(UnicodeString(c.text)); }),
                U("'") + UnicodeString(c.text) + U("' is not a valid floating point value"));
      continue;
    }
    EXPECT_EQ(d, *c.value);
    // -0.0 == 0.0 is true, so only signbit tells the rows whose tiny negative value must stay
    // negative zero apart from the positive ones.
    EXPECT_EQ(std::signbit(d), std::signbit(*c.value));
  }
}

TEST(Convert, FloatToStrFFormats) {
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), U("1234.57"));
  // -0.004 rounds to zero at two places and loses its minus sign.
  EXPECT_EQ(FloatToStrF(-0.004, ffFixed, 15, 2), U("0.00"));
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), U("1,234,567.89"));
  // ffExponent with precision 4 and digits 2 gives 1.235E+03. The next row, with digits 0, writes
  // the exponent unpadded as E-4.
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), U("1.235E+03"));
  EXPECT_EQ(FloatToStrF(-0.00012, ffExponent, 3, 0), U("-1.20E-4"));
  // In the general form, digits sets the exponent's minimum width, so 1e20 becomes 1E020.
  EXPECT_EQ(FloatToStrF(1e20, ffGeneral, 15, 3), U("1E020"));
  // Currency uses the ¥ symbol with group separators and no decimals, so 1234.6 rounds to 1,235; a
  // minus goes before the symbol.
  EXPECT_EQ(FloatToStrF(1234.6, ffCurrency, 15, 0), UnicodeString(u"¥1,235"));
  EXPECT_EQ(FloatToStrF(-5, ffCurrency, 15, 0), UnicodeString(u"-¥5"));
}

TEST(Convert, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  } cases[] = {
      {"0", 2.5, "3"},  // halves away from zero
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0", -0.4, "0"},  // no minus sign for a value that rounds to zero
      {"0.0", 12.34, "12.3"},
      {"0.0", 0.05, "0.1"},
      {"0.0", 1.25, "1.3"},
      {"0.00", 1.005, "1.01"},  // rounded from the 15-digit value
      {"0.00", 7, "7.00"},
      {"#.##", 0.5, ".5"},
      {"0.##", 3, "3"},
      {"0.0#", 3.14159, "3.14"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 0, "0"},
      {"#,##0", -1234.4, "-1,234"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0 km/h", 41.4848, "41 km/h"},
      {"\"No.\"0", 5, "No.5"},
      {"0;(0)", -5, "(5)"},
      {"0;(0);\"zero\"", 0, "zero"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"", 1.5, "1.5"},
  };
  // Patterns split by ';' give separate sections for positive, negative and zero values, as the
  // rows (5) and "zero" show. An empty pattern falls back to the general form.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
    EXPECT_EQ(FormatFloat(c.pattern, c.value), U(c.text));
  }
}

TEST(Convert, FormatTable) {
  // A wide literal and an AnsiString converted from wide text check that %s takes both string
  // kinds and keeps non-ASCII characters.
  UnicodeString name(u"接点1");
  AnsiString ansi = AnsiString(UnicodeString(u"ＡＢ"));
  // marker exists only for its address, whose %p text length is checked after the table.
  int marker = 0;
  // Worked cases: %e defaults to 15 significant digits and a three-digit exponent. In "%1:s %0:s
  // %s", the plain %s continues from the index after the last explicit one (1, giving "b"). In
  // "%*d|%-*.*f", 4 is the width for 7, then width 6 and precision 1 round 2.25 away from zero to
  // 2.3.
  struct Case {
    UnicodeString got;
    UnicodeString want;
  } cases[] = {
      {Format("%d", 42), "42"},
      {Format("%d|%d", -7, 123456789012LL), "-7|123456789012"},
      {Format("%5d|%-5d|", 42, 42), "   42|42   |"},
      {Format("%02d", 5), " 5"},  // a leading zero is part of the width, not a flag
      {Format("%.3d", 5), "005"},
      {Format("%.3d", -5), "-005"},
      {Format("%u", -1), "4294967295"},
      {Format("%x|%.4X", 255, 26), "FF|001A"},
      {Format("%x", -1), "FFFFFFFF"},
      {Format("%f", 3.14159), "3.14"},
      {Format("%.3f|%.0f", 2.0005, 2.5), "2.001|3"},
      {Format("%8.2f|", -1.5), "   -1.50|"},
      {Format("%e", 1234.5), "1.23450000000000E+003"},
      {Format("%.3e", 0.000123), "1.23E-004"},
      {Format("%g|%g", 0.5, 1e20), "0.5|1E020"},
      {Format("%n", 1234567.891), "1,234,567.89"},
      {Format("%s=%s", "key", name), u"key=接点1"},
      {Format("%s", ansi), u"ＡＢ"},
      {Format("%s|%s", u"wide", 'c'), "wide|c"},
      {Format("%.2s|%5s|%-5s|", "abcdef", "ab", "ab"), "ab|   ab|ab   |"},
      {Format("%1:s %0:s %s", "a", "b"), "b a b"},
      {Format("%*d|%-*.*f|", 4, 7, 6, 1, 2.25), "   7|2.3   |"},
      {Format("100%%"), "100%"},
      {Format("%s", {UnicodeString("list")}), "list"},
      {Format("%d %s", {3, "x"}), "3 x"},
      {Format("%p", static_cast<void*>(nullptr)), "0000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.got, c.want);
  }
  // A pointer always prints as 16 hex digits, whatever its value.
  EXPECT_EQ(Format("%p", &marker).Length(), 16);
}

TEST(Convert, FormatErrors) {
  const char* invalid = "Format '%s' invalid or incompatible with argument";
  // An argument of the wrong kind, an unknown letter, a trailing lone % and a non-integer '*'
  // width all give the same message, quoting the whole format.
  EXPECT_EQ(ConvertErrorOf([] { Format("%d", 1.5); }), U("Format '%d' invalid or incompatible with argument"));
  EXPECT_EQ(ConvertErrorOf([] { Format("%s", 1); }), U(invalid));
  EXPECT_EQ(ConvertErrorOf([] { Format("%f", 1); }), U("Format '%f' invalid or incompatible with argument"));
  EXPECT_EQ(ConvertErrorOf([] { Format("%d", true); }), U("Format '%d' invalid or incompatible with argument"));
  EXPECT_EQ(ConvertErrorOf([] { Format("%y", 1); }), U("Format '%y' invalid or incompatible with argument"));
  EXPECT_EQ(ConvertErrorOf([] { Format("abc %", 1); }), U("Format 'abc %' invalid or incompatible with argument"));
  // Too few arguments gets its own message, distinct from a kind mismatch.
  EXPECT_EQ(ConvertErrorOf([] { Format("%d %d", 1); }), U("No argument for format '%d %d'"));
  EXPECT_EQ(ConvertErrorOf([] { Format("%*d", "w", 1); }), U("Format '%*d' invalid or incompatible with argument"));
  // Long formats are cut to 31 characters in the message.
  EXPECT_EQ(ConvertErrorOf([] { Format("0123456789012345678901234567890123456789 %d", "x"); }),
            U("Format '0123456789012345678901234567890' invalid or incompatible with argument"));
}

TEST(Convert, TextHelpers) {
  EXPECT_EQ(Trim(U(" \t a b \r\n")), U("a b"));
  EXPECT_EQ(TrimLeft(U("  a ")), U("a "));
  // TrimRight also drops control characters such as \x01, not just spaces.
  EXPECT_EQ(TrimRight(AnsiString("  a \x01")), AnsiString("  a"));
  // UpperCase changes only ASCII letters, while AnsiUpperCase also maps accented, fullwidth and
  // Cyrillic ones.
  EXPECT_EQ(UpperCase(UnicodeString(u"abcäｂ")), UnicodeString(u"ABCäｂ"));
  EXPECT_EQ(AnsiUpperCase(UnicodeString(u"abcäｂя")), UnicodeString(u"ABCÄＢЯ"));
  EXPECT_EQ(AnsiLowerCase(UnicodeString(u"ÄＢЯΣ")), UnicodeString(u"äｂяσ"));
  EXPECT_TRUE(SameText(U("System"), U("SYSTEM")));
  EXPECT_FALSE(SameText(U("System"), U("SYSTEMS")));
  EXPECT_LT(CompareText(U("abc"), U("ABD")), 0);
  EXPECT_GT(CompareStr(U("abc"), U("ABC")), 0);
  EXPECT_EQ(AnsiCompareText(UnicodeString(u"ｓｄ"), UnicodeString(u"ＳＤ")), 0);
  // Without rfReplaceAll, only the first match is replaced.
  EXPECT_EQ(StringReplace(U("a-b-c"), U("-"), U("+"), TReplaceFlags()), U("a+b-c"));
  EXPECT_EQ(StringReplace(U("a-b-c"), U("-"), U("+"), TReplaceFlags() << rfReplaceAll), U("a+b+c"));
  EXPECT_EQ(StringReplace(U("xAxa"), U("a"), U("[]"), TReplaceFlags() << rfReplaceAll << rfIgnoreCase), U("x[]x[]"));
  // After each replacement the search resumes past the inserted text, so "aaa" yields "aa" rather
  // than collapsing further.
  EXPECT_EQ(StringReplace(U("aaa"), U("aa"), U("a"), TReplaceFlags() << rfReplaceAll), U("aa"));
  EXPECT_EQ(StringOfChar(u'*', 3), U("***"));
  EXPECT_EQ(QuotedStr(U("it's")), U("'it''s'"));
  EXPECT_EQ(AnsiDequotedStr(U("'it''s' rest"), u'\''), U("it's"));
  // Positions are 1-based. LastDelimiter finds the last '/' or '.', which is the '.' at 5 in
  // "/a/b.c".
  EXPECT_EQ(AnsiPos(U("b"), U("abcb")), 2);
  EXPECT_EQ(LastDelimiter(U("/."), U("/a/b.c")), 5);
  EXPECT_TRUE(IsDelimiter(U("/"), U("a/b"), 2));
  // An index past the string's length is simply false.
  EXPECT_FALSE(IsDelimiter(U("/"), U("a/b"), 4));
}
