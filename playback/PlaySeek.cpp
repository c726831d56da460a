// Seeking, frame steps and the nine play speeds. A speed other than 1 is the
// graph paused and stepped once per TimerSpeed tick by FFrameStep x speed.
#include <rtl/Exception.h>
#include <vcl/Forms.h>
#include <win/Handles.h>

#include "dialogs/SDDlg.h"
#include "playback/Form1.h"
#include "playback/PlayControl.h"
#include "playback/PlayLog.h"
#include "playback/PlayMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

// The state read with a 10 ms wait decides how the seek ends. Running (2) is run again through
// RunCued, stopped (0) is stopped again, and paused (1) stays paused. The seek itself is always
// made under Pause.
void TPlayControl::HandleTrackbar(int64_t position) {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaControl) return;
    OAFilterState s = 0;
    FMediaControl->GetState(10, &s);
    if (s == 1) FMediaControl->StopWhenReady();
    FMediaControl->Pause();
    if (Form1) Form1->FollowPause();
    SeekTo(position);
    if (s == 2) {
      RunCued();
    } else if (s == 0) {
      FMediaControl->Stop();
      FMediaControl->StopWhenReady();
      if (Form1) {
        Form1->FollowStop();
        Form1->FollowStopWhenReady();
      }
    }
    UpdatePosition(position);
  } catch (Exception& e) {
    playlog::Error("HandleTrackbar", e);
  }
}

// The frame buttons: message 8 without a selected row, nothing with only the
// dummy; a playing transport is paused first; a stopped one shows the new
// frame and stays stopped.
void TPlayControl::FrameButton(bool forward) {
  if (!ListHasSelection()) {
    SDDlg->ShowMsg(MsgSelectFileToPlay);
    return;
  }
  if (!FSourceFilter || !FFileLoaded) return;
  if (!FNotPlaying) ImagePlayClick(nullptr);
  if (forward)
    PlayNextFrame(true);
  else
    PlayPrevFrame();
  if (PlayState == kPlayStopped && FMediaControl) FMediaControl->StopWhenReady();
}

void TPlayControl::ImageComaPreClick(TObject*) {
  try {
    FrameButton(false);
  } catch (Exception& e) {
    playlog::Error("ImageComaPreClick", e);
  }
}

void TPlayControl::ImageComaNextClick(TObject*) {
  try {
    FrameButton(true);
  } catch (Exception& e) {
    playlog::Error("ImageComaNextClick", e);
  }
}

void TPlayControl::PlayPrevFrame() {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaSeeking || !FMediaControl) return;
    LONGLONG pos = 0;
    if (FAILED(FMediaSeeking->GetCurrentPosition(&pos))) return;
    // Positions use the same units as FFrameStep. With a step of 400000, pos 500000 gives 100000,
    // which is less than a step and snaps to 0. Pos 300000 gives -100000, so the previous list
    // item is opened at its end instead.
    int64_t next = pos - FFrameStep;
    if (next > 0 && next < FFrameStep) next = 0;
    if (next < 0) {
      FOpenAtEnd = true;
      ListPlayPrev();
      return;
    }
    SeekTo(next);
    FMediaControl->Pause();
    if (Form1) Form1->FollowPause();
    // The track position is a fraction of the duration. The zero check avoids dividing by a zero
    // duration.
    if (MediaDuration != 0) playmain::SetTrackPos(static_cast<double>(next) / static_cast<double>(MediaDuration));
    UpdatePosition(next);
  } catch (Exception& e) {
    playlog::Error("PlayPrevFrame", e);
  }
}

