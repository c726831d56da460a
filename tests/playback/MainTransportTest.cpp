// The main window's transport strip against the real player: the speed label
// and buttons at the ends of the speed table and beyond, the track-bar drag
// with the player's timers, the volume drag onto the mixer, and the buttons
// without the application drive.
#include <gtest/gtest.h>

#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "shellcore/Globals.h"

namespace playertest {
namespace {

class MainTransport : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartPlayer();
    ASSERT_TRUE(MakeRecording(File("trip.asf"), 20));
    ASSERT_GE(player->PrepareMedia(UnicodeString(File("trip.asf"))), 0);
    player->ConfigureSeekbar();
    MainForm->ImageTrack->Enabled = true;
  }
  int64_t Position() {
    Settle();
    LONGLONG pos = -1;
    player->FMediaSeeking->GetCurrentPosition(&pos);
    return pos;
  }
  // A press, a move and a release on the track at x (the bar's coordinates).
  static void DragTrackTo(int x) {
    TMainForm* f = MainForm;
    f->ImageTrackRectMouseDown(f->ImageTrackRect, mbLeft, TShiftState(), 3, 3);
    f->ImageTrackRectMouseMove(f->ImageTrackRect, TShiftState(), x / 2, 3);
    f->ImageTrackRectMouseUp(f->ImageTrackRect, mbLeft, TShiftState(), x, 3);
  }
  std::string SpeedLabel() const { return UnicodeString(MainForm->LabelSpeed->Caption).Utf8(); }
};

