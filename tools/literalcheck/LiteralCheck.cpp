/*
 * Scans one source text left to right, skipping comments and numbers, and reports each narrow
 * string or character literal that holds a byte of 0x80 or more. An identifier that runs straight
 * into a quote is checked by IsPrefix as an encoding prefix. Raw strings end at their matching
 * closing delimiter, and other literals end at the closing quote or the end of the line. The line
 * counter moves on every newline passed, including those inside block comments and literals.
 */
#include "LiteralCheck.h"

#include <cctype>

namespace literalcheck {

namespace {

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether an identifier written right before a quote is an encoding prefix,
// and whether that prefix makes the literal wide (not narrow) or raw.
bool IsPrefix(std::string_view word, bool& wide, bool& raw) {
  // A trailing R marks a raw literal and the rest is the encoding; for example, "u8R" gives raw
  // with encoding "u8", which is wide, and "R" alone gives a narrow raw literal.
  raw = !word.empty() && word.back() == 'R';
  const std::string_view encoding = raw ? word.substr(0, word.size() - 1) : word;
  wide = encoding == "u8" || encoding == "u" || encoding == "U" || encoding == "L";
  return encoding.empty() || wide;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::vector<Finding> FindNonAsciiNarrowLiterals(std::string_view s) {
  std::vector<Finding> found;
  int line = 1;
  size_t i = 0;
  const size_t n = s.size();
  auto countLines = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k)
      if (s[k] == '\n') ++line;
  };
  // A quoted literal from the quote at `open` on; its end (one past the closing quote).
  auto quoted = [&](size_t open) {
    const char quote = s[open];
    size_t k = open + 1;
    // A backslash skips the next character, so \" does not close the literal, and a newline ends
    // an unterminated one.
    while (k < n && s[k] != quote && s[k] != '\n') {
      if (s[k] == '\\' && k + 1 < n) ++k;
      ++k;
    }
    return k < n && s[k] == quote ? k + 1 : k;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < n && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      const size_t to = end == std::string_view::npos ? n : end + 2;
      countLines(i, to);
      i = to;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // A number; its digit separators (1'000) are no character literals.
      ++i;
      // This keeps the exponent sign in 1e-5 and separators such as 1'000 inside the number.
      while (i < n &&
             (IsIdentifierChar(s[i]) || s[i] == '.' || (s[i] == '\'' && i + 1 < n && IsIdentifierChar(s[i + 1])) ||
              ((s[i] == '+' || s[i] == '-') &&
               (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P'))))
        ++i;
    } else if (IsIdentifierChar(c) || c == '"' || c == '\'') {
      const size_t start = i;
      while (i < n && IsIdentifierChar(s[i])) ++i;
      if (i >= n || (s[i] != '"' && s[i] != '\'')) continue;
      bool wide = false, raw = false;
      // An identifier that is not a prefix leaves i at the quote, so the next turn reads an
      // unprefixed literal from there.
      if (!IsPrefix(s.substr(start, i - start), wide, raw)) continue;
      const size_t open = i;
      size_t end;
      if (raw && s[open] == '"') {
        // In R"x(...)x" the delimiter is "x", so the search is for )x" after the parenthesis; if
        // none is found, the literal runs to the end of the text.
        const size_t paren = s.find('(', open + 1);
        const std::string_view delimiter =
            paren == std::string_view::npos ? std::string_view() : s.substr(open + 1, paren - open - 1);
        const std::string closing = ")" + std::string(delimiter) + "\"";
        const size_t close = paren == std::string_view::npos ? std::string_view::npos : s.find(closing, paren);
        end = close == std::string_view::npos ? n : close + closing.size();
      } else {
        end = quoted(open);
      }
      // The line is taken before countLines moves past the literal's newlines, so it is the line
      // of the opening quote.
      const int at = line;
      if (!wide && HasNonAscii(s.substr(open, end - open)))
        found.push_back(Finding{at, std::string(s.substr(start, end - start))});
      countLines(open, end);
      i = end;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace literalcheck
