// The viewer's program entry (WinMain.cpp): one viewer at a time, the
// application folder and its write probe, the start-up password, the windows
// in their order, the message loop, the release; always returns 0. The
// program's main (ViewerMain.cpp) calls it, and so does a test program that
// drives the viewer as a user does.
#pragma once

#include <win/WinTypes.h>

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int);
