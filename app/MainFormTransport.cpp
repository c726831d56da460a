// The main window's transport strip: the seven transport buttons and their
// pressed pictures, the speed label and buttons, the track bar whose thumb is
// the play position the synchronized views read (64-bit, 100-ns units), and the
// volume slider. Every button forwards to the player; the player calls back to
// keep the thumbs and the speed label in step. The main window's one file that
// talks to the player and its views: what its other files and the other
// windows ask of them through it is at the end.
#include <initializer_list>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/ComCtrls.h>
#include <vcl/Graphics.h>
#include <win/Handles.h>

#include "app/MainForm.h"
#include "playback/Form1.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/PlayControl.h"
#include "playback/SettenControl.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

// The speeds ascend and are all powers of two, so they are exact in float and UpdateSpeedButtons
// can compare them with ==. The labels are padded with spaces to one width.
const PlaySpeedRow PlaySpeedTable[PlaySpeedCount] = {
    {0.0625f, u"×1/16"}, {0.125f, u"×1/8 "}, {0.25f, u"×1/4 "}, {0.5f, u"×1/2 "},  {1.0f, u"×1   "},
    {2.0f, u"×2   "},    {4.0f, u"×4   "},   {8.0f, u"×8   "},  {16.0f, u"×16  "},
};

namespace {

void LogFailure(const Exception& e) { MyLogModule->ErrorLog(AnsiString(e.Message)); }

// The enlarged window, when it shows, hears of the play and stop buttons.
void TellEnlargedWindow(UINT message) {
  // Posted, not sent, with wParam 1, so the enlarged window acts after this handler has returned;
  // nothing is posted while it is hidden.
  if (Form1 && Form1->Showing) PostMessage(Form1->Handle, message, 1, 0);
}

}  // namespace

// FTrackScale is pixels per 100-ns unit: a 500-pixel travel for a 10 s recording (100,000,000
// units) gives 0.000005.
void TMainForm::SetTrackScale(int64_t duration) {
  // No recording length: the scale stays, so the thumb at its left end still
  // stands for position 0.
  if (duration > 0) FTrackScale = static_cast<double>(FTrackMaxX - FTrackMinX) / static_cast<double>(duration);
}

