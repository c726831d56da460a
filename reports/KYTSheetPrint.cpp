// The training sheet's print-out: the entry date's check, the sheet drawn at
// three times its size with frame lines around what they frame, one portrait
// page.
#include <algorithm>
#include <utility>

#include <rtl/SysUtils.h>

#include "dialogs/SDDlg.h"
#include "reports/KYTSheet.h"
#include "reports/PrintPage.h"
#include "reports/ReportsMain.h"
#include "settings/TimeSet.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

// A digits-only text as a number, saturated well above any month or day.
int SmallNumber(const AnsiString& digits) {
  int n = 0;
  for (int i = 1; i <= digits.Length(); ++i) n = std::min(n * 10 + (digits[i] - '0'), 1000);
  return n;
}

// The sheet has no year: February has 29 days.
const int DaysOfMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The frame lines drawn for the layout of class 2, which they fit.
const KytFrameLines SmallClassLines = {
    TPoint(880, 84),
    TPoint(1280, 84),
    TPoint(1285, 84),
    TPoint(1820, 84),
    {TRect(18, 87, 1820, 370), TRect(10, 1559, 870, 1890), TRect(900, 1559, 1760, 1890)}};

// Where the page prints a label's caption: the answers' headings lower, the
// second answer's further right in class 0.
TPoint LabelAt(TKYTControl* k, TLabel* label) {
  const int x = 3 * label->Left, y = 3 * label->Top;
  if (label == k->LableDanger || (label == k->LableDrive && LayoutIndex != 0)) return TPoint(x, y + 48);
  if (label == k->LableDrive) return TPoint(x + 30, y + 48);
  return TPoint(x, y + 24);
}

// Where the page prints an edit's text.
TPoint EditAt(TEdit* edit) { return TPoint(3 * edit->Left, 3 * edit->Top + 36); }

// The cell that text printed at at fills.
TRect PrintedCell(TCanvas* c, TFont* font, TPoint at, const UnicodeString& text) {
  const TSize size = PrintTextExtent(c, font, text);
  return TRect(at.X, at.Y, at.X + size.cx, at.Y + size.cy);
}

void Outline(TCanvas* c, const TRect& r) {
  c->MoveTo(r.Left, r.Top);
  c->LineTo(r.Right, r.Top);
  c->LineTo(r.Right, r.Bottom);
  c->LineTo(r.Left, r.Bottom);
  c->LineTo(r.Left, r.Top);
}

}  // namespace

KytDateCheck CheckKytDate(const UnicodeString& month, const UnicodeString& day) {
  const AnsiString m(month), d(day);
  if (!TTimeSet::IsAllDigits(m.c_str())) return KytDateCheck::MonthNotDigits;
  const int mon = SmallNumber(m);
  if (mon >= 13 || mon <= 0) return KytDateCheck::MonthInvalid;
  if (!TTimeSet::IsAllDigits(d.c_str())) return KytDateCheck::DayNotDigits;
  const int dd = SmallNumber(d);
  if (dd <= 0 || dd > DaysOfMonth[mon - 1]) return KytDateCheck::DayInvalid;
  return KytDateCheck::Ok;
}

TRect KytPrintRect(int W, int H, int pageWidth, int pageHeight) {
  int w, h;
  if (4 * W <= pageWidth && 4 * H <= pageHeight) {
    w = 4 * W;
    h = 4 * H;
  } else {
    const double ratio = static_cast<double>(H) / W;
    if (pageHeight < static_cast<int>(ratio * pageWidth)) {
      h = pageHeight;
      w = static_cast<int>(pageHeight / ratio);
    } else {
      w = pageWidth;
      h = static_cast<int>(ratio * pageWidth);
    }
  }
  w = static_cast<int>(0.9 * w);
  h = static_cast<int>(0.9 * h);
  const int o = pageWidth - w >= 2 ? (pageWidth - w) / 2 : 0;
  return TRect(o + 1, 201, o + w - 1, h + 199);
}

