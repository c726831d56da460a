// Joining an argument list into a command line, the inverse of SplitCommandLine.
#include <rtl/Exception.h>
#include <win/Process.h>

namespace {

bool NeedsQuotes(const std::u16string& item) {
  return item.empty() || item.find_first_of(u" \t\"") != std::u16string::npos;
}

// An item after the first: quoted when needed; a quote is escaped with a
// backslash, and backslashes before a quote or the closing quote are doubled.
void AppendItem(std::u16string& line, const std::u16string& item) {
  if (!NeedsQuotes(item)) {
    line += item;
    return;
  }
  line += u'"';
  size_t backslashes = 0;
  for (char16_t c : item) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      line.append(backslashes * 2 + 1, u'\\');
    } else {
      line.append(backslashes, u'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, u'\\');
  line += u'"';
}

}  // namespace

UnicodeString JoinCommandLine(const std::vector<UnicodeString>& items) {
  std::u16string line;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i].str();
    if (i == 0) {
      if (item.find(u'"') != std::u16string::npos)
        throw EArgumentException(UnicodeString("A program name cannot hold a quote"));
      // The first item is taken up to the closing quote, without escapes.
      if (NeedsQuotes(item))
        line += u'"' + item + u'"';
      else
        line += item;
      continue;
    }
    line += u' ';
    AppendItem(line, item);
  }
  UnicodeString out;
  out.str() = std::move(line);
  return out;
}
