// The main window's side of the recording list: the folder button (connected by
// the list once it exists, ConnectFileOps), the list commands of the icon
// buttons (AVI export, search, copy, delete), the folder box's change and the
// window's arrow keys. The main window's one file that talks to the list and its
// dialogs: what its other files and the other windows ask of them through it is
// at the end. A drive that is not ready makes the commands do nothing; a
// failure is logged and ends the handler.
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "app/MainForm.h"
#include "app/MainFormGuarded.h"
#include "recordlist/ListControl.h"
#include "recordlist/SelFoldDialog.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

using mainform_detail::Guarded;

void TMainForm::ImageFolderSelClick(TObject*) {
  if (SelFoldDialog && IsDriveReady(DriveLetter)) SelFoldDialog->Show();
}

void TMainForm::ConnectFileOps() { ImageFolderSel->OnClick = Method(this, &TMainForm::ImageFolderSelClick); }

void TMainForm::ImageScreenShotClick(TObject*) {
  Guarded([this] {
    if (!IsDriveReady(DriveLetter)) return;
    if (ImageScreenShot->Enabled && ListControl) ListControl->ImageConvertAVIClick();
  });
}

void TMainForm::ImageFindClick(TObject*) {
  Guarded([] {
    if (IsDriveReady(DriveLetter) && ListControl) ListControl->ImageFindClick();
  });
}

void TMainForm::ImageDLClick(TObject*) {
  Guarded([] {
    if (IsDriveReady(DriveLetter) && ListControl) ListControl->ImageDownLoadClick();
  });
}

void TMainForm::ImageDelClick(TObject*) {
  Guarded([] {
    if (IsDriveReady(DriveLetter) && ListControl) ListControl->RequestDeleteFile();
  });
}

void TMainForm::EditPathChange(TObject*) {
  Guarded([this] {
    {
      TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
      ini.WriteString(viewerini::SectionSystem, viewerini::KeyOpenPath, EditPath->Text);
    }
    if (ListControl) ListControl->Edit2Change();
  });
}

void TMainForm::FormKeyUp(TObject*, WORD& key, TShiftState) {
  if ((key != 0x26 && key != 0x28) || !ListControl) return;
  try {
    ListControl->SetFocus();
  } catch (...) {
  }
}

// --- the list, for the main window and the other windows ----------------

bool TMainForm::ListRowSelected() const { return ListControl && ListControl->ListView1->ItemIndex >= 0; }

void TMainForm::FitList() {
  if (ListControl) ListControl->AdjustLayout();
}

void TMainForm::CloseList() {
  if (ListControl) ListControl->Close();
}

void TMainForm::FocusList() {
  if (ListControl) ListControl->SetFocus();
}

void TMainForm::FocusListIfShowing() {
  if (ListControl && ListControl->Showing) {
    try {
      ListControl->SetFocus();
    } catch (...) {
    }
  }
}

bool TMainForm::ListStillName(UnicodeString& name) {
  if (!ListControl) return false;
  ListControl->GetScreeshotFileName(name);
  return true;
}

void TMainForm::ListDeleteFile() {
  if (ListControl) ListControl->DoDeleteFile();
}

TFileList* TMainForm::ListFileList() const { return ListControl ? ListControl->FFileList : nullptr; }

UnicodeString TMainForm::ListFolderPath() const { return ListControl ? ListControl->FFolderPath : UnicodeString(); }
