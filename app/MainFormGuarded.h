// Guarded(body) runs a main-window handler's body; an Exception it raises is
// logged with its message alone and ends the handler, as the window's handlers
// do. For the main window's feature files only.
#pragma once

#include <rtl/Exception.h>

#include "shellcore/MyLogModule.h"

namespace mainform_detail {

template <class F>
void Guarded(F body) {
  try {
    body();
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

}  // namespace mainform_detail
