/*
 * Puts the viewer's program-wide values and the forms layer back to their start, resetting the
 * application and forgetting its windows before the plain values and the screen size.
 */
#include "ViewerReset.h"

#include <vcl/TestHook.h>

#include "app/ViewerWindows.h"
#include "playback/Form1.h"
#include "playback/PlayControl.h"
#include "recordlist/FileList.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"

void ResetViewerState() {
  vcl_test::ResetApplication();
  ForgetViewerWindows();
  PlayState = kPlayStopped;
  MediaDuration = 0;
  DisplayMode = 4;
  Form1ScreenFilled = false;
  ShiftKeyHeld = false;
  ScanFileCount = 0;
  StartupUnlocked = false;
  LayoutIndex = -1;
  DriveLetter = 'C';
  AppPathCopy = UnicodeString();
  vcl_test::ResetScreenSize();
}
