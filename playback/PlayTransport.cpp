// Transport and play state: run, pause, stop with the state bookkeeping and the
// notices to the main window; the Play and Stop buttons; the form's messages.
#include <rtl/Exception.h>

#include "dialogs/SDDlg.h"
#include "playback/Form1.h"
#include "playback/PlayControl.h"
#include "playback/PlayLog.h"
#include "playback/PlayMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

// The standard values of WM_ERASEBKGND and of the EC_COMPLETE graph event.
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr long EC_COMPLETE_CODE = 0x01;
// The longest wait for the picture of a pause (as StopWhenReady's).
constexpr long CueWaitMs = 5000;

// 1 tells the main window that playback is on, and 0 that it is off.
void NotifyPlayState(WPARAM playing) { playmain::PostPlayState(static_cast<unsigned>(playing)); }

}  // namespace

// Re-seeks to the current position, remembering it in FSyncPosition while Form1 is on screen, then
// starts through RunCued. PlayState and the notice change only when Run succeeds.
HRESULT TPlayControl::RunMedia() {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaControl) return E_FAIL;
    if (MediaDuration > 0 && FMediaSeeking) {
      LONGLONG pos = 0;
      FMediaSeeking->GetCurrentPosition(&pos);
      if (Form1 && Form1->Showing) FSyncPosition = pos;
      SeekTo(pos);
    }
    HRESULT hr = RunCued();
    if (FAILED(hr)) {
      RetailOutput("TPlayControl::RunMedia Error (%08lx)!\r\n", static_cast<unsigned long>(hr));
    } else {
      PlayState = kPlayRunning;
      NotifyPlayState(1);
    }
    return hr;
  } catch (Exception& e) {
    playlog::Error("RunMedia", e);
    return E_FAIL;
  }
}

// Pausing and then waiting up to CueWaitMs lets the graph cue a frame before Run. Form1, when
// present, is told of each step in this order. Callers must already have checked FMediaControl,
// and only Run's HRESULT is returned.
HRESULT TPlayControl::RunCued() {
  FMediaControl->Pause();
  if (Form1) Form1->FollowPause();
  OAFilterState state;
  FMediaControl->GetState(CueWaitMs, &state);
  if (Form1) Form1->FollowCue();
  HRESULT hr = FMediaControl->Run();
  if (Form1) Form1->FollowRun();
  return hr;
}

HRESULT TPlayControl::PauseMedia() {
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    // The not-playing notice is posted before the checks, so it goes out even when nothing is
    // paused.
    NotifyPlayState(0);
    // Anything but a running graph is a no-op success, so PlayState never moves from stopped to
    // paused here.
    if (!FMediaControl || PlayState != kPlayRunning) return S_OK;
    HRESULT hr = FMediaControl->Pause();
    if (Form1) Form1->FollowPause();
    if (FAILED(hr))
      RetailOutput("PauseMedia Error (%08lx)!\r\n", static_cast<unsigned long>(hr));
    else
      PlayState = kPlayPaused;
    return hr;
  } catch (Exception& e) {
    playlog::Error("PauseMedia", e);
    return E_FAIL;
  }
}

HRESULT TPlayControl::StopMedia() {
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    // Stopping a stopped or absent graph succeeds with no notice.
    if (!FMediaControl || PlayState == kPlayStopped) return S_OK;
    HRESULT hr = FMediaControl->Stop();
    if (FAILED(hr)) {
      RetailOutput("StopMedia Error (%08lx)!\r\n", static_cast<unsigned long>(hr));
    } else {
      PlayState = kPlayStopped;
      NotifyPlayState(0);
    }
    return hr;
  } catch (Exception& e) {
    playlog::Error("StopMedia", e);
    return E_FAIL;
  }
}

