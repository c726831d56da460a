// The search dialog "検索": jumps to the recording that started at, or nearest
// to, a date, hour and minute.
//
// The list's find command (TListControl::ImageFindClick) fills it from the
// current row and shows it without blocking; "検索" walks the list's rows,
// selects the chosen one (which plays it), hides the dialog and gives the list
// the focus. Rule of the choice, with key k = date hh:mm:00: the first row that
// started within the key's minute; else the first row later than k, unless the
// row before it lies closer (a tie goes to the later row); for 00:00 the first
// row of that date later than midnight; before the first row the first, after
// the last the last.
//
// The hour and minute live in their edits; the two small scroll bars beside them
// are up and down arrows only (hour 23 wraps to 00 and back, minute 59 to 00).
// They keep stepping however long the program runs. The key is read in the fixed
// form YYYY/MM/DD hh:mm, whatever the system's date format; an hour of 25 or a
// minute of 60 is refused with the conversion error and the dialog stays.
//
// Created once at start-up; main thread only.
#pragma once

#include <cstdint>

#include <rtl/System.h>
#include <vcl/ComCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

class TFormSearch : public TForm {
 public:
  explicit TFormSearch(TComponent* owner);
  ~TFormSearch() override;

  TLabel* LabelHeader;
  TLabel* LabelDate;
  TDateTimePicker* DateTimePicker1;
  TLabel* LabelTime;
  TEdit* EditHour;
  TScrollBar* ScrollBarHour;
  TLabel* LabelHH;
  TEdit* EditTime;  // the minute
  TScrollBar* ScrollBarMinute;
  TLabel* LabelMM;
  TButton* ButtonSearch;
  TButton* ButtonCancel;

  // Scroll code of the last OnScroll of either bar (scLineUp: the upper arrow).
  uint8_t FScrollCode = 0;
  // The list the search walks (the recording list's ListView1).
  TListView* FListView = nullptr;

  void ButtonSearchClick(TObject* Sender);
  void ButtonCancelClick(TObject* Sender);
  void ScrollBarHourScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
  void ScrollBarMinuteScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
  void ScrollBarHourChange(TObject* Sender);
  void ScrollBarMinuteChange(TObject* Sender);

 private:
  void BuildControls();
  // Steps the edit's value up (upper arrow) or down, wrapping after last, and
  // puts the bar back to its start position.
  void Step(TEdit* edit, TScrollBar* bar, int last, int restPosition);
  // The row of FListView the key chooses; -1 for an empty list.
  int ChooseRow(const UnicodeString& keyText, bool midnight);
  bool FRecentring = false;
};

extern TFormSearch* FormSearch;
