// The main window's reaction to messages and the mouse without a player: the
// play-state notices, the one-shot repaint timer, focus, the icon captions'
// effects, the title drag, the thumbs' arithmetic (64-bit positions), and the
// closing that waits for a running operation to unwind.
#include <gtest/gtest.h>

#include <string>

#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "UiFixture.h"
#include "app/MainForm.h"
#include "playback/Form1.h"
#include "playback/PlayControl.h"

namespace {

class MainFormMessages : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetWorkArea(1920, 1040);
    Application->CreateForm(MainForm);
    Form1 = nullptr;
  }
  void TearDown() override {
    Form1 = nullptr;
    UiTest::TearDown();
  }
  static void Send(UINT msg, WPARAM w) { SendMessage(MainForm->Handle, msg, w, 0); }
};

TEST_F(MainFormMessages, PlayStateNoticesSwitchTheStillAndSheetButtonsAndTheRepaintRequest) {
  TMainForm* f = MainForm;
  f->Image4Screen->Enabled = true;
  f->ImagePassword->Enabled = true;
  f->Timer1->Enabled = true;  // a pending repaint request
  Send(WM_PLAYSTATE_CHANGED, 1);
  EXPECT_FALSE(f->Image4Screen->Enabled);
  EXPECT_FALSE(f->ImagePassword->Enabled);
  EXPECT_FALSE(f->Timer1->Enabled) << "playing cancels the pending repaint";
  Send(WM_PLAYSTATE_CHANGED, 0);
  EXPECT_TRUE(f->Image4Screen->Enabled);
  EXPECT_TRUE(f->ImagePassword->Enabled);
  EXPECT_TRUE(f->Timer1->Enabled);

  // While the enlarged window shows a pause changes nothing.
  Send(WM_PLAYSTATE_CHANGED, 1);
  Application->CreateForm(Form1);
  Form1->Show();
  Send(WM_PLAYSTATE_CHANGED, 0);
  EXPECT_FALSE(f->Image4Screen->Enabled);
  EXPECT_FALSE(f->ImagePassword->Enabled);
  EXPECT_FALSE(f->Timer1->Enabled);
  Form1->Close();
}

TEST_F(MainFormMessages, TheRepaintTimerIsOneShotAndPostsNothingBeforeARecording) {
  MainForm->Timer1->Enabled = true;
  EXPECT_TRUE(vcl_test::ProcessUntil([] { return !MainForm->Timer1->Enabled; }, testsupport::kEventBoundMs));
}

TEST_F(MainFormMessages, FocusIsLostAndRegainedOnlyWithTheDriveThere) {
  Send(WM_KILLFOCUS, 0);
  EXPECT_TRUE(MainForm->FFocusLost);
  const char drive = DriveLetter;
  DriveLetter = '#';  // no such drive
  Send(WM_SETFOCUS, 0);
  EXPECT_TRUE(MainForm->FFocusLost) << "kept for the first focus with the drive back";
  DriveLetter = drive;
  Send(WM_SETFOCUS, 0);
  EXPECT_FALSE(MainForm->FFocusLost);
}

TEST_F(MainFormMessages, IconCaptionsGrowWhileHoveredOrPressedAndTurnSilverWhilePressed) {
  TMainForm* f = MainForm;
  const int normal = f->FIconFontHeight;
  const int enlarged = static_cast<int>(normal * 1.15);
  TLabel* label = f->LabelIcon_5;
  TImage* icon = f->ImagePrint;
  struct Step {
    const char* name;
    bool enabled;
    int event;  // 0 enter, 1 down, 2 up, 3 leave
    TColor color;
    int height;
  } steps[] = {
      {"hover", true, 0, clCream, enlarged},         {"press", true, 1, clSilver, enlarged},
      {"release", true, 2, clCream, enlarged},       {"leave", true, 3, clCream, normal},
      {"hover disabled", false, 0, clCream, normal}, {"press disabled", false, 1, clCream, normal},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    icon->Enabled = s.enabled;
    switch (s.event) {
      case 0: f->ImageIconMouseEnter(icon); break;
      case 1: f->ImageIconMouseDown(icon, mbRight, TShiftState(), 0, 0); break;
      case 2: f->ImageIconMouseUp(icon, mbLeft, TShiftState(), 0, 0); break;
      default: f->ImageIconMouseLeave(icon); break;
    }
    EXPECT_EQ(label->Font->Color, s.color);
    EXPECT_EQ(label->Font->Height, s.height);
  }
}

