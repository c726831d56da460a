// The training sheet without a player: the entry date's check, the layout by screen-size class and the still's place,
// the memos' line limits, the print button's date messages and failures, the page written to PDF with its frame lines,
// and the main window's sheet button.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <rtl/DateTime.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <vcl/Printers.h>
#include <vcl/QtBridge.h>
#include <vcl/Screenshot.h>
#include <vcl/TestHook.h>

#include "PrintedPage.h"
#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "dialogs/SDDlg.h"
#include "reports/KYTSheet.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/PrintPage.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"
#include "support/TestSupport.h"

namespace {

// --- the entry date --------------------------------------------------------

struct DateCase {
  const char* name;
  const char16_t *month, *day;
  KytDateCheck expected;
};

class KytDate : public testing::TestWithParam<DateCase> {};

TEST_P(KytDate, Checks) {
  const DateCase& c = GetParam();
  EXPECT_EQ(CheckKytDate(c.month, c.day), c.expected);
}

// The sheet has no year: 29 February is a date whatever the clock's year.
INSTANTIATE_TEST_SUITE_P(
    Entry, KytDate,
    testing::Values(DateCase{"fifth_of_march", u"03", u"05", KytDateCheck::Ok},
                    DateCase{"one_digit_texts", u"3", u"5", KytDateCheck::Ok},
                    DateCase{"last_of_december", u"12", u"31", KytDateCheck::Ok},
                    DateCase{"feb_29", u"02", u"29", KytDateCheck::Ok},
                    DateCase{"feb_29_one_digit_month", u"2", u"29", KytDateCheck::Ok},
                    DateCase{"feb_30", u"02", u"30", KytDateCheck::DayInvalid},
                    DateCase{"april_31", u"04", u"31", KytDateCheck::DayInvalid},
                    DateCase{"june_31", u"06", u"31", KytDateCheck::DayInvalid},
                    DateCase{"september_31", u"09", u"31", KytDateCheck::DayInvalid},
                    DateCase{"november_31", u"11", u"31", KytDateCheck::DayInvalid},
                    DateCase{"day_00", u"01", u"00", KytDateCheck::DayInvalid},
                    DateCase{"day_100", u"01", u"100", KytDateCheck::DayInvalid},
                    DateCase{"month_13", u"13", u"01", KytDateCheck::MonthInvalid},
                    DateCase{"month_00", u"00", u"01", KytDateCheck::MonthInvalid},
                    DateCase{"month_empty", u"", u"01", KytDateCheck::MonthNotDigits},
                    DateCase{"month_full_width", u"０３", u"05", KytDateCheck::MonthNotDigits},
                    DateCase{"day_full_width", u"03", u"０５", KytDateCheck::DayNotDigits},
                    DateCase{"month_with_sign", u"-1", u"05", KytDateCheck::MonthNotDigits},
                    DateCase{"day_letter", u"03", u"0a", KytDateCheck::DayNotDigits},
                    DateCase{"day_empty", u"03", u"", KytDateCheck::DayNotDigits},
                    DateCase{"bad_month_checked_before_day", u"13", u"x", KytDateCheck::MonthInvalid},
                    DateCase{"long_digit_text", u"99999999999", u"01", KytDateCheck::MonthInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

// The days of each month: the last one is a date, the one after it is not.
struct MonthCase {
  const char* name;
  const char16_t* month;
  const char16_t *lastDay, *dayAfter;
};

class KytDateMonths : public testing::TestWithParam<MonthCase> {};

TEST_P(KytDateMonths, LastDayAcceptedNextRefused) {
  const MonthCase& c = GetParam();
  EXPECT_EQ(CheckKytDate(c.month, c.lastDay), KytDateCheck::Ok);
  EXPECT_EQ(CheckKytDate(c.month, c.dayAfter), KytDateCheck::DayInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KytDateMonths,
    testing::Values(MonthCase{"january", u"01", u"31", u"32"}, MonthCase{"february", u"02", u"29", u"30"},
                    MonthCase{"march", u"03", u"31", u"32"}, MonthCase{"april", u"04", u"30", u"31"},
                    MonthCase{"may", u"05", u"31", u"32"}, MonthCase{"june", u"06", u"30", u"31"},
                    MonthCase{"july", u"07", u"31", u"32"}, MonthCase{"august", u"08", u"31", u"32"},
                    MonthCase{"september", u"09", u"30", u"31"}, MonthCase{"october", u"10", u"31", u"32"},
                    MonthCase{"november", u"11", u"30", u"31"}, MonthCase{"december", u"12", u"31", u"32"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the window ------------------------------------------------------------

// The numbered message's text of each modal message shown.
struct Messages {
  std::vector<std::string> texts;
  void Answer(vcl_test::DialogHook& hook) {
    hook.SetModalHandler([this](TCustomForm* f) {
      if (auto* d = dynamic_cast<TSDDlg*>(f)) texts.push_back(UnicodeString(d->Line2Label->Caption).Utf8());
      return mrOk;
    });
  }
};

class KYTSheet : public ::testing::Test {
 protected:
  void SetUp() override { Start(1920, 1120); }
  void Start(int screenWidth, int screenHeight) {
    ResetViewerState();
    vcl_test::SetScreenSize(screenWidth, screenHeight, Rect(0, 0, screenWidth, screenHeight - 40));
    CreateViewerWindows(
        {TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::KYTControl, TViewerWindow::NitijiSiteiDlg});
    MainForm->Show();
    messages.Answer(hook);
  }
  void TearDown() override { ResetViewerState(); }
  void ShowSheet() {
    KYTControl->Hide();
    KYTControl->Show();
  }

  AppFolder app;
  testsupport::TempDir dir;
  vcl_test::DialogHook hook;
  Messages messages;
};

// The sheet on a screen of the size a row gives (screenWidth, screenHeight).
template <class Case>
class KYTSheetOnScreen : public KYTSheet, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override { Start(this->GetParam().screenWidth, this->GetParam().screenHeight); }
};

TEST_F(KYTSheet, ShowEmptiesTheFieldsAndCopiesTheChartWithItsOverlays) {
  ShowSheet();
  TKYTControl* k = KYTControl;
  k->TxtName->Text = u"山田";
  k->MemoContent->Text = u"交差点";
  k->TxtMon->Text = u"13";
  ShowSheet();  // a second showing starts afresh
  const TDateTime now = Now();
  EXPECT_EQ(k->TxtMon->Text, FormatDateTime(u"mm", now));
  EXPECT_EQ(k->TxtDay->Text, FormatDateTime(u"dd", now));
  EXPECT_EQ(k->TxtMon->SelStart, 0);
  EXPECT_TRUE(k->TxtName->Text().IsEmpty());
  EXPECT_TRUE(k->MemoContent->Text().IsEmpty());
  EXPECT_TRUE(k->FContentText.IsEmpty());
  EXPECT_EQ(k->FCaretPos, 0);

  // The chart strip: the panel's size less 10 in width; box A black and the
  // lime and aqua strokes at their places of class 0.
  EXPECT_EQ(k->ImageGraph->Width, MainForm->PanelGraph->Width - 10);
  EXPECT_EQ(k->ImageGraph->Height, MainForm->PanelGraph->Height);
  TCanvas* g = k->ImageGraph->Picture->Bitmap->Canvas;
  EXPECT_EQ(g->Pixels[540][20], clBlack);
  EXPECT_EQ(g->Pixels[630][93], TColor(RGB(0, 255, 0)));
  EXPECT_EQ(g->Pixels[630][189], TColor(RGB(0, 255, 255)));
  EXPECT_EQ(g->Pixels[590][80], clBlack);  // box B around the strokes
  EXPECT_EQ(k->ImageSetten->Height, MainForm->PanelSetten->Height);
  EXPECT_EQ(k->ImageSetten->Left, k->ImageGraph->Left + k->ImageGraph->Width + 10 - 1);
}

TEST_F(KYTSheet, TheCloseButtonKeepsTheStillTheCloseBoxReleasesIt) {
  ShowSheet();
  TKYTControl* k = KYTControl;
  ASSERT_TRUE(k->FStill);
  k->BtnClose->Click();
  EXPECT_FALSE(k->Visible);
  EXPECT_TRUE(k->FStill);
  k->Show();
  k->Close();
  EXPECT_FALSE(k->Visible);
  EXPECT_FALSE(k->FStill);
}

struct ClassCase {
  const char* name;
  int screenWidth, screenHeight;
  int layoutIndex;
  int extraWidth, extraHeight;
};

using KYTSheetClass = KYTSheetOnScreen<ClassCase>;

TEST_P(KYTSheetClass, LaysTheWindowOut) {
  const ClassCase& c = GetParam();
  ASSERT_EQ(LayoutIndex, c.layoutIndex);
  ShowSheet();
  TKYTControl* k = KYTControl;
  // The window: as wide as the pictures' row and 20, then wider (and taller)
  // by class; as high as the main window less 10.
  EXPECT_EQ(k->Width, k->ImageSetten->Left + k->ImageSetten->Width + 20 + c.extraWidth);
  EXPECT_EQ(k->Height, MainForm->Height - 10 + c.extraHeight);
  // The map keeps 290:430, the still's panel 320:240, both as high and as
  // far down, the map beside the still.
  EXPECT_EQ(k->ImageMap->Width, static_cast<int>(k->ImageMap->Height * 290.0 / 430.0));
  EXPECT_EQ(k->PanleImage->Width, static_cast<int>(k->PanleImage->Height * 320.0 / 240.0));
  EXPECT_EQ(k->PanleImage->Top, k->ImageMap->Top);
  EXPECT_EQ(k->PanleImage->Top, k->MemoContent->Top + k->MemoContent->Height + 5);
  EXPECT_GT(k->ImageMap->Left, k->PanleImage->Left + k->PanleImage->Width);
  // The answers side by side above the buttons, the buttons at the right.
  EXPECT_EQ(k->MemoDanger->Top + k->MemoDanger->Height + 6, k->BtnPrint->Top);
  EXPECT_EQ(k->MemoDrive->Top, k->MemoDanger->Top);
  EXPECT_GT(k->MemoDrive->Left, k->MemoDanger->Left + k->MemoDanger->Width);
  EXPECT_EQ(k->BtnPrint->Left + k->BtnPrint->Width + 21, k->BtnClose->Left);
  if (c.layoutIndex == 2) {
    EXPECT_EQ(k->LableDate->Left, 297);
    EXPECT_EQ(k->TxtName->Left, 489);
    EXPECT_EQ(k->TxtName->Width, 110);
    EXPECT_EQ(k->LableTitle->Font->Size, 12);
    EXPECT_EQ(k->MemoDanger->Font->Size, 11);
  } else {
    EXPECT_EQ(k->LableDate->Left, 368);
    EXPECT_EQ(k->TxtName->Width, c.layoutIndex == 0 ? 183 : 133);
  }
  if (const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR"))
    SaveControlImage(k, String((std::string(keep) + "/kyt-class" + std::to_string(c.layoutIndex) + ".png").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Classes, KYTSheetClass,
                         testing::Values(ClassCase{"class0", 1920, 1120, 0, 150, 0},
                                         ClassCase{"class1", 1280, 960, 1, 100, 50},
                                         ClassCase{"class2", 1000, 720, 2, 100, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the places of the controls and the frame lines, class by class --------

// A control's place; -1 stands for a value that follows a label's size (its
// font's), checked by the rule that gives it.
struct Place {
  int left, top, width, height;
};

struct PlaceCase {
  const char* name;
  int screenWidth, screenHeight;
  int layoutIndex;
  int width, height;    // the window
  TPoint print, close;  // the buttons' left and top
  Place danger, drive;  // MemoDanger, MemoDrive
  Place content;        // MemoContent
  Place graph, lamps;   // ImageGraph, ImageSetten
  int spare;            // the still's and the map's gap beside each other
};

using KYTSheetPlaces = KYTSheetOnScreen<PlaceCase>;

void ExpectPlace(TControl* c, const Place& p) {
  SCOPED_TRACE(c->Name().Utf8());
  if (p.left >= 0) {
    EXPECT_EQ(c->Left, p.left);
  }
  if (p.top >= 0) {
    EXPECT_EQ(c->Top, p.top);
  }
  if (p.width >= 0) {
    EXPECT_EQ(c->Width, p.width);
  }
  if (p.height >= 0) {
    EXPECT_EQ(c->Height, p.height);
  }
}

// Every control where the sheet's layout puts it for the class: the figures
// follow from the main window's panels of the class and its height; what
// follows a label's size is checked by its rule.
TEST_P(KYTSheetPlaces, ControlsStandWhereTheLayoutPutsThem) {
  const PlaceCase& c = GetParam();
  ASSERT_EQ(LayoutIndex, c.layoutIndex);
  ShowSheet();
  TKYTControl* k = KYTControl;
  const int cls = c.layoutIndex;
  EXPECT_EQ(k->Width, c.width);
  EXPECT_EQ(k->Height, c.height);
  EXPECT_EQ(TPoint(k->BtnPrint->Left, k->BtnPrint->Top), c.print);
  EXPECT_EQ(TPoint(k->BtnClose->Left, k->BtnClose->Top), c.close);
  ExpectPlace(k->MemoDanger, c.danger);
  ExpectPlace(k->MemoDrive, c.drive);
  ExpectPlace(k->MemoContent, c.content);
  ExpectPlace(k->ImageGraph, c.graph);
  ExpectPlace(k->ImageSetten, c.lamps);

  // The answers' labels just above their memos; the second answer beside the
  // first label in class 2.
  EXPECT_EQ(k->LableDanger->Left, 8);
  EXPECT_EQ(k->LableDanger->Top + k->LableDanger->Height + 1, k->MemoDanger->Top);
  EXPECT_EQ(k->LableDrive->Top + k->LableDrive->Height + 1, k->MemoDrive->Top);
  EXPECT_EQ(k->LableDrive->Left, k->MemoDrive->Left);
  if (cls == 2) {
    EXPECT_EQ(k->MemoDrive->Left, k->LableDanger->Width + 18);
  }
  // The situation: under the title in class 2, at its designed place otherwise.
  if (cls == 2) {
    EXPECT_EQ(k->LableContent->Top, k->LableTitle->Top + k->LableTitle->Height + 8);
    EXPECT_EQ(k->MemoContent->Top, k->LableContent->Top + k->LableContent->Height + 4);
  } else {
    EXPECT_EQ(k->LableContent->Top, 39);
  }
  // The chart strip and the lamps above the first answer's label.
  EXPECT_EQ(k->ImageGraph->Top, k->LableDanger->Top - (cls == 2 ? 5 : 12) - k->ImageGraph->Height);
  EXPECT_EQ(k->ImageSetten->Top, k->ImageGraph->Top);
  // The still and the map between the situation and the chart strip.
  const int below = k->MemoContent->Top + k->MemoContent->Height;
  EXPECT_EQ(k->ImageMap->Top, below + 5);
  EXPECT_EQ(k->ImageMap->Height, k->ImageGraph->Top - (cls == 2 ? 8 : 14) - below);
  EXPECT_EQ(k->ImageMap->Width, static_cast<int>(k->ImageMap->Height * 290.0 / 430.0));
  EXPECT_EQ(k->PanleImage->BoundsRect(),
            Rect(k->PanleImage->Left, k->ImageMap->Top,
                 k->PanleImage->Left + static_cast<int>(k->ImageMap->Height * 320.0 / 240.0),
                 k->ImageMap->Top + k->ImageMap->Height));
  const int w = c.width - (cls == 0 ? 150 : 100);  // before the window grew
  const int pw = k->PanleImage->Width, mw = k->ImageMap->Width;
  const int left = cls == 0 ? 18 : cls == 1 ? (w - 20 - pw - mw) / 2 - 10 : (w - 30 - pw - mw) / 2;
  EXPECT_EQ(k->PanleImage->Left, left);
  EXPECT_EQ(k->ImageMap->Left, left + pw + c.spare);
  // The header: left-shifted and smaller in class 2, as designed otherwise.
  struct {
    TControl* control;
    TPoint designed, small;
  } header[] = {
      {k->LableTitle, TPoint(2, 3), TPoint(2, 3)},    {k->LableDate, TPoint(368, 5), TPoint(297, 5)},
      {k->TxtMon, TPoint(416, 2), TPoint(345, 2)},    {k->LableMon, TPoint(441, 5), TPoint(370, 5)},
      {k->TxtDay, TPoint(458, 2), TPoint(387, 2)},    {k->LableDay, TPoint(481, 5), TPoint(410, 5)},
      {k->LableName, TPoint(497, 5), TPoint(426, 5)}, {k->TxtName, TPoint(560, 2), TPoint(489, 2)},
  };
  for (const auto& h : header)
    EXPECT_EQ(TPoint(h.control->Left, h.control->Top), cls == 2 ? h.small : h.designed) << h.control->Name().Utf8();
  EXPECT_EQ(k->TxtName->Width, cls == 0 ? 183 : cls == 1 ? 133 : 110);
}

// Fills the sheet as far as the form lets a user, in the shapes that reach
// furthest on the page: the widest name, and each memo with as many display
// lines as it keeps (five in the situation, six in each answer) within its
// character limit, the first running to the memo's right edge, every line of
// characters from the top of a line to the bottom ("危" and the descenders of
// "ｇｙ").
void FillToTheLimits(TKYTControl* k) {
  k->TxtMon->Text = u"12";
  k->TxtDay->Text = u"31";
  k->TxtName->Text = u"ＷＷＷＷＷＷＷＷ";
  const UnicodeString pattern = u"危ｇｙ";
  // Measured without the line limits (a text that wraps once more than it may
  // would be undone), set with them.
  k->FCheckChanges = false;
  auto fill = [&](TMemo* memo, int lines) {
    // Line i takes what the limit leaves it, the lines after it one character
    // and a line break each, as far as it stays one display line.
    UnicodeString text;
    for (int i = 0; i < lines; ++i) {
      const UnicodeString before = i == 0 ? text : text + u"\r\n";
      const int room = memo->MaxLength - before.Length() - 3 * (lines - 1 - i);
      UnicodeString line;
      for (int n = 0; n < room; ++n) {
        const UnicodeString longer = line + pattern.SubString(1 + n % pattern.Length(), 1);
        memo->Text = before + longer;
        if (static_cast<int>(memo->DisplayLines().size()) > i + 1) break;
        line = longer;
      }
      text = before + line;
    }
    return text;
  };
  const UnicodeString content = fill(k->MemoContent, 5), danger = fill(k->MemoDanger, 6), drive = fill(k->MemoDrive, 6);
  k->FCheckChanges = true;
  k->MemoContent->Text = content;
  k->MemoDanger->Text = danger;
  k->MemoDrive->Text = drive;
  for (TMemo* memo : {k->MemoContent, k->MemoDanger, k->MemoDrive}) {
    SCOPED_TRACE(memo->Name().Utf8());
    EXPECT_LE(memo->Text().Length(), memo->MaxLength());
    EXPECT_GT(memo->DisplayLines()[0].Length(), 12);
  }
  ASSERT_EQ(k->MemoContent->DisplayLines().size(), 5u);
  ASSERT_EQ(k->MemoDanger->DisplayLines().size(), 6u);
  ASSERT_EQ(k->MemoDrive->DisplayLines().size(), 6u);
}

// The screen sizes of the three classes: the usual ones and the smallest of
// each class the other tests use.
struct ScreenCase {
  const char* name;
  int screenWidth, screenHeight;
  int layoutIndex;
};

using KYTSheetFilled = KYTSheetOnScreen<ScreenCase>;

TEST_P(KYTSheetFilled, FrameLinesMeetWhatTheyFrame) {
  const ScreenCase& c = GetParam();
  ASSERT_EQ(LayoutIndex, c.layoutIndex);
  ShowSheet();
  TKYTControl* k = KYTControl;
  FillToTheLimits(k);
  KytFrameLines f;
  ASSERT_TRUE(k->FrameLines(f));
  const int pitch = KytMemoPitch(c.layoutIndex);
  // On a line counts as inside: the second answer's label and text start on
  // box 3's left edge in class 2.
  auto inside = [](const TRect& box, int x, int y) {
    return x >= box.Left - 2 && x <= box.Right && y > box.Top && y < box.Bottom;
  };
  // Answer k's label where it is printed, its right end, and its memo's six
  // lines' starts.
  struct Answer {
    TLabel* label;
    TMemo* memo;
    int labelShift;
    const TRect& box;
  } answers[] = {{k->LableDanger, k->MemoDanger, 0, f.Box[1]},
                 {k->LableDrive, k->MemoDrive, c.layoutIndex == 0 ? 30 : 0, f.Box[2]}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.memo->Name().Utf8());
    const int x = 3 * a.label->Left + a.labelShift, y = 3 * a.label->Top + 48;
    EXPECT_TRUE(inside(a.box, x, y)) << x << "," << y;
    EXPECT_TRUE(inside(a.box, x + 3 * a.label->Width, y));
    for (int line = 0; line < 6; ++line) {
      const int lx = 3 * a.memo->Left + 15, ly = 3 * (a.memo->Top + (line + 1) * pitch);
      EXPECT_TRUE(inside(a.box, lx, ly)) << "line " << line << " at " << lx << "," << ly;
    }
    EXPECT_GE(a.box.Right, 3 * (a.memo->Left + a.memo->Width));
    EXPECT_GE(a.box.Top, 3 * (k->ImageGraph->Top + k->ImageGraph->Height)) << "below the chart strip";
  }
  EXPECT_LT(f.Box[1].Right, f.Box[2].Left) << "the answers' boxes side by side";
  // The rules under the date group and the name group, above the situation.
  auto under = [&](TPoint from, TPoint to, TControl* first, TControl* last) {
    const int left = 3 * first->Left, right = 3 * (last->Left + last->Width);
    const int covered = std::min(to.X, right) - std::max(from.X, left);
    EXPECT_GE(covered, 9 * (right - left) / 10) << first->Name().Utf8() << " to " << last->Name().Utf8();
    EXPECT_LE(to.X - from.X, 11 * (right - left) / 10) << first->Name().Utf8() << " to " << last->Name().Utf8();
    EXPECT_GE(from.Y, 3 * (k->TxtMon->Top + k->TxtMon->Height));
    EXPECT_LT(from.Y, f.Box[0].Top);
  };
  under(f.Rule1From, f.Rule1To, k->LableDate, k->LableDay);
  under(f.Rule2From, f.Rule2To, k->LableName, k->TxtName);
  EXPECT_LE(f.Rule1To.X, f.Rule2From.X);
  // The situation's box around its memo, ending above the still and the map
  // (what it holds: EveryLineABoxHoldsPrintsInsideIt).
  const TRect& box = f.Box[0];
  EXPECT_GE(box.Right, 3 * (k->MemoContent->Left + k->MemoContent->Width));
  EXPECT_GE(box.Bottom, 3 * (k->MemoContent->Top + k->MemoContent->Height));
  EXPECT_LE(box.Bottom, 3 * k->PanleImage->Top);
  EXPECT_LE(box.Bottom, 3 * k->ImageMap->Top);

  // On the page: every line drawn, and no print beside it, two pixels off
  // either side along its length.
  std::unique_ptr<TBitmap> page = k->PagePicture();
  TCanvas* p = page->Canvas;
  auto ink = [p](int x, int y) {
    const TColor color = p->Pixels[x][y];
    return GetRValue(color) < 224 || GetGValue(color) < 224 || GetBValue(color) < 224;
  };
  struct Segment {
    const char* name;
    TPoint from, to;
  };
  std::vector<Segment> segments = {{"rule 1", f.Rule1From, f.Rule1To}, {"rule 2", f.Rule2From, f.Rule2To}};
  const char* const boxNames[] = {"box 1", "box 2", "box 3"};
  for (int b = 0; b < 3; ++b) {
    const TRect& r = f.Box[b];
    segments.push_back({boxNames[b], TPoint(r.Left, r.Top), TPoint(r.Right, r.Top)});
    segments.push_back({boxNames[b], TPoint(r.Left, r.Bottom), TPoint(r.Right, r.Bottom)});
    segments.push_back({boxNames[b], TPoint(r.Left, r.Top), TPoint(r.Left, r.Bottom)});
    segments.push_back({boxNames[b], TPoint(r.Right, r.Top), TPoint(r.Right, r.Bottom)});
  }
  for (const Segment& s : segments) {
    const bool across = s.from.Y == s.to.Y;
    const TPoint mid((s.from.X + s.to.X) / 2, (s.from.Y + s.to.Y) / 2);
    EXPECT_TRUE(ink(mid.X, mid.Y)) << s.name << " drawn at " << mid.X << "," << mid.Y;
    const int length = across ? s.to.X - s.from.X : s.to.Y - s.from.Y;
    int crossed = -1;
    for (int t = 3; t <= length - 3 && crossed < 0; ++t) {
      const int x = across ? s.from.X + t : s.from.X, y = across ? s.from.Y : s.from.Y + t;
      for (int side : {-2, 2})
        if (across ? ink(x, y + side) : ink(x + side, y)) crossed = t;
    }
    EXPECT_EQ(crossed, -1) << s.name << " from " << s.from.X << "," << s.from.Y << " to " << s.to.X << "," << s.to.Y
                           << " meets print " << crossed << " pixels along";
  }
}

// Whether row y of a page holds ink (darker than the paper) from column left
// to column right.
bool InkInRow(const QImage& image, int y, int left, int right) {
  for (int x = left; x <= right; ++x)
    if (qGray(image.pixel(x, y)) < 224) return true;
  return false;
}

// The bands of rows with ink strictly inside a box: the first and last row of each.
std::vector<std::pair<int, int>> InkBands(const QImage& image, const TRect& box) {
  std::vector<std::pair<int, int>> bands;
  for (int y = box.Top + 1; y < box.Bottom; ++y) {
    if (!InkInRow(image, y, box.Left + 1, box.Right - 1)) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

// Every line a box holds prints inside it, clear of the box's lines, of its
// heading, of the lines beside it and, for the situation, of the still and the
// map below: on the page, the rows of ink inside each box fall into one band for
// the heading and one for each line, with blank rows between them and along the
// box's top and bottom lines, and nothing is printed between box 1 and the
// pictures.
TEST_P(KYTSheetFilled, EveryLineABoxHoldsPrintsInsideItClearOfItsHeadingAndThePictures) {
  const ScreenCase& c = GetParam();
  ASSERT_EQ(LayoutIndex, c.layoutIndex);
  ShowSheet();
  TKYTControl* k = KYTControl;
  // The still and the map print dark: a line drawn under them would be lost.
  TBitmap grey(64, 48);
  grey.Canvas->Brush->Color = clGray;
  grey.Canvas->FillRect(Rect(0, 0, 64, 48));
  k->Image->Picture->Assign(&grey);
  k->ImageMap->Picture->Assign(&grey);
  FillToTheLimits(k);
  KytFrameLines f;
  ASSERT_TRUE(k->FrameLines(f));
  std::unique_ptr<TBitmap> page = k->PagePicture();
  const QImage& image = vcl_qt::Image(page.get());
  const auto inkInRow = [&image](int y, int left, int right) { return InkInRow(image, y, left, right); };

  const struct {
    const char* name;
    TRect box;
    size_t lines;
  } boxes[] = {{"situation", f.Box[0], 5}, {"danger", f.Box[1], 6}, {"drive", f.Box[2], 6}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    const std::vector<std::pair<int, int>> bands = InkBands(image, b.box);
    std::string seen;
    for (const auto& band : bands) seen += " " + std::to_string(band.first) + "-" + std::to_string(band.second);
    EXPECT_EQ(bands.size(), 1 + b.lines) << "the heading and each line apart, bands:" << seen;
    ASSERT_FALSE(bands.empty());
    EXPECT_GE(bands.front().first, b.box.Top + 4) << "the heading clear of the top line";
    EXPECT_LE(bands.back().second, b.box.Bottom - 3) << "the last line clear of the bottom line";
    // Clear of the left and right lines too.
    for (int y = b.box.Top + 1; y < b.box.Bottom; ++y) {
      EXPECT_FALSE(inkInRow(y, b.box.Left + 1, b.box.Left + 4)) << "print at the left line at " << y;
      EXPECT_FALSE(inkInRow(y, b.box.Right - 4, b.box.Right - 1)) << "print at the right line at " << y;
    }
  }

  // Box 1 ends above the still and the map, and nothing prints in between.
  const int pictures = 3 * std::min(k->PanleImage->Top, k->ImageMap->Top);
  EXPECT_LT(f.Box[0].Bottom, pictures - 2);
  for (int y = f.Box[0].Bottom + 1; y < pictures; ++y)
    EXPECT_FALSE(inkInRow(y, f.Box[0].Left, f.Box[0].Right)) << "print below box 1 at " << y;

  // The printed page of the filled sheet, to look at.
  if (const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR"))
    PrintToPdf(std::string(keep) + "/kyt-filled-" + c.name + ".pdf", hook, [k] { k->BtnPrintClick(nullptr); });
}

// The situation's box follows its five printed lines, not only its memo: with
// the memo on screen shorter than the lines it holds print, the box still ends
// below the fifth line (clear of it) and above the still and the map.
TEST_P(KYTSheetFilled, TheSituationsBoxHoldsItsFifthPrintedLineBelowAShortMemo) {
  const ScreenCase& c = GetParam();
  ASSERT_EQ(LayoutIndex, c.layoutIndex);
  ShowSheet();
  TKYTControl* k = KYTControl;
  FillToTheLimits(k);
  k->MemoContent->Height = KytMemoPitch(c.layoutIndex);
  KytFrameLines f;
  ASSERT_TRUE(k->FrameLines(f));
  std::unique_ptr<TBitmap> page = k->PagePicture();
  const QImage& image = vcl_qt::Image(page.get());
  const TRect& box = f.Box[0];
  // The bands of rows with ink inside the box, and nothing between the box and
  // the pictures.
  const int pictures = 3 * std::min(k->PanleImage->Top, k->ImageMap->Top);
  const std::vector<std::pair<int, int>> bands = InkBands(image, box);
  EXPECT_EQ(bands.size(), 6u) << "the heading and five lines";
  ASSERT_FALSE(bands.empty());
  EXPECT_LE(bands.back().second, box.Bottom - 3) << "the fifth line clear of the bottom line at " << box.Bottom;
  EXPECT_LT(box.Bottom, pictures - 2) << "the box ends above the still and the map";
  for (int y = box.Bottom + 1; y < pictures; ++y)
    EXPECT_FALSE(InkInRow(image, y, box.Left + 1, box.Right - 1)) << "print below box 1 at " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, KYTSheetFilled,
    testing::Values(ScreenCase{"class0_1920x1200", 1920, 1200, 0}, ScreenCase{"class0_1920x1120", 1920, 1120, 0},
                    ScreenCase{"class1_1280x1024", 1280, 1024, 1}, ScreenCase{"class1_1280x960", 1280, 960, 1},
                    ScreenCase{"class2_1366x768", 1366, 768, 2}, ScreenCase{"class2_1000x720", 1000, 720, 2}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Classes, KYTSheetPlaces,
    testing::Values(PlaceCase{"class0", 1920, 1120, 0, 1095, 1049, TPoint(757, 934), TPoint(853, 934),
                              Place{8, 824, 443, 104}, Place{471, 824, 439, 104}, Place{8, 56, 938, 104},
                              Place{8, -1, 706, 214}, Place{723, -1, 202, 214}, 10},
                    PlaceCase{"class1", 1280, 960, 1, 892, 927, TPoint(604, 818), TPoint(700, 818),
                              Place{8, 718, 367, 94}, Place{395, 718, 365, 94}, Place{8, 56, 795, 86},
                              Place{8, -1, 587, 178}, Place{604, -1, 168, 178}, 20},
                    PlaceCase{"class2", 1000, 720, 2, 701, 713, TPoint(413, 604), TPoint(509, 604),
                              Place{8, 526, 261, 72}, Place{-1, 526, 261, 72}, Place{8, -1, 594, 72},
                              Place{8, -1, 438, 134}, Place{455, -1, 126, 134}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Class 2's answers' boxes run from box 2's left line to box 3's, their
// headings side by side where the boxes meet: each heading keeps up to 14
// pixels to the box line beside it and leaves 6 between the two lines, less as
// the headings come closer, none when they nearly touch. The first heading is
// moved to where its right end passes box 2's right line, and the second to
// each place that leaves 0 to 45 pixels between them.
TEST_F(KYTSheet, TheAnswersHeadingsKeepTheirMarginsToTheBoxesWhereTheyMeet) {
  Start(1000, 720);
  ASSERT_EQ(LayoutIndex, 2);
  ShowSheet();
  TKYTControl* k = KYTControl;
  TLabel* first = k->LableDanger;
  TLabel* second = k->LableDrive;
  // The box lines where the headings stand far apart.
  first->Left = 1;
  second->Left = k->Width - 120;
  KytFrameLines placed;
  ASSERT_TRUE(k->FrameLines(placed));
  TBitmap scratch(1, 1);
  const int firstWidth = PrintTextExtent(scratch.Canvas, first->Font, first->Caption).cx;
  first->Left = (placed.Box[1].Right + 6 - firstWidth) / 3 + 1;
  const int firstRight = 3 * first->Left + firstWidth;
  ASSERT_GT(firstRight, placed.Box[1].Right);
  int rows = 0;
  for (int left = (firstRight + 2) / 3; 3 * left - firstRight <= 45; ++left) {
    second->Left = left;
    const int gap = 3 * left - firstRight;
    if (gap < 0) continue;
    SCOPED_TRACE("headings " + std::to_string(gap) + " pixels apart");
    ++rows;
    const int margin = std::clamp((gap - 6) / 2, 0, 14);
    KytFrameLines f;
    ASSERT_TRUE(k->FrameLines(f));
    EXPECT_EQ(f.Box[1].Right, std::max(placed.Box[1].Right, firstRight + margin));
    EXPECT_EQ(f.Box[2].Left, std::min(placed.Box[2].Left, 3 * left - margin));
    EXPECT_GE(f.Box[2].Left - f.Box[1].Right, std::min(gap, 6)) << "the boxes apart";
  }
  EXPECT_GE(rows, 15);
}

TEST_F(KYTSheet, TwoCameraStillFillsTheMiddleHalfOnScreenAndOnThePage) {
  TIniFile(apppaths::ViewerIni()).WriteInteger(viewerini::SectionSystem, viewerini::KeyScreen, 2);
  ShowSheet();
  TKYTControl* k = KYTControl;
  const int w = k->PanleImage->Width, h = k->PanleImage->Height;
  EXPECT_EQ(k->FScreen, 2);
  EXPECT_EQ(k->Image->Left, 2);
  EXPECT_EQ(k->Image->Top, h / 4);
  EXPECT_EQ(k->Image->Width, w - 3);
  EXPECT_EQ(k->Image->Height, h / 2);
  EXPECT_TRUE(k->Image->Picture->Graphic == nullptr || k->Image->Picture->Graphic->Empty);  // no player: no still

  // A red still: on the page it is stretched from the panel's left edge and
  // from a quarter of its height, black above it.
  TBitmap red(64, 48);
  red.Canvas->Brush->Color = clRed;
  red.Canvas->FillRect(Rect(0, 0, 64, 48));
  k->Image->Picture->Assign(&red);
  std::unique_ptr<TBitmap> page = k->PagePicture();
  ASSERT_EQ(page->Width, 3 * k->Width);
  TCanvas* c = page->Canvas;
  const int px = 3 * k->PanleImage->Left, py = 3 * (k->PanleImage->Top + h / 4);
  EXPECT_EQ(c->Pixels[px + 2][py + 2], clRed);
  EXPECT_EQ(c->Pixels[px + 2][py - 3], clBlack);

  TIniFile(apppaths::ViewerIni()).WriteInteger(viewerini::SectionSystem, viewerini::KeyScreen, 4);
  ShowSheet();
  EXPECT_EQ(k->Image->BoundsRect(), Rect(0, 0, k->PanleImage->Width, k->PanleImage->Height));
}

TEST_F(KYTSheet, MemosKeepTheirLineLimits) {
  ShowSheet();
  TKYTControl* k = KYTControl;
  TMemo* content = k->MemoContent;
  // Five lines and a line break after them: accepted (the empty sixth line
  // does not count), the caret after the break.
  const UnicodeString five = u"1\r\n2\r\n3\r\n4\r\n5\r\n";
  content->Text = five;
  content->SelStart = five.Length();
  k->MemoContentChange(nullptr);
  EXPECT_EQ(k->FContentText, five);
  // A character on the sixth line: undone whole, the caret back after the break.
  content->Text = five + u"6";
  EXPECT_EQ(content->Text, five);
  EXPECT_EQ(content->SelStart, five.Length());

  // A line that wraps into a sixth display line is undone at the character
  // that made it wrap.
  UnicodeString fourAndLong = u"1\r\n2\r\n3\r\n4\r\n";
  content->Text = fourAndLong;
  UnicodeString last;
  for (int n = 0; n < 200 && content->Text == fourAndLong + last; ++n) {
    last += u"あ";
    content->Text = fourAndLong + last;
  }
  EXPECT_EQ(content->DisplayLines().size(), 5u);
  EXPECT_EQ(content->Lines->Count(), 5);
  EXPECT_GT(last.Length(), 5) << "the fifth line wrapped";

  // One caret serves all three memos: a click in MemoDrive, then a paste of
  // seven lines into MemoDanger is undone with the caret where the click left it.
  k->MemoDanger->Text = u"歩行者";
  k->MemoDrive->Text = u"ゆっくり";
  k->MemoDrive->SelStart = 3;
  k->MemoDriveMouseDown(k->MemoDrive, mbLeft, TShiftState(), 0, 0);
  EXPECT_EQ(k->FCaretPos, 3);
  k->MemoDanger->Text = u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng";
  EXPECT_EQ(k->MemoDanger->Text, UnicodeString(u"歩行者"));
  EXPECT_EQ(k->MemoDanger->SelStart, 3);
  k->MemoDanger->Text = u"a\r\nb\r\nc\r\nd\r\ne\r\nf";  // six lines fit
  EXPECT_EQ(k->FDangerText, UnicodeString(u"a\r\nb\r\nc\r\nd\r\ne\r\nf"));
}

TEST_F(KYTSheet, PrintChecksTheEntryDateFirst) {
  ShowSheet();
  TKYTControl* k = KYTControl;
  struct Row {
    const char* name;
    const char16_t *month, *day;
    const char16_t* message;
    TEdit* focus;
  };
  const Row rows[] = {
      {"month_13", u"13", u"01", u"正しい記入日を入力してください。", k->TxtMon},
      {"month_empty", u"", u"01", u"記入日は半角数字で入力してください。", k->TxtMon},
      {"day_letter", u"03", u"1x", u"記入日は半角数字で入力してください。", k->TxtDay},
      {"april_31", u"04", u"31", u"正しい記入日を入力してください。", k->TxtDay},
  };
  const std::string pdf = dir.file("never.pdf");
  Printer()->OutputFileName = UnicodeString(pdf.c_str());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    messages.texts.clear();
    k->TxtMon->Text = row.month;
    k->TxtDay->Text = row.day;
    k->BtnPrintClick(nullptr);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], UnicodeString(row.message).Utf8());
    EXPECT_TRUE(row.focus->Focused());
  }
  Printer()->OutputFileName = u"";
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Print), 0);
  EXPECT_FALSE(std::filesystem::exists(pdf));

  // 29 February passes in any year (the sheet has none): the print dialog
  // comes up, here cancelled.
  messages.texts.clear();
  k->TxtMon->Text = u"02";
  k->TxtDay->Text = u"29";
  PrintToPdf(
      pdf, hook, [k] { k->BtnPrintClick(nullptr); }, false);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(hook.Count(vcl_test::DialogKind::Print), 1);
}

TEST_F(KYTSheet, PrintsThePageToPdfWithTheFrameLines) {
  ShowSheet();
  TKYTControl* k = KYTControl;
  k->TxtName->Text = u"山田太郎";
  k->MemoContent->Text = u"片側一車線の道路を走行中、前方の交差点に歩行者がいる。";
  k->MemoDanger->Text = u"歩行者が急に横断する。";
  k->MemoDrive->Text = u"速度を落とし、いつでも止まれるようにする。";
  const std::string pdf = dir.file("kyt.pdf");
  PrintToPdf(pdf, hook, [k] { k->BtnPrintClick(nullptr); });
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_TRUE(messages.texts.empty());

  PrintedPage page;
  page.image = RenderPdfPage(pdf, dir.file("page"));
  ASSERT_FALSE(page.image.isNull());
  EXPECT_LT(page.image.width(), page.image.height());
  page.pictureWidth = 3 * k->Width;
  page.pictureHeight = 3 * k->Height;
  page.rect = KytPrintRect(page.pictureWidth, page.pictureHeight, Printer()->PageWidth, Printer()->PageHeight);
  KytFrameLines f;
  ASSERT_TRUE(k->FrameLines(f));
  // Box 1's left edge and box 2's bottom edge where the fit puts them, with
  // nothing beside them; rule 1 under the date.
  const QPoint box1Left = page.At(f.Box[0].Left, (f.Box[0].Top + f.Box[0].Bottom) / 2);
  const QPoint box2Bottom = page.At((f.Box[1].Left + f.Box[1].Right) / 2, f.Box[1].Bottom);
  const QPoint box3Right = page.At(f.Box[2].Right, (f.Box[2].Top + f.Box[2].Bottom) / 2);
  const QPoint rule1 = page.At((f.Rule1From.X + f.Rule1To.X) / 2, f.Rule1From.Y);
  for (QPoint p : {box1Left, box2Bottom, box3Right, rule1}) EXPECT_TRUE(page.DarkNear(p)) << p.x() << "," << p.y();
  EXPECT_FALSE(page.DarkNear(box1Left + QPoint(-6, 0)));
  EXPECT_FALSE(page.DarkNear(box2Bottom + QPoint(0, 6)));
  EXPECT_FALSE(page.DarkNear(box3Right + QPoint(6, 0)));
  EXPECT_FALSE(page.DarkNear(QPoint(page.image.width() / 2, page.PictureTop() - 6)));  // nothing above the picture

  // Cancelled: nothing printed, nothing shown.
  std::filesystem::remove(pdf);
  PrintToPdf(
      pdf, hook, [k] { k->BtnPrintClick(nullptr); }, false);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_TRUE(messages.texts.empty());

  // A printer that fails: logged and shown.
  PrintToPdf(dir.path() + "/no/such/folder/kyt.pdf", hook, [k] { k->BtnPrintClick(nullptr); });
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], UnicodeString(u"印刷が失敗しました。").Utf8());
  EXPECT_FALSE(Printer()->Printing);
}

TEST_F(KYTSheet, SheetButtonNeedsAReadyDriveAndASelectedRow) {
  MainForm->Image4Screen->Click();  // no list, no row
  EXPECT_FALSE(KYTControl->Visible);
  DriveLetter = 'Q';  // no such drive
  MainForm->Image4Screen->Click();
  EXPECT_FALSE(KYTControl->Visible);
}

}  // namespace
