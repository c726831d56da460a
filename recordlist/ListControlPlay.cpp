// Which recording plays: the current row, the next and previous rows, the still name.
#include "recordlist/ListControl.h"
#include "recordlist/ListMain.h"
#include "recordlist/ListPlayer.h"

#include <rtl/SysUtils.h>

#include "recordlist/ListLog.h"

// With no row selected this returns true and plays nothing. Otherwise it maps the current row to
// its entry through the row's file_id, keeps that path in FPlayFilePath and sets the entry's
// Played to 1, which FillList later copies into the row's Played image. It returns the player's
// result, and false when an exception is logged.
bool TListControl::PlaySelListFiles(bool newFile) {
  try {
    if (ListView1->ItemIndex < 0) return true;
    TFindData* entry = FFileList->Item(FileIdOfRow(FCurrentRow));
    FPlayFilePath = entry->Path;
    entry->Played = 1;
    return listplayer::PlayFile(newFile);
  } catch (const Exception& e) {
    LogListError("TListControl::PlaySelListFiles", e);
    return false;
  }
}

// When a click leaves no row selected while rows exist and a current row is known, the selection
// goes back to the current row.
void TListControl::ListView1Click(TObject*) {
  if (ListView1->ItemIndex < 0 && ListView1->Items->Count > 0 && FCurrentRow != -1) ListView1->ItemIndex = FCurrentRow;
}

void TListControl::ListView1SelectItem(TObject*, TListItem*, bool Selected) {
  const int selected = ListView1->ItemIndex;
  // Only a newly selected row other than the current one starts playback. Deselect events and
  // reselecting the current row return here, which is why FillList and MoveCurrentRow set
  // FCurrentRow before ItemIndex.
  if (!Selected || selected < 0 || selected == FCurrentRow) return;
  try {
    // No further clicks while the file opens, unless the enlarged video
    // window shows it.
    if (!listplayer::VideoWindowShowing()) ListView1->Enabled = false;
    // The row being left gets the played mark, and the new current row's mark is cleared while it
    // plays.
    if (FCurrentRow != -1) SetPlayedMark(FCurrentRow, listimages::PlayedMark);
    FCurrentRow = selected;
    SetPlayedMark(FCurrentRow, listimages::None);
    PlaySelListFiles(true);
  } catch (const Exception& e) {
    LogListError("TListControl::ListView1SelectItem", e);
  }
  // Re-enabled outside the try, so a failed play does not leave the list disabled.
  ListView1->Enabled = true;
}

void TListControl::PlayNextFile() {
  try {
    MoveCurrentRow(1);
  } catch (const Exception& e) {
    LogListError("TListControl::PlayNextFile", e);
  }
}

void TListControl::PlayPrevFile() {
  try {
    MoveCurrentRow(-1);
  } catch (const Exception& e) {
    LogListError("TListControl::PlayPrevFile", e);
  }
}

void TListControl::MoveCurrentRow(int step) {
  if (ListView1->ItemIndex < 0) return;
  const int rows = ListView1->Items->Count;
  SetPlayedMark(FCurrentRow, listimages::PlayedMark);
  // Wraps at both ends because C++ % keeps the sign. With 5 rows, row 4 and step 1 give (5%5+5)%5
  // = 0, and row 0 and step -1 give (-1+5)%5 = 4. The ItemIndex check above means at least one row
  // exists.
  FCurrentRow = ((FCurrentRow + step) % rows + rows) % rows;
  // Selecting the current row plays nothing by itself.
  ListView1->ItemIndex = FCurrentRow;
  TListItem* item = ListView1->Items->Item[FCurrentRow];
  item->Selected = true;
  item->Focused = true;
  SetPlayedMark(FCurrentRow, listimages::None);
  // The settings windows and the diagnosis windows keep the keyboard.
  const bool dialogShowing = listmain::DialogKeepsKeyboard();
  if (!dialogShowing && ListView1->CanFocus()) ListView1->SetFocus();
  PlaySelListFiles(true);
  item->MakeVisible(true);
}

void TListControl::GetScreeshotFileName(UnicodeString& name) {
  try {
    if (ListView1->ItemIndex < 0) return;
    const UnicodeString t = ListView1->Items->Item[FCurrentRow]->SubItems->Strings(listcols::SubItem(listcols::Start));
    const UnicodeString file = ExtractFileName(FFileList->Item(FileIdOfRow(FCurrentRow))->Path);
    // Start text "YYYY/MM/DD hh:mm:ss" yields "YYMMDDhhmmss", then "_" and the file name without
    // its last four characters, so "x.abc" gives "x". With no row selected, name is left
    // unchanged.
    name = t.SubString(3, 2) + t.SubString(6, 2) + t.SubString(9, 2) + t.SubString(12, 2) + t.SubString(15, 2) +
           t.SubString(18, 2) + u"_" + file.SubString(1, file.Length() - 4) + u".jpg";
  } catch (const Exception& e) {
    LogListError("TListControl::GetScreeshotFileName", e);
  }
}

void TListControl::SetPlayedMark(int row, int image) {
  // Rows out of range are ignored, so callers may pass -1 or a row left beyond a refilled list.
  if (row < 0 || row >= ListView1->Items->Count) return;
  ListView1->Items->Item[row]->SubItemImages[listcols::SubItem(listcols::Played)] = image;
}
