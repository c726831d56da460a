/*
 * Tells a recording's event kind from its file name: IsEventName and IsSecondKindName search the
 * whole name for their marks, while EventKindOf reads the code from the name's fourth character,
 * wherever "SAV" appears.
 */
#include "recordlist/EventKind.h"

namespace {

const char16_t* const SavMark = u"SAV";
// Codes 8 to F are exactly those with bit 3 set, so these marks match the second kind that
// EventKindOf reports.
const char16_t* const SecondKindMarks[] = {u"SAV8", u"SAV9", u"SAVA", u"SAVB", u"SAVC", u"SAVD", u"SAVE", u"SAVF"};

// The code's value, -1 for anything but "1" to "9" and "A" to "F".
int CodeValue(char16_t c) {
  if (c >= u'1' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool IsEventName(const UnicodeString& fileName) { return fileName.Pos(SavMark) > 0; }

bool IsSecondKindName(const UnicodeString& fileName) {
  for (const char16_t* mark : SecondKindMarks)
    if (fileName.Pos(mark) > 0) return true;
  return false;
}

TEventKind EventKindOf(const UnicodeString& fileName) {
  TEventKind kind;
  if (!IsEventName(fileName)) return kind;
  kind.Event = true;
  // The index is 1-based, so this is the fourth character. "C" (12) sets bits 3 and 2 and gives
  // the second kind with steering text; "0" or a lower-case letter gives -1, leaving only Event
  // set.
  const int code = fileName.Length() >= 4 ? CodeValue(fileName[4]) : -1;
  if (code < 0) return kind;
  kind.SecondKind = (code & 8) != 0;
  // Steering, braking, acceleration, in this order.
  const struct {
    int bit;
    const char16_t* text;
  } parts[] = {{4, u"急ハンドル"}, {2, u"急ブレーキ"}, {1, u"急加速"}};
  for (const auto& part : parts) {
    if (!(code & part.bit)) continue;
    if (!kind.Text.IsEmpty()) kind.Text += u"・";
    kind.Text += part.text;
  }
  return kind;
}