TEST_F(MainTransport, TheSpeedLabelAndButtonsFollowTheFactor) {
  struct Row {
    const char* name;
    float factor;
    const char16_t* label;
    bool slower, faster;
  } rows[] = {
      {"sixteenth", 0.0625f, u"×1/16", false, true},   {"eighth", 0.125f, u"×1/8 ", true, true},
      {"quarter", 0.25f, u"×1/4 ", true, true},        {"half", 0.5f, u"×1/2 ", true, true},
      {"normal", 1.0f, u"×1   ", true, true},          {"double", 2.0f, u"×2   ", true, true},
      {"four times", 4.0f, u"×4   ", true, true},      {"eight times", 8.0f, u"×8   ", true, true},
      {"sixteen times", 16.0f, u"×16  ", true, false}, {"beyond the table", 32.0f, u"×16  ", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    player->ChangePlaySpeed(r.factor);
    EXPECT_EQ(SpeedLabel(), UnicodeString(r.label).Utf8());
    EXPECT_EQ(MainForm->ImageSpeedDown->Enabled, r.slower);
    EXPECT_EQ(MainForm->ImageSpeedUp->Enabled, r.faster);
  }
  player->ChangePlaySpeed(1.0f);
}

TEST_F(MainTransport, ADragSeeksOnReleaseAndGivesThePlayersTimersBack) {
  TMainForm* f = MainForm;
  // Playing at x2: the speed timer stops for the drag and runs again after it.
  ASSERT_GE(player->RunMedia(), 0);
  player->FNotPlaying = false;
  player->ChangePlaySpeed(2.0f);
  ASSERT_TRUE(player->TimerSpeed->Enabled);
  f->ImageTrackRectMouseDown(f->ImageTrackRect, mbLeft, TShiftState(), 3, 3);
  EXPECT_TRUE(f->FTrackDragging);
  EXPECT_FALSE(player->TimerSpeed->Enabled);
  EXPECT_FALSE(player->Timer1->Enabled);
  f->ImageTrackRectMouseMove(f->ImageTrackRect, TShiftState(), f->ImageTrackRect->Width + 50, 3);
  EXPECT_EQ(f->ImageTrack->Left, f->FTrackMaxX) << "the thumb follows the pointer up to the end";
  f->ImageTrackRectMouseUp(f->ImageTrackRect, mbLeft, TShiftState(), f->ImageTrackRect->Width + 50, 3);
  EXPECT_FALSE(f->FTrackDragging);
  EXPECT_TRUE(player->TimerSpeed->Enabled);
  EXPECT_TRUE(player->Timer1->Enabled);
  player->TimerSpeed->Enabled = false;
  player->PauseMedia();
  EXPECT_NEAR(static_cast<double>(Position()), static_cast<double>(MediaDuration - 1), 2.0)
      << "the right end seeks just before the end";

  // Paused at x2 the speed timer stays off; beyond the left end seeks to 0.
  player->FNotPlaying = true;
  DragTrackTo(-40);
  EXPECT_FALSE(player->TimerSpeed->Enabled);
  EXPECT_EQ(Position(), 0);
  player->ChangePlaySpeed(1.0f);

  // Press and release without moving seeks to the point pressed.
  const int x = f->ImageTrackRect->Width / 2;
  f->ImageTrackRectMouseDown(f->ImageTrackRect, mbLeft, TShiftState(), x, 3);
  f->ImageTrackRectMouseUp(f->ImageTrackRect, mbLeft, TShiftState(), x, 3);
  EXPECT_EQ(Position(), f->GetTrackPos());
  EXPECT_GT(Position(), 0);

  // Paused at x1, the right end seeks exactly one unit before the thumb's position.
  DragTrackTo(f->ImageTrackRect->Width + 50);
  ASSERT_EQ(f->ImageTrack->Left, f->FTrackMaxX);
  const int64_t end = f->GetTrackPos();
  EXPECT_EQ(Position(), end - 1);
}

TEST_F(MainTransport, AStepForwardOntoTheEndStaysInTheRecording) {
  player->HandleTrackbar(MediaDuration - player->FFrameStep);
  player->PlayNextFrame(true);
  EXPECT_FALSE(player->FSteppedPastEnd);
  EXPECT_EQ(Position(), MediaDuration);
  player->PlayNextFrame(true);
  EXPECT_TRUE(player->FSteppedPastEnd) << "one more step leaves it";
}

TEST_F(MainTransport, NoDragWithoutARecordingOrWithADisabledThumb) {
  TMainForm* f = MainForm;
  f->ImageTrack->Enabled = false;
  const int left = f->ImageTrack->Left;
  DragTrackTo(200);
  EXPECT_FALSE(f->FTrackDragging);
  EXPECT_EQ(f->ImageTrack->Left, left);
  f->ImageTrack->Enabled = true;
  const int64_t length = MediaDuration;
  MediaDuration = 0;
  DragTrackTo(200);
  EXPECT_EQ(f->ImageTrack->Left, left);
  MediaDuration = length;
}

TEST_F(MainTransport, TheVolumeDragSetsTheLevelOfTheDropPoint) {
  TMainForm* f = MainForm;
  struct Row {
    const char* name;
    int x;
    int level;
  } rows[] = {{"left of the track", -30, 0}, {"right end", 10000, 30}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    f->ImageVolumeRectMouseDown(f->ImageVolumeRect, mbLeft, TShiftState(), r.x, 2);
    f->ImageVolumeRectMouseUp(f->ImageVolumeRect, mbLeft, TShiftState(), r.x, 2);
    EXPECT_FALSE(f->FVolumeDragging);
    EXPECT_EQ(player->GetVolume(), r.level);
  }
  EXPECT_EQ(f->ImageVolume->Left, f->FVolumeMaxX - f->ImageVolume->Width / 2);
}

TEST_F(MainTransport, TheButtonsGoToThePlayerOnlyWithTheDrive) {
  TMainForm* f = MainForm;
  // Without a selected row the player answers the frame and play buttons with
  // message 8; the speed buttons do not reach it.
  hook->AnswerModal([](TCustomForm*) { return mrOk; });
  f->ImageComaNextClick(nullptr);
  f->ImagePlayClick(nullptr);
  EXPECT_EQ(hook->Count(vcl_test::DialogKind::Modal), 2);
  EXPECT_EQ(UnicodeString(f->ImagePlay->Hint), UnicodeString(u"再生"));
  EXPECT_EQ(PlayState, kPlayStopped);
  f->ImageSpeedUpClick(nullptr);
  EXPECT_EQ(player->FPlaySpeed, 1.0f);

  const char drive = DriveLetter;
  DriveLetter = '#';  // no such drive
  f->ImageComaNextClick(nullptr);
  f->ImagePlayClick(nullptr);
  f->ImageComaPreClick(nullptr);
  EXPECT_EQ(hook->Count(vcl_test::DialogKind::Modal), 2) << "nothing reached the player";
  DriveLetter = drive;
}

}  // namespace
}  // namespace playertest