TEST_F(MainFormMessages, TheTitleAreaDragsTheWindow) {
  TMainForm* f = MainForm;
  const int left = f->Left, top = f->Top;
  f->ImageFormTitleMouseDown(f->ImageFormTitle, mbLeft, TShiftState(), 10, 3);
  f->ImageFormTitleMouseMove(f->ImageFormTitle, TShiftState(), 25, 1);
  EXPECT_EQ(f->Left, left + 15);
  EXPECT_EQ(f->Top, top - 2);
  f->ImageFormTitleMouseUp(f->ImageFormTitle, mbLeft, TShiftState(), 25, 1);
  f->ImageFormTitleMouseMove(f->ImageFormTitle, TShiftState(), 90, 90);
  EXPECT_EQ(f->Left, left + 15) << "no drag after the release";
}

TEST_F(MainFormMessages, TheThumbStandsFor64BitPositionsAndTheVolumeForLevels) {
  TMainForm* f = MainForm;
  const int64_t length = 300LL * 10000000;  // past the 32-bit range of 100-ns units
  f->SetTrackScale(length);
  const int span = f->FTrackMaxX - f->FTrackMinX;
  f->SetTrackPos(1.0);
  EXPECT_EQ(f->ImageTrack->Left, f->FTrackMaxX);
  EXPECT_NEAR(static_cast<double>(f->GetTrackPos()), static_cast<double>(length), 1.0);
  f->SetTrackPos(0.9);
  EXPECT_GT(f->GetTrackPos(), 215LL * 10000000);
  EXPECT_NEAR(static_cast<double>(f->GetTrackPos()), 0.9 * length, static_cast<double>(length) / span);
  f->SetTrackPos(1.7);
  EXPECT_EQ(f->ImageTrack->Left, f->FTrackMaxX) << "never past the right end";
  f->SetTrackPos(0.0);
  f->SetTrackScale(0);
  EXPECT_EQ(f->GetTrackPos(), 0);

  f->SetVolumeThumb(30);
  EXPECT_EQ(f->ImageVolume->Left, f->FVolumeMaxX - f->ImageVolume->Width / 2);
  f->SetVolumeThumb(0);
  EXPECT_EQ(f->ImageVolume->Left, f->FVolumeMinX);
}

// A close while an operation runs: the user's is asked (message 27) and "はい"
// stops the operation; the session's end asks nothing, also when it comes
// while the user's question shows (which then ends unanswered). Either way the
// window hides at once and the loop ends only after the operation has unwound.
TEST_F(MainFormMessages, AClosingAcceptedDuringAnOperationHidesTheWindowAndEndsAfterIt) {
  struct Row {
    const char* name;
    bool userCloses;   // the close box
    bool sessionEnds;  // the session's end; while the question shows when both
    int questions;     // message 27 shown
  } rows[] = {
      {"the user's close, answered yes", true, false, 1},
      {"the session's end", false, true, 0},
      {"the session's end while the user's question shows", true, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vcl_test::ResetApplication();
    ForgetViewerWindows();
    Application->CreateForm(MainForm);
    vcl_test::DialogHook hook;
    Application->CreateForm(SDDlg);
    Application->CreateForm(ProgForm);
    MainForm->Show();
    hook.SetModalHandler([&](TCustomForm* f) {
      if (!row.sessionEnds) {
        static_cast<TSDDlg*>(f)->OKSDLabel->Click();  // "はい"
        return mrNone;
      }
      Application->EndSession();
      vcl_test::ProcessUntil([] { return Application->GetTerminated(); }, testsupport::kEventBoundMs);
      return mrCancel;
    });
    // An operation that polls for the stop request from its own loop, while the
    // close request reaches the window through the messages it lets through.
    bool unwound = false;
    int rounds = 0;
    auto* op = new TTimer(MainForm);
    op->Interval = 10;
    op->OnTimer = [&](TObject*) {
      op->Enabled = false;
      ProgForm->ShowProgress(true);
      if (row.userCloses)
        PostMessage(MainForm->Handle, WM_CLOSE, 0, 0);
      else
        Application->EndSession();
      while (!ProgForm->FStopped && rounds < 500) {
        ++rounds;
        ProgForm->SetProgress(rounds, 500, 1);
      }
      EXPECT_FALSE(MainForm->Visible) << "hidden at once";
      EXPECT_TRUE(Application->Terminated);
      ProgForm->Hide();
      unwound = true;
    };
    op->Enabled = true;
    // Should the close be refused, the loop still ends.
    auto* guard = new TTimer(MainForm);
    guard->Interval = 20000;
    guard->OnTimer = [](TObject*) { Application->Terminate(); };
    Application->Run();
    EXPECT_TRUE(unwound) << "the loop ended only after the operation had unwound";
    EXPECT_LT(rounds, 500);
    EXPECT_EQ(hook.Count(vcl_test::DialogKind::Modal), row.questions);
  }
}

}  // namespace
