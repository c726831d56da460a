// The list's rows: event kinds and filters, check marks and Shift ranges.
#include "recordlist/ListControl.h"

void TListControl::FillList(int) {}
void TListControl::ListView1ColumnClick(TObject*, TListColumn*) {}
void TListControl::ListView1KeyDown(TObject*, WORD&, TShiftState) {}
void TListControl::ListView1KeyUp(TObject*, WORD&, TShiftState) {}
void TListControl::ListView1ItemChecked(TObject*, TListItem*) {}
int TListControl::GetCheckedCnt() { return 0; }
