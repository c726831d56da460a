// The copy command: the checked recordings into <copy folder>/<vehicle>/<day>.
//
// A run ends with "コピーが終了しました。" only when every row was dealt with
// (copied, or skipped by the user); a folder that cannot be made or a copy that
// fails is reported and ends the run without it. Copies never replace a target
// before the new bytes are complete (fileops::CopyIntoPlace), nor a read-only
// one; the recordings are read as the card holds them, never through a link,
// and nothing below the chosen folder is reached through one.
#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Dialogs.h>
#include <win/Drives.h>
#include <win/Files.h>

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/FileOps.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

namespace {

const char16_t* const CopyFolderCaption = u"コピー先フォルダを選択";
const char16_t* const CopyTitle = u"コピー中....";
const char16_t* const CopyFailedText = u"ファイルのコピーが失敗しました。 ERROR:";

// The reason a copy failed, for the log (the user sees message 9).
void LogCopyFailure(const UnicodeString& source) {
  const UnicodeString reason = SysErrorMessage(GetLastOSError());
  MyLogModule->ErrorLog(AnsiString("TListControl::ImageDownLoadClick ERROR:") + AnsiString(source) + AnsiString(" ") +
                        AnsiString(reason));
}

}  // namespace

void TListControl::ImageDownLoadClick() {
  try {
    const int checked = GetCheckedCnt();
    if (checked == 0 || ListView1->Items->Count == 0) {
      SDDlg->ShowMsg(MsgNoFileToCopy);
      return;
    }
    TIniFile ini(apppaths::ViewerIni(), viewerini::TextRule);
    FCopyPath = ini.ReadString(viewerini::SectionSystem, viewerini::KeyCopyPath, u"");
    CreateDir(fileops::WorkFolder());
    if (!FCopyPath.IsEmpty()) CreateDir(FCopyPath);
    String chosen = DirectoryExists(FCopyPath) ? FCopyPath : UnicodeString();
    if (!SelectDirectory(CopyFolderCaption, u"", chosen, TSelectDirExtOpts() << sdNewUI)) return;
    FCopyPath = chosen;
    ini.WriteString(viewerini::SectionSystem, viewerini::KeyCopyPath, FCopyPath);

    TProgressRun progress(CopyTitle, true, holdpoints::HoldPoint::CopyStep);
    const int dayChangeHour = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyTimeSet, 0);
    const UnicodeString cardRoot = CardRootOf(FFolderPath);
    int copied = 0;
    UnicodeString previousFolder;
    for (int i = 0; i < ListView1->Items->Count; ++i) {
      if (StepProgress(progress, copied, checked)) return EndRun(progress, true);
      TListItem* row = ListView1->Items->Item[i];
      if (!row->Checked) continue;
      const UnicodeString startText = row->SubItems->Strings(listcols::SubItem(listcols::Start)).SubString(1, 19);
      TFindData* entry = EntryOfRow(i);
      if (!entry) throw Exception(UnicodeString(u"file_id: ") + IntToStr(i));
      // The recording as the card holds it; one reached through a link is not
      // read or copied.
      const UnicodeString source = CardPath(cardRoot, entry->Path);
      if (source.IsEmpty()) {
        LogCopyFailure(entry->Path);
        SDDlg->ShowMsg(MsgCopyFailed);
        return EndRun(progress, false);
      }
      const UnicodeString folder = fileops::CopyFolderOf(FCopyPath, source, startText, dayChangeHour);
      if (folder != previousFolder) {
        previousFolder = folder;
        // The vehicle and day folders are the program's: never reached through
        // a link, whatever the recording names them.
        if (!CreateFoldersBelow(FCopyPath, folder)) {
          LogCopyFailure(folder);
          SDDlg->ShowMsg(MsgCopyFailed);
          return EndRun(progress, true);
        }
      }
      const UnicodeString target = folder + u"/" + ExtractFileName(entry->Path);
      if (IsLinkAt(target)) {
        SetLastOSError(ERROR_CANT_RESOLVE_FILENAME);
        LogCopyFailure(target);
        SDDlg->ShowMsg(MsgCopyFailed);
        return EndRun(progress, false);
      }
      const bool replace = FileExists(target);
      if (replace) {
        const OverwriteAnswer answer = AskOverwrite(target, MsgCopyOverwrite);
        if (answer == OverwriteAnswer::Skip) continue;
        if (answer == OverwriteAnswer::Cancel) return EndRun(progress, true);
      }
      const fileops::CopyResult result = fileops::CopyIntoPlace(source, target, replace);
      if (result == fileops::CopyResult::ReplaceFailed) {
        SDDlg->ShowMsg(MsgCopyOverwriteFailed);
        continue;
      }
      if (result == fileops::CopyResult::CopyFailed) {
        LogCopyFailure(source);
        SDDlg->ShowMsg(MsgCopyFailed);
        return EndRun(progress, false);
      }
      ++copied;
    }
    progress.End();
    SDDlg->ShowMsg(MsgCopyDone);
    PostVideoRepaint();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(CopyFailedText) + e.Message), 2);
  }
}
