// The find command: fills the search dialog from the current row and shows it.
#include <rtl/Exception.h>

#include "dialogs/SDDlg.h"
#include "recordlist/FileOps.h"
#include "recordlist/FormSearch.h"
#include "recordlist/ListControl.h"
#include "recordlist/ListLog.h"

void TListControl::ImageFindClick() {
  try {
    // Needs a selected row. The current row is used when valid, else the selected one.
    if (ListView1->ItemIndex < 0) {
      SDDlg->ShowMsg(MsgNoFileInList);
      return;
    }
    FormSearch->FListView = ListView1;
    const int row = FCurrentRow >= 0 && FCurrentRow < ListView1->Items->Count ? FCurrentRow : ListView1->ItemIndex;
    const UnicodeString t = ListView1->Items->Item[row]->SubItems->Strings(listcols::SubItem(listcols::Start));
    // From the start text "YYYY/MM/DD hh:mm:ss", characters 1–10 give the date, 12–13 the hour and
    // 15–16 the minute.
    FormSearch->DateTimePicker1->Date = fileops::ParseDateText(t.SubString(1, 10));
    FormSearch->EditHour->Text = t.SubString(12, 2);
    FormSearch->EditTime->Text = t.SubString(15, 2);
    FormSearch->Visible = true;
    FormSearch->Show();
  } catch (const Exception& e) {
    LogListError("TListControl::ImageFindClick", e);
  }
}
