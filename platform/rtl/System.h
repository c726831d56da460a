// Core text types of the runtime: UnicodeString (UTF-16) and AnsiString (bytes in
// the system code page, CP932). Indexing is 1-based, as the program expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace rtl_detail {
// Conversions behind the two string types. CP932 bytes that do not decode are
// replaced by U+FFFD; characters CP932 cannot hold become '?'.
std::u16string Cp932ToUtf16(std::string_view bytes);
std::string Utf16ToCp932(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);
// The same into out, whose room is reused.
void Utf16ToUtf8(std::u16string_view text, std::string& out);
// Number parsing with the runtime's rules: an integer may have leading blanks,
// a sign and a "$" or "0x" hexadecimal prefix; a float may be surrounded by
// blanks and uses '.' as its decimal separator. Nothing else may follow. A
// float beyond the double's range fails; one below it reads as the nearest
// double (a denormal, or zero with the text's sign).
bool TryParseInt(std::u16string_view text, int& value);
bool TryParseInt64(std::u16string_view text, long long& value);
bool TryParseDouble(std::u16string_view text, double& value);
}  // namespace rtl_detail

class AnsiString;

class UnicodeString {
 public:
  UnicodeString() = default;
  UnicodeString(const char16_t* s) : s_(s ? s : u"") {}
  UnicodeString(const char16_t* s, int len) : s_(s, static_cast<size_t>(len < 0 ? 0 : len)) {}
  UnicodeString(std::u16string s) : s_(std::move(s)) {}
  UnicodeString(std::u16string_view s) : s_(s) {}
  // A narrow string or std::string is UTF-8 (the encoding of the source files).
  // Narrow literals hold ASCII only (CTest check narrow_literals): text that is
  // not ASCII is written as a UnicodeString literal, u"...".
  UnicodeString(const char* utf8) : s_(rtl_detail::Utf8ToUtf16(utf8 ? utf8 : "")) {}
  UnicodeString(const std::string& utf8) : s_(rtl_detail::Utf8ToUtf16(utf8)) {}
  explicit UnicodeString(char16_t c, int count = 1) : s_(static_cast<size_t>(count < 0 ? 0 : count), c) {}
  // AnsiString is taken as CP932.
  UnicodeString(const AnsiString& a);

  static UnicodeString FromUtf8(std::string_view utf8) { return UnicodeString(rtl_detail::Utf8ToUtf16(utf8)); }

  int Length() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  const char16_t* c_str() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }
  std::u16string& str() { return s_; }
  std::string Utf8() const { return rtl_detail::Utf16ToUtf8(s_); }

  // 1-based access; out of range raises ERangeError.
  char16_t operator[](int index) const;
  char16_t& operator[](int index);

  // Substring from 1-based index, count characters (clipped to the text).
  UnicodeString SubString(int index, int count) const;
  // 1-based position of sub, 0 when absent.
  int Pos(const UnicodeString& sub) const;
  UnicodeString& Delete(int index, int count);
  UnicodeString& Insert(const UnicodeString& str, int index);
  void SetLength(int len);
  int LastDelimiter(const UnicodeString& delimiters) const;
  bool IsDelimiter(const UnicodeString& delimiters, int index) const;

  UnicodeString Trim() const;
  UnicodeString TrimLeft() const;
  UnicodeString TrimRight() const;
  UnicodeString UpperCase() const;
  UnicodeString LowerCase() const;

  int ToInt() const;  // raises EConvertError
  int ToIntDef(int def) const;
  double ToDouble() const;  // raises EConvertError

  UnicodeString& operator+=(const UnicodeString& o) {
    s_ += o.s_;
    return *this;
  }
  UnicodeString& operator+=(char16_t c) {
    s_ += c;
    return *this;
  }

  friend UnicodeString operator+(const UnicodeString& a, const UnicodeString& b) { return UnicodeString(a.s_ + b.s_); }
  friend bool operator==(const UnicodeString& a, const UnicodeString& b) { return a.s_ == b.s_; }
  friend auto operator<=>(const UnicodeString& a, const UnicodeString& b) { return a.s_ <=> b.s_; }

 private:
  std::u16string s_;
};

class AnsiString {
 public:
  AnsiString() = default;
  // A narrow string or std::string is taken as bytes in the system code page,
  // so a UTF-8 literal would come out garbled: text that is not ASCII reaches an
  // AnsiString as AnsiString(UnicodeString(u"...")).
  AnsiString(const char* bytes) : s_(bytes ? bytes : "") {}
  AnsiString(const char* bytes, int len) : s_(bytes, static_cast<size_t>(len < 0 ? 0 : len)) {}
  AnsiString(std::string bytes) : s_(std::move(bytes)) {}
  AnsiString(std::string_view bytes) : s_(bytes) {}
  explicit AnsiString(char c, int count = 1) : s_(static_cast<size_t>(count < 0 ? 0 : count), c) {}
  // Converts to CP932 (lossy for characters it cannot hold).
  explicit AnsiString(const UnicodeString& u) : s_(rtl_detail::Utf16ToCp932(u.str())) {}

