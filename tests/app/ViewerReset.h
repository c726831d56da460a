// The viewer's program-wide state put back as the program starts with it, for
// the fixtures whose tests make the viewer's windows one after another in one
// process.
#pragma once

// Frees the application's windows and sets every form global to null; sets the
// program-wide values back to their start (the play state, the recording's
// length, the display mode, the enlarged window's filled screen, the list's
// Shift key and scan count, the start-up lock, the layout class, the drive
// letter, the application path's copy) and the forms layer's screen to the
// real one. The application folder (AppFolder) keeps its own values. A fixture
// calls it first in its SetUp and in its TearDown.
void ResetViewerState();
