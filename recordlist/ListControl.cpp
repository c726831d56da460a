// The list form: construction, the first load, the layout and the folder lock.
#include "recordlist/ListControl.h"
#include "recordlist/ListMain.h"

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>
#include <win/Drives.h>

#include "dialogs/SDDlg.h"
#include "recordlist/ListLog.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

TListControl* ListControl = nullptr;
bool ShiftKeyHeld = false;

namespace {

// Run-time captions of columns 0 to 7 (column 8 keeps "file_id").
const char16_t* const ColumnCaptions[listcols::Count] = {
    u"", u"", u"イベント", u"イベント", u"録画日時", u"イベント", u"長さ", u"フレーム長さ", u"file_id"};

// Design-time look of one column. A Width of 0 keeps the column hidden, as for columns 6 to 8.
struct ColumnDesign {
  int Width;
  int MinWidth;
  TAlignment Alignment;
};
const ColumnDesign ColumnDesigns[listcols::Count] = {
    {26, 0, taLeftJustify}, {18, 10, taLeftJustify}, {18, 10, taCenter},
    {18, 10, taCenter},     {78, 10, taLeftJustify}, {180, 30, taLeftJustify},
    {0, 0, taLeftJustify},  {0, 0, taLeftJustify},   {0, 0, taLeftJustify}};

// The small pictures of the rows and headers, drawn once: 0 the event mark, 1
// the played mark, 4 the header mark of a filter that is on, 5 the second
// event mark (codes 8 to F). 2 and 3 are blank.
void DrawListImages(TImageList* images) {
  const int size = 16;
  images->Width = size;
  images->Height = size;
  // Each index from 0 to Event2Icon is added, the blank ones included, so each picture's place in
  // the image list equals its listimages value.
  for (int index = 0; index <= listimages::Event2Icon; ++index) {
    TBitmap bitmap(size, size);
    TCanvas* canvas = bitmap.Canvas;
    canvas->Brush->Color = clBlack;
    // Black is the background and becomes transparent through the mask built below.
    canvas->FillRect(Rect(0, 0, size, size));
    switch (index) {
      case listimages::EventIcon:
      case listimages::Event2Icon: {
        // A warning triangle: red for events, orange for the second kind.
        canvas->Brush->Color = index == listimages::EventIcon ? TColor(0x0000E0) : TColor(0x0090FF);
        canvas->Pen->Color = canvas->Brush->Color;
        const TPoint triangle[3] = {TPoint(8, 1), TPoint(15, 14), TPoint(1, 14)};
        // Polygon's count is the index of the last point: 2 for the triangle's three points, 5 for
        // the funnel's six.
        canvas->Polygon(triangle, 2);
        canvas->Pen->Color = clWhite;
        // An exclamation mark in white: a stroke from 5 to 10 and a dot from 11 to 13.
        canvas->MoveTo(8, 5);
        canvas->LineTo(8, 10);
        canvas->MoveTo(8, 11);
        canvas->LineTo(8, 13);
        break;
      }
      case listimages::PlayedMark:
        // A grey tick.
        canvas->Pen->Color = TColor(0xA0A0A0);
        canvas->Pen->Width = 2;
        canvas->MoveTo(3, 8);
        canvas->LineTo(7, 12);
        canvas->LineTo(13, 4);
        break;
      case listimages::FilterOn: {
        // A yellow funnel.
        canvas->Brush->Color = TColor(0x00E0E0);
        canvas->Pen->Color = canvas->Brush->Color;
        const TPoint funnel[6] = {TPoint(1, 2),  TPoint(14, 2), TPoint(9, 8),
                                  TPoint(9, 14), TPoint(6, 12), TPoint(6, 8)};
        canvas->Polygon(funnel, 5);
        break;
      }
      default: break;
    }
    // The black around the marks is transparent, so that they lie on the
    // header's and a selected row's colour.
    TBitmap mask(size, size);
    // The mask is white wherever the picture is black. Pictures 2 and 3 are all black, so they
    // come out wholly transparent.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) mask.Canvas->Pixels[x][y] = canvas->Pixels[x][y] == clBlack ? clWhite : clBlack;
    images->Add(&bitmap, &mask);
  }
}

}  // namespace

