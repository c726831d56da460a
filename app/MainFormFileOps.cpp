// The main window's side of the recording list's folder choice: the folder
// button. Built with the list, which connects it (ConnectFileOps) once it
// exists; the path box is connected with the icon buttons.
#include "app/MainForm.h"
#include "app/core/Globals.h"
#include "app/core/SystemUtils.h"
#include "recordlist/SelFoldDialog.h"

void TMainForm::ImageFolderSelClick(TObject*) {
  if (SelFoldDialog && IsDriveReady(DriveLetter)) SelFoldDialog->Show();
}

void TMainForm::ConnectFileOps() { ImageFolderSel->OnClick = Method(this, &TMainForm::ImageFolderSelClick); }
