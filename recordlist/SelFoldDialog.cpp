/*
 * Builds the folder dialog's controls in code and moves its choice into ListControl. The path box
 * is refilled from listmain::FolderText on create and on each show, and browsing may replace it.
 * OK checks the hour pair with HourPairRefusal before any field of ListControl is written; only
 * then does it hide the form and call ImageFolderClick to reload. Every handler catches Exception
 * and logs it under its own name, so a failing step leaves the dialog as it stands.
 */
#include "recordlist/SelFoldDialog.h"
#include "recordlist/ListMain.h"

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Dialogs.h>
#include <vcl/Graphics.h>

#include "recordlist/ListControl.h"
#include "recordlist/ListLog.h"
#include "shellcore/MyLogModule.h"

TSelFoldDialog* SelFoldDialog = nullptr;

namespace {

const char16_t* const NotSetItem = u"指定しない";
const char16_t* const EndNotSetText = u"終了時刻に「指定しない」を選択してください。";
const char16_t* const EndMissingText = u"終了時刻に「時間（0時～23時）」を選択してください。";
const char16_t* const StartAfterEndText = u"開始時刻は終了時刻より前の時刻で指定してください。";
const char16_t* const BrowseCaption = u"再生するフォルダを選択";
// Handed to the list for an hour left at item 0.
const char16_t* const NoHour = u"-1";

// The refusal of an hour pair (start item s, end item e), or nullptr.
const char16_t* HourPairRefusal(int s, int e) {
  // Item 0 is "指定しない" in both boxes; the checks run in this order, so a pair with both items at 0
  // passes and reaches the list as "-1", "-1".
  if (s == 0 && e != 0) return EndNotSetText;
  if (s != 0 && e == 0) return EndMissingText;
  // Start item i is hour i - 1 and end item k is hour k: start "5時" (item 6) with end "5時" (item
  // 5) is refused, while end "6時" (item 6) passes.
  if (s != 0 && s > e) return StartAfterEndText;
  return nullptr;
}

}  // namespace

TSelFoldDialog::TSelFoldDialog(TComponent* owner) : TForm(owner) {
  try {
    BuildControls();
    // Set once here, not on show, so the day keeps its last value between showings.
    DateTimePicker1->DateTime = Now();
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::TSelFoldDialog", e);
  }
}

TSelFoldDialog::~TSelFoldDialog() = default;

void TSelFoldDialog::BuildControls() {
  Name = "SelFoldDialog";
  Caption = u"ファイルの参照";
  BorderStyle = bsSingle;
  BorderIcons = TBorderIcons() << biSystemMenu << biHelp;
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  ClientWidth = 561;
  ClientHeight = 125;
  Font->Name = "Tahoma";
  Font->Height = -11;

  auto gothic = [](TControl* c, const char16_t* face) {
    c->Font->Name = face;
    c->Font->Height = -16;
  };
  const char16_t* labelFace = u"ＭＳ ゴシック";
  const char16_t* buttonFace = u"ＭＳ Ｐゴシック";

  ChkNewTimeShow = new TCheckBox(this);
  ChkNewTimeShow->Name = "ChkNewTimeShow";
  ChkNewTimeShow->Parent = this;
  ChkNewTimeShow->SetBounds(8, 11, 100, 17);
  ChkNewTimeShow->Caption = u"日付指定";
  gothic(ChkNewTimeShow, buttonFace);

  DateTimePicker1 = new TDateTimePicker(this);
  DateTimePicker1->Name = "DateTimePicker1";
  DateTimePicker1->Parent = this;
  DateTimePicker1->SetBounds(101, 6, 106, 24);
  DateTimePicker1->Format = u"yyyy/MM/dd";
  // The picker accepts only days from 2001-01-01 to 2037-12-31.
  DateTimePicker1->MinDate = EncodeDate(2001, 1, 1);
  DateTimePicker1->MaxDate = EncodeDateTime(2037, 12, 31, 23, 59, 59, 0);

  auto label = [&](const char* name, int left, int top, const char16_t* caption) {
    auto* l = new TLabel(this);
    l->Name = name;
    l->Parent = this;
    l->Left = left;
    l->Top = top;
    l->Caption = caption;
    gothic(l, labelFace);
    return l;
  };
  auto combo = [&](const char* name, int left, int firstHour) {
    auto* c = new TComboBox(this);
    c->Name = name;
    c->Parent = this;
    c->SetBounds(left, 8, 93, 22);
    c->Style = csOwnerDrawFixed;
    c->Items->Add(NotSetItem);
    // The start box (firstHour 0) lists "0時".."23時" and the end box (firstHour 1) lists
    // "1時".."24時", each after "指定しない".
    for (int h = firstHour; h < firstHour + 24; ++h) c->Items->Add(IntToStr(h) + u"時");
    c->ItemIndex = 0;
    return c;
  };
  Label7 = label("Label7", 214, 10, u"開始時刻");
  ComboBox1 = combo("ComboBox1", 284, 0);
  Label1 = label("Label1", 383, 10, u"終了時刻");
  ComboBox2 = combo("ComboBox2", 453, 1);
  LablePath = label("LablePath", 8, 39, u"パス");

  TxtPath = new TEdit(this);
  TxtPath->Name = "TxtPath";
  TxtPath->Parent = this;
  TxtPath->SetBounds(43, 36, 404, 24);
  // Read-only, so the path changes only by browsing or by the refill on show.
  TxtPath->ReadOnly = true;
  gothic(TxtPath, labelFace);

  auto button = [&](const char* name, int left, int top, int width, const char16_t* caption) {
    auto* b = new TButton(this);
    b->Name = name;
    b->Parent = this;
    b->SetBounds(left, top, width, 25);
    b->Caption = caption;
    gothic(b, buttonFace);
    return b;
  };
  BtnSansyou = button("BtnSansyou", 472, 36, 75, u"参照");
  BtnOk = button("BtnOk", 101, 66, 75, u"OK");
  BtnCancle = button("BtnCancle", 372, 66, 85, u"キャンセル");

  BtnSansyou->OnClick = Method(this, &TSelFoldDialog::BtnSansyouClick);
  BtnOk->OnClick = Method(this, &TSelFoldDialog::BtnOkClick);
  BtnCancle->OnClick = Method(this, &TSelFoldDialog::BtnCancleClick);
  OnCreate = Method(this, &TSelFoldDialog::FormCreate);
  OnShow = Method(this, &TSelFoldDialog::FormShow);
}

