// The progress window: its counter texts, the stop request and its placement;
// a long operation's run of it: shown and hidden on every way out, its stop
// button, each poll at the operation's hold point, the stop request shared by
// nested runs, and what the main window's close asks of the runs.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vcl/ExtCtrls.h>

#include "UiFixture.h"
#include "shellcore/HoldPoints.h"
#include "support/TestSupport.h"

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

// Runs nest and share the stop request: a refresh run inside a delete's starts
// with it cleared and polls its own point; once the refresh has ended, the
// delete's run polls its point and sees the request as it stands. A stop made
// while the inner run is open reaches the outer one after it.
TEST_F(ProgFormTest, NestedRunsShareTheStopRequestEachClearingItAsItOpens) {
  PassedPoints points;
  {
    TProgressRun outer(u"ファイル削除中....", true, HoldPoint::DeleteStep);
    ProgForm->FStopped = true;
    {
      TProgressRun inner(u"読込み中....", false, HoldPoint::ListScanning);
      EXPECT_FALSE(inner.Stopped()) << "the refresh starts with the request cleared";
      EXPECT_EQ(points.Take(), std::vector<HoldPoint>{HoldPoint::ListScanning});
    }
    EXPECT_FALSE(ProgForm->Visible);
    EXPECT_FALSE(outer.Stopped());
    ProgForm->FStopped = true;
    EXPECT_TRUE(outer.Stopped());
    EXPECT_EQ(points.Take(), (std::vector<HoldPoint>{HoldPoint::DeleteStep, HoldPoint::DeleteStep}));
  }
  {
    TProgressRun outer(u"ファイル削除中....", true, HoldPoint::DeleteStep);
    {
      TProgressRun inner(u"読込み中....", false, HoldPoint::ListScanning);
      TProgressRun::StopOpenRuns();
      EXPECT_TRUE(inner.Stopped());
    }
    EXPECT_TRUE(outer.Stopped()) << "the stop reaches the run around the refresh";
  }
}

// The stop button: shown as the run asks at its opening, or later by the run
// (the refresh shows it once its title shows); a run that has ended shows it no
// more, and one without the window does nothing.
TEST_F(ProgFormTest, TheRunShowsItsStopButton) {
  {
    TProgressRun run(u"読込み中....", false, HoldPoint::ListScanning);
    EXPECT_FALSE(ProgForm->BtnStop->Visible);
    EXPECT_EQ(ProgForm->Label1->Caption, String(u"読込み中...."));
    run.ShowStopButton();
    EXPECT_TRUE(ProgForm->Visible);
    EXPECT_TRUE(ProgForm->BtnStop->Visible);
  }
  {
    TProgressRun run(u"読込み中....", false, HoldPoint::ListScanning);
    EXPECT_FALSE(ProgForm->BtnStop->Visible) << "each run opens with the button it asks for";
    run.End();
    run.ShowStopButton();
    EXPECT_FALSE(ProgForm->BtnStop->Visible);
    EXPECT_FALSE(ProgForm->Visible);
  }
  ProgForm = nullptr;
  TProgressRun alone(u"読込み中....", false, HoldPoint::ListScanning);
  alone.ShowStopButton();
  EXPECT_FALSE(alone.Stopped());
}

// What the main window's close asks of the runs: whether the window shows (an
// operation runs), and the stop, which the innermost run sees at its next poll
// as it sees the stop button's. A run that has ended, or that has no window,
// shows nothing and is not stopped.
TEST_F(ProgFormTest, TheMainWindowsCloseAsksTheRuns) {
  EXPECT_FALSE(TProgressRun::WindowShowing());
  {
    TProgressRun run(u"コピー中....", true, HoldPoint::CopyStep);
    EXPECT_TRUE(TProgressRun::WindowShowing());
    EXPECT_FALSE(run.Stopped());
    TProgressRun::StopOpenRuns();
    EXPECT_TRUE(run.Stopped());
    EXPECT_TRUE(ProgForm->Visible) << "the run hides its window itself";
    run.End();
    EXPECT_FALSE(TProgressRun::WindowShowing());
  }
  ProgForm = nullptr;
  TProgressRun alone(u"コピー中....", true, HoldPoint::CopyStep);
  EXPECT_FALSE(TProgressRun::WindowShowing());
  TProgressRun::StopOpenRuns();
  EXPECT_FALSE(alone.Stopped());
}

// The main window's close while an operation's run shows its window: "はい" to
// message 27 stops the innermost run and, once it has ended, the run around
// it; "キャンセル" keeps both running and the main window open; the session's
// end stops them without asking; a run that has ended before is not asked about.
TEST_F(ProgFormTest, TheMainWindowsCloseStopsTheInnermostRunAsAYesDoes) {
  const struct Row {
    const char* name;
    int answer;       // the button of message 27: 1 "はい", 2 "キャンセル"; 0 the session's end
    bool innerEnded;  // the inner run has ended before the close
    bool stops;       // the runs see the stop
    int questions;    // message 27 shown
    bool closes;      // the application ends
  } rows[] = {
      {"yes", 1, false, true, 1, true},
      {"cancel", 2, false, false, 1, false},
      {"the session's end", 0, false, true, 0, true},
      {"after the window hid", 1, true, false, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vcl_test::ResetApplication();
    ForgetViewerWindows();
    Application->CreateForm(MainForm);
    Application->CreateForm(SDDlg);
    Application->CreateForm(ProgForm);
    MainForm->Show();
    vcl_test::DialogHook hook;
    hook.AnswerModal([&row](TCustomForm* f) {
      if (row.answer == 1)
        static_cast<TSDDlg*>(f)->OKSDLabel->Click();
      else
        static_cast<TSDDlg*>(f)->NGLabel->Click();
      return mrNone;
    });
    TProgressRun outer(u"ファイル削除中....", true, HoldPoint::DeleteStep);
    {
      TProgressRun inner(u"読込み中....", false, HoldPoint::ListScanning);
      inner.ShowStopButton();
      if (row.innerEnded) inner.End();
      if (row.answer == 0) {
        Application->EndSession();  // the close comes as a message
        EXPECT_TRUE(vcl_test::ProcessUntil([] { return Application->GetTerminated(); }, testsupport::kEventBoundMs));
      } else {
        MainForm->Close();
      }
      EXPECT_EQ(inner.Stopped(), row.stops);
    }
    EXPECT_EQ(outer.Stopped(), row.stops);
    EXPECT_EQ(hook.Count(vcl_test::DialogKind::Modal), row.questions);
    if (!row.closes) EXPECT_TRUE(MainForm->Visible);
    EXPECT_EQ(Application->Terminated, row.closes);
  }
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
