// Arbitrary text through the delimited-text splitter: the first byte chooses the
// delimiter, the quote character and strictness; the rest is UTF-8 text. Joining
// the items and splitting again must give the same items.
#include <cstdint>
#include <string>

#include <rtl/Classes.h>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool SameItems(const TStrings& a, const TStrings& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a.Strings(i) != b.Strings(i)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  static const char16_t kDelimiters[] = {u',', u';', u'|', u'/'};
  static const char16_t kQuotes[] = {u'"', u'\''};
  const uint8_t mode = data[0];
  UnicodeString text = UnicodeString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  TStringList list;
  list.SetDelimiter(kDelimiters[mode & 3]);
  list.SetQuoteChar(kQuotes[(mode >> 2) & 1]);
  list.SetStrictDelimiter((mode >> 3) & 1);
  list.SetDelimitedText(text);

  TStringList again;
  again.SetDelimiter(list.Delimiter());
  again.SetQuoteChar(list.QuoteChar());
  again.SetStrictDelimiter(list.StrictDelimiter());
  again.SetDelimitedText(list.DelimitedText());
  Check(SameItems(list, again));

  // The same text as comma text, as the telemetry reader splits its lines.
  TStringList comma;
  comma.SetCommaText(text);
  TStringList commaAgain;
  commaAgain.SetCommaText(comma.CommaText());
  Check(SameItems(comma, commaAgain));

  // Lines: items without line breaks survive Text.
  bool plain = true;
  for (int i = 0; i < comma.Count() && plain; ++i)
    plain = comma.Strings(i).str().find_first_of(u"\r\n") == std::u16string::npos;
  if (plain && !(comma.Count() > 0 && comma.Strings(comma.Count() - 1).IsEmpty())) {
    TStringList lines;
    lines.SetText(comma.Text());
    Check(SameItems(comma, lines));
  }
  return 0;
}
