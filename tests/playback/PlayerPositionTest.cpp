// Positions through the real graph on scrambled 4-camera recordings, checked by
// the frame numbers stamped in the picture: the first frame cued, playback by
// the clock, seeks and 0.2 s steps (also past 215 s of a 300 s recording), the
// nine speeds' step per timer tick, and the time text.
#include <chrono>
#include <cstdio>

#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"

namespace playertest {
namespace {

// One long recording for every test.
std::string g_long;

class PlayerPosition : public PlayerTest {
 protected:
  static void SetUpTestSuite() { g_long = SharedRecording("long300.asf", 300); }
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_FALSE(g_long.empty()) << "asfgen failed";
    StartPlayer();
    ASSERT_NE(player->FMediaControl, nullptr);
  }
  void Open(const std::string& path) {
    ASSERT_GE(player->PrepareMedia(UnicodeString(path)), 0);
    ASSERT_TRUE(player->FFileLoaded);
    player->ConfigureSeekbar();
  }
  int64_t Position() {
    Settle();
    LONGLONG pos = -1;
    player->FMediaSeeking->GetCurrentPosition(&pos);
    return pos;
  }
  std::string Label() const { return UnicodeString(MainForm->LabelPlayTime->Caption).Utf8(); }
};

TEST_F(PlayerPosition, OpeningCuesTheFirstFrame) {
  Open(g_long);
  EXPECT_EQ(MediaDuration, 300LL * 10000000);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(PlayState, kPlayStopped);
}

TEST_F(PlayerPosition, PlayAdvancesByTheClockAndPauseHolds) {
  Open(g_long);
  ASSERT_GE(player->RunMedia(), 0);
  EXPECT_EQ(PlayState, kPlayRunning);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return Position() > 3000000; }, testsupport::kEventBoundMs));
  ASSERT_GE(player->PauseMedia(), 0);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(PlayState, kPlayPaused);
  int64_t pos = Position();
  EXPECT_GT(pos, 3000000) << "at least 0.3 s played";
  EXPECT_LE(pos, static_cast<int64_t>((wall + 0.2) * 10000000));
  EXPECT_EQ(Frame(), FrameAt(pos));
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return Position() != pos; }, testsupport::kQuietMs))
      << "a paused graph stands";
}

TEST_F(PlayerPosition, SeeksAndStepsLandOnTheExactFramePast215Seconds) {
  Open(g_long);
  const int64_t targets[] = {10LL * 10000000 + 3333333, 214LL * 10000000, 250LL * 10000000 + 1234567, 299LL * 10000000};
  for (int64_t t : targets) {
    player->HandleTrackbar(t);
    EXPECT_EQ(Position(), t);
    EXPECT_EQ(Frame(), FrameAt(t)) << "seek to " << t;
    player->PlayNextFrame(true);
    EXPECT_EQ(Position(), t + 2000000);
    EXPECT_EQ(Frame(), FrameAt(t + 2000000)) << "step forward from " << t;
    player->PlayPrevFrame();
    player->PlayPrevFrame();
    EXPECT_EQ(Position(), t - 2000000);
    EXPECT_EQ(Frame(), FrameAt(t - 2000000)) << "two steps back from " << t + 2000000;
  }
}

TEST_F(PlayerPosition, ADroppedThumbPast215SecondsSeeksAndShowsItsTime) {
  Open(g_long);
  for (double fraction : {250.0 / 300, 299.5 / 300}) {
    MainForm->SetTrackPos(fraction);  // where the user dropped the thumb
    int64_t t = MainForm->GetTrackPos();
    ASSERT_GT(t, 215LL * 10000000);
    player->HandleTrackbar(t);
    EXPECT_EQ(Position(), t);
    EXPECT_EQ(Frame(), FrameAt(t));
    int s = static_cast<int>(t / 10000000);
    char text[32];
    std::snprintf(text, sizeof text, "00:%02d:%02d/", s / 60, s % 60);
    EXPECT_EQ(Label().substr(0, 9), text);
  }
}

TEST_F(PlayerPosition, ASmallStepBackLandsOnTheStart) {
  Open(g_long);
  player->HandleTrackbar(3000000);
  player->PlayPrevFrame();
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(Frame(), 0);
}

// Each speed moves the paused picture by one frame step times the speed per
// tick of the speed timer.
struct SpeedRow {
  const char* name;
  float speed;
  int64_t step;
};
const SpeedRow kSpeeds[] = {
    {"Sixteenth", 0.0625f, 125000}, {"Eighth", 0.125f, 250000}, {"Quarter", 0.25f, 500000},
    {"Half", 0.5f, 1000000},        {"Normal", 1.0f, 2000000},  {"Double", 2.0f, 4000000},
    {"Four", 4.0f, 8000000},        {"Eight", 8.0f, 16000000},  {"Sixteen", 16.0f, 32000000},
};

class PlayerSpeed : public PlayerPosition, public ::testing::WithParamInterface<SpeedRow> {};

TEST_P(PlayerSpeed, EachTickMovesThePictureBySpeedTimesTheFrameStep) {
  Open(g_long);
  int64_t pos = 220LL * 10000000;
  player->HandleTrackbar(pos);
  player->FPlaySpeed = GetParam().speed;
  for (int tick = 0; tick < 3; ++tick) {
    auto t0 = std::chrono::steady_clock::now();
    player->PlayNextFrame(false);
    auto took = std::chrono::steady_clock::now() - t0;
    int64_t now = Position();
    if (took < std::chrono::milliseconds(200)) {
      EXPECT_EQ(now - pos, GetParam().step) << "tick " << tick;
    } else {
      // A step slower than the timer catches up by its own overrun.
      EXPECT_GT(now - pos, GetParam().step) << "tick " << tick;
    }
    EXPECT_EQ(Frame(), FrameAt(now)) << "tick " << tick;
    pos = now;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, PlayerSpeed, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playertest
