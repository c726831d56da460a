// What the list asks of the main window (see ListMain.h).
#include "recordlist/ListMain.h"

#include "app/MainForm.h"

namespace listmain {

// Each function forwards to MainForm. Those that do not test MainForm for null need the main
// window to exist when called.
TPanel* ListPanel() { return MainForm->PanelList; }
int ClientWidth() { return MainForm->ClientWidth; }
void ConnectFileOps() { MainForm->ConnectFileOps(); }

UnicodeString FolderText() { return MainForm->EditPath->Text; }
void SetFolderText(const UnicodeString& path) { MainForm->SetFolderText(path); }
void EnableFolderSelect(bool on) { MainForm->EnableFolderSelect(on); }
void ShowFolderAsHint() { MainForm->ShowFolderAsHint(); }

void EnableButtons(bool on) { MainForm->EnableButtons(on); }

// The GPS position and map are stopped and cleared before the chart.
void StopViews() {
  MainForm->StopGpsAndClearMap();
  MainForm->ClearGraph();
}

// False without a main window. InputPause restores whatever this returned once the delete walk
// ends.
bool InputEnabled() { return MainForm && MainForm->Enabled; }

void EnableInput(bool on) {
  if (MainForm) MainForm->EnableInput(on);
}

void PostPlayState(int playing) { MainForm->NotifyPlayState(playing); }

void RequestGuardedDelete() { MainForm->RequestGuardedDelete(); }

// False without a main window; otherwise true while the settings or report window shows.
bool DialogKeepsKeyboard() {
  return MainForm && (MainForm->SettingsWindowShowing() || MainForm->ReportWindowShowing());
}

}  // namespace listmain
