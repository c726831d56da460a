// The enlarged window: its geometry rules (proportions while resizing, size
// limits, the filled screen, the camera quarters), and through the real graph
// the hand-over from the player, the picture unscrambled at the player's
// position, the player's moves mirrored, and the picture back on closing.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>

#include <media/FailurePoints.h>
#include <tools/asfgen/FrameStamp.h>
#include <vcl/Controls.h>
#include <vcl/Screenshot.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "playback/Form1.h"
#include "playback/PlayNames.h"
#include "recordlist/ListControl.h"

namespace playertest {
namespace {

using namespace form1geometry;

RECT Rect4(long l, long t, long r, long b) {
  RECT x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  return x;
}

TEST(Form1Geometry, DraggingAnEdgeKeepsTheClientsProportions) {
  struct Case {
    const char* name;
    int mode;
    WPARAM edge;
    RECT proposed;
    RECT expected;
  } cases[] = {
      {"height 518 gives width 656", 4, WMSZ_BOTTOM, Rect4(10, 20, 300, 538), Rect4(10, 20, 666, 538)},
      {"width 656 gives height 518", 4, WMSZ_RIGHT, Rect4(10, 20, 666, 100), Rect4(10, 20, 666, 538)},
      {"two cameras: height 278 gives width 656", 2, WMSZ_TOPRIGHT, Rect4(0, 0, 10, 278), Rect4(0, 0, 656, 278)},
      {"bottom-left corner moves the bottom", 4, WMSZ_BOTTOMLEFT, Rect4(0, 0, 656, 10), Rect4(0, 0, 656, 518)},
      {"top-left from 87 high moves the left", 2, WMSZ_TOPLEFT, Rect4(500, 13, 900, 100),
       Rect4(900 - (49 * 8) / 3 - 16, 13, 900, 100)},
      {"top-left below 87 high stays as proposed", 2, WMSZ_TOPLEFT, Rect4(500, 14, 900, 100), Rect4(500, 14, 900, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT r = Sizing(c.proposed, c.edge, c.mode);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(Form1Geometry, SizeLimitsFilledScreenAndCameraQuarters) {
  POINT largest4 = MaxTrackSize(1920, 1080, 4);
  EXPECT_EQ(largest4.x, 1405);
  EXPECT_EQ(largest4.y, 1080);
  POINT largest2 = MaxTrackSize(1920, 1080, 2);
  EXPECT_EQ(largest2.x, 1920);
  EXPECT_EQ(largest2.y, 752);
  EXPECT_EQ(MinTrackSize(4).x, 86);
  EXPECT_EQ(MinTrackSize(4).y, 126);
  EXPECT_EQ(MinTrackSize(2).y, 80);
  EXPECT_EQ(FilledBounds(1920, 1080, 1040, 4), Bounds(284, 0, 1351, 1040));
  // A screen too narrow for the height: the full width, centred vertically.
  EXPECT_EQ(FilledBounds(1024, 1080, 1040, 4), Bounds(0, (1080 - 794) / 2, 1024, 794));
  EXPECT_EQ(MaximizedBounds(1920, 1080, 1040, 4), Bounds(284, 0, 1351, 1048));

  struct Quarter {
    int mode;
    TRect place;
  } quarters[] = {{2, Bounds(0, 0, 640, 960)},         {11, Bounds(0, 0, 1280, 960)},
                  {12, Bounds(-640, 0, 1280, 960)},    {13, Bounds(0, -480, 1280, 960)},
                  {14, Bounds(-640, -480, 1280, 960)}, {4, Bounds(0, 0, 640, 480)}};
  for (const Quarter& q : quarters) EXPECT_EQ(VideoPlace(640, 480, q.mode), q.place) << "mode " << q.mode;
}

// The frame number in the window's client: the whole frame, or camera 2 shown
// twice its size (mode 12).
int FrameInWindow(const std::string& png, int mode) {
  QImage image(QString::fromStdString(png));
  image = image.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return -1;
  const int scale = mode == 4 ? 1 : 2;
  return framestamp::ReadFrameNumberPacked(image.constBits(), static_cast<int>(image.bytesPerLine()), 4,
                                           image.width() * scale, image.height() * scale, 1);
}

class EnlargedWindow : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartPlayer();
    CreateViewerWindows({TViewerWindow::Form1, TViewerWindow::ListControl});
    ASSERT_TRUE(MakeRecording(File("trip.asf"), 20));
    ListControl->FPlayFilePath = UnicodeString(File("trip.asf"));
    ASSERT_GE(player->PrepareMedia(ListControl->FPlayFilePath), 0);
    player->ConfigureSeekbar();
  }
  // 100-ns units of a time.
  static int64_t Units(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
  }
  int64_t MainPosition() {
    Settle();
    LONGLONG pos = -1;
    player->FMediaSeeking->GetCurrentPosition(&pos);
    return pos;
  }
  int64_t WindowPosition() {
    OAFilterState s;
    Form1->FMediaControl->GetState(testsupport::kEventBoundMs, &s);
    LONGLONG pos = -1;
    Form1->FMediaSeeking->GetCurrentPosition(&pos);
    return pos;
  }
  // The frame number on show in the window, once it has painted one.
  int WindowFrame(int mode) {
    OAFilterState s;
    Form1->FMediaControl->GetState(testsupport::kEventBoundMs, &s);
    const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
    std::string png = keep ? std::string(keep) + "/enlarged-mode" + std::to_string(mode) + ".png" : File("form1.png");
    int frame = -1;
    vcl_test::ProcessUntil(
        [&] {
          frame = SaveControlImage(Form1, String(png)) ? FrameInWindow(png, mode) : -1;
          return frame >= 0;
        },
        testsupport::kEventBoundMs);
    return frame;
  }
};

TEST_F(EnlargedWindow, OpensAtThePlayersPositionUnscrambledAndGivesThePictureBack) {
  const int64_t at = 12LL * 10000000 + 2000000;
  ASSERT_GE(player->RunMedia(), 0);
  player->PauseMedia();
  player->HandleTrackbar(at);
  player->Panel9DblClick(nullptr);  // paused, so it opens
  ASSERT_TRUE(Form1->Showing);
  ASSERT_NE(Form1->FGraph, nullptr);
  EXPECT_FALSE(player->Panel9->Visible);
  EXPECT_FALSE(MainForm->ImageZoom1->Enabled);
  EXPECT_EQ(Form1->ClientWidth, 640);
  EXPECT_EQ(Form1->ClientHeight, 480);
  EXPECT_EQ(player->FHandOverPosition, at);
  EXPECT_EQ(WindowPosition(), at);
  EXPECT_EQ(WindowFrame(4), FrameAt(at)) << "the key frames are unscrambled";

  // The player's seek and step are mirrored.
  player->HandleTrackbar(5LL * 10000000);
  EXPECT_EQ(WindowPosition(), 5LL * 10000000);
  player->PlayNextFrame(true);
  EXPECT_EQ(WindowPosition(), 5LL * 10000000 + 2000000);

  // Camera 2 fills the client in mode 12.
  player->ShowChanel(12);
  Form1->ShowChanel(12);
  long l = 0, t = 0, w = 0, h = 0;
  Form1->FVideoWindow->GetWindowPosition(&l, &t, &w, &h);
  EXPECT_EQ(l, -640);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  EXPECT_EQ(WindowFrame(12), FrameAt(5LL * 10000000 + 2000000));
  player->ShowChanel(4);

  // The stop button's message shows the first frame, stopped.
  SendMessage(Form1->Handle, WM_FORM1_STOP, 1, 0);
  EXPECT_EQ(WindowPosition(), 0);

  Form1->Close();
  EXPECT_FALSE(Form1->Showing);
  EXPECT_EQ(Form1->FGraph, nullptr);
  EXPECT_EQ(Form1->FMediaControl, nullptr);
  EXPECT_EQ(Form1->FDataDecoder, nullptr) << "the data decoder goes with the graph";
  EXPECT_TRUE(player->Panel9->Visible);
  EXPECT_TRUE(MainForm->ImageZoom1->Enabled);
  EXPECT_EQ(Frame(), FrameAt(5LL * 10000000 + 2000000)) << "the main picture is back";
}

TEST_F(EnlargedWindow, OpensWhilePlayingAndFollowsPlayAndPause) {
  using Clock = std::chrono::steady_clock;
  ASSERT_GE(player->RunMedia(), 0);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return MainPosition() >= 3000000; }, testsupport::kEventBoundMs))
      << "the player plays";
  const auto opening = Clock::now();
  player->Panel9DblClick(nullptr);
  const int64_t openedIn = Units(Clock::now() - opening);
  ASSERT_TRUE(Form1->Showing);
  OAFilterState s = 0;
  Form1->FMediaControl->GetState(testsupport::kEventBoundMs, &s);
  EXPECT_EQ(s, State_Running) << "initialising the data decoder again while the main graph streams";
  EXPECT_GE(WindowFrame(4), 0) << "a picture while running";
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return WindowPosition() >= player->FHandOverPosition + 3000000; },
                                     testsupport::kEventBoundMs))
      << "the window plays on";
  const auto pausing = Clock::now();
  player->PauseMedia();
  const int64_t pausedIn = Units(Clock::now() - pausing);
  Form1->FMediaControl->GetState(testsupport::kEventBoundMs, &s);
  EXPECT_EQ(s, State_Paused);
  // A play notice while paused pauses and does not move the window's graph.
  const int64_t before = WindowPosition();
  SendMessage(Form1->Handle, WM_FORM1_PLAY, 1, 0);
  EXPECT_EQ(WindowPosition(), before);
  EXPECT_EQ(WindowFrame(4), FrameAt(WindowPosition()));
  EXPECT_GT(WindowPosition(), player->FHandOverPosition) << "it ran on from the hand-over";
  // Two graphs, each on its own clock: the window's starts at the hand-over
  // position while the main graph runs on, so it is behind by at most the time
  // its opening took, and it gains at most the moment between the two pauses
  // (a frame's time either way for the clocks' steps), however busy the machine.
  const int64_t mainPosition = MainPosition(), frame = 10000000 / 15;
  EXPECT_LE(mainPosition - WindowPosition(), openedIn + frame);
  EXPECT_GE(mainPosition - WindowPosition(), -(pausedIn + frame));
  EXPECT_EQ(Frame(), FrameAt(mainPosition));

  // Closed while stopped: the next double-click opens it again.
  player->ImageStopClick(nullptr);
  Form1->Close();
  EXPECT_TRUE(player->FStopClicked);
  player->Panel9DblClick(nullptr);
  EXPECT_TRUE(Form1->Showing);
  Form1->Close();
}

