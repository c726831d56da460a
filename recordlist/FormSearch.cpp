/*
 * Builds the search dialog's controls in code and carries out its search. The two scroll bars only
 * report which arrow was pressed: OnScroll stores the scroll code in FScrollCode, and the OnChange
 * that follows steps the matching edit and snaps the bar back to its rest position.
 * ButtonSearchClick reads the picker's date and the two edits into a key "YYYY/MM/DD hh:mm", lets
 * ChooseRow pick a row of FListView, then selects, shows and focuses that row. FListView must be
 * set before a search can find anything; while it is null every search reports an empty list.
 */
#include "recordlist/FormSearch.h"
#include "recordlist/ListPlayer.h"

#include <cmath>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>
#include <vcl/NewControl.h>
#include <win/Messages.h>

#include "dialogs/SDDlg.h"
#include "recordlist/FileOps.h"
#include "recordlist/ListControl.h"
#include "shellcore/MyLogModule.h"

TFormSearch* FormSearch = nullptr;

namespace {

// Rest positions of the bars: the middle of 0..2000 for the hour and of -2000..2000 for the
// minute. One arrow click moves the bar one step away from its rest position, and Step then puts
// it back.
constexpr int HourRest = 1000;
constexpr int MinuteRest = 0;

// Whole seconds of a date-time, so that equal distances compare equal.
int64_t Seconds(const TDateTime& t) { return std::llround(t.Val * SecsPerDay); }

// The row's start text, read from the Start column's sub-item at the index that listcols::SubItem
// gives.
UnicodeString StartTextOfRow(TListView* list, int row) {
  return list->Items->Item[row]->SubItems->Strings(listcols::SubItem(listcols::Start));
}

void PostRepaint() { listplayer::RepaintVideo(); }

}  // namespace

TFormSearch::TFormSearch(TComponent* owner) : TForm(owner) {
  BuildControls();
  LabelHeader->Caption = u"ファイルの日時を入力";
  LabelDate->Caption = u"日付";
  LabelTime->Caption = u"時刻";
  LabelHH->Caption = u"時";
  LabelMM->Caption = u"分";
  ButtonSearch->Caption = u"検索";
  ButtonCancel->Caption = u"キャンセル";
  Caption = u"検索";
}

TFormSearch::~TFormSearch() = default;

void TFormSearch::BuildControls() {
  Name = "FormSearch";
  BorderStyle = bsToolWindow;
  BorderIcons = TBorderIcons();
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  ClientWidth = 389;
  ClientHeight = 228;
  Font->Name = u"ＭＳ ゴシック";
  Font->Height = -16;

  auto label = [this](const char* name, int left, int top) {
    auto* l = new TLabel(this);
    l->Name = name;
    l->Parent = this;
    l->Left = left;
    l->Top = top;
    return l;
  };
  auto edit = [this](const char* name, int left, int top) {
    auto* e = NewControl<TEdit>(this, this, name, left, top, 32, 24);
    e->MaxLength = 2;
    e->NumbersOnly = true;
    return e;
  };
  auto bar = [this](const char* name, int left, int top, int min, int max, int pageSize, int position) {
    auto* b = new TScrollBar(this);
    b->Name = name;
    b->Parent = this;
    b->Kind = sbVertical;
    b->SetBounds(left, top, 17, 24);
    b->TabStop = false;
    b->SetParams(position, min, max);
    b->PageSize = pageSize;
    return b;
  };

  LabelHeader = label("LabelHeader", 24, 20);
  LabelDate = label("LabelDate", 40, 68);
  DateTimePicker1 = NewControl<TDateTimePicker>(this, this, "DateTimePicker1", 104, 64, 140, 24);
  DateTimePicker1->Format = u"yyyy/MM/dd";

  LabelTime = label("LabelTime", 40, 116);
  EditHour = edit("EditHour", 104, 112);
  ScrollBarHour = bar("ScrollBarHour", 137, 112, 0, 2000, 1, HourRest);
  LabelHH = label("LabelHH", 158, 116);
  EditTime = edit("EditTime", 184, 112);
  ScrollBarMinute = bar("ScrollBarMinute", 217, 112, -2000, 2000, 0, MinuteRest);
  LabelMM = label("LabelMM", 238, 116);

  ButtonSearch = NewControl<TButton>(this, this, "ButtonSearch", 72, 172, 105, 32);
  ButtonSearch->Default = true;
  ButtonCancel = NewControl<TButton>(this, this, "ButtonCancel", 212, 172, 105, 32);

  ScrollBarHour->OnScroll = Method(this, &TFormSearch::ScrollBarHourScroll);
  ScrollBarHour->OnChange = Method(this, &TFormSearch::ScrollBarHourChange);
  ScrollBarMinute->OnScroll = Method(this, &TFormSearch::ScrollBarMinuteScroll);
  ScrollBarMinute->OnChange = Method(this, &TFormSearch::ScrollBarMinuteChange);
  ButtonSearch->OnClick = Method(this, &TFormSearch::ButtonSearchClick);
  ButtonCancel->OnClick = Method(this, &TFormSearch::ButtonCancelClick);
}

