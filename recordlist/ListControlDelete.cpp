// The delete command: the checked recordings leave the disk, behind the
// administrator password when one is set.
//
// What is deleted is what the user confirmed: the checked rows' recordings at
// the moment of the "はい", by entry and path; a check mark changed afterwards
// changes nothing. While the walk runs the main window (with the list) takes no
// input; only the progress window's stop button works. A file that could not be
// deleted (a read-only one, or one reached through a link on the card) keeps
// its row, is not counted and is reported at the end; one already gone counts
// as deleted. On a removable drive the marker <drive root>/Data/FILE_DEL is
// written once something was really deleted, into the card's own "Data" folder
// whatever the case of its name, never through a link.
#include <unordered_map>
#include "recordlist/ListMain.h"
#include "recordlist/ListPlayer.h"

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <win/Drives.h>

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/ListControl.h"
#include "recordlist/ListLog.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

const char16_t* const DeleteTitle = u"ファイル削除中....";
const char16_t* const DeleteFailedText = u"ファイルの削除が失敗しました。 ERROR:";
const char16_t* const MarkerFolderName = u"Data";
const char16_t* const MarkerFileName = u"FILE_DEL";

// The row's entry index (its file_id), -1 for none.
int RowFileId(TListView* list, int row) {
  return StrToIntDef(list->Items->Item[row]->SubItems->Strings(listcols::SubItem(listcols::FileId)), -1);
}

// The drive of a folder, when it is a removable one (0 otherwise).
char RemovableDriveOf(const UnicodeString& folder) {
  const char letter = DriveLetterOfPath(folder);
  return letter && GetDriveType(letter) == DRIVE_REMOVABLE ? letter : 0;
}

// Leaves the empty marker file in the Data folder at the drive's root; false
// when that folder cannot be made (or is a link).
bool WriteDeleteMarker(char drive) {
  const UnicodeString root = DriveRoot(drive);
  const UnicodeString folder = CardPath(root, MarkerFolderName);
  if (folder.IsEmpty() || (!DirectoryExists(folder, false) && !CreateDir(folder))) return false;
  // A marker that cannot be written is not reported.
  const UnicodeString marker = CardPath(root, UnicodeString(MarkerFolderName) + u"/" + MarkerFileName);
  if (!marker.IsEmpty() && !FileExists(marker, false)) WriteFileAtomically(marker, nullptr, 0, false);
  return true;
}

// The main window (and the list docked in it) takes no input while it lives.
class InputPause {
 public:
  InputPause() : wasEnabled_(listmain::InputEnabled()) { listmain::EnableInput(false); }
  ~InputPause() { listmain::EnableInput(wasEnabled_); }
  InputPause(const InputPause&) = delete;
  InputPause& operator=(const InputPause&) = delete;

 private:
  bool wasEnabled_;
};

}  // namespace

void TListControl::RequestDeleteFile() {
  try {
    if (GetCheckedCnt() == 0 || ListView1->Items->Count == 0) {
      SDDlg->ShowMsg(MsgNoFileToDelete);
      return;
    }
    // With an administrator password set, the prompt runs the deletion.
    listmain::RequestGuardedDelete();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(DeleteFailedText) + e.Message), 2);
  }
}

void TListControl::DoDeleteFile() {
  try {
    const char removable = RemovableDriveOf(FFolderPath);
    const UnicodeString cardRoot = CardRootOf(FFolderPath);
    if (SDDlg->ShowMsg(MsgConfirmDelete) != 1) return;

    // What was confirmed: the checked rows' entries, with their paths.
    std::unordered_map<int, UnicodeString> confirmed;
    for (int i = 0; i < ListView1->Items->Count; ++i) {
      if (!ListView1->Items->Item[i]->Checked) continue;
      if (TFindData* entry = EntryOfRow(i)) confirmed.emplace(RowFileId(ListView1, i), entry->Path);
    }
    const int total = static_cast<int>(confirmed.size());

    UnicodeString failed;
    {  // the walk, without input to the window
      InputPause pause;
      if (TimerPathChange) TimerPathChange->Enabled = false;
      bool playedRowDeleted = false;
      int deleted = 0;
      TProgressRun progress(DeleteTitle, true, holdpoints::HoldPoint::DeleteStep);
      for (int i = 0; i < ListView1->Items->Count;) {
        if (StepProgress(progress, deleted, total)) {
          EndRun(progress, true);
          break;
        }
        TFindData* entry = EntryOfRow(i);
        const auto it = entry ? confirmed.find(RowFileId(ListView1, i)) : confirmed.end();
        if (it == confirmed.end() || it->second != entry->Path) {
          ++i;
          continue;
        }
        confirmed.erase(it);
        if (!IsPathDriveReady(entry->Path)) {
          ++i;
          continue;
        }
        const int selected = ListView1->ItemIndex;
        if (i == selected) listplayer::Stop();
        // The recording as the card holds it; one already gone is deleted.
        const UnicodeString path = CardPath(cardRoot, entry->Path);
        if (path.IsEmpty() || (!DeleteFile(path) && GetLastOSError() != ERROR_FILE_NOT_FOUND)) {
          const UnicodeString reason = SysErrorMessage(GetLastOSError());
          MyLogModule->ErrorLog(AnsiString("TListControl::DoDeleteFile ERROR:") + AnsiString(entry->Path) +
                                AnsiString(" ") + AnsiString(reason));
          if (!failed.IsEmpty()) failed += u", ";
          failed += ExtractFileName(entry->Path);
          ++i;
          continue;
        }
        if (i == selected) playedRowDeleted = true;
        if (i < selected) --FCurrentRow;
        entry->Deleted = true;
        ListView1->Items->Delete(i);
        ++deleted;
      }

      if (removable && deleted > 0 && !WriteDeleteMarker(removable)) SDDlg->ShowMsg(MsgDeleteFailed);
      if (playedRowDeleted) PlayFileDeleted();
      ListRefresh(FFolderPath);
      EndRun(progress, true);
    }
    if (!failed.IsEmpty()) MyLogModule->MessageLog(AnsiString(UnicodeString(DeleteFailedText) + failed), 2);
  } catch (const Exception& e) {
    LogListError("TListControl::DoDeleteFile", e);
  }
}

void TListControl::PlayFileDeleted() {
  try {
    const int count = ListView1->Items->Count;
    if (count == 0) {
      FCurrentRow = -1;
      listplayer::PrepareDummyMedia();
      listmain::EnableButtons(false);
      return;
    }
    if (FCurrentRow >= count || FCurrentRow < 0) FCurrentRow = 0;
    ListView1->ItemIndex = FCurrentRow;
    TListItem* item = ListView1->Items->Item[FCurrentRow];
    item->Selected = true;
    item->SubItemImages[0] = listimages::None;
    ListView1->Repaint();
    PlaySelListFiles(true);
  } catch (const Exception& e) {
    LogListError("TListControl::PlayFileDeleted", e);
  }
}