TListControl::TListControl(TComponent* owner) : TForm(owner) {
  BuildControls();
  try {
    MyLogModule->DebugLog(AnsiString("TListControl::TListControl() START"));
    FShiftAnchor = -1;
    FFileList = new TFileList();
    FFileList->FDirCount = 0;
    // The recordings folder by default: "DATA" at the root of the
    // application folder's drive ("<drive root>/DATA").
    const char letter = DriveLetterOfPath(AppPath);
    const UnicodeString root = letter ? DriveRoot(letter) : UnicodeString();
    if (!root.IsEmpty())
      FFolderPath = IncludeTrailingPathDelimiter(root) + u"DATA";
    else
      FFolderPath = AppPath;
    FCurrentRow = -1;
    ManualDock(listmain::ListPanel(), nullptr, alClient);
    listmain::ConnectFileOps();
    // The lambda reads FExistFilePath at each call, so the dialog always gets the current value.
    // It holds a pointer to this form.
    if (SDDlg) SDDlg->ExistFilePath = [this] { return FExistFilePath; };
    FCheckAll = false;
    FEventFilter = false;
    FEvent2Filter = false;
    // Only columns 0 to 7 get run-time captions, so file_id keeps its design caption.
    for (int i = 0; i < listcols::FileId; ++i) ListView1->Columns->Items[i]->Caption = ColumnCaptions[i];
    FTimeFilter = false;
  } catch (const Exception& e) {
    LogListError("TListControl::TListControl", e);
  }
  // This line is outside the try, so the form is shown even when a step above raised.
  Visible = true;  // designed visible
}

void TListControl::BuildControls() {
  Name = "ListControl";
  ClientWidth = 221;
  ClientHeight = 515;
  Align = alLeft;
  BorderStyle = bsNone;
  Caption = "ListControl";
  Color = clBlack;
  Font->Name = "Tahoma";
  Font->Height = -11;
  ShowHint = true;

  ImageList1 = new TImageList(this);
  ImageList1->Name = "ImageList1";
  ImageList1->DrawingStyle = dsTransparent;
  DrawListImages(ImageList1);

  ListView1 = new TListView(this);
  ListView1->Name = "ListView1";
  ListView1->Parent = this;
  ListView1->Align = alClient;
  ListView1->Checkboxes = true;
  ListView1->Color = clBlack;
  ListView1->Font->Color = clWhite;
  ListView1->Font->Name = u"ＭＳ Ｐゴシック";
  ListView1->Font->Height = -11;
  ListView1->FlatScrollBars = true;
  ListView1->ReadOnly = true;
  ListView1->RowSelect = true;
  ListView1->ShowWorkAreas = true;
  ListView1->ShowHint = false;
  ListView1->SmallImages = ImageList1;
  ListView1->ViewStyle = vsReport;
  // Design captions; the constructor replaces those of columns 0 to 7.
  const char16_t* const designed[listcols::Count] = {u" ",        u" ",    u"イベント",     u"イベント2", u"録画日時",
                                                     u"イベント", u"長さ", u"フレーム長さ", u"file_id"};
  for (int i = 0; i < listcols::Count; ++i) {
    TListColumn* column = ListView1->Columns->Add();
    column->Caption = designed[i];
    column->Width = ColumnDesigns[i].Width;
    column->MinWidth = ColumnDesigns[i].MinWidth;
    column->Alignment = ColumnDesigns[i].Alignment;
  }
  ListView1->Columns->Items[listcols::Event]->ImageIndex = listimages::EventIcon;
  ListView1->Columns->Items[listcols::Event2]->ImageIndex = listimages::Event2Icon;
  // A double click runs the same handler as a single click.
  ListView1->OnClick = Method(this, &TListControl::ListView1Click);
  ListView1->OnDblClick = Method(this, &TListControl::ListView1Click);
  ListView1->OnSelectItem = Method(this, &TListControl::ListView1SelectItem);
  ListView1->OnColumnClick = Method(this, &TListControl::ListView1ColumnClick);
  ListView1->OnItemChecked = Method(this, &TListControl::ListView1ItemChecked);
  ListView1->OnKeyDown = Method(this, &TListControl::ListView1KeyDown);
  ListView1->OnKeyUp = Method(this, &TListControl::ListView1KeyUp);
  ListView1->OnCustomDrawItem = Method(this, &TListControl::ListView1CustomDrawItem);

  TimerInit = new TTimer(this);
  TimerInit->Name = "TimerInit";
  // Polls every 100 ms. TimerInitTimer does the first load once start-up is unlocked.
  TimerInit->Interval = 100;
  TimerInit->OnTimer = Method(this, &TListControl::TimerInitTimer);
  TimerInit->Enabled = true;

  OnCreate = Method(this, &TListControl::FormCreate);
  OnShow = Method(this, &TListControl::FormShow);
}