void TFormSearch::ScrollBarHourScroll(TObject*, TScrollCode ScrollCode, int&) {
  FScrollCode = static_cast<uint8_t>(ScrollCode);
}

void TFormSearch::ScrollBarMinuteScroll(TObject*, TScrollCode ScrollCode, int&) {
  FScrollCode = static_cast<uint8_t>(ScrollCode);
}

void TFormSearch::ScrollBarHourChange(TObject*) { Step(EditHour, ScrollBarHour, 23, HourRest); }

void TFormSearch::ScrollBarMinuteChange(TObject*) { Step(EditTime, ScrollBarMinute, 59, MinuteRest); }

void TFormSearch::Step(TEdit* edit, TScrollBar* bar, int last, int restPosition) {
  // Setting Position below fires OnChange again. While the flag is set, that nested call returns
  // at once, so one click steps the value only once.
  if (FRecentring) return;
  // A text that is no number fails here, before anything changed.
  int v = edit->Text().IsEmpty() ? 0 : StrToInt(edit->Text);
  // Upper arrow: at last or above it wraps to 0, else it adds one. Lower arrow: below 1 it wraps
  // to last. For example, minute 59 up gives 00, and 00 down gives 59.
  if (FScrollCode == scLineUp)
    v = v > last - 1 ? 0 : v + 1;
  else
    v = v < 1 ? last : v - 1;
  // Two digits always, so a value of 7 is written as 07.
  edit->Text = Format(u"%.2d", v);
  // Back to the start, so that the arrows never reach the end of the bar.
  FRecentring = true;
  bar->Position = restPosition;
  FRecentring = false;
}

// Key "2013/01/01 02:05": rows at 02:03:30 and 02:06:00 lie 90 s and 60 s away, so the later one
// is chosen; at 02:03:30 and 02:06:30, a 90 s tie, the later one is chosen too.
int TFormSearch::ChooseRow(const UnicodeString& keyText, bool midnight) {
  const int count = FListView ? FListView->Items->Count : 0;
  if (count == 0) return -1;
  // The seconds ":00" are added so the key parses in the rows' fixed form. A bad hour or minute
  // raises EConvertError here, before any row is read.
  const TDateTime key = fileops::ParseStartText(keyText + u":00");
  const int64_t k = Seconds(key);
  for (int i = 0; i < count; ++i) {
    const UnicodeString t = StartTextOfRow(FListView, i);
    // A row whose first 16 characters equal the key started within the key's minute and is chosen
    // at once.
    if (t.SubString(1, 16) == keyText) return i;
    const TDateTime started = fileops::ParseStartText(t);
    const int64_t r = Seconds(started);
    // Rows at or before the key are passed over. The first later row decides, and it is compared
    // only with the row just before it in the list.
    if (r <= k) continue;
    // The first row has nothing before it. For 00:00, a later row on the key's own date is taken
    // without comparing distances.
    if (i == 0 || (midnight && DateOf(started) == DateOf(key))) return i;
    const int64_t p = Seconds(fileops::ParseStartText(StartTextOfRow(FListView, i - 1)));
    return r - k > k - p ? i - 1 : i;
  }
  // Every row started at or before the key, so the last row is chosen.
  return count - 1;
}

void TFormSearch::ButtonSearchClick(TObject*) {
  try {
    const UnicodeString date = fileops::DateText(DateTimePicker1->Date);
    // Empty edits are written back as 00, so the dialog shows the time that was searched.
    if (EditHour->Text().IsEmpty()) EditHour->Text = u"00";
    if (EditTime->Text().IsEmpty()) EditTime->Text = u"00";
    // A single typed digit counts as its two-digit form.
    const UnicodeString hour = Format(u"%.2d", StrToInt(EditHour->Text));
    const UnicodeString minute = Format(u"%.2d", StrToInt(EditTime->Text));
    const UnicodeString keyText = date + u" " + hour + u":" + minute;
    // Midnight mode only when both fields read 00.
    const int row = ChooseRow(keyText, hour == u"00" && minute == u"00");
    // The dialog is hidden only once the key has parsed. A conversion error above goes to the
    // catch and leaves the dialog shown.
    Hide();
    if (row < 0) {
      SDDlg->ShowMsg(MsgNoFileInList);
      return;
    }
    TListItem* item = FListView->Items->Item[row];
    // Besides setting ItemIndex and Selected, the list's own ListView1SelectItem is called
    // directly so that the row's selection handling runs.
    FListView->ItemIndex = row;
    item->Selected = true;
    if (ListControl) ListControl->ListView1SelectItem(FListView, item, true);
    item->MakeVisible(true);
    PostRepaint();
    if (FListView->CanFocus()) FListView->SetFocus();
  } catch (const Exception& e) {
    // Any error is only logged, at level 3; the user sees no message.
    MyLogModule->MessageLog(AnsiString(e.Message), 3);
  }
}

void TFormSearch::ButtonCancelClick(TObject*) {
  Hide();
  PostRepaint();
}
