// The training sheet's window: controls, the show (pictures, layout by class,
// still, map capture), the memos' line limits and closing.
#include "reports/KYTSheet.h"

#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/NewControl.h>

#include "reports/ReportsMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

// Starts null; nothing here assigns it.
TKYTControl* KYTControl = nullptr;

namespace {

const char16_t* const Gothic = u"ＭＳ ゴシック";
const char16_t* const PGothic = u"ＭＳ Ｐゴシック";

// The label sizes itself to its caption. A negative font height asks for that character height in
// pixels.
TLabel* MakeLabel(TKYTControl* form, const char* name, int left, int top, int width, const char16_t* caption,
                  const char16_t* font, int fontHeight) {
  TLabel* l = NewControl<TLabel>(form, form, name, left, top, width, fontHeight);
  l->AutoSize = true;
  l->Font->Name = font;
  l->Font->Height = -fontHeight;
  l->Font->Color = clBlack;
  l->Caption = caption;
  return l;
}

TImage* MakeImage(TKYTControl* form, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  TImage* i = NewControl<TImage>(form, parent, name, left, top, width, height);
  i->Stretch = true;
  return i;
}

// Shared setup for the edits and memos. MaxLength caps the characters typed, separately from the
// display-line limit in LimitLines.
template <class T>
T* MakeText(TKYTControl* form, const char* name, int left, int top, int width, int height, const char16_t* font,
            int maxLength) {
  T* c = NewControl<T>(form, form, name, left, top, width, height);
  c->Font->Name = font;
  c->Font->Height = -16;
  c->Font->Color = clBlack;
  c->MaxLength = maxLength;
  return c;
}

// Overlays on the chart strip's copy, by class: two black boxes, then five
// coloured strokes from x1 to x2 inside box B.
struct GraphOverlay {
  // Coordinates are in pixels of ImageGraph's bitmap, which has the graph panel's size. The boxes
  // are filled black first, then the strokes are drawn over box B.
  TRect BoxA, BoxB;
  int X1, X2;
  int Y[5];
};
// Indexed by Class(), one row per screen-size class.
const GraphOverlay Overlays[3] = {
    {TRect(495, 10, 600, 30), TRect(580, 70, 660, 200), 610, 650, {93, 116, 139, 164, 189}},
    {TRect(385, 8, 490, 28), TRect(493, 58, 550, 165), 495, 535, {75, 95, 114, 136, 156}},
    {TRect(260, 2, 360, 25), TRect(365, 45, 415, 126), 370, 400, {55, 72, 89, 106, 123}},
};
// The i-th stroke of each overlay uses the i-th colour.
const TColor StrokeColors[5] = {TColor(RGB(0, 255, 0)), TColor(RGB(255, 102, 0)), TColor(RGB(255, 0, 0)),
                                TColor(RGB(255, 255, 0)), TColor(RGB(0, 255, 255))};

// What panel shows on the screen, from (left, 0) to (right, its height),
// stretched into a 24-bit bitmap of width x height.
std::unique_ptr<TBitmap> PanelCopy(TControl* panel, int left, int right, int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->PixelFormat = pf24bit;
  bitmap->SetSize(width, height);
  TControlCanvas screen;
  screen.Control = panel;
  bitmap->Canvas->CopyRect(Rect(0, 0, width, height), &screen, Rect(left, 0, right, panel->Height));
  return bitmap;
}

// A LayoutIndex outside 0..2 counts as 0. This keeps every per-class table index (Overlays,
// memoHeights) in range.
int Class() { return LayoutIndex >= 0 && LayoutIndex <= 2 ? LayoutIndex : 0; }

}  // namespace

