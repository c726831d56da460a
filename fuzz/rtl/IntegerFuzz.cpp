// Arbitrary text through the integer conversions, against a plain reading of
// the same text in 128 bits: a text is taken exactly when its value fits the
// type (a hexadecimal one up to the type's whole bit pattern), and gives that
// value; nothing beyond the type ever comes back wrapped.
#include <cstdint>
#include <string>

#include <rtl/SysUtils.h>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text's value, or false when it is no integer text or its digits exceed
// 128 bits' worth.
bool Reference(const std::u16string& t, bool& negative, bool& hex, unsigned __int128& magnitude) {
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  negative = hex = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  if (i < t.size() && t[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    hex = true;
    i += 2;
  } else if (i < t.size() && (t[i] == u'x' || t[i] == u'X')) {
    hex = true;
    ++i;
  }
  if (i >= t.size()) return false;
  magnitude = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    if (d < 0) return false;
    if (magnitude >> 100) return false;  // far beyond every type: any answer but a value is wrong
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(d);
  }
  return true;
}

// The value the type of `bits` bits takes for the text, if any.
bool Expected(bool negative, bool hex, unsigned __int128 m, int bits, __int128& value) {
  const unsigned __int128 top = static_cast<unsigned __int128>(1) << (bits - 1);
  const unsigned __int128 pattern = (static_cast<unsigned __int128>(1) << bits) - 1;
  if (negative) {
    if (m > top) return false;
    value = -static_cast<__int128>(m);
    return true;
  }
  if (m < top) {
    value = static_cast<__int128>(m);
    return true;
  }
  if (!hex || m > pattern) return false;
  value = static_cast<__int128>(m) - (static_cast<__int128>(1) << bits);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const UnicodeString text = UnicodeString::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  bool negative = false, hex = false;
  unsigned __int128 magnitude = 0;
  const bool known = Reference(text.str(), negative, hex, magnitude);

  int v32 = 7;
  const bool ok32 = TryStrToInt(text, v32);
  long long v64 = 7;
  const bool ok64 = TryStrToInt64(text, v64);
  __int128 want = 0;
  if (!known) {
    Check(!ok32 && !ok64);
    Check(v32 == 7 && v64 == 7);
    return 0;
  }
  const bool fits32 = Expected(negative, hex, magnitude, 32, want);
  Check(ok32 == fits32);
  Check(fits32 ? v32 == static_cast<int>(want) : v32 == 7);
  const bool fits64 = Expected(negative, hex, magnitude, 64, want);
  Check(ok64 == fits64);
  Check(fits64 ? v64 == static_cast<long long>(want) : v64 == 7);
  return 0;
}
