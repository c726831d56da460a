// Memos, page controls, date-time pickers, track bars, radio groups and the
// size messages of a form.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include <rtl/DateTime.h>
#include <vcl/ComCtrls.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>
#include <vcl/TestHook.h>

#include "support/TestSupport.h"

namespace {

// Each test gets a shown 500 by 400 form, passed as owner to every control the test makes; only
// the form is deleted, in TearDown.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 500, 400);
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  int changes = 0;
  // Handlers from Count only add to changes, so a test counts how often events ran by reading that
  // one field.
  TNotifyEvent Count() {
    return [this](TObject*) { ++changes; };
  }
};

TEST_F(ControlsTest, MemoLinesChangeTheTextAndRunOnChange) {
  auto* memo = new TMemo(form);
  memo->Parent = form;
  memo->OnChange = Count();
  memo->Lines->Add(u"危険");
  memo->Lines->Add(u"予知");
  memo->Lines->Insert(1, "mid");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(memo->Lines->Count(), 3);
  // Text joins the lines with CR LF and no final break, while Lines->Text ends every line with
  // one.
  EXPECT_EQ(memo->Text(), String(u"危険\r\nmid\r\n予知"));
  EXPECT_EQ(memo->Lines->Text(), String(u"危険\r\nmid\r\n予知\r\n"));
  memo->Lines->Delete(0);
  EXPECT_EQ(memo->Lines->Strings(0), String("mid"));
  memo->Text = "a\r\nb\r\n";
  EXPECT_EQ(memo->Lines->Count(), 2);  // a final line break starts no line
  memo->Lines->Clear();
  EXPECT_EQ(memo->Lines->Count(), 0);
  // Delete, the Text assignment and Clear each add one to the three from Add, Add and Insert,
  // giving 6.
  EXPECT_EQ(changes, 6);

  // Typing runs OnChange; the limit refuses what goes beyond it.
  memo->MaxLength = 5;
  memo->SetFocus();
  QTest::keyClicks(memo->QtWidget(), "abcdefg");
  EXPECT_EQ(memo->Text(), String("abcde"));
  // Five accepted keys run OnChange five times, 6 + 5 = 11; the refused f and g run nothing.
  EXPECT_EQ(changes, 11);
}

TEST_F(ControlsTest, EditLimitBoundsTypingNotTextFromCode) {
  auto* edit = new TEdit(form);
  edit->Parent = form;
  edit->MaxLength = 2;
  edit->Text = "150";
  EXPECT_EQ(edit->Text(), String("150"));
  // MaxLength limits only typing: text set from code is kept and shown whole, three characters
  // against a limit of two.
  EXPECT_EQ(static_cast<QLineEdit*>(edit->QtWidget())->text(), QString("150"));  // shown whole
  edit->Text = "";
  edit->SetFocus();
  QTest::keyClicks(edit->QtWidget(), "123");
  EXPECT_EQ(edit->Text(), String("12"));
  QTest::keyClick(edit->QtWidget(), Qt::Key_Backspace);
  QTest::keyClicks(edit->QtWidget(), "9");
  // Typing 123 keeps 12, Backspace leaves 1, and 9 fits again, giving 19.
  EXPECT_EQ(edit->Text(), String("19"));
}

TEST_F(ControlsTest, PageControlRunsOnChangeOnlyForTheUsersChoice) {
  auto* pages = new TPageControl(form);
  pages->Parent = form;
  pages->Align = alClient;
  std::vector<TTabSheet*> sheets;
  for (const char16_t* caption : {u"管理者パスワード", u"起動パスワード", u"ビューアシステム設定"}) {
    auto* sheet = new TTabSheet(form);
    sheet->PageControl = pages;
    sheet->Caption = caption;
    sheets.push_back(sheet);
  }
  auto* edit = new TEdit(form);
  edit->Parent = sheets[2];
  EXPECT_EQ(pages->PageCount, 3);
  EXPECT_EQ(sheets[1]->PageIndex, 1);
  pages->OnChange = Count();
  pages->ActivePage = sheets[2];
  EXPECT_EQ(pages->ActivePageIndex, 2);
  // Choosing the page from code runs no OnChange; only the click below, once allowed, does.
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(edit->Showing);

  auto* tabs = static_cast<QTabWidget*>(pages->QtWidget());
  bool allow = false;
  // OnChanging decides through its bool argument; with allow false the click on tab 0 is refused,
  // and both the control and the Qt tab widget stay on page 2.
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_EQ(changes, 0);
  allow = true;
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tabs->tabText(2), QString::fromUtf16(u"ビューアシステム設定"));
}

