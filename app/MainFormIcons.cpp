// The main window's icon buttons that open the report windows (the driving
// diagnosis, the training sheet) and the still-image save, and the icon buttons'
// binding with the folder text's change handler and the window's key handler
// (the list commands they reach are in MainFormList.cpp). Built with the report
// windows, which connect it (ConnectIcons) once the windows it opens exist. The
// main window's one file that talks to the report windows. A drive that is not
// ready makes every button but the still button do nothing; a failure is logged
// and ends the handler.
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "app/MainForm.h"
#include "app/MainFormGuarded.h"
#include "dialogs/SDDlg.h"
#include "reports/KYTSheet.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

using mainform_detail::Guarded;

void TMainForm::ConnectIcons() {
  Image2Screen->OnClick = Method(this, &TMainForm::ImageScreen2Click);
  Image4Screen->OnClick = Method(this, &TMainForm::ImageScreen4Click);
  ImagePassword->OnClick = Method(this, &TMainForm::ImagePasswordClick);
  ImageScreenShot->OnClick = Method(this, &TMainForm::ImageScreenShotClick);
  ImageFind->OnClick = Method(this, &TMainForm::ImageFindClick);
  ImageDL->OnClick = Method(this, &TMainForm::ImageDLClick);
  ImageDel->OnClick = Method(this, &TMainForm::ImageDelClick);
  EditPath->OnChange = Method(this, &TMainForm::EditPathChange);
  OnKeyUp = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyUp(sender, key, shift); };
}

void TMainForm::ImageScreen2Click(TObject*) {
  Guarded([] {
    if (!IsDriveReady(DriveLetter)) return;
    if (NitijiSiteiDlg) NitijiSiteiDlg->Show();
  });
}

void TMainForm::ImageScreen4Click(TObject*) {
  try {
    if (!IsDriveReady(DriveLetter) || !ListRowSelected() || !KYTControl) return;
    TImage* target = KYTControl->ImageMap;
    TBitmap snapshot;
    snapshot.PixelFormat = pf24bit;
    snapshot.SetSize(target->Width, target->Height);
    if (TControl* map = MapView()) {
      TControlCanvas screen;
      screen.Control = map;
      snapshot.Canvas->CopyRect(Rect(0, 0, target->Width, target->Height), &screen,
                                Rect(5, 5, PanelMap->Width, PanelMap->Height));
    }
    target->Picture->Assign(&snapshot);
    KYTControl->Show();
  } catch (const Exception& e) {
    LogHandlerFailure("TMainForm::ImageScreen4Click", e);
  }
}

void TMainForm::ImagePasswordClick(TObject*) {
  Guarded([this] {
    if (!ImageScreenShot->Enabled) return;
    if (PlayerPlaying()) return;
    if (!ListRowSelected()) return;
    UnicodeString name;
    ListStillName(name);
    if (!FStillFolder.IsEmpty()) SavePictureDialog1->InitialDir = FStillFolder;
    SavePictureDialog1->Filter = "jpg(*.jpg)|*.jpg";
    SavePictureDialog1->DefaultExt = ".jpg";
    SavePictureDialog1->FileName = name;
    if (!SavePictureDialog1->Execute()) return;
    FStillFolder = SavePictureDialog1->InitialDir;
    name = SavePictureDialog1->FileName;
    if (FileExists(name) && SDDlg->ShowMsg(MsgStillOverwrite) != 1) return;
    const bool ok = PlayerSaveStill(name);
    SDDlg->ShowMsg(ok ? MsgStillSaved : MsgStillSaveFailed);
  });
}

bool TMainForm::ReportWindowShowing() const {
  return (NitijiSiteiDlg && NitijiSiteiDlg->Showing) || (UntenSindanDlg && UntenSindanDlg->Showing);
}
