// The progress window: its counter texts, the stop request and its placement;
// a long operation's run of it: shown and hidden on every way out, each poll at
// the operation's hold point.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vcl/ExtCtrls.h>

#include "UiFixture.h"
#include "shellcore/HoldPoints.h"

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

using holdpoints::HoldPoint;

// The hold points passed while it lives.
class PassedPoints {
 public:
  PassedPoints() {
    holdpoints::SetHoldHook([this](HoldPoint p) { passed_.push_back(p); });
  }
  ~PassedPoints() { holdpoints::SetHoldHook({}); }
  std::vector<HoldPoint> Take() { return std::exchange(passed_, {}); }

 private:
  std::vector<HoldPoint> passed_;
};

// The window shows with its title and the stop button asked for, the stop
// request cleared; the steps' counters follow the title; the window hides at
// the run's end, on whichever way the operation leaves.
TEST_F(ProgFormTest, ARunShowsTheWindowForAsLongAsTheOperationRuns) {
  const struct Row {
    const char* name;
    bool stopButton;
    std::function<void(TProgressRun&)> leave;
  } rows[] = {
      {"to its end", true, [](TProgressRun&) {}},
      {"ended early, then a message", true,
       [](TProgressRun& run) {
         run.End();
         EXPECT_FALSE(ProgForm->Visible) << "hidden before what follows the run";
       }},
      {"by an exception", false, [](TProgressRun&) { throw std::runtime_error("failed"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgForm->FStopped = true;
    try {
      TProgressRun run(u"コピー中....", row.stopButton, HoldPoint::CopyStep);
      EXPECT_TRUE(ProgForm->Visible);
      EXPECT_EQ(ProgForm->BtnStop->Visible, row.stopButton);
      EXPECT_FALSE(ProgForm->FStopped);
      EXPECT_EQ(ProgForm->Label1->Caption, String(u"コピー中...."));
      run.Show(2, 5, 1);
      EXPECT_EQ(ProgForm->Label1->Caption, String(u"コピー中....  [2/5]"));
      EXPECT_EQ(ProgForm->ProgressBar1->Position, 2);
      row.leave(run);
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ProgForm->Visible);
  }
}

// Each poll passes the operation's hold point before it reads the stop request:
// a test holding the operation there sees the window and can press the stop.
TEST_F(ProgFormTest, EachPollPassesTheRunsHoldPointThenReadsTheStopRequest) {
  TProgressRun run(u"ファイル削除中....", true, HoldPoint::DeleteStep);
  holdpoints::SetHoldHook([](HoldPoint p) {
    EXPECT_EQ(p, HoldPoint::DeleteStep);
    EXPECT_TRUE(ProgForm->Visible);
    ProgForm->BtnStop->Click();
  });
  EXPECT_TRUE(run.Stopped()) << "the stop pressed at the hold point";
  holdpoints::SetHoldHook({});
}

// Code of the operation's own (the folder scan, the converter's wait) polls
// the innermost open run: a refresh run inside a delete's polls the refresh's
// point, and the delete's again once the refresh has ended. With no run open
// nothing is passed and nothing stops.
TEST_F(ProgFormTest, TheInnermostRunIsPolledWhereTheStepsLieInCodeOfTheirOwn) {
  PassedPoints points;
  EXPECT_FALSE(TProgressRun::InnermostStopped());
  EXPECT_TRUE(points.Take().empty());
  {
    TProgressRun outer(u"ファイル削除中....", true, HoldPoint::DeleteStep);
    ProgForm->FStopped = true;
    {
      TProgressRun inner(u"読込み中....", false, HoldPoint::ListScanning);
      EXPECT_FALSE(TProgressRun::InnermostStopped()) << "the refresh starts with the request cleared";
      EXPECT_EQ(points.Take(), std::vector<HoldPoint>{HoldPoint::ListScanning});
    }
    EXPECT_FALSE(ProgForm->Visible);
    ProgForm->FStopped = true;
    EXPECT_TRUE(TProgressRun::InnermostStopped());
    EXPECT_EQ(points.Take(), std::vector<HoldPoint>{HoldPoint::DeleteStep});
  }
  EXPECT_FALSE(TProgressRun::InnermostStopped());
  EXPECT_TRUE(points.Take().empty());
}

// An operation tested alone, without the progress window: nothing shows,
// nothing stops, the hold point is still passed.
TEST_F(ProgFormTest, WithoutTheWindowARunShowsNothingAndPassesItsPoint) {
  ProgForm = nullptr;
  PassedPoints points;
  TProgressRun run(u"読込み中....", true, HoldPoint::DiagnosisStep);
  run.Show(1, 3, 3);
  EXPECT_FALSE(run.Stopped());
  run.End();
  EXPECT_EQ(points.Take(), std::vector<HoldPoint>{HoldPoint::DiagnosisStep});
}

}  // namespace
