// What the settings windows ask of the main window (see SettingsMain.h).
#include "settings/SettingsMain.h"

#include "app/MainForm.h"

namespace settingsmain {

// Reads the main window's field directly; without a main window an empty AnsiString is returned.
AnsiString Password() { return MainForm ? MainForm->FPassword : AnsiString(); }

void SetPassword(const AnsiString& password) {
  if (MainForm) MainForm->SetPassword(password);
}

void SaveViewerIni() {
  if (MainForm) MainForm->SaveViewerIni();
}

void ShowChanel(int mode) {
  if (MainForm) MainForm->PlayerShowChanel(mode);
}

void SetScreenMode(bool twoCameras) {
  if (MainForm) MainForm->SetScreenMode(twoCameras);
}

void ReloadLampSettings() {
  if (MainForm) MainForm->ReloadLampSettings();
}

void RedrawChartFromStart() {
  if (MainForm) MainForm->RedrawChartFromStart();
}

// Passes 1 to the main window's RepaintVideo, the value PostPlayerRepaint's requests carry.
void RepaintVideo() {
  if (MainForm) MainForm->RepaintVideo(1);
}

// The delete runs through the main window's ListDeleteFile.
void DeleteCheckedFiles() {
  if (MainForm) MainForm->ListDeleteFile();
}

}  // namespace settingsmain
