// The list's failure line: "<Class>::<Method> ERROR:" followed by the message,
// at Error level.
#pragma once

#include <rtl/Exception.h>
#include <rtl/System.h>

#include "shellcore/MyLogModule.h"

inline void LogListError(const char* where, const Exception& e) { LogHandlerFailure(where, e); }
