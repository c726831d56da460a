// The folder changes: a reload after the folder dialog, and the main window's
// path box.
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include "recordlist/ListMain.h"
#include "recordlist/ListPlayer.h"

#include "recordlist/ListControl.h"
#include "recordlist/ListLog.h"

namespace {

// A typed path is taken once typing has paused this long, so that the folders
// named by its prefixes on the way are never scanned.
constexpr int PathTypingPauseMs = 500;

}  // namespace

void TListControl::ImageFolderClick() {
  try {
    listmain::StopViews();
    ListView1->Items->Clear();
    FCurrentRow = -1;
    listmain::SetFolderText(FFolderPath);
    listplayer::Stop();
    ListRefresh(FFolderPath);
    if (ListView1->CanFocus()) ListView1->SetFocus();
  } catch (const Exception& e) {
    LogListError("TListControl::ImageFolderClick", e);
  }
}

void TListControl::Edit2Change() {
  try {
    if (!TimerPathChange) {
      TimerPathChange = new TTimer(this);
      TimerPathChange->Name = "TimerPathChange";
      TimerPathChange->Enabled = false;
      TimerPathChange->Interval = PathTypingPauseMs;
      TimerPathChange->OnTimer = Method(this, &TListControl::TimerPathChangeTimer);
    }
    TimerPathChange->Enabled = false;
    if (listmain::FolderText() == FFolderPath) return;
    TimerPathChange->Enabled = true;
  } catch (const Exception& e) {
    LogListError("TListControl::Edit2Change", e);
  }
}

void TListControl::TimerPathChangeTimer(TObject*) {
  try {
    TimerPathChange->Enabled = false;
    const UnicodeString path = listmain::FolderText();
    if (path == FFolderPath) return;
    listmain::StopViews();
    ListView1->Items->Clear();
    listplayer::Stop();
    FFolderPath = path;
    FCurrentRow = -1;
    if (DirectoryExists(FFolderPath)) {
      ListRefresh(FFolderPath);
      if (ListView1->CanFocus()) ListView1->SetFocus();
    } else {
      listmain::EnableButtons(false);
      FFileList->ClearList();
      listplayer::PrepareDummyMedia();
    }
  } catch (const Exception& e) {
    LogListError("TListControl::Edit2Change", e);
  }
}
