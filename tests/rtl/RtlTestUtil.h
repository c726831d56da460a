// Small helpers shared by the runtime library's tests.
#pragma once

#include <string>
#include <vector>

#include <rtl/Classes.h>

namespace rtltest {

inline UnicodeString U(const char* utf8) { return UnicodeString::FromUtf8(utf8); }
inline UnicodeString U(const char16_t* text) { return UnicodeString(text); }
// Text as UTF-8 bytes.
inline std::string Utf8(const char16_t* text) { return UnicodeString(text).Utf8(); }

// The list's strings as UTF-8.
inline std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list.Strings(i).Utf8());
  return r;
}

// The message of the E that f raises, or "<no exception>".
template <typename E, typename F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message.Utf8();
  }
  return "<no exception>";
}

}  // namespace rtltest
