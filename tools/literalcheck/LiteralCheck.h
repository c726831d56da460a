// Finds narrow string and character literals that hold non-ASCII text.
//
// Source files are UTF-8, and a narrow literal handed to AnsiString is taken as
// bytes in the system code page (CP932): UTF-8 text there comes out garbled.
// Text that is not ASCII is therefore written as a UnicodeString literal (u"..."),
// and a narrow literal holds ASCII only (bytes may still be spelled as escapes,
// "\x82\xA0"). Comments, u"", U"", L"" and u8"" literals may hold any text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace literalcheck {

struct Finding {
  int line = 0;         // 1-based line of the literal's opening quote
  std::string literal;  // the literal as written, quotes included
};

// The narrow literals of one source text that hold a byte of 0x80 or more.
std::vector<Finding> FindNonAsciiNarrowLiterals(std::string_view source);

}  // namespace literalcheck