void TMainForm::SetTrackPos(double fraction) {
  try {
    // The fraction is taken of the travel and truncated: 0.5 on a track from 10 to 510 puts the
    // thumb at 260. Only the right end is clamped.
    int left = FTrackMinX + static_cast<int>((FTrackMaxX - FTrackMinX) * fraction);
    if (left > FTrackMaxX) left = FTrackMaxX;
    ImageTrack->Left = left;
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

int64_t TMainForm::GetTrackPos() {
  // The inverse of SetTrackScale's ratio: at 0.000005 pixels per unit, a thumb 250 pixels right of
  // FTrackMinX stands for 50,000,000 units, 5 s.
  return static_cast<int64_t>(static_cast<double>(ImageTrack->Left - FTrackMinX) / FTrackScale);
}

// 100-ns units to milliseconds: 50,000,000 / 10000 gives 5000 ms, the unit SyncViews compares with
// the record times.
int64_t TMainForm::TrackPosMs() { return GetTrackPos() / 10000; }

void TMainForm::UpdateSpeedButtons() {
  try {
    // Without a player the speed counts as ×1, so both buttons end up enabled and the label shows
    // the ×1 row.
    const float speed = PlayControl ? PlayControl->FPlaySpeed : 1.0f;
    if (speed == PlaySpeedTable[0].speed) {
      ImageSpeedDown->Enabled = false;
      ImageSpeedUp->Enabled = true;
    } else if (speed == PlaySpeedTable[PlaySpeedCount - 1].speed) {
      ImageSpeedUp->Enabled = false;
      ImageSpeedDown->Enabled = true;
    } else {
      ImageSpeedDown->Enabled = true;
      ImageSpeedUp->Enabled = true;
    }
    // A speed that matches no row leaves the caption as it was.
    for (const PlaySpeedRow& row : PlaySpeedTable) {
      if (row.speed != speed) continue;
      LabelSpeed->Caption = row.label;
      break;
    }
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::SetVolumeThumb(int level) {
  try {
    // Level 0 to 30 spans the travel less half the thumb's width, the same range MoveVolumeThumb
    // clamps to. With minimum 0, maximum 100 and a 20-pixel thumb the travel is 90, so level 15
    // puts the thumb at 45.
    ImageVolume->Left = FVolumeMinX + (FVolumeMaxX - FVolumeMinX - ImageVolume->Width / 2) * level / 30;
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

// --- transport buttons -------------------------------------------------------

void TMainForm::ImageComaPreClick(TObject*) {
  try {
    // The drive check comes first, then the list takes the focus back before the player steps. The
    // hint returns to the play text whatever the player did.
    if (!IsDriveReady(DriveLetter)) return;
    FocusList();
    if (PlayControl) PlayControl->ImageComaPreClick(nullptr);
    ImagePlay->Hint = u"再生";
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImagePlayClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    FocusList();
    if (!PlayControl) return;
    PlayControl->ImagePlayClick(nullptr);
    // Read after the click, so the hint follows the player's FNotPlaying as the click left it.
    ImagePlay->Hint = PlayControl->FNotPlaying ? u"再生" : u"一時停止";
    TellEnlargedWindow(WM_FORM1_PLAY);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageComaNextClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    FocusList();
    if (PlayControl) PlayControl->ImageComaNextClick(nullptr);
    ImagePlay->Hint = u"再生";
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageStopClick(TObject*) {
  try {
    // Unlike the other transport buttons there is no drive check, so stop still reaches the player
    // when the drive is not ready.
    if (PlayControl) PlayControl->ImageStopClick(nullptr);
    TellEnlargedWindow(WM_FORM1_STOP);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageSpeedDownClick(TObject*) {
  try {
    // The speed buttons also need a selected list row.
    if (!IsDriveReady(DriveLetter) || !ListRowSelected() || !PlayControl) return;
    PlayControl->ImageSpeedDownClick(nullptr);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageSpeedNoneClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter) || !ListRowSelected() || !PlayControl) return;
    PlayControl->ImageSpeedNoneClick(nullptr);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageSpeedUpClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter) || !ListRowSelected() || !PlayControl) return;
    PlayControl->ImageSpeedUpClick(nullptr);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

// --- pressed pictures --------------------------------------------------------

namespace {

void ShowButtonPicture(TObject* sender, const char16_t* prefix) {
  // The sender is taken as a TImage, since ConnectTransport attaches these handlers to the tagged
  // buttons only. Tag 3 with prefix BTN_B_ loads the JPEG resource BTN_B_3.
  auto* button = static_cast<TImage*>(sender);
  TJPEGImage picture;
  picture.LoadFromResourceName(HInstance, UnicodeString(prefix) + IntToStr(button->Tag));
  button->Picture->Assign(&picture);
}

}  // namespace

void TMainForm::ImageBtnMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  // Only an enabled button shows the pressed picture, while the mouse-up below always restores the
  // BTN_A_ one.
  if (static_cast<TControl*>(Sender)->Enabled) ShowButtonPicture(Sender, u"BTN_B_");
}

void TMainForm::ImageBtnMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  ShowButtonPicture(Sender, u"BTN_A_");
}

// --- track bar ---------------------------------------------------------------

int TMainForm::MoveTrackThumb(int x) {
  // X is relative to the track rectangle. Adding its Left gives the coordinate the thumb's Left
  // uses, and the result is held between the track's ends.
  x += ImageTrackRect->Left;
  if (x < FTrackMinX) x = FTrackMinX;
  if (x > FTrackMaxX) x = FTrackMaxX;
  ImageTrack->Left = x;
  return x;
}

void TMainForm::ImageTrackRectMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  try {
    // No drag starts without an enabled thumb, a recording length of at least one unit and a
    // player.
    if (!ImageTrack->Enabled || MediaDuration < 1 || !PlayControl) return;
    FTrackDragging = true;
    // Whether the speed timer ran is kept for mouse-up, and both player timers stay off for the
    // whole drag.
    FSpeedTimerWasOn = PlayControl->TimerSpeed->Enabled;
    if (FSpeedTimerWasOn) PlayControl->TimerSpeed->Enabled = false;
    PlayControl->Timer1->Enabled = false;
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageTrackRectMouseMove(TObject*, TShiftState, int X, int) {
  try {
    if (FTrackDragging) MoveTrackThumb(X);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageTrackRectMouseUp(TObject*, TMouseButton, TShiftState, int X, int) {
  try {
    // A release with no accepted press, such as one refused by the mouse-down checks, does
    // nothing.
    if (!FTrackDragging) return;
    const int x = MoveTrackThumb(X);
    int64_t position = GetTrackPos();
    // The right end seeks just before the end, not past it.
    if (x == FTrackMaxX) position -= 1;
    PlayControl->HandleTrackbar(position);
    FTrackDragging = false;
    // The speed timer comes back only if it ran before, the speed is not ×1 and the player is
    // playing. Timer1 is always switched back on.
    if (FSpeedTimerWasOn && PlayControl->FPlaySpeed != 1.0f && !PlayControl->FNotPlaying)
      PlayControl->TimerSpeed->Enabled = true;
    PlayControl->Timer1->Enabled = true;
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

// --- volume ------------------------------------------------------------------

int TMainForm::MoveVolumeThumb(int x) {
  // Held between FVolumeMinX and the right end less half the thumb's width, the range
  // SetVolumeThumb maps levels onto.
  x += ImageVolumeRect->Left;
  if (x < FVolumeMinX)
    x = FVolumeMinX;
  else if (x > FVolumeMaxX - ImageVolume->Width / 2)
    x = FVolumeMaxX - ImageVolume->Width / 2;
  ImageVolume->Left = x;
  return x;
}

// Only starts the drag: unlike the track bar there is no condition.
void TMainForm::ImageVolumeRectMouseDown(TObject*, TMouseButton, TShiftState, int, int) { FVolumeDragging = true; }

void TMainForm::ImageVolumeRectMouseMove(TObject*, TShiftState, int X, int) {
  try {
    if (FVolumeDragging) MoveVolumeThumb(X);
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

void TMainForm::ImageVolumeRectMouseUp(TObject*, TMouseButton, TShiftState, int X, int) {
  try {
    if (!FVolumeDragging) return;
    MoveVolumeThumb(X);
    const int range = FVolumeMaxX - FVolumeMinX - ImageVolume->Width / 2;
    // The inverse of SetVolumeThumb, truncated: a thumb at 45 on a travel of 90 gives level 15. A
    // travel of zero or less gives 0 instead of dividing.
    const int level = range > 0 ? (ImageVolume->Left - FVolumeMinX) * 30 / range : 0;
    if (PlayControl) PlayControl->SetVolume(level);
    FVolumeDragging = false;
  } catch (const Exception& e) {
    LogFailure(e);
  }
}

// --- binding -----------------------------------------------------------------

void TMainForm::ConnectTransport() {
  ImageComaPre->OnClick = Method(this, &TMainForm::ImageComaPreClick);
  ImagePlay->OnClick = Method(this, &TMainForm::ImagePlayClick);
  ImageComaNext->OnClick = Method(this, &TMainForm::ImageComaNextClick);
  ImageStop->OnClick = Method(this, &TMainForm::ImageStopClick);
  ImageSpeedDown->OnClick = Method(this, &TMainForm::ImageSpeedDownClick);
  ImageSpeedNone->OnClick = Method(this, &TMainForm::ImageSpeedNoneClick);
  ImageSpeedUp->OnClick = Method(this, &TMainForm::ImageSpeedUpClick);
  // Tags 1 to 12 share the two picture handlers, and each button's Tag picks its resource
  // pictures.
  for (int tag = 1; tag <= 12; ++tag) {
    TImage* button = TaggedButton(tag);
    button->OnMouseDown = Method(this, &TMainForm::ImageBtnMouseDown);
    button->OnMouseUp = Method(this, &TMainForm::ImageBtnMouseUp);
  }
  ImageTrackRect->OnMouseDown = Method(this, &TMainForm::ImageTrackRectMouseDown);
  ImageTrackRect->OnMouseMove = Method(this, &TMainForm::ImageTrackRectMouseMove);
  ImageTrackRect->OnMouseUp = Method(this, &TMainForm::ImageTrackRectMouseUp);
  ImageVolumeRect->OnMouseDown = Method(this, &TMainForm::ImageVolumeRectMouseDown);
  ImageVolumeRect->OnMouseMove = Method(this, &TMainForm::ImageVolumeRectMouseMove);
  ImageVolumeRect->OnMouseUp = Method(this, &TMainForm::ImageVolumeRectMouseUp);
}

// Only brings the speed buttons and label in line with the player's current speed.
void TMainForm::ConnectPlayer() { UpdateSpeedButtons(); }

// --- the player and its views, for the main window and the other windows ---

bool TMainForm::PlayerExists() const { return PlayControl != nullptr; }

// The same message NotifyPlayState posts and ConnectMessages routes to OnPlayStateChanged.
UINT TMainForm::PlayStateMessage() { return WM_PLAYSTATE_CHANGED; }

void TMainForm::FitViews() {
  if (GraphControl) GraphControl->AdjustLayout();
  if (PlayControl) PlayControl->AdjustLayout();
  if (MapControl) MapControl->AdjustLayout();
}

void TMainForm::ClosePlayer() {
  if (PlayControl) PlayControl->Close();
}

void TMainForm::StopSpeedTimer() {
  if (PlayControl) PlayControl->TimerSpeed->Enabled = false;
}

void TMainForm::PlayerRePositions() {
  if (PlayControl) PlayControl->RePositions();
}

bool TMainForm::VideoWindowShowing() const { return Form1 && Form1->Showing; }

bool TMainForm::PlayerPrepared() const { return PlayControl && PlayControl->FMediaPrepared; }

int TMainForm::PlayerVolume() const { return PlayControl ? PlayControl->GetVolume() : 0; }

// Judged by PlayState, not by asking the player object.
bool TMainForm::PlayerPlaying() const { return PlayState == kPlayRunning; }

// False both with no player and when SaveBMP returns false.
bool TMainForm::PlayerSaveStill(const UnicodeString& name) { return PlayControl && PlayControl->SaveBMP(name); }

TAsfFileInfo* TMainForm::PlayerContainer() const { return PlayControl ? PlayControl->FAsfFileInfo : nullptr; }

TControl* TMainForm::MapView() const { return MapControl ? MapControl->EdgeBrowser1 : nullptr; }

void TMainForm::ChartSetPos(int64_t t) {
  if (GraphControl) GraphControl->SetPos(t);
}

void TMainForm::ChartSetSpeed(const AnsiString& text) {
  if (GraphControl) GraphControl->SetSpeedVal(text);
}

void TMainForm::ChartSetEngine(const AnsiString& text) {
  if (GraphControl) GraphControl->SetEnjinVal(text);
}

// False with no map view as well as when SetCarPos returns false; SyncViews advances the GPS index
// only on true.
bool TMainForm::MapSetCarPos(const AnsiString& latitude, const AnsiString& longitude, float course) {
  return MapControl && MapControl->SetCarPos(latitude, longitude, course);
}

void TMainForm::StopGpsAndClearMap() {
  // The position timer stops before the trace is cleared, so a later tick of it cannot move the
  // car onto the cleared map.
  TimerGps->Enabled = false;
  if (MapControl) MapControl->ClearCarTrace();
}

void TMainForm::ClearGraph() {
  if (GraphControl) GraphControl->ClearGraph();
}

// Posted to this window's own queue, so OnPlayStateChanged runs later with playing as WParam.
void TMainForm::NotifyPlayState(int playing) { PostMessage(Handle, WM_PLAYSTATE_CHANGED, playing, 0); }

void TMainForm::RepaintVideo(int full) {
  if (PlayControl) PostMessage(PlayControl->Handle, WM_VIDEO_REPAINT, full, 0);
}

void TMainForm::PlayerShowChanel(int mode) {
  if (PlayControl) PlayControl->ShowChanel(mode);
}

void TMainForm::ReloadLampSettings() {
  if (SettenControl) SettenControl->reReadIniFile();
}

void TMainForm::RedrawChartFromStart() {
  // The chart is cleared and initialised even while a load runs; only the reload of the records
  // waits for the loader.
  if (GraphControl) {
    GraphControl->ClearGraph();
    GraphControl->InitGraph();
  }
  // Unless a load is under way: the records belong to the loader until it
  // answers, and its answer redraws.
  const bool loading = PlayControl && PlayControl->FDataLoad && PlayControl->FDataLoad->m_LoadThread &&
                       PlayControl->FDataLoad->m_LoadThread->m_Busy;
  if (PlayControl && !loading) PlayControl->OnGInfoLoadEnd();
}

void TMainForm::CaptureMapTo(TImage* target) {
  if (MapControl) MapControl->CaptureTo(target);
}

bool TMainForm::MapCaptureUnderWay() const { return MapControl && MapControl->CaptureUnderWay(); }

void TMainForm::SaveStillForSheet(TJPEGImage* jpeg) {
  if (PlayControl) PlayControl->SaveBmpForKYT(jpeg);
}