// The controls are built before the timer and handlers. The handlers use the controls' fields, so
// they must exist first.
TKYTControl::TKYTControl(TComponent* owner) : TForm(owner) {
  Name = "KYTControl";
  Caption = u"KYTシート";
  BorderStyle = bsSizeable;
  BorderIcons = TBorderIcons() << biSystemMenu;
  FormStyle = fsStayOnTop;
  Position = poMainFormCenter;
  Font->Name = u"Tahoma";
  Font->Height = -11;
  Color = clBtnFace;
  ClientWidth = 810;
  ClientHeight = 871;
  BuildControls();
  // Created disabled. It runs every 50 ms only while a print is waiting.
  PrintWait = new TTimer(this);
  PrintWait->Enabled = false;
  PrintWait->Interval = 50;
  PrintWait->OnTimer = Method(this, &TKYTControl::PrintWaitTimer);
  OnShow = Method(this, &TKYTControl::FormShow);
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

TKYTControl::~TKYTControl() = default;

void TKYTControl::BuildControls() {
  // Creation order: the print-out draws the controls by it.
  LableDate = MakeLabel(this, "LableDate", 368, 5, 48, u"記入日", Gothic, 16);
  LableMon = MakeLabel(this, "LableMon", 441, 5, 16, u"月", Gothic, 16);
  LableDay = MakeLabel(this, "LableDay", 481, 5, 16, u"日", Gothic, 16);
  LableName = MakeLabel(this, "LableName", 497, 5, 64, u"記入者名", Gothic, 16);
  LableContent = MakeLabel(this, "LableContent", 8, 39, 64, u"状況内容", PGothic, 16);
  LableDrive = MakeLabel(this, "LableDrive", 8, 672, 301, u"どんな運転をすればよいか記入してください。", PGothic, 16);
  LableTitle = MakeLabel(this, "LableTitle", 2, 3, 347, u"危険予知トレーニングシート（KYT シート）", PGothic, 19);
  LableTitle->Font->Style = TFontStyles() << fsBold;
  ImageMap = MakeImage(this, this, "ImageMap", 331, 148, 164, 240);
  ImageGraph = MakeImage(this, this, "ImageGraph", 8, 394, 369, 117);
  ImageSetten = MakeImage(this, this, "ImageSetten", 383, 394, 120, 117);
  LableDanger = MakeLabel(this, "LableDanger", 8, 523, 301, u"どんな危険が潜んでいるか記入してください。", PGothic, 16);

  // Two digits each for month and day, and eight characters for the name.
  TxtMon = MakeText<TEdit>(this, "TxtMon", 416, 2, 21, 24, Gothic, 2);
  TxtDay = MakeText<TEdit>(this, "TxtDay", 458, 2, 21, 24, Gothic, 2);
  for (TEdit* e : {TxtMon, TxtDay}) {
    e->NumbersOnly = true;
    e->Alignment = taCenter;
  }
  TxtName = MakeText<TEdit>(this, "TxtName", 560, 2, 130, 24, Gothic, 8);
  // The situation memo takes 160 characters and each answer memo 72. Their line limits are
  // enforced separately in LimitLines.
  MemoContent = MakeText<TMemo>(this, "MemoContent", 8, 56, 495, 86, PGothic, 160);
  MemoDrive = MakeText<TMemo>(this, "MemoDrive", 7, 694, 496, 97, PGothic, 72);

  BtnPrint = NewControl<TButton>(this, this, "BtnPrint", 332, 797, 75, 25);
  BtnPrint->Caption = u"印刷";
  BtnPrint->OnClick = Method(this, &TKYTControl::BtnPrintClick);
  BtnClose = NewControl<TButton>(this, this, "BtnClose", 429, 797, 75, 25);
  BtnClose->Caption = u"閉じる";
  BtnClose->OnClick = Method(this, &TKYTControl::BtnCloseClick);
  for (TButton* b : {BtnPrint, BtnClose}) {
    b->Font->Name = PGothic;
    b->Font->Height = -16;
  }

  MemoDanger = MakeText<TMemo>(this, "MemoDanger", 8, 545, 496, 104, PGothic, 72);
  PanleImage = NewControl<TPanel>(this, this, "PanleImage", 15, 148, 320, 240);
  PanleImage->Caption = u"";
  PanleImage->BevelOuter = bvNone;
  PanleImage->Color = clBtnFace;
  Image = MakeImage(this, PanleImage, "Image", 0, 0, 320, 240);
  PrintDialog1 = new TPrintDialog(this);

  // Tab order goes through the header fields, then the memos top to bottom, then the buttons.
  TxtMon->TabOrder = 0;
  TxtDay->TabOrder = 1;
  TxtName->TabOrder = 2;
  MemoContent->TabOrder = 3;
  MemoDanger->TabOrder = 4;
  MemoDrive->TabOrder = 5;
  BtnPrint->TabOrder = 6;
  BtnClose->TabOrder = 7;
  PanleImage->TabOrder = 8;

  // OnChange enforces the line limits. OnMouseDown records the caret position those limits
  // restore.
  MemoContent->OnChange = Method(this, &TKYTControl::MemoContentChange);
  MemoDanger->OnChange = Method(this, &TKYTControl::MemoDangerChange);
  MemoDrive->OnChange = Method(this, &TKYTControl::MemoDriveChange);
  MemoContent->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    MemoContentMouseDown(s, b, sh, x, y);
  };
  MemoDanger->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    MemoDangerMouseDown(s, b, sh, x, y);
  };
  MemoDrive->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    MemoDriveMouseDown(s, b, sh, x, y);
  };
}

