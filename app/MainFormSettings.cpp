// The main window's settings buttons: the recorder settings editor for the SD
// card's folder the user chooses, and the viewer settings dialog.
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Dialogs.h>
#include <win/Drives.h>

#include "app/MainForm.h"
#include "dialogs/SDDlg.h"
#include "settings/ManagePwdControl.h"
#include "settings/PWChange.h"
#include "settings/RecorderSettings.h"
#include "settings/TimeSet.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

namespace {

const char16_t* const SdFolderCaption = u"設定ファイルを読込みます。SDカードドライブを選択してください。";

// A folder on a removable drive (by the drive table).
bool OnRemovableDrive(const UnicodeString& folder) {
  const char letter = DriveLetterOfPath(folder);
  for (const DriveInfo& drive : GetDriveTable())
    if (drive.letter == letter) return drive.removable;
  return false;
}

}  // namespace

void TMainForm::BindSettingsButtons() {
  ImageTime->OnClick = Method(this, &TMainForm::ImageTimeClick);
  ImagePrint->OnClick = Method(this, &TMainForm::ImagePrintClick);
}

void TMainForm::ImageTimeClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
    UnicodeString folder = ini.ReadString(viewerini::SectionSystem, viewerini::KeySetPath, UnicodeString());
    // Asked until a removable drive's folder is chosen or the dialog is cancelled.
    while (true) {
      if (!SelectDirectory(SdFolderCaption, UnicodeString(), folder, TSelectDirExtOpts() << sdNewUI)) return;
      if (OnRemovableDrive(folder)) break;
      SDDlg->ShowMsg(MsgSelectSdDrive);
    }
    if (!FileExists(RecorderFileToRead(RecorderFilePath(folder, setupini::FileName))))
      SDDlg->ShowMsg(MsgSetupFileMissing);
    ini.WriteString(viewerini::SectionSystem, viewerini::KeySetPath, folder);
    TimeSet->FSetPath = folder;
    TimeSet->Show();
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(UnicodeString(u"TMainForm::ImageTimeClick ERROR:") + e.Message));
  }
}

void TMainForm::ImagePrintClick(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    if (ImagePrint->Enabled) PWChange->Show();
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

bool TMainForm::SettingsWindowShowing() const {
  return (PWChange && PWChange->Showing) || (TimeSet && TimeSet->Showing);
}

void TMainForm::RequestGuardedDelete() { RequestGuardedAction(3, AdminPassword()); }
