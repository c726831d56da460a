// Text handling of the telemetry line parser: the comma-text split and the
// runtime's number conversions, with fast paths for the plain ASCII text the
// recorder writes (split and converted as bytes, never widened). Every result equals what the runtime's own functions
// give (TStrings::SetCommaText, StrToFloat, StrToInt, FloatToStr and the shell's StrToDouble); anything outside the
// fast paths is handed to them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <rtl/System.h>

namespace telemetrytext {

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;  // offset, length of each field

// The fields of one line, split by the comma-text rules: the text ends at its
// first zero character; blanks (codes 1 to 32) separate fields like a comma and
// are skipped around them; a field starting with a double quote runs to the next
// single double quote (a doubled one stands for one); a comma at the very end
// adds an empty field.
class Fields {
 public:
  // Splits `count` bytes of system code page text.
  void SplitBytes(const uint8_t* data, int count);
  // Splits UTF-16 text.
  void Split(std::u16string_view text);

  int Count() const { return static_cast<int>(spans_.size()); }
  // Field `index`; beyond the last field raises EStringListError
  // "List index out of bounds (<index>)", as the string list does.
  std::u16string_view operator[](int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    const auto& s = spans_[static_cast<size_t>(index)];
    return std::u16string_view(text_.data() + s.first, s.second);
  }

  [[noreturn]] static void IndexError(int index);

 private:
  std::u16string text_;
  Spans spans_;
  std::u16string wide_;  // decoded input (non-ASCII lines)
};

// The same split of a line of plain ASCII text (the recorder's own), kept as
// bytes: the code page decodes ASCII to itself, so the fields equal Fields'.
class AsciiFields {
 public:
  // Splits `count` bytes; false, with nothing split, when the text up to its
  // first zero byte holds a byte above 127 (Fields then decodes it).
  bool SplitBytes(const uint8_t* data, int count);
  // Splits the ASCII beginning of `count` bytes, up to its first `needed`
  // fields: true when the fields below `needed` are those of the whole text,
  // whatever its other bytes decode to (the text is plain ASCII, or they lie
  // before its first byte above 127). Fewer than `needed` fields then are all
  // the text has.
  bool SplitLeading(const uint8_t* data, int count, int needed);

  int Count() const { return static_cast<int>(count_); }
  // Field `index`: a view of the bytes split (of a copy for a quoted field),
  // valid while they are and until the next split.
  std::string_view operator[](int index) const {
    if (index < 0 || index >= Count()) Fields::IndexError(index);
    return fields_[static_cast<size_t>(index)];
  }

 private:
  std::string text_;                      // quoted fields
  std::vector<std::string_view> fields_;  // room for every field a text can hold
  size_t count_ = 0;
};

// StrToFloat: raises EConvertError "'<text>' is not a valid floating point value".
double ToFloat(std::u16string_view text);
double ToFloat(std::string_view ascii);
// ToFloat for a single-precision field: a number beyond the single's range
// raises the same error as one beyond the double's; a smaller one rounds to
// the nearest single (a denormal, or zero).
float ToSingle(std::u16string_view text);
float ToSingle(std::string_view ascii);
// The shell's StrToDouble of the text in the system code page: "" and "0" give 0,
// text that does not convert gives 0; never raises.
double ToDoubleOrZero(std::u16string_view text);
double ToDoubleOrZero(std::string_view ascii);
// ToDoubleOrZero for a single-precision field: a number beyond the single's
// range does not convert either, and gives 0.
float ToSingleOrZero(std::u16string_view text);
float ToSingleOrZero(std::string_view ascii);
// StrToInt("0x" + text): raises EConvertError "'0x<text>' is not a valid integer value".
int HexToInt(std::u16string_view text);
int HexToInt(std::string_view ascii);
// A field as text (ASCII widened as it is).
UnicodeString Text(std::u16string_view text);
UnicodeString Text(std::string_view ascii);
// FloatToStr (general format, 15 significant digits) as system code page text.
AnsiString FloatText(double value);
// FloatText(value), or with negate FloatText(-ToDoubleOrZero(FloatText(value))):
// a text of at most 15 digits reads back as the value it was made from, so the
// sign is flipped in the text itself where that holds.
AnsiString SignedFloatText(double value, bool negate);

// The fast paths alone (false: not taken, use the runtime's function). For tests.
bool FastParseDouble(std::u16string_view text, double& value);
bool FastParseDouble(std::string_view text, double& value);
bool FastFloatText(double value, char* out, size_t& length);

}  // namespace telemetrytext