void TKYTControl::FormShow(TObject*) {
  try {
    // This stops any print still waiting from an earlier showing before the sheet is refilled.
    StopPrintWait();
    // 1. The entry fields.
    const TDateTime now = Now();
    TxtMon->Text = FormatDateTime(u"mm", now);
    TxtDay->Text = FormatDateTime(u"dd", now);
    // This puts the caret at the start of the month without a selection.
    TxtMon->SelStart = 0;
    TxtMon->SelLength = 0;
    TxtName->Text = u"";
    MemoContent->Text = u"";
    MemoDanger->Text = u"";
    MemoDrive->Text = u"";
    // 2 to 5. The chart strip, the header, the lamps.
    FillPictures();
    // 6 to 9. The window and its controls by class, the still.
    LayOut();
    // 10. The map page's own picture replaces the main window's copy later.
    reportsmain::CaptureMapTo(ImageMap);
  } catch (const Exception& e) {
    LogHandlerFailure("TKYTControl::FormShow", e);
  }
}

// Copies the graph and lamp panels of the main window into the sheet's images. It also sets header
// fonts and places by class. Nothing is copied for a panel that does not exist.
void TKYTControl::FillPictures() {
  const int cls = Class();
  if (TPanel* graph = reportsmain::GraphPanel()) {
    ImageGraph->Width = graph->Width;
    ImageGraph->Height = graph->Height;
    // The panel's area up to 17 pixels short of its right edge is stretched back to full width, so
    // the rightmost 17 pixels are left out.
    std::unique_ptr<TBitmap> copy = PanelCopy(graph, 0, graph->Width - 17, graph->Width, graph->Height);
    TBitmap* picture = ImageGraph->Picture->Bitmap;
    picture->PixelFormat = pf24bit;
    picture->SetSize(ImageGraph->Width, ImageGraph->Height);
    TCanvas* c = picture->Canvas;
    c->StretchDraw(Rect(0, 0, ImageGraph->Width, ImageGraph->Height), copy.get());
    // The overlay is drawn after the copy, so it covers those areas of the chart.
    const GraphOverlay& o = Overlays[cls];
    c->Brush->Color = clBlack;
    c->Brush->Style = bsSolid;
    c->FillRect(o.BoxA);
    c->FillRect(o.BoxB);
    c->Pen->Width = 2;
    c->Pen->Style = psSolid;
    for (int i = 0; i < 5; ++i) {
      c->Pen->Color = StrokeColors[i];
      c->MoveTo(o.X1, o.Y[i]);
      c->LineTo(o.X2, o.Y[i]);
    }
    ImageGraph->Invalidate();
  }

  // The header: smaller fonts and places in class 2, the name's width otherwise.
  if (cls == 2) {
    LableTitle->Font->Size = 12;
    for (TLabel* l : {LableContent, LableDanger, LableDrive, LableDate, LableMon, LableDay, LableName})
      l->Font->Size = 11;
    for (TEdit* e : {TxtMon, TxtDay}) e->Font->Size = 11;
    for (TMemo* m : {MemoContent, MemoDanger, MemoDrive}) m->Font->Size = 11;
    TxtName->Font->Size = 10;
    LableDate->SetBounds(297, 5, LableDate->Width, LableDate->Height);
    TxtMon->SetBounds(345, 2, TxtMon->Width, TxtMon->Height);
    LableMon->SetBounds(370, 5, LableMon->Width, LableMon->Height);
    TxtDay->SetBounds(387, 2, TxtDay->Width, TxtDay->Height);
    LableDay->SetBounds(410, 5, LableDay->Width, LableDay->Height);
    LableName->SetBounds(426, 5, LableName->Width, LableName->Height);
    TxtName->SetBounds(489, 2, 110, 24);
  } else {
    TxtName->Width = cls == 0 ? 183 : 133;
  }

  if (TPanel* lamps = reportsmain::LampPanel()) {
    ImageSetten->Width = lamps->Width;
    ImageSetten->Height = lamps->Height;
    // The lamps start one pixel before the graph's right edge, so the two images overlap by a
    // pixel.
    ImageSetten->Left = ImageGraph->Left + ImageGraph->Width - 1;
    // The lamp panel's leftmost 4 pixels are skipped.
    std::unique_ptr<TBitmap> copy = PanelCopy(lamps, 4, lamps->Width, ImageSetten->Width, ImageSetten->Height);
    ImageSetten->Picture->Assign(copy.get());
  }
}

