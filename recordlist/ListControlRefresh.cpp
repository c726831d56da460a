// The list's refresh: scan, sort, day and hour filter, refill.
#include "recordlist/ListControl.h"
#include "recordlist/ListMain.h"
#include "recordlist/ListPlayer.h"

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <win/Drives.h>
#include <win/Messages.h>

#include "dialogs/ProgForm.h"
#include "recordlist/ListLog.h"
#include "shellcore/Globals.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

namespace {

const char16_t* const LoadingTitle = u"読込み中....";

// The first 19 characters of a start text (YYYY/MM/DD hh:mm:ss) as a date-time.
TDateTime StartOf(const TFindData* entry) { return StrToDateTime(entry->DateTime.SubString(1, 19)); }

}  // namespace

void TListControl::ListRefresh(UnicodeString path) {
  try {
    // Its stop button shows once the title does.
    TProgressRun progress(LoadingTitle, false, holdpoints::HoldPoint::ListScanning);
    progress.ShowStopButton();
    ScanFileCount = 0;
    FFileList->ClearList();
    FFileList->FDirCount = 0;
    FFileList->FRemovable = false;
    // The folder's drive kind is the kind of the drive it lies on.
    const char drive = DriveLetterOfPath(FFolderPath);
    if (drive && GetDriveType(drive) == DRIVE_REMOVABLE) FFileList->FRemovable = true;
    // The scan polls the run at each entry and shows its count through it. A
    // stop takes the window away at once and asks the player to repaint, at
    // each folder level that it ends.
    TScanWatch watch;
    watch.Stopped = [&progress] {
      if (!progress.Stopped()) return false;
      progress.End();
      listplayer::RepaintVideo();
      return true;
    };
    watch.Counted = [&progress](int count) { progress.Show(count, MaxScanFiles, 3); };
    FFileList->CreateList(path, 3, watch);
    progress.Show(ScanFileCount, ScanFileCount, 3);
    progress.End();
    Application->ProcessMessages();
    Application->ProcessMessages();
    listplayer::RepaintVideo();
    FEventFilter = false;
    FEvent2Filter = false;
    if (FFileList->Count() == 0) {
      listmain::EnableButtons(false);
      listplayer::PrepareDummyMedia(true);
    } else {
      FFileList->Sort(CompareFindData);
      if (FTimeFilter) ApplyDayFilter();
      FillList(0);
    }
    listmain::ShowFolderAsHint();
  } catch (const Exception& e) {
    LogListError("TListControl::ListRefresh", e);
  }
}

void TListControl::ApplyDayFilter() {
  const UnicodeString day = FormatDateTime(u"yyyy/mm/dd", FFilterDate) + u" ";
  auto at = [&day](const UnicodeString& time) { return StrToDateTime(day + time); };
  TDateTime from, to;
  if (FFilterFromHour == u"-1" && FFilterToHour == u"-1") {
    // The whole recording day, which begins at the day-change hour.
    TIniFile ini(apppaths::ViewerIni());
    const int change = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyTimeSet, 0);
    from = at(IntToStr(change) + u":00:00");
    if (change >= 1)
      to = IncDay(at(IntToStr(change - 1) + u":59:59"));
    else
      to = at(u"23:59:59");
  } else {
    if (FFilterFromHour == u"-1") FFilterFromHour = u"0";
    from = at(FFilterFromHour + u":00:00");
    if (FFilterToHour == u"-1") {
      to = at(u"23:59:59");
    } else {
      const int end = StrToInt(FFilterToHour) + 1;
      to = end == 24 ? at(u"23:59:59") : at(IntToStr(end) + u":00:00");
    }
  }
  for (int i = 0; i < FFileList->Count();) {
    TFindData* entry = FFileList->Item(i);
    const TDateTime start = StartOf(entry);
    if (CompareDateTimeMs(start, from) >= 0 && CompareDateTimeMs(start, to) <= 0) {
      ++i;
      continue;
    }
    FFileList->Delete(i);
    delete entry;
  }
}
