// Text handling of the telemetry line parser: the comma-text split and the
// runtime's number conversions, with fast paths for the plain ASCII text the
// recorder writes. Every result equals what the runtime's own functions give
// (TStrings::SetCommaText, StrToFloat, StrToInt, FloatToStr and the shell's
// StrToDouble); anything outside the fast paths is handed to them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <rtl/System.h>

namespace telemetrytext {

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

 private:
  [[noreturn]] static void IndexError(int index);
  template <typename C>
  void SplitText(const C* text, size_t size);
  std::u16string text_;
  std::vector<std::pair<uint32_t, uint32_t>> spans_;  // offset, length in text_
  std::u16string wide_;                               // decoded input (non-ASCII lines)
};

// StrToFloat: raises EConvertError "'<text>' is not a valid floating point value".
double ToFloat(std::u16string_view text);
// The shell's StrToDouble of the text in the system code page: "" and "0" give 0,
// text that does not convert gives 0; never raises.
double ToDoubleOrZero(std::u16string_view text);
double ToDoubleOrZero(std::string_view ascii);
// StrToInt("0x" + text): raises EConvertError "'0x<text>' is not a valid integer value".
int HexToInt(std::u16string_view text);
// FloatToStr (general format, 15 significant digits) as system code page text.
AnsiString FloatText(double value);

// The fast paths alone (false: not taken, use the runtime's function). For tests.
bool FastParseDouble(std::u16string_view text, double& value);
bool FastParseDouble(std::string_view text, double& value);
bool FastFloatText(double value, char* out, size_t& length);

}  // namespace telemetrytext
