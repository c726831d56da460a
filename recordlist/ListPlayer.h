// What the list, its scan and its search dialog ask of the player: open the
// list's recording, stop, the dummy picture, a repaint of the video, and
// whether the enlarged video window shows. The one file that talks to the
// player for this folder is ListPlayer.cpp; each call does nothing (false)
// while there is no player.
#pragma once

namespace listplayer {

// Opens the list's FPlayFilePath; true when it is cued.
bool PlayFile(bool newFile);
// The stop button, without a click.
void Stop();
// The player shows its dummy picture (no recording); with clearStopped the
// stop button counts as not pressed.
void PrepareDummyMedia(bool clearStopped = false);
// WM_VIDEO_REPAINT posted to the player.
void RepaintVideo();
bool VideoWindowShowing();

}  // namespace listplayer