  // Text written in the source (UTF-8) converted to the system code page.
  static AnsiString FromUtf8(std::string_view utf8) { return AnsiString(UnicodeString::FromUtf8(utf8)); }

  int Length() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  const char* c_str() const { return s_.c_str(); }
  const char* data() const { return s_.data(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }
  std::string Utf8() const { return UnicodeString(*this).Utf8(); }

  char operator[](int index) const;
  char& operator[](int index);

  AnsiString SubString(int index, int count) const;
  int Pos(const AnsiString& sub) const;
  AnsiString& Delete(int index, int count);
  AnsiString& Insert(const AnsiString& str, int index);
  void SetLength(int len);
  int LastDelimiter(const AnsiString& delimiters) const;

  AnsiString Trim() const;
  AnsiString TrimLeft() const;
  AnsiString TrimRight() const;
  AnsiString UpperCase() const;  // ASCII letters only
  AnsiString LowerCase() const;

  int ToInt() const;
  int ToIntDef(int def) const;
  double ToDouble() const;

  AnsiString& operator+=(const AnsiString& o) {
    s_ += o.s_;
    return *this;
  }
  AnsiString& operator+=(char c) {
    s_ += c;
    return *this;
  }

  friend AnsiString operator+(const AnsiString& a, const AnsiString& b) { return AnsiString(a.s_ + b.s_); }
  friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
  friend auto operator<=>(const AnsiString& a, const AnsiString& b) { return a.s_ <=> b.s_; }

 private:
  std::string s_;
};

inline UnicodeString::UnicodeString(const AnsiString& a) : s_(rtl_detail::Cp932ToUtf16(a.str())) {}

template <>
struct std::hash<UnicodeString> {
  size_t operator()(const UnicodeString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};
template <>
struct std::hash<AnsiString> {
  size_t operator()(const AnsiString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};

// Debug printing in tests.
std::ostream& operator<<(std::ostream& os, const UnicodeString& s);
std::ostream& operator<<(std::ostream& os, const AnsiString& s);

using String = UnicodeString;

// Integer names of the runtime.
using Byte = uint8_t;
using Word = uint16_t;
using Cardinal = uint32_t;

// Root of the runtime's class hierarchy: lists, streams, threads, INI files, and the
// forms layer's components derive from it.
class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
};

// A small set of enumeration values (at most 256 distinct values from minEl to
// maxEl), written as in the original: Set<T, a, b>() << x << y, s.Contains(x).
template <typename T, unsigned char minEl, unsigned char maxEl>
class Set {
 public:
  Set() = default;
  Set& operator<<(T v) {
    bits_ |= Bit(v);
    return *this;
  }
  Set& operator>>(T v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  bool Contains(T v) const { return (bits_ & Bit(v)) != Bits(); }
  bool Empty() const { return bits_ == Bits(); }
  Set& Clear() {
    bits_ = Bits();
    return *this;
  }
  friend Set operator+(Set a, const Set& b) {
    a.bits_ |= b.bits_;
    return a;
  }
  friend Set operator-(Set a, const Set& b) {
    a.bits_ &= ~b.bits_;
    return a;
  }
  friend Set operator*(Set a, const Set& b) {
    a.bits_ &= b.bits_;
    return a;
  }
  friend bool operator==(const Set& a, const Set& b) { return a.bits_ == b.bits_; }

 private:
  struct Bits {
    uint64_t w[4] = {0, 0, 0, 0};
    Bits& operator|=(const Bits& o) {
      for (int i = 0; i < 4; ++i) w[i] |= o.w[i];
      return *this;
    }
    Bits& operator&=(const Bits& o) {
      for (int i = 0; i < 4; ++i) w[i] &= o.w[i];
      return *this;
    }
    Bits operator~() const {
      Bits r;
      for (int i = 0; i < 4; ++i) r.w[i] = ~w[i];
      return r;
    }
    Bits operator&(const Bits& o) const {
      Bits r = *this;
      r &= o;
      return r;
    }
    bool operator==(const Bits& o) const {
      for (int i = 0; i < 4; ++i)
        if (w[i] != o.w[i]) return false;
      return true;
    }
  };
  static Bits Bit(T v) {
    Bits b;
    int n = static_cast<int>(v);
    if (n >= minEl && n <= maxEl) b.w[(n >> 6) & 3] = uint64_t{1} << (n & 63);
    return b;
  }
  Bits bits_;
};

// The runtime's pseudo-random generator, seeded once per run: a whole number from
// 0 to range - 1 (0 when range is not positive). Safe from any thread.
int Random(int range);
