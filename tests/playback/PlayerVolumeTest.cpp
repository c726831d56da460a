// The speakers' master volume: levels 0..30 on the mixer's volume control, the
// last level kept when the mixer cannot be read, and no mixer at all; and on a
// sound server with no card under it (tests/playback/CMakeLists.txt runs that
// row against a private PulseAudio null sink; skipped where there is none).
#include "PlayerFixture.h"
#include "shellcore/Globals.h"
#include "support/SoundServer.h"

namespace playertest {
namespace {

class PlayerVolume : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartPlayer();
  }
  static DWORD MixerValue() { return GetFakeMixer()->value; }
  static void SetMixer(DWORD value, bool failRead = false, DWORD max = 65535) {
    FakeMixer m;
    m.value = value;
    m.failRead = failRead;
    m.maximum = max;
    SetFakeMixer(m);
  }
};

TEST_F(PlayerVolume, LevelsMapOntoTheMixerRange) {
  const struct {
    int level;
    DWORD value;
  } rows[] = {{0, 0}, {1, 2184}, {15, 32767}, {29, 63350}, {30, 65535}, {-5, 0}, {31, 65535}};
  for (const auto& row : rows) {
    EXPECT_TRUE(player->SetVolume(row.level)) << row.level;
    EXPECT_EQ(MixerValue(), row.value) << "level " << row.level;
  }
}

TEST_F(PlayerVolume, MixerValuesReadBackAsLevelsRoundedHalfUp) {
  const struct {
    DWORD value;
    int level;
  } rows[] = {{0, 0}, {1092, 0}, {1093, 1}, {2184, 1}, {32767, 15}, {65535, 30}};
  for (const auto& row : rows) {
    SetMixer(row.value);
    EXPECT_EQ(player->GetVolume(), row.level) << "value " << row.value;
  }
}

TEST_F(PlayerVolume, EveryLevelSurvivesASetAndARead) {
  for (int level = 0; level <= 30; ++level) {
    ASSERT_TRUE(player->SetVolume(level));
    EXPECT_EQ(player->GetVolume(), level);
  }
}

TEST_F(PlayerVolume, AFailedReadGivesTheLastLevelSet) {
  ASSERT_TRUE(player->SetVolume(12));
  SetMixer(MixerValue(), /*failRead=*/true);
  EXPECT_EQ(player->GetVolume(), 12);
}

TEST_F(PlayerVolume, WithoutAMixerTheLastLevelIsKept) {
  ASSERT_TRUE(player->SetVolume(7));
  FakeMixer none;
  none.present = false;
  SetFakeMixer(none);
  EXPECT_FALSE(player->SetVolume(20));
  EXPECT_EQ(player->GetVolume(), 7);
}

TEST_F(PlayerVolume, AnEmptyRangeCannotBeReadAndDividesByNothing) {
  ASSERT_TRUE(player->SetVolume(9));
  SetMixer(100, false, 0);  // minimum = maximum = 0
  EXPECT_EQ(player->GetVolume(), 9);
}

TEST_F(PlayerVolume, WithoutTheDriveTheLevelIsNoErrorCodeAndTheMixerIsLeftAlone) {
  ASSERT_TRUE(player->SetVolume(5));
  DWORD before = MixerValue();
  DriveLetter = 'Q';
  EXPECT_EQ(player->GetVolume(), 5);
  EXPECT_TRUE(player->SetVolume(25));
  EXPECT_EQ(MixerValue(), before);
}

// The slider's level reaches the speakers of a sound server that has no card
// under it (its mixer is the default output's), and the thumb follows the
// server's volume.
TEST_F(PlayerVolume, TheLevelReachesTheSoundServersSpeakers) {
  const std::string sink = testsupport::NullDefaultSink();
  if (sink.empty()) GTEST_SKIP() << "no sound server with a null sink as its default output";
  const long before = testsupport::SinkVolume(sink);
  ClearFakeMixer();
  constexpr long kFull = 65536;  // the server's 100 %
  for (const int level : {0, 1, 15, 29, 30}) {
    ASSERT_TRUE(player->SetVolume(level)) << level;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::SinkVolume(sink) == kFull * level / 30; }))
        << "level " << level << ", the sink has " << testsupport::SinkVolume(sink);
    EXPECT_EQ(player->GetVolume(), level);
  }
  ASSERT_TRUE(testsupport::SetSinkVolume(sink, kFull / 2));
  EXPECT_EQ(player->GetVolume(), 15);
  if (before >= 0) testsupport::SetSinkVolume(sink, before);
}

}  // namespace
}  // namespace playertest
