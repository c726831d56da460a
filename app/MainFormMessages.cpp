// The main window's messages: activation re-seeks the player, the focus brings
// the list forward and the volume thumb up to date, the play-state notices
// switch the still and sheet buttons and the one-shot repaint request
// (Timer1), and the five zoom buttons choose the camera on show.
#include <rtl/Exception.h>
#include <win/Handles.h>

#include "app/MainForm.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

// Only an exact WA_ACTIVE re-seeks the player. A click activation (WA_CLICKACTIVE), a deactivation
// or a missing player returns at once, and an exception from the re-seek is dropped without a log
// entry.
void TMainForm::OnActivate(TMessage& Message) {
  if (Message.WParam != WA_ACTIVE || !PlayerExists()) return;
  try {
    PlayerRePositions();
  } catch (...) {
  }
}

// WParam is the value NotifyPlayState posts. Nonzero disables both buttons and cancels a pending
// repaint. Zero re-enables them and arms the one-shot repaint, except while the enlarged window
// shows, when all stays as it was.
void TMainForm::OnPlayStateChanged(TMessage& Message) {
  try {
    if (Message.WParam != 0) {
      Image4Screen->Enabled = false;
      ImagePassword->Enabled = false;
      Timer1->Enabled = false;
      return;
    }
    if (VideoWindowShowing()) return;
    Image4Screen->Enabled = true;
    ImagePassword->Enabled = true;
    Timer1->Enabled = true;
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

// FFocusLost is raised by WM_KILLFOCUS, so the volume thumb is read back from the player only when
// focus really returns and media is prepared. With the drive not ready the flag stays raised for
// the next focus.
void TMainForm::OnWmSetFocus() {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    FocusListIfShowing();
    if (PlayerPrepared() && FFocusLost) SetVolumeThumb(PlayerVolume());
    FFocusLost = false;
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

void TMainForm::Timer1Timer(TObject*) {
  try {
    // Switched off first, so each arming gives at most one repaint (a partial one, argument 0),
    // even when the repaint throws.
    Timer1->Enabled = false;
    if (PlayerPrepared()) RepaintVideo(0);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

void TMainForm::ImageZoom1Click(TObject*) {
  if (!ListRowSelected() || !PlayerExists()) return;
  PlayerShowChanel(11);
  Timer1->Enabled = true;
}

void TMainForm::ImageZoom2Click(TObject*) {
  if (!ListRowSelected() || !PlayerExists()) return;
  PlayerShowChanel(12);
  Timer1->Enabled = true;
}

void TMainForm::ImageZoom3Click(TObject*) {
  // Channels 13 and 14 are refused in screen mode 1, which SetScreenMode sets for two cameras and
  // where it also disables these two buttons.
  if (!ListRowSelected() || !PlayerExists() || FScreenMode == 1) return;
  PlayerShowChanel(13);
  Timer1->Enabled = true;
}

void TMainForm::ImageZoom4Click(TObject*) {
  if (!ListRowSelected() || !PlayerExists() || FScreenMode == 1) return;
  PlayerShowChanel(14);
  Timer1->Enabled = true;
}

void TMainForm::ImageZoom0Click(TObject*) {
  if (!ListRowSelected() || !PlayerExists()) return;
  PlayerShowChanel(FScreenMode == 1 ? 2 : 4);
}

void TMainForm::ConnectMessages() {
  SetMessageHandler(WM_ACTIVATE, [this](TMessage& m) { OnActivate(m); });
  SetMessageHandler(WM_SETFOCUS, [this](TMessage&) { OnWmSetFocus(); });
  SetMessageHandler(WM_KILLFOCUS, [this](TMessage&) { FFocusLost = true; });
  SetMessageHandler(PlayStateMessage(), [this](TMessage& m) { OnPlayStateChanged(m); });
  Timer1->OnTimer = Method(this, &TMainForm::Timer1Timer);
  ImageZoom1->OnClick = Method(this, &TMainForm::ImageZoom1Click);
  ImageZoom2->OnClick = Method(this, &TMainForm::ImageZoom2Click);
  ImageZoom3->OnClick = Method(this, &TMainForm::ImageZoom3Click);
  ImageZoom4->OnClick = Method(this, &TMainForm::ImageZoom4Click);
  ImageZoom0->OnClick = Method(this, &TMainForm::ImageZoom0Click);
}