// Sizes the window from the pictures' widths and the main window's height, then places the
// controls upward from the buttons. It takes the still, then puts the still and the map side by
// side and enlarges the window.
void TKYTControl::LayOut() {
  const int cls = Class();
  const int W = ImageSetten->Left + ImageSetten->Width + 20;
  // The main window's height is used when it exists; otherwise the sheet's own height. Either way,
  // 10 is taken off.
  const int H = (reportsmain::Exists() ? reportsmain::Height() : Height) - 10;
  Width = W;
  Height = H;

  // R is the usable right edge. The two answer memos each take about half of it.
  const int R = ImageSetten->Left + ImageSetten->Width - 18;
  // Rows are by class; columns are content, danger and drive.
  const int memoHeights[3][3] = {{104, 104, 104}, {86, 94, 94}, {72, 72, 72}};
  MemoContent->Height = memoHeights[cls][0];
  MemoDanger->Height = memoHeights[cls][1];
  MemoDrive->Height = memoHeights[cls][2];
  const int buttonGap = cls == 0 ? 90 : 34;
  // Both buttons share one top line above the bottom gap: 90 in class 0, 34 otherwise.
  BtnPrint->Top = H - buttonGap - BtnPrint->Height;
  BtnClose->Top = H - buttonGap - BtnClose->Height;
  BtnClose->Left = W - 17 - BtnClose->Width;
  BtnPrint->Left = BtnClose->Left - 21 - BtnPrint->Width;
  // Both answer memos end 6 pixels above the buttons, and each heading sits 1 pixel above its
  // memo.
  MemoDanger->Top = BtnPrint->Top - 6 - MemoDanger->Height;
  MemoDanger->Left = 8;
  MemoDanger->Width = R / 2 - (cls == 2 ? 20 : 10);
  LableDanger->Top = MemoDanger->Top - 1 - LableDanger->Height;
  MemoDrive->Top = BtnPrint->Top - 6 - MemoDrive->Height;
  // In class 2 the drive memo is placed by the danger heading's width rather than by the danger
  // memo.
  MemoDrive->Left = cls == 2 ? LableDanger->Width + 18 : MemoDanger->Width + 28;
  MemoDrive->Width = R / 2 - (cls == 0 ? 14 : cls == 1 ? 12 : 20);
  LableDrive->Top = MemoDrive->Top - 1 - LableDrive->Height;
  LableDrive->Left = MemoDrive->Left;
  MemoContent->Width = ImageGraph->Width + ImageSetten->Width + (cls == 1 ? 30 : 20);
  if (cls == 2) {
    LableContent->Top = LableTitle->Top + LableTitle->Height + 8;
    MemoContent->Top = LableContent->Top + LableContent->Height + 4;
  }
  // The graph and lamps sit just above the danger heading: 5 pixels in class 2, 12 otherwise.
  const int graphTop = LableDanger->Top - (cls == 2 ? 5 : 12) - ImageGraph->Height;
  ImageGraph->Top = graphTop;
  ImageSetten->Top = graphTop;
  ImageGraph->Left = MemoDanger->Left;
  ImageSetten->Left = ImageGraph->Left + ImageGraph->Width - 1;
  // The narrowing comes after ImageSetten->Left is set. The overlap of one pixel becomes a gap of
  // nine.
  ImageGraph->Width = ImageGraph->Width - 10;
  // The map fills the height between the situation memo and the graph, and keeps a width-to-height
  // ratio of 290 to 430.
  ImageMap->Height = ImageGraph->Top - (cls == 2 ? 8 : 14) - MemoContent->Top - MemoContent->Height;
  ImageMap->Width = static_cast<int>(ImageMap->Height * 290.0 / 430.0);
  ImageMap->Top = MemoContent->Top + MemoContent->Height + 5;
  PanleImage->Top = ImageMap->Top;
  PanleImage->Height = ImageMap->Height;
  // The still's panel keeps 4:3 at the map's height. 240 high gives 320 wide.
  PanleImage->Width = static_cast<int>(PanleImage->Height * 320.0 / 240.0);

  // 8. The still.
  TakeStill();

  // 9. Still and map side by side; the window grows.
  if (cls == 0) {
    // In class 0 the still starts 10 pixels inside the graph's left edge and the map follows after
    // a 10-pixel gap. The width computed as W grows by 150.
    PanleImage->Left = ImageGraph->Left + 10;
    ImageMap->Left = PanleImage->Left + PanleImage->Width + 10;
    MemoContent->Left = ImageGraph->Left;
    Width = Width + 150;
  } else {
    const int spare = cls == 1 ? 20 : 30;
    // The pair is centred in W, with a gap of spare between them. Example: W 600, still 320, map
    // 160 and spare 20 give (600 - 20 - 320 - 160) / 2 - 10 = 40.
    PanleImage->Left = (W - spare - PanleImage->Width - ImageMap->Width) / 2 - (cls == 1 ? 10 : 0);
    ImageMap->Left = PanleImage->Left + PanleImage->Width + spare;
    if (cls == 2) {
      PanleImage->Top = MemoContent->Top + MemoContent->Height + 5;
      ImageMap->Top = PanleImage->Top;
    }
    Height = Height + 50;
    Width = Width + 100;
  }
}

