// The player's one graph at start-up: the registered filters found by friendly
// name, the proof with the dummy recording, the numbered messages and the
// restart path when a piece is missing, and the graph released at the end.
#include <filesystem>

#include <media/FailurePoints.h>
#include <vcl/Forms.h>

#include "PlayerFixture.h"
#include "playback/PlayNames.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace playertest {
namespace {

// Pos is 1-based and gives 0 when the text is absent, so a result above 0 means the text appears
// anywhere in that logged line.
bool LogHas(const char* text) {
  for (int i = 0; i < MyLogModule->LineCount(); ++i)
    if (MyLogModule->Line(i).Pos(UnicodeString(text)) > 0) return true;
  return false;
}

class PlayerGraph : public PlayerTest {
 protected:
  // The armed failure points are cleared before the base teardown, so a failure armed by one case
  // cannot reach the next test's start-up.
  void TearDown() override {
    media::failpoints::ClearFailures();
    PlayerTest::TearDown();
  }
  // The texts of the error boxes shown.
  std::vector<String> Boxes() const {
    // Only boxes with the error caption are kept, in the order they were shown, so other message
    // boxes never count.
    std::vector<String> texts;
    for (const auto& d : hook->Shown(vcl_test::DialogKind::MessageBox))
      if (d.Caption == String(u"エラー")) texts.push_back(d.Text);
    return texts;
  }
};

TEST_F(PlayerGraph, BuildsEveryFilterAndProvesTheChainWithTheDummy) {
  // The counter starts at 2, not 0, so the test can see that a good build sets it back to 0.
  SetRestartCount(2);
  StartPlayer();
  EXPECT_TRUE(player->FMediaControl && player->FMediaSeeking && player->FMediaEvent && player->FWindowlessControl);
  EXPECT_TRUE(player->FVideoDecoder && player->FAudioDecoder && player->FDataDecoder && player->FAudioRenderer &&
              player->FInfTee && player->FAviDecompressor && player->FColorConverter && player->FVmr9Filter);
  EXPECT_EQ(player->FSourceFilter, nullptr);  // the proof's reader is gone again
  EXPECT_TRUE(LogHas("-----------------TPlayControl::IninGraph END----------"));
  EXPECT_EQ(GetRestartCount(), 0) << "a good build resets the restart counter";
  EXPECT_FALSE(Application->Terminated);
  EXPECT_TRUE(Boxes().empty());
}

// A stock filter or the graph that cannot be made: its number in a box, and
// whether the viewer ends.
struct StartupFailure {
  const char* name;
  void (*arm)();
  const char16_t* message;
  bool ends;
};

// Each row arms one failure point before start-up, then gives the first error box's exact text and
// whether the application must end; COM initialisation is the only row that leaves the viewer
// running.
const StartupFailure kFailures[] = {
    {"ComInitialisation", [] { media::failpoints::FailCoInitialize(E_FAIL); },
     u"DirctShowがインストールされていない可能性があります。【ｴﾗｰ番号：0004】", false},
    {"GraphManager", [] { media::failpoints::FailCreate(CLSID_FilterGraph, E_OUTOFMEMORY); },
     u"DirctShowがインストールされていない可能性があります。【ｴﾗｰ番号：0005】", true},
    {"RendererProbe", [] { media::failpoints::FailCreate(CLSID_VideoMixingRenderer9, E_FAIL); },
     u"Dirct3Dがサポートされていません。【ｴﾗｰ番号：0006】", true},
    {"InfTeeCreate", [] { media::failpoints::FailCreate(CLSID_InfTee, E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1005】", true},
    {"InfTeeAdd", [] { media::failpoints::FailAddFilter(u"Infinite Pin Tee Filter", E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1006】", true},
    {"AviDecompressorCreate", [] { media::failpoints::FailCreate(CLSID_AVIDec, E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1007】", true},
    {"AviDecompressorAdd", [] { media::failpoints::FailAddFilter(u"AVI Decompressor", E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1008】", true},
    {"ColourConverterCreate", [] { media::failpoints::FailCreate(CLSID_Colour, E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1009】", true},
    {"ColourConverterAdd", [] { media::failpoints::FailAddFilter(u"Colour space convertor", E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1010】", true},
    {"WindowlessRenderer", [] { media::failpoints::FailAddFilter(u"Video Mixing Renderer 9", E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1011】", true},
    {"GraphEvents", [] { media::failpoints::FailSetNotifyWindow(E_FAIL); },
     u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1012】", true},
};

class PlayerStartupFailure : public PlayerGraph, public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(PlayerStartupFailure, ShowsItsNumberAndEndsWhenItMust) {
  // The failure must be armed before StartPlayer, because the failure points act on the creation
  // calls made while the graph is built.
  GetParam().arm();
  StartPlayer();
  auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // Only the first box is compared; a failed graph manager shows a second box, which the
  // GraphManager test below checks.
  EXPECT_EQ(boxes.front(), String(GetParam().message));
  EXPECT_EQ(Application->Terminated, GetParam().ends);
}

// The row's name becomes the test's suffix, for example
// Messages/PlayerStartupFailure.GraphManager.
INSTANTIATE_TEST_SUITE_P(Messages, PlayerStartupFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerGraph, WithoutAGraphTheBuildEndsThroughTheGeneralFailure) {
  media::failpoints::FailCreate(CLSID_FilterGraph, E_OUTOFMEMORY);
  StartPlayer();
  auto boxes = Boxes();
  // The same failure as the GraphManager row: box 0 carries 0005 and box 1 carries the general
  // failure.
  ASSERT_EQ(boxes.size(), 2u);
  // Pos returning 1 means the box starts with this text; the error detail after "ERROR: " varies,
  // so it is not compared.
  EXPECT_EQ(boxes[1].Pos(u"アプリ初期化に失敗しました。プログラムを終了します【ｴﾗｰ番号：0008】。ERROR: "), 1);
  EXPECT_TRUE(Application->Terminated);
  EXPECT_EQ(player->FMediaControl, nullptr);
}

TEST_F(PlayerGraph, AMissingVideoDecoderEndsWith1003OnceNoRestartIsLeft) {
  // regsvr32 with /s /u unregisters the decoder without its own dialog; an exit code of 0 shows
  // that the unregistration ran.
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s /u " + Lib("ffdshow.ax")), 0);
  // With the counter at three, the failed build must show 1003, end the viewer and reset the
  // counter instead of asking for another restart.
  SetRestartCount(3);  // three restarts in a row already
  StartPlayer();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], String(u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1003】"));
  EXPECT_TRUE(LogHas("Filter is not registing : ffdshow Video Decoder"));
  EXPECT_TRUE(LogHas("2) ffdshow Video Decoder Initialize --> ERROR"));
  EXPECT_TRUE(Application->Terminated);
  EXPECT_EQ(GetRestartCount(), 0);
  EXPECT_EQ(player->FGraphBuilder, nullptr) << "the graph is freed before the message";
}

TEST_F(PlayerGraph, AFailedProofEndsWith1013OnceNoRestartIsLeft) {
  // Without the dummy recording the proof connection (step 10 in the log) cannot be made, so the
  // build fails after every filter was added.
  std::filesystem::remove(app->path() + "/ffdshow/DummyFile.ASF");
  SetRestartCount(3);
  StartPlayer();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], String(u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：1013】"));
  EXPECT_TRUE(LogHas("10) TestPinConnect --> ERROR"));
  EXPECT_TRUE(Application->Terminated);
  EXPECT_EQ(player->FMediaControl, nullptr);
}

TEST_F(PlayerGraph, AMissingDataDecoderIsShownOnceAndTheBuildGoesOn) {
  // The data decoder's library is unregistered; unlike the video decoder, its loss shows one box
  // and the build still reaches its END line.
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s /u " + Lib("Sarnette_01.ax")), 0);
  StartPlayer();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], String("Corvalener DataDecoder Pin Initialize Error"));
  EXPECT_TRUE(LogHas("LoadLibrary('Sarnette_01.ax') Error."));
  EXPECT_TRUE(LogHas("-----------------TPlayControl::IninGraph END----------"));
  EXPECT_FALSE(Application->Terminated);
}

TEST_F(PlayerGraph, TheDecodingPasswordIsNeverLogged) {
  // The settings file carries a decoding password; after start-up no log line may contain it or
  // 4444.
  testsupport::WriteFileBytes(app->icon("view"), "[SYSTEM]\r\nASF_DECODE_PASS=8642\r\n");
  StartPlayer();
  for (int i = 0; i < MyLogModule->LineCount(); ++i) {
    // Pos returning 0 means the value is absent; the line is printed in UTF-8 when it is found.
    EXPECT_EQ(MyLogModule->Line(i).Pos(u"8642"), 0) << MyLogModule->Line(i).Utf8();
    EXPECT_EQ(MyLogModule->Line(i).Pos(u"4444"), 0) << MyLogModule->Line(i).Utf8();
  }
}

TEST_F(PlayerGraph, FreeGraphReleasesEverythingAlsoWhenTheDriveHasGone) {
  StartPlayer();
  // A three-second recording is prepared and run, so the graph holds a source, decoders and a
  // running state when it is freed.
  ASSERT_TRUE(MakeRecording(File("a.asf"), 3));
  ASSERT_GE(player->PrepareMedia(UnicodeString(File("a.asf"))), 0);
  ASSERT_GE(player->RunMedia(), 0);
  DriveLetter = 'Q';  // a drive that is not there
  // FreeGraph must let go of every interface even though DriveLetter now names a drive that is not
  // there; the four pointers below cover the control, builder, source and data decoder.
  player->FreeGraph();
  EXPECT_EQ(player->FMediaControl, nullptr);
  EXPECT_EQ(player->FGraphBuilder, nullptr);
  EXPECT_EQ(player->FSourceFilter, nullptr);
  EXPECT_EQ(player->FDataDecoder, nullptr);
}

}  // namespace
}  // namespace playertest