bool TKYTControl::FrameLines(KytFrameLines& f) {
  if (LayoutIndex < 0 || LayoutIndex > 2) return false;
  TBitmap scratch(1, 1);
  TCanvas* c = scratch.Canvas;
  auto label = [&](TLabel* l) { return PrintedCell(c, l->Font, LabelAt(this, l), l->Caption); };
  auto edit = [&](TEdit* e) { return PrintedCell(c, e->Font, EditAt(e), e->Text); };
  const int pitch = KytMemoPitch(LayoutIndex);
  const std::pair<TLabel*, TMemo*> answers[2] = {{LableDanger, MemoDanger}, {LableDrive, MemoDrive}};
  // An answer's box ends below the cell of its memo's sixth printed line.
  auto belowSixthLine = [&](TMemo* memo) {
    return 3 * (memo->Top + 6 * pitch) + PrintTextExtent(c, memo->Font, u"危").cy + 3;
  };

  if (LayoutIndex == 2) {
    f = SmallClassLines;
    for (int i = 0; i < 2; ++i)
      f.Box[1 + i].Bottom = std::max<int>(f.Box[1 + i].Bottom, belowSixthLine(answers[i].second));
    return true;
  }

  // The rules: below the header's edits and printed texts, the first from the
  // date's heading to the name's, the second from there past the name.
  int y = 0;
  for (TLabel* l : {LableDate, LableMon, LableDay, LableName}) y = std::max(y, label(l).Bottom + 3);
  for (TEdit* e : {TxtMon, TxtDay, TxtName}) y = std::max({y, edit(e).Bottom + 3, 3 * (e->Top + e->Height) + 6});
  f.Rule1From = TPoint(3 * LableDate->Left - 11, y);
  f.Rule1To = TPoint(3 * LableName->Left + 2, y);
  f.Rule2From = TPoint(3 * LableName->Left + 7, y);
  f.Rule2To = TPoint(3 * (TxtName->Left + TxtName->Width) + 23, y);

  // The situation: from its heading's place to just below its memo, which
  // the still and the map follow 5 pixels further down.
  const TRect content = label(LableContent);
  f.Box[0] = TRect(std::min(content.Left, 3 * MemoContent->Left) - 6, 3 * LableContent->Top,
                   std::max(content.Right, 3 * (MemoContent->Left + MemoContent->Width)) + 14,
                   3 * (MemoContent->Top + MemoContent->Height) + 4);

  // The answers: from above their printed headings to where a seventh line of
  // their memos would begin.
  for (int i = 0; i < 2; ++i) {
    const TRect heading = label(answers[i].first);
    TMemo* memo = answers[i].second;
    f.Box[1 + i] = TRect(std::min(heading.Left, 3 * memo->Left) - 14, heading.Top - 13,
                         std::max(heading.Right, 3 * (memo->Left + memo->Width)) + 14,
                         std::max(3 * (memo->Top + 7 * pitch) - 3, belowSixthLine(memo)));
  }
  return true;
}

int KytMemoPitch(int layoutIndex) { return layoutIndex == 2 ? 15 : layoutIndex == 1 ? 20 : 22; }