TListControl::~TListControl() {
  try {
    if (FFileList) {
      // The list's entries are cleared before the list itself is deleted.
      FFileList->ClearList();
      delete FFileList;
      FFileList = nullptr;
    }
    MyLogModule->DebugLog(AnsiString("TListControl::~TListControl() END"));
  } catch (const Exception& e) {
    LogListError("TListControl::~TListControl", e);
  }
}

void TListControl::FormCreate(TObject*) {
  try {
    TIniFile ini(apppaths::ViewerIni());
    // An empty default means nothing was saved, and the drive-root folder stays.
    const UnicodeString openPath = ini.ReadString(viewerini::SectionSystem, viewerini::KeyOpenPath, u"");
    ListView1->Items->Clear();
    // The column widths are set from the list panel's size before the folder text is shown.
    AdjustLayout();
    if (!openPath.IsEmpty()) {
      FFolderPath = openPath;
      listmain::SetFolderText(openPath);
    } else {
      listmain::SetFolderText(FFolderPath);
    }
  } catch (const Exception& e) {
    LogListError("TListControl::FormCreate", e);
  }
}

void TListControl::FormShow(TObject*) {
  if (ListView1->CanFocus()) ListView1->SetFocus();
}

void TListControl::TimerInitTimer(TObject*) {
  try {
    // Until StartupUnlocked is set, each tick returns and nothing is loaded.
    if (!StartupUnlocked) return;
    // The timer is disabled before loading, so the first load runs once. If ListRefresh raises, it
    // is only logged and never retried.
    TimerInit->Enabled = false;
    listmain::SetFolderText(FFolderPath);
    ListView1->Items->Clear();
    ListRefresh(FFolderPath);
  } catch (const Exception& e) {
    LogListError("TListControl::FormCreate", e);
  }
}

void TListControl::AdjustLayout() {
  Width = listmain::ListPanel()->Width;
  Height = listmain::ListPanel()->Height;
  const int clientWidth = listmain::ClientWidth();
  // less is what the Start column leaves of the form's width, and it grows with the main window's
  // client width. For example, a width of 1200 gives 134, so a panel 221 wide gives a Start width
  // of 87.
  int less = 42;
  if (clientWidth >= 1401)
    less = 192;
  else if (clientWidth >= 1101)
    less = 134;
  else if (clientWidth >= 801)
    less = 62;
  ListView1->Columns->Items[listcols::Start]->Width = Width - less;
  // Length and frame length stay hidden after every layout.
  ListView1->Columns->Items[listcols::Length]->Width = 0;
  ListView1->Columns->Items[listcols::FrameLength]->Width = 0;
}

void TListControl::EnableFolderSelect(bool on) { listmain::EnableFolderSelect(on); }

void TListControl::ListView1CustomDrawItem(TListView*, TListItem*, TCustomDrawState, bool& DefaultDraw) {
  // The drawing is the list view's own.
  DefaultDraw = true;
}

// Raises EConvertError when the file_id text is not a number. The row must lie within the list.
int TListControl::FileIdOfRow(int row) const {
  TListItem* item = ListView1->Items->Item[row];
  return StrToInt(item->SubItems->Strings(listcols::SubItem(listcols::FileId)));
}

// Gives nullptr for a row outside the list, a file_id that is not a number, or an id outside
// FFileList, instead of raising.
TFindData* TListControl::EntryOfRow(int row) const {
  if (row < 0 || row >= ListView1->Items->Count) return nullptr;
  int id = -1;
  if (!TryStrToInt(ListView1->Items->Item[row]->SubItems->Strings(listcols::SubItem(listcols::FileId)), id))
    return nullptr;
  return id >= 0 && id < FFileList->Count() ? FFileList->Item(id) : nullptr;
}
