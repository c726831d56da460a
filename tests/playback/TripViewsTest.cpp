// A synthesized trip played through the real graph with every view: the chart
// cursor, the speed and engine readouts, the map's last CarMarker call (read
// back from the page) and the lamps follow the graph's position, also past
// 215 s of a 300 s recording, after a quick switch to another recording while
// one is loading, and for a recording whose coefficients are zero. The
// training sheet opened at a moment of the trip holds that moment's pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>

#include <browser/TestHook.h>
#include <rtl/IniFiles.h>
#include <vcl/Printers.h>
#include <vcl/Screenshot.h>
#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/SettenControl.h"
#include "recording/PulseRates.h"
#include "recordlist/ListControl.h"
#include "reports/KYTSheet.h"
#include "shellcore/Globals.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"
#include "tools/asfgen/FrameStamp.h"

namespace playertest {
namespace {

testsupport::TempDir* g_dir = nullptr;
std::string g_trip, g_zero;

class TripViews : public PlayerTest {
 protected:
  static void SetUpTestSuite() {
    g_dir = new testsupport::TempDir();
    g_trip = g_dir->file("trip.asf");
    g_zero = g_dir->file("zero.asf");
    if (!MakeRecording(g_trip, 300)) g_trip.clear();
    if (!MakeRecording(g_zero, 20, "--speed-coef 0 --engine-coef 0 --trip-offset 30")) g_zero.clear();
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
  }
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_FALSE(g_trip.empty() || g_zero.empty()) << "asfgen failed";
    data_ = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app->path() + "/data");
    cache_ = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app->path() + "/cache");
    testsupport::InstallMapPage(app->path() + "/Icon");
    // Speeds from the pulses.
    TIniFile(apppaths::ViewerIni()).WriteInteger(viewerini::SectionSystem, viewerini::KeyShowSpeedSet, 1);
    StartPlayer();
    CreateViewerWindows({TViewerWindow::MapControl, TViewerWindow::GraphControl, TViewerWindow::ListControl,
                         TViewerWindow::SettenControl});
    MainForm->Show();
    ASSERT_TRUE(vcl_test::ProcessUntil([] { return Page(u"typeof window.CarMarker") == u"\"function\""; },
                                       testsupport::kEventBoundMs));
  }
  static String Page(const char16_t* script) {
    String json;
    browser_test::RunScript(MapControl->EdgeBrowser1, script, json);
    return json;
  }
  // Opens a recording as the list does and waits for its telemetry.
  void Open(const std::string& path) {
    ListControl->FPlayFilePath = UnicodeString(path);
    ASSERT_TRUE(player->PlayFile(true));
  }
  static bool Loaded() { return PlayControl && MainForm->TimerGps->Enabled && PlayControl->FAsfFileInfo->m_Loaded; }
  // The graph sought to t (100-ns units), the thumb placed from the graph's
  // position, and one tick of every view.
  void At(int64_t t) {
    player->HandleTrackbar(t);
    Settle();
    player->ReadMediaPosition();
    MainForm->TimerGpsTimer(nullptr);
    SettenControl->TimerSettenTimer(nullptr);
  }
  static std::string Text(TLabel* l) { return UnicodeString(l->Caption).Utf8(); }

  // What the views must show for the thumb's position, from the records.
  struct Expected {
    std::string speed, engine, marker;
    TColor lamps[4];
  };
  static Expected Expect(int64_t ms) {
    TAsfFileInfo* info = PlayControl->FAsfFileInfo;
    Expected e;
    const int k = static_cast<int>(ms / 1000), d = static_cast<int>(ms % 1000);
    const TIdInfo* id = info->m_IdInfoList->Item(0);
    auto kmh = [&](int i) {
      return pulserates::SpeedKmh(info->m_SpcntInfoList->Item(i)->m_SpeedPulses, id->m_SpeedCoef);
    };
    // One record a second: up to 500 ms behind the mean with the one before
    // (integer division), else the record alone.
    std::optional<int> a = kmh(k);
    std::optional<int> v = a;
    if (d <= 500 && k > 0) {
      std::optional<int> b = kmh(k - 1);
      v = a && b ? std::optional<int>((*a + *b) / 2) : std::nullopt;
    }
    e.speed = v ? std::to_string(*v) : "";
    std::optional<double> rpm = pulserates::EngineRpm(info->m_EncntInfoList->Item(k)->m_EnginePulses, id->m_EngineCoef);
    e.engine = rpm ? std::to_string(static_cast<int>(std::trunc(*rpm + 0.5))) : "";
    const TGpsInfo* g = info->m_GpsInfoList->Item(k);
    UnicodeString script;
    if (CarMarkerScript(g->m_Latitude, g->m_Longitude, g->m_Course, script)) {
      // CarMarker(a, b,c, 'Y') as the page keeps it: [a,b,c,"Y"]
      std::string s = script.Utf8();
      s = s.substr(s.find('(') + 1);
      s.pop_back();
      std::string json = "[";
      for (char c : s)
        if (c != ' ') json += c == '\'' ? '"' : c;
      e.marker = json + "]";
    }
    const TPinInfo* pin = info->m_PinInfoList->Item(k);
    const float states[4] = {pin->m_Pin1, pin->m_Pin2, pin->m_Pin3, pin->m_Pin4};
    for (int n = 0; n < 4; ++n) e.lamps[n] = states[n] != 0 ? SettenControl->FOnColor[n] : SettenControl->FOffColor[n];
    return e;
  }
  void ExpectViewsAt(int64_t t) {
    SCOPED_TRACE("at " + std::to_string(t / 10000) + " ms");
    At(t);
    const int64_t ms = MainForm->GetTrackPos() / 10000;
    EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(t / 10000),
                static_cast<double>(MediaDuration / 10000) / (MainForm->FTrackMaxX - MainForm->FTrackMinX) + 1)
        << "the thumb follows the graph";
    EXPECT_EQ(GraphControl->FLastPos, ms) << "the chart cursor";
    Expected e = Expect(ms);
    EXPECT_EQ(Text(GraphControl->IdxSpeedVal), e.speed);
    EXPECT_EQ(Text(GraphControl->IdxEnjinVal), e.engine);
    const TGpsInfo* g = PlayControl->FAsfFileInfo->m_GpsInfoList->Item(static_cast<int>(ms / 1000));
    if (StrToDouble(g->m_Speed) >= 2.0) {
      EXPECT_EQ(Page(u"window.LastCarMarker").Utf8(), e.marker);
    }
    for (int n = 0; n < 4; ++n) EXPECT_EQ(SettenControl->Lamp(n)->Brush->Color, e.lamps[n]) << "lamp " << n + 1;
  }

  std::unique_ptr<testsupport::ScopedEnv> data_, cache_;
};

