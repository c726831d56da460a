// Display modes: which part of the recorder's mosaic frame is seen, the layout
// kept in step with the main window, and the repaint on request.
#include <rtl/Exception.h>

#include "playback/Form1.h"
#include "playback/PlayControl.h"
#include "playback/PlayMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

// Moves the picture inside Panel9 by the destination rectangle given to the windowless renderer,
// and does nothing until that renderer exists. Modes 11 to 14 each show one quarter of the frame
// enlarged. With w=640 and h=480, mode 14 sets dest to {-640,-480,640,480}, so only the
// lower-right quarter lands on the panel. Mode 2 and any other value show the whole frame.
void TPlayControl::ShowChanel(int mode) {
  try {
    if (!FWindowlessControl) return;
    const int w = FVideoWidth;
    const int h = FVideoHeight;
    // Panel9 is client-aligned only for the renderer's position query, which supplies the source
    // rectangle that is kept unchanged below. The panel is then freed so that SetBounds can place
    // it.
    Panel9->Align = alClient;
    RECT source, dest;
    FWindowlessControl->GetVideoPosition(&source, &dest);
    Panel9->Align = alNone;
    Panel9->SetBounds(2, 2, w - 4, h - 4);
    // Mode 2 narrows the panel to the middle half of the height: for h=480 that is top 120 and
    // height 236.
    if (mode == 2) Panel9->SetBounds(2, h / 4, w - 4, h / 2 - 4);
    // For h=480 this gives 969, slightly more than twice the height.
    const int tall = static_cast<int>(h * 2.02);
    switch (mode) {
      case 11: dest = {0, 0, 2 * w, tall}; break;
      case 12: dest = {-w, 0, w, tall}; break;
      case 13: dest = {0, -h, 2 * w, h}; break;
      case 14: dest = {-w, -h, w, h}; break;
      default: dest = {0, 0, w, h}; break;
    }
    FWindowlessControl->SetVideoPosition(&source, &dest);
    // Kept so that AdjustLayout reapplies the same mode after a resize.
    DisplayMode = mode;
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::ShowChanel", e);
  }
}

// Takes its size from the main window's video panel. The starting mode is applied only if the
// renderer accepted the panel's client rectangle: mode 2 for screen mode 1, and mode 4 otherwise.
void TPlayControl::FormCreate(TObject*) {
  try {
    Timer1->Enabled = false;
    Width = playmain::VideoPanel()->Width;
    Height = playmain::VideoPanel()->Height;
    Panel9->Align = alNone;
    Panel9->SetBounds(0, 0, Width, Height);
    FVideoHeight = Panel9->Height;
    FVideoWidth = Panel9->Width;
    Panel1->Height = Height;
    Panel1->Width = Width;
    playmain::SetVolumeThumb(GetVolume());
    TRect client = Panel9->ClientRect;
    if (FWindowlessControl) {
      RECT source{};
      RECT dest{client.Left, client.Top, client.Right, client.Bottom};
      if (FWindowlessControl->SetVideoPosition(&source, &dest) == S_OK) ShowChanel(playmain::ScreenMode() == 1 ? 2 : 4);
    }
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::FormCreate", e);
  }
}

void TPlayControl::AdjustLayout() {
  Width = playmain::VideoPanel()->Width;
  Height = playmain::VideoPanel()->Height;
  FVideoHeight = Height;
  FVideoWidth = Width;
  Panel1->Height = Height;
  Panel1->Width = Width;
  ShowChanel(DisplayMode);
  playmain::SetVolumeThumb(GetVolume());
}

// Unlike FormPaint, this also needs the recording list before it repaints.
void TPlayControl::OnVideoRepaint() {
  try {
    if (IsDriveReady(DriveLetter) && ListExists()) PaintVideo();
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::FormPaint", e);
  }
}

void TPlayControl::FormPaint(TObject*) {
  if (IsDriveReady(DriveLetter)) PaintVideo();
}

void TPlayControl::PaintVideo() {
  try {
    if (FWindowlessControl) FWindowlessControl->RepaintVideo(Panel9->Handle, nullptr);
  } catch (...) {
  }
}

// Hands the current recording over to Form1 at the current spot. The graph is paused so the
// position can be read into FHandOverPosition, and it is restarted only if it was running. Form1
// then opens the same list path.
void TPlayControl::Panel9DblClick(TObject*) {
  try {
    if (!(PlayState == kPlayPaused || PlayState == kPlayRunning || FStopClicked) || !Form1) return;
    // Without a cued recording there is nothing to hand over, and the picture
    // stays where it is.
    if (!FMediaControl || !FMediaSeeking || !FSourceFilter) return;
    Panel9->Visible = false;
    Form1->Show();
    FMediaControl->Pause();
    LONGLONG position = 0;
    FMediaSeeking->GetCurrentPosition(&position);
    FHandOverPosition = position;
    EnableZoomButtons(false);
    if (PlayState == kPlayRunning) FMediaControl->Run();
    Form1->OpenMediaFile(ListPlayFilePath());
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::Panel9DblClick", e);
  }
}

void TPlayControl::EnableZoomButtons(bool on) { playmain::EnableZoomButtons(on); }
