#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/System.h>

TEST(Strings, Cp932RoundTripsJapaneseText) {
  const UnicodeString text(u"ドライブ（C：内）の書き込みに失敗しました。ｴﾗｰ番号～①");
  AnsiString bytes(text);
  // Shift-JIS: "ド" is 0x83 0x68.
  ASSERT_GE(bytes.Length(), 2);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x68);
  EXPECT_EQ(UnicodeString(bytes), text);
}

TEST(Strings, UndecodableBytesAndUnmappableCharacters) {
  // A lone lead byte at the end and a byte CP932 does not define.
  AnsiString bad(
      "A\xA0"
      "B\x83");
  UnicodeString u(bad);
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
  EXPECT_EQ(s.SubString(8, 100), UnicodeString("World"));
  EXPECT_EQ(s.SubString(20, 2), UnicodeString());
  EXPECT_EQ(s.Pos("World"), 8);
  EXPECT_EQ(s.Pos("xyz"), 0);
  EXPECT_EQ(s.LastDelimiter(", "), 7);
  EXPECT_THROW(s[0], ERangeError);
  EXPECT_THROW(s[13], ERangeError);
  EXPECT_EQ(UnicodeString("  \t a b \r\n").Trim(), UnicodeString("a b"));
  UnicodeString d("abcdef");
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
  EXPECT_THROW(UnicodeString("1,5").ToDouble(), EConvertError);
}

TEST(Strings, MixedConcatenationIsUtf16) {
  AnsiString a("abc");
  UnicodeString u(u"日本");
  UnicodeString r = a + u;
  EXPECT_EQ(r, UnicodeString(u"abc日本"));
  EXPECT_EQ(AnsiString(UnicodeString(u"接点1")), AnsiString(UnicodeString(u"接点1")));
}
