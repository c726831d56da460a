// The list's rows: event kinds and filters, check marks and Shift ranges.
#include "recordlist/ListControl.h"
#include "recordlist/ListMain.h"
#include "recordlist/ListPlayer.h"

#include <algorithm>

#include <rtl/SysUtils.h>
#include <win/Messages.h>

#include "recordlist/EventKind.h"
#include "recordlist/ListLog.h"

namespace {

// Whether the entry is listed under the event filters.
bool Listed(const UnicodeString& name, bool filterOn, int mode) {
  // With the filter off, every entry is listed. Mode 1 keeps event names, mode 2 keeps second-kind
  // names, and any other mode keeps all.
  if (!filterOn) return true;
  if (mode == 1) return IsEventName(name);
  if (mode == 2) return IsSecondKindName(name);
  return true;
}

}  // namespace

// Rebuilds the rows from FFileList, skipping deleted and filtered-out entries, so a row's index
// and its entry index can differ. selectId is an entry index; if that entry is not listed, row 0
// becomes current.
void TListControl::FillList(int selectId) {
  listplayer::Stop();
  ListView1->Items->Clear();
  listmain::EnableButtons(false);
  int target = 0;
  const bool filterOn = FEventFilter || FEvent2Filter;
  ListView1->Items->BeginUpdate();
  // EndUpdate runs on both the normal and the failing path; the catch rethrows after ending the
  // update.
  try {
    for (int id = 0; id < FFileList->Count(); ++id) {
      const TFindData* entry = FFileList->Item(id);
      if (entry->Deleted) continue;
      const UnicodeString name = ExtractFileName(entry->Path);
      if (!Listed(name, filterOn, FFilterMode)) continue;
      const TEventKind kind = EventKindOf(name);
      TListItem* item = ListView1->Items->Add();
      item->Caption = u"";
      item->ImageIndex = listimages::None;
      TStrings* cells = item->SubItems;
      cells->Add(u"");
      cells->Add(u"");
      cells->Add(u"");
      cells->Add(entry->DateTime.SubString(1, 19));
      cells->Add(kind.Text);
      cells->Add(entry->Length);
      cells->Add(u"0");
      // The entry index, stored as text; this is the file_id that later lookups read back from the
      // row.
      cells->Add(IntToStr(id));
      item->SubItemImages[listcols::SubItem(listcols::Played)] = entry->Played;
      item->SubItemImages[listcols::SubItem(listcols::Event)] = kind.Event ? listimages::EventIcon : listimages::None;
      item->SubItemImages[listcols::SubItem(listcols::Event2)] =
          kind.SecondKind ? listimages::Event2Icon : listimages::None;
      // Records the row that the entry to select landed on.
      if (id == selectId) target = item->Index;
    }
  } catch (...) {
    ListView1->Items->EndUpdate();
    throw;
  }
  ListView1->Items->EndUpdate();

  TListColumn* event = ListView1->Columns->Items[listcols::Event];
  TListColumn* event2 = ListView1->Columns->Items[listcols::Event2];
  // The active filter's column header shows FilterOn, and with no filter both headers get their
  // normal icons. With a filter on but a mode other than 1 or 2, the headers stay as they were.
  if (filterOn && FFilterMode == 1) {
    event->ImageIndex = listimages::FilterOn;
  } else if (filterOn && FFilterMode == 2) {
    event2->ImageIndex = listimages::FilterOn;
  } else if (!filterOn) {
    event->ImageIndex = listimages::EventIcon;
    event2->ImageIndex = listimages::Event2Icon;
  }

  if (ListView1->Items->Count > 0) {
    listmain::EnableButtons(true);
    // The current row first: selecting it then plays nothing by itself.
    FCurrentRow = target;
    ListView1->ItemIndex = target;
    TListItem* item = ListView1->Items->Item[target];
    item->Selected = true;
    SetPlayedMark(target, listimages::None);
    item->MakeVisible(false);
    ListView1->Repaint();
    // This is the only play for the refill, since selecting the current row above started none.
    PlaySelListFiles(true);
  } else {
    listplayer::PrepareDummyMedia();
    listmain::PostPlayState(1);
  }
}

void TListControl::ListView1ColumnClick(TObject*, TListColumn* Column) {
  try {
    if (!Column) return;
    const int column = Column->Index;
    // The check column sets all rows to one mark, flipping FCheckAll each time. The Event and
    // Event2 columns toggle their own filter and turn the other off. Other columns do nothing.
    if (column == listcols::Check) {
      FCheckAll = !FCheckAll;
      // No anchor while every row is set, so that Shift held meanwhile cannot
      // turn cleared rows back on.
      FShiftAnchor = -1;
      for (int row = 0; row < ListView1->Items->Count; ++row) {
        TListItem* item = ListView1->Items->Item[row];
        item->Checked = FCheckAll;
        item->MakeVisible(false);
      }
      // Cleared again after the loop because ListView1ItemChecked, if it runs for these changes,
      // makes each checked row the anchor.
      FShiftAnchor = -1;
      return;
    }
    if (column != listcols::Event && column != listcols::Event2) return;
    // The current recording's entry index, so the refill keeps it current when it stays listed;
    // otherwise 0.
    const int id = FCurrentRow >= 0 && ListView1->Items->Count > 0 ? FileIdOfRow(FCurrentRow) : 0;
    if (column == listcols::Event) {
      FFilterMode = 1;
      FEvent2Filter = false;
      // Clicking Event while the Event2 filter is on switches to the event filter. Clicking it
      // again turns filtering off.
      FEventFilter = !FEventFilter;
      ListView1->Columns->Items[listcols::Event2]->ImageIndex = listimages::Event2Icon;
    } else {
      FFilterMode = 2;
      FEvent2Filter = !FEvent2Filter;
      FEventFilter = false;
      ListView1->Columns->Items[listcols::Event]->ImageIndex = listimages::EventIcon;
    }
    FillList(id);
  } catch (const Exception& e) {
    LogListError("TListControl::ListView1ColumnClick", e);
  }
}

void TListControl::ListView1KeyDown(TObject*, WORD&, TShiftState Shift) {
  // Set only when a key goes down with Shift. Any key up clears it, not only Shift.
  if (Shift.Contains(ssShift)) ShiftKeyHeld = true;
}

void TListControl::ListView1KeyUp(TObject*, WORD&, TShiftState) { ShiftKeyHeld = false; }

void TListControl::ListView1ItemChecked(TObject*, TListItem* Item) {
  if (!Item) return;
  const int index = Item->Index;
  // Example: anchor 2, then Shift-checking row 6 checks rows 2 to 6 and moves the anchor to 6.
  // With anchor 9, 5 rows and index 1, last is 4, so rows 1 to 4 are checked.
  if (ShiftKeyHeld && FShiftAnchor >= 0) {
    // An anchor left beyond the rows by a refill reaches the last row only.
    const int last = ListView1->Items->Count - 1;
    const int from = std::min(std::min(FShiftAnchor, last), index);
    const int to = std::max(std::min(FShiftAnchor, last), index);
    for (int row = from; row <= to; ++row) ListView1->Items->Item[row]->Checked = true;
  }
  // Only checking a row moves the anchor; unchecking leaves it.
  if (Item->Checked) FShiftAnchor = index;
}

int TListControl::GetCheckedCnt() {
  int count = 0;
  try {
    for (int row = ListView1->Items->Count - 1; row >= 0; --row)
      if (ListView1->Items->Item[row]->Checked) ++count;
  } catch (const Exception& e) {
    // After a logged failure, the count reached so far is returned.
    LogListError("TListControl::GetCheckedCnt", e);
  }
  return count;
}