TEST_F(TripViews, EveryViewFollowsTheGraphAlsoPast215Seconds) {
  Open(g_trip);
  ASSERT_TRUE(vcl_test::ProcessUntil(&TripViews::Loaded, testsupport::kEventBoundMs));
  for (int64_t t : {12LL * 10000000 + 3000000, 100LL * 10000000 + 7000000, 216LL * 10000000 + 2000000,
                    250LL * 10000000 + 8000000, 286LL * 10000000 + 4000000, 20LL * 10000000 + 1000000})
    ExpectViewsAt(t);
}

TEST_F(TripViews, AQuickSwitchWhileLoadingShowsTheSecondRecordingWithItsZeroCoefficients) {
  Open(g_trip);
  Open(g_zero);  // while the first one's telemetry is still being read
  ASSERT_TRUE(vcl_test::ProcessUntil(&TripViews::Loaded, testsupport::kEventBoundMs));
  EXPECT_EQ(PlayControl->FAsfFileInfo->m_FileName, UnicodeString(g_zero));
  EXPECT_EQ(PlayControl->FAsfFileInfo->m_IdInfoList->Item(0)->m_SpeedCoef, 0.0f);
  ExpectViewsAt(5LL * 10000000 + 7000000);
  EXPECT_EQ(Text(GraphControl->IdxSpeedVal), "");
  EXPECT_EQ(Text(GraphControl->IdxEnjinVal), "");
  ExpectViewsAt(14LL * 10000000 + 2000000);
}