// Makes a new still on each call, so the previous one is released. It reads the screen mode before
// asking the main window for the still.
void TKYTControl::TakeStill() {
  FStill = std::make_unique<TJPEGImage>();
  {
    TIniFile ini(apppaths::ViewerIni());
    FScreen = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyScreen, 4);
  }
  reportsmain::SaveStillForSheet(FStill.get());
  const int h = PanleImage->Height, w = PanleImage->Width;
  // With screen mode 2 the still fills the middle half of the panel's height, so a panel 240 high
  // gets top 60 and height 120.
  if (FScreen == 2) {
    Image->SetBounds(2, h / 4, w - 3, h / 2);
    PanleImage->Color = clBlack;  // black bands above and below the still
  } else {
    Image->SetBounds(Class() == 2 ? 2 : 0, 0, w, h);
  }
  // An empty still clears the picture rather than assigning an empty image.
  if (FStill->Empty)
    Image->Picture->Assign(nullptr);
  else
    Image->Picture->Assign(FStill.get());
}

// Releases the still; FStill stays null until the next showing.
void TKYTControl::FormClose(TObject*, TCloseAction&) {
  try {
    FStill.reset();
  } catch (const Exception& e) {
    LogHandlerFailure("TKYTControl::FormClose", e);
  }
}

void TKYTControl::BtnCloseClick(TObject*) {
  try {
    Hide();
  } catch (const Exception& e) {
    LogHandlerFailure("TKYTControl::BtnCloseClick", e);
  }
}

// Reverts any change that wraps the memo past maxLines, back to accepted and the caret saved with
// it. FCheckChanges is false while the text is being restored. The Text assignment fires OnChange
// again, and that nested call then returns at once.
void TKYTControl::LimitLines(const char* handler, TMemo* memo, int maxLines, UnicodeString& accepted) {
  try {
    if (!FCheckChanges) return;
    // DisplayLines counts wrapped lines as shown, so a long unbroken line counts as several.
    if (static_cast<int>(memo->DisplayLines().size()) <= maxLines) {
      FCaretPos = memo->SelStart;
      accepted = memo->Text;
      return;
    }
    FCheckChanges = false;
    memo->Text = accepted;
    memo->SelStart = FCaretPos;
    FCheckChanges = true;
  } catch (const Exception& e) {
    // Set again even on failure; otherwise every later change would go unchecked.
    FCheckChanges = true;
    LogHandlerFailure(handler, e);
  }
}

void TKYTControl::MemoContentChange(TObject*) {
  // The limits are 5 lines for the situation memo and 6 for each answer memo.
  LimitLines("TKYTControl::MemoContentChange", MemoContent, 5, FContentText);
}
void TKYTControl::MemoDangerChange(TObject*) {
  LimitLines("TKYTControl::MemoDangerChange", MemoDanger, 6, FDangerText);
}
void TKYTControl::MemoDriveChange(TObject*) { LimitLines("TKYTControl::MemoDriveChange", MemoDrive, 6, FDriveText); }

// A click records the caret position. A change rejected before any accepted one returns the caret
// there. FCaretPos is one field shared by all three memos.
void TKYTControl::KeepCaret(const char* handler, TMemo* memo) {
  try {
    FCaretPos = memo->SelStart;
  } catch (const Exception& e) {
    LogHandlerFailure(handler, e);
  }
}

void TKYTControl::MemoContentMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  KeepCaret("TKYTControl::MemoContentMouseDown", MemoContent);
}
void TKYTControl::MemoDangerMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  KeepCaret("TKYTControl::MemoDangerMouseDown", MemoDanger);
}
void TKYTControl::MemoDriveMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  KeepCaret("TKYTControl::MemoDriveMouseDown", MemoDrive);
}
