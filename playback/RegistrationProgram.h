// The codec registration program, started by the viewer at start-up when it
// runs as administrator (or when that cannot be told), by absolute path from
// the installation's bin folder, inheriting the application folder as its
// current folder. When it cannot be started the shell shows its error box.
//
// It is started once a run. LaunchRegistrationProgram starts it and returns its
// process (null when it is not started: no administrator rights, or the start
// failed). The program entry starts it early with
// LaunchRegistrationProgramEarly, so that it runs beside the viewer's own
// start-up. The graph building then takes what that start left with
// TakeEarlyRegistrationProgram (true when the entry started it or tried to,
// with its process or null) and waits for it before any filter is looked up; it
// launches the program itself only when the entry did not try (a player built
// without the entry). When the start-up ends before the player has taken it,
// the entry waits for the program with WaitForEarlyRegistrationProgram.
#pragma once

#include <win/WinTypes.h>

HANDLE LaunchRegistrationProgram();
void LaunchRegistrationProgramEarly();
bool TakeEarlyRegistrationProgram(HANDLE& process);
void WaitForEarlyRegistrationProgram();
