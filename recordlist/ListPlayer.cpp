// What the list asks of the player (see ListPlayer.h).
#include "recordlist/ListPlayer.h"

#include "playback/Form1.h"
#include "playback/PlayControl.h"

namespace listplayer {

// False without calling anything while PlayControl is null; otherwise the player's own result
// decides.
bool PlayFile(bool newFile) { return PlayControl && PlayControl->PlayFile(newFile); }

void Stop() {
  if (PlayControl) PlayControl->ImageStopClick(nullptr);
}

void PrepareDummyMedia(bool clearStopped) {
  if (!PlayControl) return;
  PlayControl->PrepareDummyMedia();
  if (clearStopped) PlayControl->FStopClicked = false;
}

void RepaintVideo() {
  // Posted, not sent: the repaint waits in the player's message queue and this call returns at
  // once.
  if (PlayControl) PostMessage(PlayControl->Handle, WM_VIDEO_REPAINT, 1, 0);
}

bool VideoWindowShowing() { return Form1 && Form1->Showing; }

}  // namespace listplayer
