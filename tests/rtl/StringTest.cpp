/*
 * Tests AnsiString and UnicodeString: conversion between the system code page and UTF-16,
 * replacement of bytes that cannot be decoded and characters that cannot be encoded, 1-based
 * positions and range errors, number parsing rules, mixed concatenation and the UTF-8 helpers in
 * rtl_detail. Each test builds values directly and compares with literals, and table tests name
 * the failing case with SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <string>

#include <rtl/Exception.h>
#include <rtl/System.h>

TEST(Strings, Cp932RoundTripsJapaneseText) {
  const UnicodeString text(u"ドライブ（C：内）の書き込みに失敗しました。ｴﾗｰ番号～①");
  AnsiString bytes(text);
  // Shift-JIS: "ド" is 0x83 0x68.
  ASSERT_GE(bytes.Length(), 2);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x68);
  // Converting the bytes back must give the exact text, so the conversion loses nothing for these
  // characters.
  EXPECT_EQ(UnicodeString(bytes), text);
}

TEST(Strings, UndecodableBytesAndUnmappableCharacters) {
  // A lone lead byte at the end and a byte CP932 does not define.
  AnsiString bad(
      "A\xA0"
      "B\x83");
  UnicodeString u(bad);
  // Four characters come out: A, one for the undefined byte, B, and U+FFFD for the lead byte with
  // no trail byte after it.
  EXPECT_EQ(u.Length(), 4);
  EXPECT_EQ(u[1], u'A');
  EXPECT_EQ(u[3], u'B');
  EXPECT_EQ(u[4], u'\uFFFD');
  // An emoji (outside CP932) becomes one '?'.
  AnsiString a(UnicodeString(u"x\U0001F600y"));
  EXPECT_EQ(a, AnsiString("x?y"));
}

TEST(Strings, OneBasedMembers) {
  UnicodeString s("Hello, World");
  EXPECT_EQ(s.SubString(1, 5), UnicodeString("Hello"));
  // A count past the end is clipped, and a start past the end gives an empty string.
  EXPECT_EQ(s.SubString(8, 100), UnicodeString("World"));
  EXPECT_EQ(s.SubString(20, 2), UnicodeString());
  EXPECT_EQ(s.Pos("World"), 8);
  EXPECT_EQ(s.Pos("xyz"), 0);
  // LastDelimiter gives the last position holding any of the listed characters: ',' is at 6 and '
  // ' at 7, so 7.
  EXPECT_EQ(s.LastDelimiter(", "), 7);
  EXPECT_THROW(s[0], ERangeError);
  // Valid indices run from 1 to Length, which is 12 here.
  EXPECT_THROW(s[13], ERangeError);
  EXPECT_EQ(UnicodeString("  \t a b \r\n").Trim(), UnicodeString("a b"));
  UnicodeString d("abcdef");
  // Delete(2, 3) removes "bcd" from position 2, leaving "aef"; Insert then puts "XY" at position
  // 2.
  d.Delete(2, 3);
  EXPECT_EQ(d, UnicodeString("aef"));
  d.Insert("XY", 2);
  EXPECT_EQ(d, UnicodeString("aXYef"));
}

TEST(Strings, IntegerAndFloatConversionRules) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},
               {"-12", true, -12},
               {"  42", true, 42},
               {"$1F", true, 31},
               {"0x10", true, 16},
               {"$FFFFFFFF", true, -1},
               {"2147483647", true, 2147483647},
               {"2147483648", false, 0},
               {"", false, 0},
               {"12 ", false, 0},
               {"abc", false, 0},
               {"1.5", false, 0},
               {"-", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok)
      EXPECT_EQ(UnicodeString(c.text).ToInt(), c.value);
    else
      EXPECT_THROW(UnicodeString(c.text).ToInt(), EConvertError);
  }
  try {
    UnicodeString("abc").ToInt();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, UnicodeString("'abc' is not a valid integer value"));
  }
  EXPECT_DOUBLE_EQ(UnicodeString(" 12.5 ").ToDouble(), 12.5);
  EXPECT_DOUBLE_EQ(UnicodeString("-1e3").ToDouble(), -1000.0);
  // Only '.' is the decimal separator, so "1,5" is rejected.
  EXPECT_THROW(UnicodeString("1,5").ToDouble(), EConvertError);
}

TEST(Strings, MixedConcatenationIsUtf16) {
  AnsiString a("abc");
  UnicodeString u(u"日本");
  // An AnsiString plus a UnicodeString gives a UnicodeString, so nothing is lost to the code page.
  UnicodeString r = a + u;
  EXPECT_EQ(r, UnicodeString(u"abc日本"));
  EXPECT_EQ(AnsiString(UnicodeString(u"接点1")), AnsiString(UnicodeString(u"接点1")));
}

// UTF-8 (paths, source text) and UTF-16 both ways: ASCII as it is, other
// characters encoded, bytes that are no UTF-8 and lone surrogates as U+FFFD.
TEST(Strings, Utf8ConversionsBothWays) {
  struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    // False where a replacement character took the place of bad input, which cannot give the
    // original bytes back.
    bool roundTrip;  // the UTF-16 gives the UTF-8 back
  } cases[] = {
      {"empty", "", u"", true},
      {"ascii", "/tmp/rec0001.asf", u"/tmp/rec0001.asf", true},
      {"ascii, then two bytes", "rec\xC3\xA9", u"rec\u00E9", true},
      {"three bytes after a long ascii beginning", "/media/card/DCIM/\xE8\xA8\x98\xE9\x8C\xB2.asf",
       u"/media/card/DCIM/\u8A18\u9332.asf", true},
      {"four bytes, a surrogate pair", "a\xF0\x9F\x9A\x97", u"a\U0001F697", true},
      {"a byte that is no utf-8",
       "ab\xFF"
       "c",
       u"ab\uFFFDc", false},
      {"a cut sequence at the end", "ab\xE8\xA8", u"ab\uFFFD\uFFFD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtl_detail::Utf8ToUtf16(c.utf8), c.utf16);
    if (c.roundTrip) {
      EXPECT_EQ(rtl_detail::Utf16ToUtf8(c.utf16), c.utf8);
    }
    // Into a string that held a longer text: its old bytes are gone.
    std::string reused(64, 'x');
    rtl_detail::Utf16ToUtf8(c.utf16, reused);
    EXPECT_EQ(reused, rtl_detail::Utf16ToUtf8(c.utf16));
  }
  // The lone surrogate comes out as U+FFFD's three UTF-8 bytes.
  EXPECT_EQ(rtl_detail::Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");  // a lone surrogate
}
