// What the report windows ask of the main window (see ReportsMain.h).
#include "reports/ReportsMain.h"

#include "app/MainForm.h"

namespace reportsmain {

// Each call checks MainForm itself, so report windows may call before the main window exists or
// after it is gone and get false, nullptr, 0 or empty.
bool Exists() { return MainForm != nullptr; }

TPanel* GraphPanel() { return MainForm ? MainForm->PanelGraph : nullptr; }
TPanel* LampPanel() { return MainForm ? MainForm->PanelSetten : nullptr; }
int Height() { return MainForm ? MainForm->Height : 0; }

void CaptureMapTo(TImage* target) {
  if (MainForm) MainForm->CaptureMapTo(target);
}

// False without a main window, so the sheet's print button prints at once instead of waiting on
// its timer.
bool MapCaptureUnderWay() { return MainForm && MainForm->MapCaptureUnderWay(); }

void SaveStillForSheet(TJPEGImage* jpeg) {
  if (MainForm) MainForm->SaveStillForSheet(jpeg);
}

void ConnectIcons() {
  if (MainForm) MainForm->ConnectIcons();
}

void EnableDiagnosisButton(bool on) {
  if (MainForm) MainForm->EnableDiagnosisButton(on);
}

// nullptr here makes ChoosePeriodRecordings choose nothing, so the date dialog reports that no
// data was found.
TFileList* ListFileList() { return MainForm ? MainForm->ListFileList() : nullptr; }
UnicodeString ListFolderPath() { return MainForm ? MainForm->ListFolderPath() : UnicodeString(); }

}  // namespace reportsmain