// Toggles playback. While playing (FNotPlaying false), it pauses and stops both timers. Otherwise
// it checks the selection and the load, locks folder selection and starts. At speed 1, Timer1
// tracks the position; at other speeds the graph is run, paused, and then stepped by TimerSpeed.
// Every failure sets FNotPlaying back to true.
void TPlayControl::ImagePlayClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    if (!FNotPlaying) {
      TimerSpeed->Enabled = false;
      FNotPlaying = true;
      ListEnableFolderSelect(true);
      PauseMedia();
      Timer1->Enabled = false;
      return;
    }
    FNotPlaying = false;
    if (!ListHasSelection()) {
      SDDlg->ShowMsg(MsgSelectFileToPlay);
      FNotPlaying = true;
      return;
    }
    if (!FSourceFilter || !FFileLoaded) {
      FNotPlaying = true;
      SDDlg->ShowMsg(MsgCannotPlay);
      return;
    }
    ListEnableFolderSelect(false);
    if (FPlaySpeed == 1.0f) {
      if (FAILED(RunMedia()))
        FNotPlaying = true;
      else
        Timer1->Enabled = true;
      return;
    }
    if (FAILED(RunMedia())) {
      FNotPlaying = true;
      return;
    }
    // TimerSpeed is enabled and 1 is posted even when this pause fails.
    HRESULT hr = PauseMedia();
    TimerSpeed->Enabled = true;
    NotifyPlayState(1);
    if (FAILED(hr)) FNotPlaying = true;
  } catch (Exception& e) {
    playlog::Error("ImagePlayClick", e);
  }
}

void TPlayControl::ImageStopClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    // Only a paused or running transport is stopped. The hint and FStopClicked are set in every
    // case.
    if (PlayState == kPlayPaused || PlayState == kPlayRunning) {
      FNotPlaying = true;
      Timer1->Enabled = false;
      TimerSpeed->Enabled = false;
      StopMedia();
      if (FMediaControl) {
        OAFilterState state;
        // Gives the stop up to 500 ms to settle before rewinding to 0. StopWhenReady then leaves
        // the first frame on show.
        FMediaControl->GetState(500, &state);
      }
      SeekTo(0);
      if (FMediaControl) FMediaControl->StopWhenReady();
      if (Form1) Form1->FollowStopWhenReady();
      ReadMediaPosition();
      ListEnableFolderSelect(true);
    }
    playmain::SetPlayButtonHint(u"再生");
    FStopClicked = true;
  } catch (Exception& e) {
    playlog::Error("ImageStopClick", e);
  }
}

void TPlayControl::Timer1Timer(TObject*) {
  if (IsDriveReady(DriveLetter)) ReadMediaPosition();
}

// Drains every queued event without waiting and frees each event's parameters. It only records
// whether any of them was a completion.
void TPlayControl::OnGraphNotify() {
  if (!FMediaEvent) return;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool complete = false;
  while (SUCCEEDED(FMediaEvent->GetEvent(&code, &p1, &p2, 0))) {
    if (code == EC_COMPLETE_CODE) complete = true;
    FMediaEvent->FreeEventParams(code, p1, p2);
  }
  // One move to the next row per recording, however many completions arrive.
  if (complete && !FCompleteHandled) {
    FCompleteHandled = true;
    ListPlayNext();
  }
}

// The same drain, acting on no event, so everything queued is discarded.
void TPlayControl::DropGraphEvents() {
  if (!FMediaEvent) return;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (SUCCEEDED(FMediaEvent->GetEvent(&code, &p1, &p2, 0))) FMediaEvent->FreeEventParams(code, p1, p2);
}

void TPlayControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The form's background is never erased.
    case WM_ERASEBKGND: return;
    case WM_GRAPHNOTIFY: OnGraphNotify(); return;
    case WM_VIDEO_REPAINT: OnVideoRepaint(); return;
    case WM_GINFO_LOADED: OnGInfoAnswer(true, Message.LParam); return;
    // A load error is handled here and also passed to the form's default handling, unlike the
    // loaded case.
    case WM_GINFO_LOAD_ERROR:
      OnGInfoAnswer(false, Message.LParam);
      TForm::Dispatch(Message);
      return;
    default:
      // ReloadMessage() is not a constant case label, so it is tested in default.
      if (Message.Msg == ReloadMessage()) {
        RetryTelemetry();
        return;
      }
      TForm::Dispatch(Message);
  }
}