std::unique_ptr<TBitmap> TKYTControl::PagePicture() {
  std::unique_ptr<TBitmap> page = BlankPage(3 * Width, 3 * Height);
  TCanvas* c = page->Canvas;
  const int pitch = KytMemoPitch(LayoutIndex);

  auto stretch = [&](TImage* image, const TRect& r) {
    if (image->Picture->Graphic && !image->Picture->Graphic->Empty) c->StretchDraw(r, image->Picture->Graphic);
  };

  for (TControl* control : PrintOrder(this)) {
    const int x = 3 * control->Left, y = 3 * control->Top;
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      const TPoint at = LabelAt(this, label);
      PrintText(c, label->Font, at.X, at.Y, label->Caption);
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      const TPoint at = EditAt(edit);
      PrintText(c, edit->Font, at.X, at.Y, edit->Text);
    } else if (auto* memo = dynamic_cast<TMemo*>(control)) {
      const std::vector<UnicodeString> lines = memo->DisplayLines();
      for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
        const int top = memo == MemoContent ? 3 * (memo->Top + k * pitch) + 15 : 3 * (memo->Top + (k + 1) * pitch);
        PrintText(c, memo->Font, x + 15, top, lines[k]);
      }
    } else if (auto* image = dynamic_cast<TImage*>(control)) {
      stretch(image, TRect(x, y, 3 * (image->Left + image->Width), 3 * (image->Top + image->Height)));
    } else if (auto* panel = dynamic_cast<TPanel*>(control)) {
      c->Brush->Color = clBlack;
      c->Brush->Style = bsSolid;
      c->FillRect(TRect(x, y, 3 * (panel->Left + panel->Width), 3 * (panel->Top + panel->Height)));
      PrintText(c, panel->Font, x + 12, y - 12, panel->Caption);
      for (TControl* child : PrintOrder(panel)) {
        const int cx = child->Left + panel->Left, cy = child->Top + panel->Top;
        if (auto* still = dynamic_cast<TImage*>(child)) {
          TRect r(3 * cx, 3 * cy, 3 * (cx + child->Width), 3 * (cy + child->Height));
          if (FScreen == 2) {
            r.Left -= 6;
            r.Top = 3 * (panel->Top + panel->Height / 4);
          }
          stretch(still, r);
        } else if (auto* m = dynamic_cast<TMemo*>(child)) {
          const std::vector<UnicodeString> lines = m->DisplayLines();
          for (int k = 0; k < static_cast<int>(lines.size()); ++k)
            PrintText(c, m->Font, 3 * cx, 3 * (cy + 15 * k), lines[k]);
        } else if (auto* e = dynamic_cast<TEdit*>(child)) {
          PrintText(c, e->Font, 3 * cx, 3 * cy, e->Text);
        } else if (auto* l = dynamic_cast<TLabel*>(child)) {
          PrintText(c, l->Font, 3 * cx, 3 * cy, l->Caption);
        }
      }
    }
    // Buttons are not drawn.
  }

  KytFrameLines f;
  if (FrameLines(f)) {
    c->Pen->Color = clBlack;
    c->Pen->Width = 1;
    c->Pen->Style = psSolid;
    c->MoveTo(f.Rule1From.X, f.Rule1From.Y);
    c->LineTo(f.Rule1To.X, f.Rule1To.Y);
    c->MoveTo(f.Rule2From.X, f.Rule2From.Y);
    c->LineTo(f.Rule2To.X, f.Rule2To.Y);
    for (const TRect& box : f.Box) Outline(c, box);
  }
  return page;
}

void TKYTControl::BtnPrintClick(TObject*) {
  try {
    const KytDateCheck check = CheckKytDate(TxtMon->Text, TxtDay->Text);
    if (check != KytDateCheck::Ok) {
      const bool notDigits = check == KytDateCheck::MonthNotDigits || check == KytDateCheck::DayNotDigits;
      SDDlg->ShowMsg(notDigits ? MsgKytDateNotDigits : MsgKytDateInvalid);
      TEdit* field = check == KytDateCheck::MonthNotDigits || check == KytDateCheck::MonthInvalid ? TxtMon : TxtDay;
      if (field->CanFocus()) field->SetFocus();
      return;
    }
    // However long the map page takes to load: the capture ends, with the
    // picture or without it, and the print follows it.
    if (reportsmain::MapCaptureUnderWay()) {
      BtnPrint->Enabled = false;
      PrintWait->Enabled = true;
      return;
    }
    PrintSheet();
  } catch (const Exception& e) {
    LogHandlerFailure("TKYTControl::Print", e);
    if (SDDlg) SDDlg->ShowMsg(MsgPrintFailed);
  }
}

void TKYTControl::PrintWaitTimer(TObject*) {
  try {
    if (!Visible) return StopPrintWait();
    if (reportsmain::MapCaptureUnderWay()) return;
    StopPrintWait();
    PrintSheet();
  } catch (const Exception& e) {
    LogHandlerFailure("TKYTControl::Print", e);
    if (SDDlg) SDDlg->ShowMsg(MsgPrintFailed);
  }
}

void TKYTControl::StopPrintWait() {
  if (!PrintWait->Enabled) return;
  PrintWait->Enabled = false;
  BtnPrint->Enabled = true;
}

void TKYTControl::PrintSheet() {
  std::unique_ptr<TBitmap> page = PagePicture();
  PrintPagePicture(PrintDialog1, page.get(), u"KYTシート", KytPrintRect);
}