// A paused trip with every view on show: once what the pause and the views
// started has been drawn, nothing is painted again while nothing changes.
TEST_F(TripViews, AtRestNothingIsPainted) {
  Open(g_trip);
  ASSERT_TRUE(vcl_test::ProcessUntil(&TripViews::Loaded, testsupport::kEventBoundMs));
  ExpectViewsAt(40LL * 10000000 + 3000000);
  // Settled: a watch at rest without a paint (a window that keeps repainting never gets there).
  ASSERT_TRUE(vcl_test::ProcessUntil(
      [] {
        vcl_test::PaintCounter settling;
        return !vcl_test::ProcessUntil([&] { return settling.Count() > 0; }, testsupport::kAtRestMs);
      },
      testsupport::kEventBoundMs))
      << "the views never come to rest";
  vcl_test::PaintCounter painted;
  vcl_test::ProcessUntil([&] { return painted.Count() > 0; }, testsupport::kAtRestMs);
  std::string names;
  for (const String& name : painted.Painted()) {
    if (names.size() > 300) break;
    names += " " + UnicodeString(name).Utf8();
  }
  EXPECT_EQ(painted.Count(), 0) << "painted at rest:" << names;
}

// Pictures a person can look at: the whole main window at three moments of
// playback (CORVALEN_SCREENSHOT_DIR keeps them).
TEST_F(TripViews, ScreenshotsOfTheMainWindowDuringPlayback) {
  Open(g_trip);
  ASSERT_TRUE(vcl_test::ProcessUntil(&TripViews::Loaded, testsupport::kEventBoundMs));
  player->HandleTrackbar(20LL * 10000000);
  ASSERT_GE(player->RunMedia(), 0);
  player->Timer1->Enabled = true;
  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  for (int shot = 1; shot <= 3; ++shot) {
    // Plays on 1.5 s between the pictures.
    LONGLONG at = 0;
    ASSERT_TRUE(vcl_test::ProcessUntil(
        [&] { return player->FMediaSeeking->GetCurrentPosition(&at) == S_OK && at >= (200 + 15 * shot) * 1000000LL; },
        testsupport::kEventBoundMs))
        << "shot " << shot << ": the playback stands at " << at;
    std::string path = (keep ? std::string(keep) : app->path()) + "/playback-" + std::to_string(shot) + ".png";
    ASSERT_TRUE(SaveControlImage(MainForm, String(path)));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The video panel shows camera pictures, not the black of an empty panel.
    const TRect video = Bounds(MainForm->PanelVideo->Left, MainForm->PanelVideo->Top, MainForm->PanelVideo->Width,
                               MainForm->PanelVideo->Height);
    int lit = 0;
    for (int y = video.Top; y < video.Bottom; y += 8)
      for (int x = video.Left; x < video.Right; x += 8)
        if (qGray(image.pixel(x, y)) > 40) ++lit;
    EXPECT_GT(lit, 100) << "shot " << shot;
  }
  player->PauseMedia();
  EXPECT_GT(GraphControl->FLastPos, 20000) << "the cursor moved with the playback";
}

