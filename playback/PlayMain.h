// What the player and its views (chart, map, lamps) ask of the main window:
// the window itself, the panels they dock into, the track bar, the speed and
// zoom buttons, the volume thumb, the play-time text, the play button's hint,
// the position timer and the play-state message. The one file that talks to
// the main window for this folder is PlayMain.cpp; the calls marked "if any"
// do nothing (or give nullptr) while there is no main window.
#pragma once

#include <cstdint>

#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

namespace playmain {

bool Exists();
// The main window itself (nullptr without one): the enlarged window stays in
// front of it.
TCustomForm* Window();
// The panels the views dock into (nullptr without a main window).
TPanel* VideoPanel();
TPanel* GraphPanel();
TPanel* MapPanel();
TPanel* LampPanel();
// The player exists: the speed buttons follow it; the play-time text it writes.
void ConnectPlayer();
TLabel* PlayTimeLabel();
// 1 two-camera recorder, 2 four-camera recorder.
int ScreenMode();
void SetVolumeThumb(int level);
void EnableZoomButtons(bool on);
// The track bar (see TMainForm::SetTrackScale) and the speed buttons.
void SetTrackScale(int64_t duration);
void SetTrackPos(double fraction);
int64_t GetTrackPos();
void UpdateSpeedButtons();
// If any: the play button's hint; the track bar on.
void SetPlayButtonHint(const UnicodeString& hint);
void EnableTrackBar();
// If any: the position timer off and the chart cleared (another recording
// opens); the position timer from the start (its records are loaded).
void StopPositionSync();
void StartPositionSync();
// If any: WM_PLAYSTATE_CHANGED posted with 1 playing, 0 not.
void PostPlayState(unsigned playing);

}  // namespace playmain
