// Installation settings files and what their one reader makes of them. The
// system layer's tests read each file through the reader; the synthesizer's
// tests let asfgen scramble with it.
#pragma once

#include <cstdint>
#include <optional>

namespace installcases {

// One settings file and what the reader must make of it. Each field's outcome is checked on its
// own, so a row may expect the key to fail while the password still reads.
struct Case {
  const char* name;
  const char* text;                      // the whole file
  std::optional<std::uint32_t> keyBase;  // ScrambleKeyBase; empty: reading it fails
  const char* decodePassword;            // DefaultDecodePassword; nullptr: reading it fails
};

// The rows fix the reader's rules. ScrambleKeyBase takes decimal, or hexadecimal with a 0x or 0X
// prefix and leading zeros, up to 4294967295; it fails on more than 32 bits, a sign, a bare prefix
// or a blank inside. Section and key names match in any case, with blanks around them trimmed. The
// first occurrence counts, and only inside [INSTALL], even with its bracket left open. Lines
// starting with ; or # are comments, and a leading byte order mark and bare line feeds are
// accepted. A three-digit password fails, and an empty file yields neither value.
inline const Case kCases[] = {
    {"Hexadecimal", "[INSTALL]\r\nScrambleKeyBase=0x5A3C9E71\r\nDefaultDecodePassword=1357\r\n", 0x5A3C9E71u, "1357"},
    {"Decimal", "[INSTALL]\r\nScrambleKeyBase=1513922161\r\nDefaultDecodePassword=1357\r\n", 0x5A3C9E71u, "1357"},
    {"HexadecimalWithLeadingZeros", "[INSTALL]\r\nScrambleKeyBase=0x00000000FF\r\nDefaultDecodePassword=1357\r\n",
     0xFFu, "1357"},
    {"UpperCasePrefixAndDigits", "[INSTALL]\r\nScrambleKeyBase=0XABCDEF01\r\nDefaultDecodePassword=1357\r\n",
     0xABCDEF01u, "1357"},
    {"LargestDecimal", "[INSTALL]\r\nScrambleKeyBase=4294967295\r\nDefaultDecodePassword=1357\r\n", 0xFFFFFFFFu,
     "1357"},
    {"HexadecimalOver32Bits", "[INSTALL]\r\nScrambleKeyBase=0x1FFFFFFFF\r\nDefaultDecodePassword=1357\r\n",
     std::nullopt, "1357"},
    {"DecimalOver32Bits", "[INSTALL]\r\nScrambleKeyBase=4294967296\r\nDefaultDecodePassword=1357\r\n", std::nullopt,
     "1357"},
    {"Sign", "[INSTALL]\r\nScrambleKeyBase=-5\r\nDefaultDecodePassword=1357\r\n", std::nullopt, "1357"},
    {"PrefixWithoutDigits", "[INSTALL]\r\nScrambleKeyBase=0x\r\nDefaultDecodePassword=1357\r\n", std::nullopt, "1357"},
    {"BlankInsideTheNumber", "[INSTALL]\r\nScrambleKeyBase=0x5A3C 9E71\r\nDefaultDecodePassword=1357\r\n", std::nullopt,
     "1357"},
    {"NamesInAnyCaseAndBlanksAround", "[ install ]\r\n  scramblekeybase =\t0x10 \r\n defaultdecodepassword = 2468\r\n",
     0x10u, "2468"},
    {"FirstOccurrenceCounts", "[INSTALL]\r\nScrambleKeyBase=1\r\nDefaultDecodePassword=1357\r\nScrambleKeyBase=2\r\n",
     1u, "1357"},
    {"OnlyInAnotherSection", "[OTHER]\r\nScrambleKeyBase=7\r\n[INSTALL]\r\nDefaultDecodePassword=1357\r\n",
     std::nullopt, "1357"},
    {"HeaderLeftOpen", "[INSTALL\r\nScrambleKeyBase=9\r\nDefaultDecodePassword=1357\r\n", 9u, "1357"},
    {"ByteOrderMarkAndLineFeeds", "\xEF\xBB\xBF[INSTALL]\nScrambleKeyBase=3\nDefaultDecodePassword=0000\n", 3u, "0000"},
    {"CommentedOut",
     "; ScrambleKeyBase=1\r\n[INSTALL]\r\n;ScrambleKeyBase=5\r\n# DefaultDecodePassword=9999\r\n"
     "ScrambleKeyBase=6\r\nDefaultDecodePassword=1357\r\n",
     6u, "1357"},
    {"PasswordOfThreeDigits", "[INSTALL]\r\nScrambleKeyBase=0x10\r\nDefaultDecodePassword=135\r\n", 0x10u, nullptr},
    {"EmptyFile", "", std::nullopt, nullptr},
};

}  // namespace installcases