// The training sheet opened while the trip is paused at a moment: the still is
// the frame on show, the chart strip and the lamps are what the main window
// shows (with the strip's overlays), and the map page's own picture replaces
// the main window's snapshot. The window and its printed page are kept as
// pictures (CORVALEN_SCREENSHOT_DIR, CORVALEN_KEEP_PRINT).
TEST_F(TripViews, TheTrainingSheetHoldsTheMomentOnShow) {
  CreateViewerWindows({TViewerWindow::KYTControl});
  Open(g_trip);
  ASSERT_TRUE(vcl_test::ProcessUntil(&TripViews::Loaded, testsupport::kEventBoundMs));
  ExpectViewsAt(40LL * 10000000 + 3000000);
  const int frame = Frame();
  ASSERT_GE(frame, 0);
  // The views have repainted: a quiet watch without a paint.
  ASSERT_TRUE(vcl_test::ProcessUntil(
      [] {
        vcl_test::PaintCounter repainting;
        return !vcl_test::ProcessUntil([&] { return repainting.Count() > 0; }, testsupport::kQuietMs);
      },
      testsupport::kEventBoundMs))
      << "the views never come to rest";

  // The sheet button needs a selected row: the row of the recording on show.
  MainForm->ImageScreen4Click(nullptr);
  EXPECT_FALSE(KYTControl->Visible);
  ListControl->FCurrentRow = 0;
  ListControl->ListView1->Items->Add();
  ListControl->ListView1->ItemIndex = 0;
  const char drive = DriveLetter;
  DriveLetter = 'Q';  // no such drive
  MainForm->ImageScreen4Click(nullptr);
  EXPECT_FALSE(KYTControl->Visible);
  DriveLetter = drive;
  MainForm->ImageScreen4Click(nullptr);
  TKYTControl* k = KYTControl;
  ASSERT_TRUE(k->Visible);
  TGraphic* snapshot = k->ImageMap->Picture->Graphic;
  ASSERT_NE(snapshot, nullptr);
  {
    // The snapshot: the map panel as the main window shows it.
    TBitmap* copy = k->ImageMap->Picture->Bitmap;
    int shades = 0;
    for (int y = 0; y < copy->Height; y += 4)
      if (copy->Canvas->Pixels[copy->Width / 2][y] != copy->Canvas->Pixels[copy->Width / 2][0]) ++shades;
    EXPECT_GT(shades, 0) << "the map, not a blank";
    snapshot = k->ImageMap->Picture->Graphic;
  }

  // The still: the frame on show, with its stamp.
  ASSERT_TRUE(k->FStill && !k->FStill->Empty);
  TMemoryStream jpeg;
  k->FStill->SaveToStream(&jpeg);
  QImage still = QImage::fromData(QByteArray(static_cast<const char*>(jpeg.Memory()), static_cast<int>(jpeg.Size())))
                     .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(still.isNull());
  EXPECT_EQ(framestamp::ReadFrameNumberPacked(still.constBits(), static_cast<int>(still.bytesPerLine()), 4,
                                              still.width(), still.height(), 1),
            frame);
  EXPECT_NE(k->Image->Picture->Graphic, nullptr);

  // The chart strip: the chart's curves left of the overlays, the overlays at their places.
  TCanvas* g = k->ImageGraph->Picture->Bitmap->Canvas;
  int drawn = 0;
  for (int x = 0; x < 480; x += 2)
    for (int y = 0; y < k->ImageGraph->Height; y += 2) {
      const TColor c = g->Pixels[x][y];
      if (c != clBlack && c != clWhite) ++drawn;
    }
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(g->Pixels[540][20], clBlack);
  EXPECT_EQ(g->Pixels[630][116], TColor(RGB(255, 102, 0)));

  // The lamps: each lamp's colour at its place, less the panel's first 4 pixels.
  TCanvas* lamps = k->ImageSetten->Picture->Bitmap->Canvas;
  const int w = MainForm->PanelSetten->Width;
  for (int n = 0; n < 4; ++n) {
    TShape* lamp = SettenControl->Lamp(n);
    const TPoint centre =
        MainForm->PanelSetten->ScreenToClient(lamp->ClientToScreen(TPoint(lamp->Width / 2, lamp->Height / 2)));
    EXPECT_EQ(lamps->Pixels[(centre.X - 4) * w / (w - 4)][centre.Y], lamp->Brush->Color) << "lamp " << n + 1;
  }

  // The map page's picture arrives and replaces the snapshot.
  ASSERT_TRUE(
      vcl_test::ProcessUntil([&] { return k->ImageMap->Picture->Graphic != snapshot; }, testsupport::kEventBoundMs));
  TBitmap* map = k->ImageMap->Picture->Bitmap;
  EXPECT_EQ(map->Width, k->ImageMap->Width);
  EXPECT_EQ(map->Height, k->ImageMap->Height);
  int shades = 0;
  for (int y = 0; y < map->Height; y += 4)
    if (map->Canvas->Pixels[map->Width / 2][y] != map->Canvas->Pixels[map->Width / 2][0]) ++shades;
  EXPECT_GT(shades, 0) << "the page, not a blank";

  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  ASSERT_TRUE(SaveControlImage(k, String((keep ? std::string(keep) : app->path()) + "/kyt-sheet.png")));
  k->TxtName->Text = u"山田太郎";
  k->MemoContent->Text = u"片側一車線の道路を走行中、前方の交差点に歩行者がいる。";
  k->MemoDanger->Text = u"歩行者が急に横断する。";
  k->MemoDrive->Text = u"速度を落とし、いつでも止まれるようにする。";
  const std::string pdf = File("kyt.pdf");
  Printer()->OutputFileName = String(pdf);
  hook->AnswerPrint(true);
  k->BtnPrintClick(nullptr);
  Printer()->OutputFileName = u"";
  EXPECT_TRUE(FileExists(String(pdf)));
  if (const char* print = std::getenv("CORVALEN_KEEP_PRINT")) CopyFile(String(pdf), String(print), FALSE);
}

}  // namespace
}  // namespace playertest
