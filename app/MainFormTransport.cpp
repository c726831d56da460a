// The main window's side of the player: the track-bar thumb as the play
// position (64-bit, 100-ns units), the speed label and buttons, the volume
// thumb, the transport and channel buttons, and the play-state notices.
// Built with the player, which connects it (ConnectPlayer) once it exists.
#include <cmath>

#include "app/MainForm.h"
#include "playback/PlayControl.h"

const PlaySpeedRow PlaySpeedTable[PlaySpeedCount] = {
    {0.0625f, u"×1/16"}, {0.125f, u"×1/8 "}, {0.25f, u"×1/4 "}, {0.5f, u"×1/2 "}, {1.0f, u"×1   "},
    {2.0f, u"×2   "},    {4.0f, u"×4   "},  {8.0f, u"×8   "},  {16.0f, u"×16  "},
};

void TMainForm::SetTrackScale(int64_t duration) {
  if (duration > 0) FTrackScale = static_cast<double>(FTrackMaxX - FTrackMinX) / static_cast<double>(duration);
}

void TMainForm::SetTrackPos(double fraction) {
  int left = FTrackMinX + static_cast<int>((FTrackMaxX - FTrackMinX) * fraction);
  if (left > FTrackMaxX) left = FTrackMaxX;
  if (left < FTrackMinX) left = FTrackMinX;
  ImageTrack->Left = left;
}

int64_t TMainForm::GetTrackPos() {
  return static_cast<int64_t>(static_cast<double>(ImageTrack->Left - FTrackMinX) / FTrackScale);
}

void TMainForm::UpdateSpeedButtons() {
  const float speed = PlayControl ? PlayControl->FPlaySpeed : 1.0f;
  ImageSpeedDown->Enabled = speed != PlaySpeedTable[0].speed;
  ImageSpeedUp->Enabled = speed != PlaySpeedTable[PlaySpeedCount - 1].speed;
  for (const PlaySpeedRow& row : PlaySpeedTable)
    if (row.speed == speed) LabelSpeed->Caption = row.label;
}

void TMainForm::SetVolumeThumb(int level) {
  if (level < 0) level = 0;
  if (level > 30) level = 30;
  ImageVolume->Left = FVolumeMinX + (FVolumeMaxX - FVolumeMinX) * level / 30;
}

void TMainForm::ImagePlayClick(TObject*) {
  if (!PlayControl) return;
  PlayControl->ImagePlayClick(nullptr);
  ImagePlay->Hint = PlayControl->FNotPlaying ? u"再生" : u"一時停止";
}

void TMainForm::ImageStopClick(TObject*) {
  if (PlayControl) PlayControl->ImageStopClick(nullptr);
}

void TMainForm::ConnectPlayer() {
  ImagePlay->OnClick = Method(this, &TMainForm::ImagePlayClick);
  ImageStop->OnClick = Method(this, &TMainForm::ImageStopClick);
  // The player is looked up at each click: it may be made after this call.
  auto toPlayer = [](void (TPlayControl::*handler)(TObject*)) {
    return [handler](TObject*) {
      if (PlayControl) (PlayControl->*handler)(nullptr);
    };
  };
  ImageComaPre->OnClick = toPlayer(&TPlayControl::ImageComaPreClick);
  ImageComaNext->OnClick = toPlayer(&TPlayControl::ImageComaNextClick);
  ImageSpeedUp->OnClick = toPlayer(&TPlayControl::ImageSpeedUpClick);
  ImageSpeedDown->OnClick = toPlayer(&TPlayControl::ImageSpeedDownClick);
  ImageSpeedNone->OnClick = toPlayer(&TPlayControl::ImageSpeedNoneClick);
  const struct {
    TImage* button;
    int mode;
  } zooms[] = {{ImageZoom1, 11}, {ImageZoom2, 12}, {ImageZoom3, 13}, {ImageZoom4, 14}};
  for (const auto& z : zooms) {
    const int mode = z.mode;
    z.button->OnClick = [this, mode](TObject*) {
      if (!PlayControl) return;
      PlayControl->ShowChanel(mode);
      Timer1->Enabled = true;
    };
  }
  ImageZoom0->OnClick = [this](TObject*) {
    if (PlayControl) PlayControl->ShowChanel(FScreenMode == 1 ? 2 : 4);
  };
  // 1: playback runs, the still and sheet buttons and the repaint wait; 0: back.
  SetMessageHandler(WM_PLAYSTATE_CHANGED, [this](TMessage& m) {
    const bool playing = m.WParam == 1;
    ImagePassword->Enabled = !playing;
    Image4Screen->Enabled = !playing;
    Timer1->Enabled = !playing;
  });
  UpdateSpeedButtons();
}