// byStep moves one FFrameStep. Otherwise, driven by TimerSpeed, it moves FFrameStep x FPlaySpeed.
// A target past MediaDuration hands over to the next list item with FSteppedPastEnd set, instead
// of seeking.
void TPlayControl::PlayNextFrame(bool byStep) {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaSeeking || !FMediaControl) return;
    DWORD t0 = GetTickCount();
    LONGLONG pos = 0;
    if (FAILED(FMediaSeeking->GetCurrentPosition(&pos))) return;
    // Example: FFrameStep 400000 at speed 4 gives pos + 1600000.
    int64_t next = byStep ? pos + FFrameStep : pos + static_cast<int64_t>(static_cast<double>(FFrameStep) * FPlaySpeed);
    if (next > MediaDuration) {
      FSteppedPastEnd = true;
      ListPlayNext();
      return;
    }
    OAFilterState state;
    // Waits up to a second for any pending state change before pausing.
    FMediaControl->GetState(1000, &state);
    FMediaControl->Pause();
    if (Form1) Form1->FollowPause();
    if (!byStep) {
      // A step that took longer than the timer's interval catches up.
      int64_t d = static_cast<int64_t>(GetTickCount() - t0) * 10000;
      if (d > FFrameStep) next += static_cast<int64_t>(static_cast<double>(d - FFrameStep) * FPlaySpeed);
      if (next > MediaDuration) next = MediaDuration;
    }
    SeekTo(next);
    if (MediaDuration != 0) playmain::SetTrackPos(static_cast<double>(next) / static_cast<double>(MediaDuration));
    UpdatePosition(next);
  } catch (Exception& e) {
    playlog::Error("PlayNextFrame", e);
  }
}

void TPlayControl::ImageSpeedUpClick(TObject*) { ChangePlaySpeed(FPlaySpeed * 2); }

void TPlayControl::ImageSpeedDownClick(TObject*) { ChangePlaySpeed(FPlaySpeed * 0.5f); }

void TPlayControl::ImageSpeedNoneClick(TObject*) {
  if (FPlaySpeed != 1.0f) ChangePlaySpeed(1.0f);
}

// At speed 1 with the step timer on, Timer1 and real-time running return. Otherwise, if the
// transport is running, TimerSpeed takes over and the graph is paused. When neither case applies,
// only FPlaySpeed and the buttons change.
void TPlayControl::ChangePlaySpeed(float speed) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    FPlaySpeed = speed;
    playmain::UpdateSpeedButtons();
    if (speed == 1.0f && TimerSpeed->Enabled) {
      Timer1->Enabled = true;
      TimerSpeed->Enabled = false;
      RunMedia();
    } else if (PlayState == kPlayRunning) {
      // One frame in milliseconds: FFrameStep 400000 gives a 40 ms interval.
      TimerSpeed->Interval = static_cast<unsigned>(FFrameStep / 10000);
      TimerSpeed->Enabled = true;
      Timer1->Enabled = false;
      PauseMedia();
      // Posts 1 although the graph is now paused, because stepped playback still counts as
      // playing.
      playmain::PostPlayState(1);
    }
  } catch (Exception& e) {
    playlog::Error("ChangePlaySpeed", e);
  }
}

void TPlayControl::TimerSpeedTimer(TObject*) {
  if (!IsDriveReady(DriveLetter)) return;
  // Clicks, paints and graph events between steps: a Stop or Pause is honoured
  // before the next step.
  for (int i = 0; i < 10; ++i) Application->ProcessMessages();
  // Enabled is read again because the processed messages may have switched the stepping off.
  if (TimerSpeed->Enabled) PlayNextFrame(false);
}

// Re-seeks to the current position only when the duration is positive, and calls Run again only
// when PlayState is running.
void TPlayControl::RePositions() {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaControl || !FMediaSeeking || !FSourceFilter) return;
    if (MediaDuration > 0) {
      LONGLONG pos = 0;
      FMediaSeeking->GetCurrentPosition(&pos);
      SeekTo(pos);
    }
    if (PlayState == kPlayRunning) {
      FMediaControl->Run();
      if (Form1) Form1->FollowRun();
    }
  } catch (Exception& e) {
    playlog::Error("RePositions", e);
  }
}
