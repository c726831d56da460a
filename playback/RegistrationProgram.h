// The codec registration program, started by the viewer at start-up when it
// runs as administrator, by absolute path from the installation's bin folder,
// inheriting the application folder as its current folder.
//
// LaunchRegistrationProgram starts it and returns its process (null when it is
// not started: no administrator rights, or the start failed). The program
// entry starts it early with LaunchRegistrationProgramEarly, so that it runs
// beside the viewer's own start-up; the graph building then takes that process
// with TakeEarlyRegistrationProgram (null when none is waiting) and waits for
// it before any filter is looked up, or launches it itself.
#pragma once

#include <win/WinTypes.h>

HANDLE LaunchRegistrationProgram();
void LaunchRegistrationProgramEarly();
HANDLE TakeEarlyRegistrationProgram();
