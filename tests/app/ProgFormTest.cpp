// The progress window: its counter texts, the stop request and its placement.
#include <gtest/gtest.h>

#include <string>

#include <vcl/ExtCtrls.h>

#include "UiFixture.h"

namespace {

class ProgFormTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetWorkArea(1920, 1040);
    Application->CreateForm(ProgForm);
  }
};

TEST_F(ProgFormTest, CounterTextsFollowTheTitle) {
  ProgForm->ShowProgress(false);
  EXPECT_TRUE(ProgForm->Visible);
  EXPECT_FALSE(ProgForm->BtnStop->Visible);
  EXPECT_TRUE(ProgForm->Label1->Caption().IsEmpty());
  ProgForm->SetTitle(AnsiString(UnicodeString(u"ファイルコピー中")));
  EXPECT_EQ(ProgForm->Label1->Caption, String(u"ファイルコピー中"));

  ProgForm->SetProgress(3, 12, 1);
  EXPECT_EQ(ProgForm->Label1->Caption, String(u"ファイルコピー中  [3/12]"));
  EXPECT_EQ(ProgForm->ProgressBar1->Max, 12);
  EXPECT_EQ(ProgForm->ProgressBar1->Position, 3);

  ProgForm->SetProgress(7, 7, 3);
  EXPECT_EQ(ProgForm->Label1->Caption, String(u"ファイルコピー中\u3000[7件]"));
  EXPECT_EQ(ProgForm->ProgressBar1->Position, ProgForm->ProgressBar1->Max());

  // Showing again starts the bar and the text afresh.
  ProgForm->Hide();
  ProgForm->ShowProgress(true);
  EXPECT_EQ(ProgForm->ProgressBar1->Position, 0);
  EXPECT_TRUE(ProgForm->Label1->Caption().IsEmpty());
  EXPECT_EQ(ProgForm->BtnStop->Caption, String(u"中断"));
}

// The stop button, pressed while a caller's loop reports its steps, is seen at
// the caller's next poll; the next operation starts without it.
TEST_F(ProgFormTest, StopRequestReachesTheRunningLoopAndIsClearedByTheNextShow) {
  ProgForm->ShowProgress(true);
  ProgForm->SetTitle("copy");
  auto* press = new TTimer(ProgForm);
  press->Interval = 30;
  press->OnTimer = [&](TObject*) {
    press->Enabled = false;
    ProgForm->BtnStop->Click();
  };
  press->Enabled = true;
  int steps = 0;
  const int total = 100000;
  for (int i = 1; i <= total && !ProgForm->FStopped; ++i) {
    ProgForm->SetProgress(i, total, 1);
    ++steps;
  }
  EXPECT_TRUE(ProgForm->FStopped);
  EXPECT_LT(steps, total);
  ProgForm->Hide();
  ProgForm->ShowProgress(false);
  EXPECT_FALSE(ProgForm->FStopped);
}

TEST_F(ProgFormTest, CentredInTheWorkArea) {
  EXPECT_EQ(ProgForm->ClientWidth, 545);
  EXPECT_EQ(ProgForm->ClientHeight, 86);
  EXPECT_EQ(ProgForm->Left, (1920 - ProgForm->Width) / 2);
  EXPECT_EQ(ProgForm->Top, (1040 - ProgForm->Height) / 2);
  EXPECT_EQ(ProgForm->BorderStyle, bsNone);
  EXPECT_EQ(ProgForm->FormStyle, fsStayOnTop);
}

}  // namespace