TEST_F(EnlargedWindow, FollowsTheNextFileAlsoWhenTheMainGraphGetsNoReaderForIt) {
  ASSERT_TRUE(MakeRecording(File("next.asf"), 4));
  ASSERT_GE(player->RunMedia(), 0);
  player->PauseMedia();
  player->Panel9DblClick(nullptr);
  ASSERT_TRUE(Form1->Showing);
  media::failpoints::FailAddFilter(playnames::SourceFilter, E_FAIL);
  const HRESULT hr = player->RenderWMFile(UnicodeString(File("next.asf")));
  media::failpoints::ClearFailures();
  EXPECT_EQ(hr, PLAY_E_NOSOURCE);
  EXPECT_FALSE(player->FFileLoaded);
  ASSERT_NE(Form1->FMediaSeeking, nullptr);
  LONGLONG length = 0;
  Form1->FMediaSeeking->GetDuration(&length);
  EXPECT_EQ(length, 4LL * 10000000) << "the window's graph is on the new file";
  Form1->Close();
}

TEST_F(EnlargedWindow, FrameDoubleClicksFillTheScreenAndGiveThePlaceBack) {
  player->PauseMedia();
  player->HandleTrackbar(10000000);
  player->FStopClicked = true;
  player->Panel9DblClick(nullptr);
  ASSERT_TRUE(Form1->Showing);
  const TRect before = Bounds(Form1->Left, Form1->Top, Form1->Width, Form1->Height);
  Form1->Perform(WM_NCLBUTTONDBLCLK, 2, 0);
  EXPECT_TRUE(Form1ScreenFilled);
  EXPECT_EQ(Form1->BorderStyle, bsSingle);
  EXPECT_EQ(Form1->Height, Screen->WorkAreaHeight);
  Form1->Perform(WM_NCLBUTTONDBLCLK, 2, 0);
  EXPECT_FALSE(Form1ScreenFilled);
  EXPECT_EQ(Form1->BorderStyle, bsSizeable);
  EXPECT_EQ(Bounds(Form1->Left, Form1->Top, Form1->Width, Form1->Height), before);
  // Minimise shrinks it to its smallest size on the screen instead.
  Form1->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(Form1->Showing);
  EXPECT_EQ(Form1->Width, 86);
  EXPECT_EQ(Form1->Height, 126);
  Form1->Close();
}

}  // namespace
}  // namespace playertest
