// Which recording plays: the current row, the next and previous rows, the still name.
#include "recordlist/ListControl.h"

bool TListControl::PlaySelListFiles(bool) { return true; }
void TListControl::ListView1Click(TObject*) {}
void TListControl::ListView1SelectItem(TObject*, TListItem*, bool) {}
void TListControl::PlayNextFile() {}
void TListControl::PlayPrevFile() {}
void TListControl::GetScreeshotFileName(UnicodeString&) {}
void TListControl::MoveCurrentRow(int) {}
void TListControl::SetPlayedMark(int, int) {}
