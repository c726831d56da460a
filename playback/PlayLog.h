// The player's failure line: "TPlayControl::" + method + " ERROR:" + message,
// at error level.
#pragma once

#include <rtl/Exception.h>

#include "shellcore/MyLogModule.h"

namespace playlog {
inline void Error(const char* method, const Exception& e) {
  MyLogModule->ErrorLog(AnsiString("TPlayControl::") + method + " ERROR:" + AnsiString(e.Message));
}
}  // namespace playlog
