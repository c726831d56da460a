// What the player and its views ask of the main window (see PlayMain.h).
#include "playback/PlayMain.h"

#include "app/MainForm.h"
#include "playback/PlayControl.h"

namespace playmain {

bool Exists() { return MainForm != nullptr; }
TCustomForm* Window() { return MainForm; }

// The panel getters give nullptr while there is no main window.
TPanel* VideoPanel() { return MainForm ? MainForm->PanelVideo : nullptr; }
TPanel* GraphPanel() { return MainForm ? MainForm->PanelGraph : nullptr; }
TPanel* MapPanel() { return MainForm ? MainForm->PanelMap : nullptr; }
TPanel* LampPanel() { return MainForm ? MainForm->PanelSetten : nullptr; }

// From here to UpdateSpeedButtons the main window is used without a check, so callers need one to
// exist.
void ConnectPlayer() { MainForm->ConnectPlayer(); }
TLabel* PlayTimeLabel() { return MainForm->LabelPlayTime; }

// FormCreate compares this with 1 to choose display mode 2.
int ScreenMode() { return MainForm->FScreenMode; }
void SetVolumeThumb(int level) { MainForm->SetVolumeThumb(level); }
void EnableZoomButtons(bool on) { MainForm->EnableZoomButtons(on); }

void SetTrackScale(int64_t duration) { MainForm->SetTrackScale(duration); }
void SetTrackPos(double fraction) { MainForm->SetTrackPos(fraction); }
int64_t GetTrackPos() { return MainForm->GetTrackPos(); }
void UpdateSpeedButtons() { MainForm->UpdateSpeedButtons(); }

void SetPlayButtonHint(const UnicodeString& hint) {
  if (MainForm) MainForm->SetPlayButtonHint(hint);
}

void EnableTrackBar() {
  if (MainForm) MainForm->EnableTrackBar();
}

// The timer is stopped before the chart is cleared. Without a main window nothing happens.
void StopPositionSync() {
  if (!MainForm) return;
  MainForm->StopPositionTimer();
  MainForm->ClearGraph();
}

void StartPositionSync() {
  if (MainForm) MainForm->StartPositionSync();
}

// Posted, not sent: the main window handles the play-state change later from its queue, with
// wParam 1 for playing and 0 otherwise.
void PostPlayState(unsigned playing) {
  if (MainForm) PostMessage(MainForm->Handle, WM_PLAYSTATE_CHANGED, playing, 0);
}

}  // namespace playmain
