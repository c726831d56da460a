// The main window's icon buttons: the windows and list commands they open, the
// still-image save, the folder text's change handler and the window's key
// handler. Built with the report windows, which connect it (ConnectIcons) once
// the windows it opens exist. A drive that is not ready makes every button but
// the still button do nothing; a failure is logged and ends the handler.
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "app/MainForm.h"
#include "app/SDDlg.h"
#include "app/core/Globals.h"
#include "app/core/MyLogModule.h"
#include "app/core/SystemUtils.h"
#include "app/core/ViewerIni.h"
#include "playback/MapControl.h"
#include "playback/PlayControl.h"
#include "recordlist/ListControl.h"
#include "reports/KYTSheet.h"
#include "reports/NitijiSiteiDlg.h"

namespace {

// Runs a handler's body; a failure is logged with the message alone.
template <class F>
void Guarded(F body) {
  try {
    body();
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

}  // namespace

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
    if (MapControl) {
      TControlCanvas screen;
      screen.Control = MapControl->EdgeBrowser1;
      snapshot.Canvas->CopyRect(Rect(0, 0, target->Width, target->Height), &screen,
                                Rect(5, 5, PanelMap->Width, PanelMap->Height));
    }
    target->Picture->Assign(&snapshot);
    KYTControl->Show();
  } catch (const Exception& e) {
    LogHandlerFailure("TMainForm::ImageScreen4Click", e);
  }
}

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

void TMainForm::ImagePasswordClick(TObject*) {
  Guarded([this] {
    if (!ImageScreenShot->Enabled) return;
    if (PlayState == 2) return;
    if (!ListControl || ListControl->ListView1->ItemIndex < 0) return;
    UnicodeString name;
    ListControl->GetScreeshotFileName(name);
    if (!FStillFolder.IsEmpty()) SavePictureDialog1->InitialDir = FStillFolder;
    SavePictureDialog1->Filter = "jpg(*.jpg)|*.jpg";
    SavePictureDialog1->DefaultExt = ".jpg";
    SavePictureDialog1->FileName = name;
    if (!SavePictureDialog1->Execute()) return;
    FStillFolder = SavePictureDialog1->InitialDir;
    name = SavePictureDialog1->FileName;
    if (FileExists(name) && SDDlg->ShowMsg(MsgStillOverwrite) != 1) return;
    const bool ok = PlayControl && PlayControl->SaveBMP(name);
    SDDlg->ShowMsg(ok ? MsgStillSaved : MsgStillSaveFailed);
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