TEST_F(ControlsTest, DateTimePickerShowsItsFormatAndReportsTheUsersChanges) {
  auto* date = new TDateTimePicker(form);
  date->Parent = form;
  date->Kind = dtkDate;
  date->Format = "yyyy/MM/dd";
  date->OnChange = Count();
  date->DateTime = TDateTime(2023, 4, 5) + TDateTime(6, 7, 8, 0);
  EXPECT_EQ(date->DisplayText(), String("2023/04/05"));
  EXPECT_EQ(date->Text(), String("2023/04/05"));
  EXPECT_DOUBLE_EQ(date->Date().Val, TDateTime(2023, 4, 5).Val);
  EXPECT_NEAR(date->Time().Val, TDateTime(6, 7, 8, 0).Val, 1e-9);
  date->Date = TDateTime(2024, 1, 2);
  // Setting Date replaces the day and keeps the time of day set before.
  EXPECT_NEAR(date->DateTime().Val, (TDateTime(2024, 1, 2) + TDateTime(6, 7, 8, 0)).Val, 1e-9);
  EXPECT_EQ(changes, 0);

  auto* hour = new TDateTimePicker(form);
  hour->Parent = form;
  hour->Kind = dtkTime;
  hour->Format = u"H時";
  hour->Time = TDateTime(4, 0, 0, 0);
  EXPECT_EQ(hour->DisplayText(), String(u"4時"));
  hour->OnChange = Count();
  hour->SetFocus();
  QTest::keyClick(hour->QtWidget(), Qt::Key_Up);
  // Up on the focused hour field is the user's change, so it runs OnChange once and moves 4時 to
  // 5時.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(hour->DisplayText(), String(u"5時"));
  EXPECT_NEAR(hour->Time().Val, TDateTime(5, 0, 0, 0).Val, 1e-9);

  date->MinDate = TDateTime(2001, 1, 1);
  date->MaxDate = TDateTime(2037, 12, 31);
  // A date beyond MaxDate is refused with EDateTimeError rather than clamped.
  EXPECT_THROW(date->Date = TDateTime(2038, 1, 1), EDateTimeError);
}

TEST_F(ControlsTest, TrackBarProgressBarAndRadioGroup) {
  auto* track = new TTrackBar(form);
  track->Parent = form;
  track->Max = 30;
  track->OnChange = Count();
  track->Position = 12;
  track->Position = 99;
  EXPECT_EQ(track->Position, 30);
  // 99 is clamped to Max, 30; both assignments changed the position, so each ran OnChange.
  EXPECT_EQ(changes, 2);

  auto* bar = new TProgressBar(form);
  bar->Parent = form;
  bar->Max = 12;
  bar->Position = 3;
  EXPECT_EQ(bar->Position, 3);
  bar->Position = 20;
  EXPECT_EQ(bar->Position, 12);

  auto* group = new TRadioGroup(form);
  group->Parent = form;
  group->SetBounds(10, 100, 200, 100);
  group->Items->Add(u"正");
  group->Items->Add(u"負");
  changes = 0;
  group->OnClick = Count();
  // Setting ItemIndex from code runs OnClick, as the user's click on a button does below.
  group->ItemIndex = 1;
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(group->Buttons[1]->Checked);
  QTest::mouseClick(group->Buttons[0]->QtWidget(), Qt::LeftButton, {}, QPoint(8, group->Buttons[0]->Height / 2));
  EXPECT_EQ(group->ItemIndex, 0);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(group->Buttons[1]->Checked);
}

// A window that keeps its proportions, as the enlarged video window does.
class TProportional : public TForm {
 public:
  explicit TProportional(TComponent* owner) : TForm(owner) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_GETMINMAXINFO) {
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      // 86 by 126 is the smallest outer size; the test sets a client size of 0 and still gets it.
      info->ptMinTrackSize.x = 86;
      info->ptMinTrackSize.y = 126;
    } else if (m.Msg == WM_SIZING) {
      auto* r = reinterpret_cast<RECT*>(m.LParam);
      // 38 and 16 are the frame's height and width, 518 - 480 and 656 - 640 in the test; the
      // client keeps 4:3, so an outer height of 438 gives ((438 - 38) * 4) / 3 + 16 = 549.
      r->right = r->left + ((r->bottom - r->top - 38) * 4) / 3 + 16;
      ++sizing;
    } else if (m.Msg == WM_SYSCOMMAND && m.WParam == SC_MAXIMIZE) {
      ++maximize;
      // Returning before TForm::WndProc drops the command, so the window is not maximised; the
      // counter only records that it came.
      return;  // refused
    }
    TForm::WndProc(m);
  }
  int sizing = 0;
  int maximize = 0;
};

TEST(FormMessages, SizeLimitsSizingAndRefusedMaximise) {
  auto* form = new TProportional(nullptr);
  form->BorderStyle = bsSizeable;
  form->ClientWidth = 640;
  form->ClientHeight = 480;
  // A client of 640 by 480 gives an outer 656 by 518 with a sizeable border, before the form is
  // shown.
  EXPECT_EQ(form->Width, 656);
  EXPECT_EQ(form->Height, 518);
  form->Show();
  form->ClientWidth = 0;
  form->ClientHeight = 0;
  EXPECT_EQ(form->Width, 86);
  EXPECT_EQ(form->Height, 126);

  // The user's resize goes through WM_SIZING, which keeps 4:3.
  form->SetBounds(0, 0, 656, 518);
  // A resize from Qt counts as the user's, so it goes through WM_SIZING: the client height 400 is
  // kept and the client width becomes 533.
  form->QtWidget()->resize(640, 400);
  EXPECT_GE(form->sizing, 1);
  EXPECT_EQ(form->Height, 438);
  EXPECT_EQ(form->Width, ((438 - 38) * 4) / 3 + 16);
  // Waits until Qt's own widget width has caught up with the adjusted client width.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return form->QtWidget()->width() == form->ClientWidth(); },
                                     testsupport::kEventBoundMs));

  form->QtWidget()->showMaximized();
  // Until the refusal has put the window back.
  vcl_test::ProcessUntil([&] { return form->maximize >= 1 && !form->QtWidget()->isMaximized(); },
                         testsupport::kEventBoundMs);
  EXPECT_EQ(form->WindowState, wsNormal);
  EXPECT_GE(form->maximize, 1);
  EXPECT_FALSE(form->QtWidget()->isMaximized());
  delete form;
}

}  // namespace
