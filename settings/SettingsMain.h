// What the settings windows ask of the main window, and of the player, the
// lamps, the chart and the list through it: the start-up password, the screen
// mode, the views after the viewer settings changed, a repaint of the video and
// the list's delete behind the administrator password prompt. The one file
// that talks to the main window for this folder is SettingsMain.cpp; each call
// does nothing (gives an empty password) without a main window.
#pragma once

#include <rtl/System.h>

namespace settingsmain {

// The start-up password in plain, changed and saved (raises when not saved).
AnsiString Password();
void SetPassword(const AnsiString& password);
void SaveViewerIni();
// The recorder kind applied: the player's display mode, then the main window's
// screen mode and zoom buttons.
void ShowChanel(int mode);
void SetScreenMode(bool twoCameras);
// The lamps re-read the settings file; the chart back to its start-up axes and
// redrawn.
void ReloadLampSettings();
void RedrawChartFromStart();
// WM_VIDEO_REPAINT to the player (with its background).
void RepaintVideo();
// The list deletes its checked rows (the prompt's mode 3).
void DeleteCheckedFiles();

}  // namespace settingsmain
