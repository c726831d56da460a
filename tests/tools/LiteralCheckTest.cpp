// The narrow-literal check: what counts as a narrow literal with non-ASCII
// text, and what it must leave alone.
#include <gtest/gtest.h>

#include <string>

#include "tools/literalcheck/LiteralCheck.h"

namespace {

// Each row is one source text and the line of the single literal it should report; the rows that
// expect nothing cover prefixed literals, comments, escapes, digit separators and quotes in char
// literals, where losing track of a quote would misreport a later literal.
TEST(LiteralCheck, FindsNarrowLiteralsWithNonAsciiText) {
  struct Row {
    const char* name;
    const char* source;
    int line;  // 0: nothing found
  } rows[] = {
      {"narrow string", "AnsiString t = \"\xE8\xAA\xAD\";", 1},
      {"narrow char", "char c = '\xC3\xA9';", 1},
      {"raw string", "auto s = R\"x(\xE8\xAA\xAD)x\";", 1},
      {"second line", "int a;\nf(\"ok\", \"\xE2\x80\x9C\");", 2},
      {"after a multi-line comment", "/* a\nb */ \"\xE8\xAA\xAD\"", 2},
      {"after a multi-line raw string", "R\"(a\nb)\" \"\xE8\xAA\xAD\"", 2},
      {"macro glued to a literal", "FOOR\"\xE8\xAA\xAD\"", 1},
      {"UTF-16 literal", "f(u\"\xE8\xAA\xAD\");", 0},
      {"UTF-32 and wide", "f(U\"\xE8\xAA\xAD\", L\"\xE8\xAA\xAD\", u8\"\xE8\xAA\xAD\");", 0},
      {"wide raw", "f(uR\"(\xE8\xAA\xAD)\");", 0},
      {"UTF-16 char", "char16_t c = u'\xE3\x80\x9C';", 0},
      {"line comment", "// \"\xE8\xAA\xAD\"\nint a;", 0},
      {"block comment", "/* \"\xE8\xAA\xAD\" */", 0},
      {"escaped bytes", "f(\"\\x82\\xA0\");", 0},
      {"escaped quote", "f(\"a\\\"b\", u\"\xE8\xAA\xAD\");", 0},
      {"digit separators", "int n = 1'000'000; f(u\"\xE8\xAA\xAD'\");", 0},
      {"quote in a char literal", "char q = '\"'; f(u\"\xE8\xAA\xAD\");", 0},
      {"ASCII", "f(\"plain\");", 0},
  };
  for (const Row& r : rows) {
    const auto found = literalcheck::FindNonAsciiNarrowLiterals(r.source);
    if (r.line == 0) {
      // On an unexpected finding the message names the row and the first literal reported, so the
      // failure shows what was matched.
      EXPECT_TRUE(found.empty()) << r.name << ": " << (found.empty() ? "" : found[0].literal);
    } else {
      // ASSERT ends the test at the first row with a wrong count, so found[0] is never read from
      // an empty result.
      ASSERT_EQ(found.size(), 1u) << r.name;
      EXPECT_EQ(found[0].line, r.line) << r.name;
    }
  }
}

}  // namespace