void TSelFoldDialog::FormCreate(TObject*) {
  try {
    TxtPath->Text = listmain::FolderText();
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::FormCreate", e);
  }
}

void TSelFoldDialog::FormShow(TObject*) {
  try {
    TxtPath->Text = listmain::FolderText();
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::FormShow", e);
  }
}

void TSelFoldDialog::BtnSansyouClick(TObject*) {
  try {
    String folder = TxtPath->Text;
    // The browse starts from the current path; a cancelled browse leaves the box as it was.
    if (SelectDirectory(BrowseCaption, u"", folder, TSelectDirExtOpts() << sdNewUI)) TxtPath->Text = folder;
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::BtnSansyouClick", e);
  }
}

void TSelFoldDialog::BtnOkClick(TObject*) {
  try {
    // An empty path closes the dialog without touching ListControl or reloading.
    if (TxtPath->Text().IsEmpty()) {
      Hide();
      return;
    }
    const bool dayFilter = ChkNewTimeShow->Checked;
    const int s = ComboBox1->ItemIndex, e = ComboBox2->ItemIndex;
    // Nothing reaches the list before the hours are accepted.
    if (dayFilter) {
      if (const char16_t* refusal = HourPairRefusal(s, e)) {
        // The refusal goes to MyLogModule, and the return keeps the dialog open with its choices
        // intact.
        MyLogModule->MessageLog(AnsiString(UnicodeString(refusal)), 2);
        return;
      }
    }
    ListControl->FFolderPath = TxtPath->Text;
    ListControl->FTimeFilter = dayFilter;
    // Hours are written only with the day filter on; with it off, ListControl keeps whatever hours
    // it held.
    if (dayFilter) {
      // Item to hour: start item 6 ("5時") gives "5", end item 6 ("6時") gives "5", and item 0 gives
      // "-1".
      ListControl->FFilterFromHour = s == 0 ? UnicodeString(NoHour) : IntToStr(s - 1);
      ListControl->FFilterToHour = e == 0 ? UnicodeString(NoHour) : IntToStr(e - 1);
    }
    // The day is handed over even when the filter is off.
    ListControl->FFilterDate = DateTimePicker1->DateTime;
    // Hidden before the reload, so the list reloads with the dialog already off screen.
    Hide();
    ListControl->ImageFolderClick();
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::BtnOkClick", e);
  }
}

void TSelFoldDialog::BtnCancleClick(TObject*) {
  try {
    Hide();
  } catch (const Exception& e) {
    LogListError("TSelFoldDialog::BtnCancleClick", e);
  }
}
