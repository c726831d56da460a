// The kind of event a recorder's file name tells. An event recording's name
// holds "SAV"; its fourth character is a hexadecimal code (upper-case digits "1"
// to "F") whose bit 0 is sudden acceleration, bit 1 sudden braking, bit 2 sudden
// steering; bit 3 marks the second kind (its own icon, no text of its own).
#pragma once

#include <rtl/System.h>

struct TEventKind {
  bool Event = false;       // the name holds "SAV" (the event icon)
  bool SecondKind = false;  // code 8 to F (the second event icon)
  UnicodeString Text;       // "急ハンドル・急ブレーキ・急加速" and its parts, or empty
};

// The event kind of a file name without its folder.
TEventKind EventKindOf(const UnicodeString& fileName);

// The two event filters of the list: names with "SAV"; names with "SAV8" to "SAVF".
bool IsEventName(const UnicodeString& fileName);
bool IsSecondKindName(const UnicodeString& fileName);
