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

// Where the page prints a label's caption by the labels' rule.
TPoint LabelPlace(TLabel* label) { return TPoint(3 * label->Left, 3 * label->Top + 24); }

// Where the page prints an edit's text.
TPoint EditAt(TEdit* edit) { return TPoint(3 * edit->Left, 3 * edit->Top + 36); }

// The cell that text printed at at fills.
TRect PrintedCell(TCanvas* c, TFont* font, TPoint at, const UnicodeString& text) {
  const TSize size = PrintTextExtent(c, font, text);
  return TRect(at.X, at.Y, at.X + size.cx, at.Y + size.cy);
}

// Where the rules under the header's date and name groups lie in classes 0 and
// 1: below the header's edits and printed texts.
int HeaderRulesY(TKYTControl* k, TCanvas* c) {
  int y = 0;
  for (TLabel* l : {k->LableDate, k->LableMon, k->LableDay, k->LableName})
    y = std::max(y, PrintedCell(c, l->Font, LabelPlace(l), l->Caption).Bottom + 3);
  for (TEdit* e : {k->TxtMon, k->TxtDay, k->TxtName})
    y = std::max({y, PrintedCell(c, e->Font, EditAt(e), e->Text).Bottom + 3, 3 * (e->Top + e->Height) + 6});
  return y;
}

// Box 1's top and what it holds on the page: the situation's heading and the
// five lines its memo keeps.
struct SituationPlaces {
  int BoxTop;
  int Heading;  // the heading's top
  int First;    // line 0's top; line k's is First + k × Pitch
  int Pitch;
  int LineHeight;
  int LinesBottom() const { return First + 4 * Pitch + LineHeight; }
};

// The heading where labels print and the lines below it one memo pitch apart,
// as long as the fifth line then ends 10 pixels above the still and the map
// (box 1 ends between). Otherwise the lines come closer, down to the height of
// a printed line (or the memo pitch where that is less, as in class 2), and the
// heading goes up as far as they then need, at least 10 pixels under box 1's
// top line; closer still only when nothing else holds them. Box 1's top lies
// 18 pixels above the heading or higher, as high as the header's rules leave
// room for (class 2: its fixed line).
SituationPlaces SituationPlacesOf(TKYTControl* k, TCanvas* c) {
  constexpr int lines = 5;
  SituationPlaces s;
  s.LineHeight = PrintTextExtent(c, k->MemoContent->Font, u"危").cy;
  const int pitch = 3 * KytMemoPitch(LayoutIndex);
  const int closest = std::min(s.LineHeight, pitch);
  const int end = 3 * std::min(k->PanleImage->Top, k->ImageMap->Top) - 10;
  const int highestBox = LayoutIndex == 2 ? SmallClassLines.Box[0].Top : HeaderRulesY(k, c) + 6;
  s.Heading = std::max(highestBox + 10, std::min(LabelPlace(k->LableContent).Y, end - s.LineHeight - lines * closest));
  s.Pitch = std::min(pitch, (end - s.LineHeight - s.Heading) / lines);
  s.First = s.Heading + s.Pitch;
  s.BoxTop = LayoutIndex == 2 ? highestBox : std::max(highestBox, std::min(3 * k->LableContent->Top, s.Heading - 18));
  return s;
}

// Where the page prints a label's caption: the answers' headings lower, the
// second answer's further right in class 0, the situation's heading where its
// lines leave room for it.
TPoint LabelAt(TKYTControl* k, TLabel* label, const SituationPlaces& situation) {
  const TPoint at = LabelPlace(label);
  if (label == k->LableDanger || (label == k->LableDrive && LayoutIndex != 0)) return TPoint(at.X, at.Y + 24);
  if (label == k->LableDrive) return TPoint(at.X + 30, at.Y + 24);
  if (label == k->LableContent) return TPoint(at.X, situation.Heading);
  return at;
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
  const SituationPlaces situation = SituationPlacesOf(this, c);
  auto label = [&](TLabel* l) { return PrintedCell(c, l->Font, LabelAt(this, l, situation), l->Caption); };
  const int pitch = KytMemoPitch(LayoutIndex);
  const std::pair<TLabel*, TMemo*> answers[2] = {{LableDanger, MemoDanger}, {LableDrive, MemoDrive}};
  // An answer's box ends below the cell of its memo's sixth printed line.
  auto belowSixthLine = [&](TMemo* memo) {
    return 3 * (memo->Top + 6 * pitch) + PrintTextExtent(c, memo->Font, u"危").cy + 3;
  };

  // The situation's box ends below its fifth printed line.
  const int belowFifthLine = situation.LinesBottom() + 4;

  if (LayoutIndex == 2) {
    f = SmallClassLines;
    f.Box[0].Bottom = std::max<int>(f.Box[0].Bottom, belowFifthLine);
    for (int i = 0; i < 2; ++i)
      f.Box[1 + i].Bottom = std::max<int>(f.Box[1 + i].Bottom, belowSixthLine(answers[i].second));
    // The answers' headings run from box 2's left line to box 3's: where the
    // two boxes meet, each keeps up to 14 pixels beside its heading and 6
    // between them.
    const TRect first = label(LableDanger), second = label(LableDrive);
    const int margin = std::clamp((second.Left - first.Right - 6) / 2, 0, 14);
    f.Box[1].Right = std::max<int>(f.Box[1].Right, first.Right + margin);
    f.Box[2].Left = std::min<int>(f.Box[2].Left, second.Left - margin);
    return true;
  }

  // The rules: below the header's edits and printed texts, the first from the
  // date's heading to the name's, the second from there past the name.
  const int y = HeaderRulesY(this, c);
  f.Rule1From = TPoint(3 * LableDate->Left - 11, y);
  f.Rule1To = TPoint(3 * LableName->Left + 2, y);
  f.Rule2From = TPoint(3 * LableName->Left + 7, y);
  f.Rule2To = TPoint(3 * (TxtName->Left + TxtName->Width) + 23, y);

  // The situation: from above its printed heading to just below its memo,
  // which the still and the map follow 5 pixels further down, or below its
  // fifth printed line when that ends lower.
  const TRect content = label(LableContent);
  f.Box[0] = TRect(std::min(content.Left, 3 * MemoContent->Left) - 6, situation.BoxTop,
                   std::max(content.Right, 3 * (MemoContent->Left + MemoContent->Width)) + 14,
                   std::max(3 * (MemoContent->Top + MemoContent->Height) + 4, belowFifthLine));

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

  const SituationPlaces situation = SituationPlacesOf(this, c);

  for (TControl* control : PrintOrder(this)) {
    const int x = 3 * control->Left, y = 3 * control->Top;
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      const TPoint at = LabelAt(this, label, situation);
      PrintText(c, label->Font, at.X, at.Y, label->Caption);
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      const TPoint at = EditAt(edit);
      PrintText(c, edit->Font, at.X, at.Y, edit->Text);
    } else if (auto* memo = dynamic_cast<TMemo*>(control)) {
      const std::vector<UnicodeString> lines = memo->DisplayLines();
      for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
        const int top = memo == MemoContent ? situation.First + k * situation.Pitch : 3 * (memo->Top + (k + 1) * pitch);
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
