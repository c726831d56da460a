// The data-decoder library's initialisation, shared by the player and the
// enlarged window: the decoding password ([SYSTEM] ASF_DECODE_PASS of the
// settings file when the file exists, else the installation's default) and the
// installation's key base go to "InitSarnette" of the library that the
// data-decoder filter is registered from (by the absolute path the registry
// holds, never searched for by name), so that the key reaches the filters in
// use. The library keeps its key under its own lock: initialising it again
// while a graph streams is safe. The password is never logged.
#pragma once

#include <rtl/System.h>

// Copies at most 7 bytes of the password into buffer (zero-terminated) and
// sets length, then initialises the library. A library that cannot be loaded,
// or has no entry point, is logged ("LoadLibrary('Sarnette_01.ax') Error.",
// "GetProcAddress('Sarnette_01.ax') Error."); false then.
bool InitDataDecoder(char (&buffer)[8], int& length);

// The library file the registry names for the filter registered under this
// friendly name; empty when none is registered.
UnicodeString RegisteredLibraryOf(const UnicodeString& friendlyName);
