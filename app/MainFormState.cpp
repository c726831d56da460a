// What the other windows set on the main window: the position timer, the play
// button's hint, the track bar, the zoom buttons, the screen mode, the start-up
// password, the folder box, the diagnosis button and the window's input.
#include "app/MainForm.h"

void TMainForm::StartPositionSync() {
  FLastGpsTime = -1;
  FLastGraphPos = -1;
  TimerGps->Enabled = true;
}

void TMainForm::StopPositionTimer() { TimerGps->Enabled = false; }

void TMainForm::SetPlayButtonHint(const UnicodeString& hint) { ImagePlay->Hint = hint; }

void TMainForm::EnableTrackBar() { ImageTrack->Enabled = true; }

void TMainForm::EnableZoomButtons(bool on) {
  for (TControl* c : {ImageZoom0, ImageZoom1, ImageZoom2, ImageZoom3, ImageZoom4}) c->Enabled = on;
}

void TMainForm::SetScreenMode(bool twoCameras) {
  FScreenMode = twoCameras ? 1 : 2;
  ImageZoom3->Enabled = !twoCameras;
  ImageZoom4->Enabled = !twoCameras;
  Timer1->Enabled = true;
}

void TMainForm::SetPassword(const AnsiString& password) { FPassword = password; }

void TMainForm::SetFolderText(const UnicodeString& path) { EditPath->Text = path; }

void TMainForm::ShowFolderAsHint() {
  EditPath->Hint = EditPath->Text;
  EditPath->TextHint = EditPath->Text;
}

void TMainForm::EnableFolderSelect(bool on) {
  ImageFolderSel->Enabled = on;
  EditPath->ReadOnly = !on;
}

void TMainForm::EnableDiagnosisButton(bool on) {
  if (Image2Screen) Image2Screen->Enabled = on;
}

void TMainForm::EnableInput(bool on) { Enabled = on; }
