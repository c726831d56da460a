// The contact-lamp panel: its layout per screen class, names and colours from
// the settings file, and the lamps following the play position over the
// player's records (handmade ones for the rules, a synthesized trip's "$PIN"
// lines through the loader for the drive, a switch of recordings).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include <rtl/SysUtils.h>
#include <vcl/QtBridge.h>
#include <vcl/Screenshot.h>
#include <vcl/TestHook.h>
#include <win/Handles.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "playback/SettenControl.h"
#include "recording/AsfFileInfo.h"
#include "recording/DataLoad.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

constexpr TColor Green = TColor(65280);
constexpr TColor White = TColor(16777215);
const char16_t* const Japanese[4] = {u"接点1", u"接点2", u"接点3", u"接点4"};

void WriteSettings(const std::string& icon, const UnicodeString& systemLines) {
  testsupport::WriteFileBytes(icon + "view", AnsiString(UnicodeString("[SYSTEM]\r\n") + systemLines).str());
}

// The pixel a person sees in the middle of a lamp.
QColor Seen(TShape* lamp) {
  TBitmap shot;
  CaptureControl(SettenControl, &shot);
  return QColor(vcl_qt::Image(&shot).pixel(lamp->Left + lamp->Width / 2, lamp->Top + lamp->Height / 2));
}

// ---------------------------------------------------------------------------
// Layout, names and colours (no player: the lamps are not refreshed)

class SettenPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetViewerState(); }
  void TearDown() override { ResetViewerState(); }
  void Create(int layoutClass) {
    const int w = LayoutTable[layoutClass].ClientWidth + LayoutMargin;
    const int h = LayoutTable[layoutClass].ClientHeight + LayoutMargin;
    vcl_test::SetScreenSize(w, h + 40, Rect(0, 0, w, h));
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SettenControl});
    SettenControl->TimerSetten->Enabled = false;
    MainForm->Show();
  }
  AppFolder app;
};

TEST_F(SettenPanelTest, LayoutAndFontsFollowTheScreenClass) {
  struct Case {
    int layoutClass;
    int width, height;             // the panel
    int headerLeft, headerTop;     // Label1
    int nameLeft, firstTop, step;  // Label2..5 and the lamps' tops
    int lampLeft, lampWidth, lampHeight;
    int headerFont, shortFont, longFont;
  } cases[] = {
      {0, 202, 214, 14, 24, 28, 70, 35, 140, 40, 21, 16, 12, 10},
      {1, 168, 178, 12, 20, 24, 58, 29, 120, 33, 17, 14, 10, 8},
      {2, 126, 134, 9, 15, 18, 44, 22, 90, 25, 13, 12, 8, 6},
  };
  // Contact 1 has a 6-character name, 2 a 7-character one, 3 an empty one, 4 none.
  WriteSettings(app.icon(""), u"SETEN1=ブレーキ信号\r\nSETEN2=左ウインカー点\r\nSETEN3=\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.layoutClass));
    SetUp();
    Create(c.layoutClass);
    ASSERT_EQ(SettenControl->Parent, MainForm->PanelSetten);
    EXPECT_EQ(SettenControl->Width, c.width);
    EXPECT_EQ(SettenControl->Height, c.height);
    EXPECT_EQ(SettenControl->Label1->Left, c.headerLeft);
    EXPECT_EQ(SettenControl->Label1->Top, c.headerTop);
    EXPECT_EQ(SettenControl->Label1->Font->Size, c.headerFont);
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE("contact " + std::to_string(n + 1));
      TLabel* name = SettenControl->NameLabel(n);
      TShape* lamp = SettenControl->Lamp(n);
      EXPECT_EQ(name->Left, c.nameLeft);
      EXPECT_EQ(name->Top, c.firstTop + c.step * n);
      EXPECT_EQ(lamp->BoundsRect, Bounds(c.lampLeft, c.firstTop + c.step * n, c.lampWidth, c.lampHeight));
      EXPECT_EQ(lamp->Brush->Color, White) << "off at the start";
    }
    EXPECT_EQ(SettenControl->Label2->Caption, UnicodeString(u"1.ブレーキ信号"));
    EXPECT_EQ(SettenControl->Label2->Font->Size, c.shortFont);
    EXPECT_EQ(SettenControl->Label3->Caption, UnicodeString(u"2.左ウインカー点"));
    EXPECT_EQ(SettenControl->Label3->Font->Size, c.longFont);
    EXPECT_EQ(SettenControl->Label4->Caption, UnicodeString("3."));
    EXPECT_EQ(SettenControl->Label4->Font->Size, c.shortFont);
    EXPECT_EQ(SettenControl->Label5->Caption, UnicodeString("4.") + UnicodeString(Japanese[3]));
    const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
    if (keep) {
      std::filesystem::create_directories(keep);
      SaveControlImage(SettenControl,
                       String(std::string(keep) + "/lamps-class" + std::to_string(c.layoutClass) + ".png"));
    }
    TearDown();
  }
}

TEST_F(SettenPanelTest, ColoursAreBlueGreenRedAndBadNumbersTakeTheDefaults) {
  // 255 is red; 16711680 blue; "abc" and an empty value are no numbers.
  WriteSettings(app.icon(""),
                "SETEN1OFFCOLOR=255\r\nSETEN2OFFCOLOR=16711680\r\nSETEN3OFFCOLOR=abc\r\nSETEN4OFFCOLOR=\r\n"
                "SETEN1ONCOLOR=16711680\r\nSETEN2ONCOLOR=x\r\n");
  Create(0);
  EXPECT_EQ(SettenControl->FOffColor[0], TColor(255));
  EXPECT_EQ(SettenControl->FOffColor[1], TColor(16711680));
  EXPECT_EQ(SettenControl->FOffColor[2], White);
  EXPECT_EQ(SettenControl->FOffColor[3], White);
  EXPECT_EQ(SettenControl->FOnColor[0], TColor(16711680));
  EXPECT_EQ(SettenControl->FOnColor[1], Green);
  EXPECT_EQ(SettenControl->FOnColor[3], Green);
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(SettenControl->NameLabel(n)->Caption, IntToStr(n + 1) + u"." + UnicodeString(Japanese[n]));
  EXPECT_EQ(Seen(SettenControl->Shape1), QColor(255, 0, 0));
  EXPECT_EQ(Seen(SettenControl->Shape2), QColor(0, 0, 255));
  EXPECT_EQ(Seen(SettenControl->Shape3), QColor(255, 255, 255));
}

// ---------------------------------------------------------------------------
// The lamps over the player's records

class LampTest : public playertest::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    SettenControl = nullptr;
    StartPlayer();
    ASSERT_NE(player->FAsfFileInfo, nullptr);
    Application->CreateForm(SettenControl);
    SettenControl->TimerSetten->Enabled = false;
    info = player->FAsfFileInfo;
    // One pixel of the track bar stands for 16 units: every millisecond is a
    // whole number of pixels.
    MainForm->FTrackScale = 1.0 / 16;
  }
  void TearDown() override {
    PlayerTest::TearDown();
    SettenControl = nullptr;
  }

  // The thumb at t milliseconds, then one tick of the lamps' timer.
  void TickAt(int64_t ms) {
    MainForm->ImageTrack->Left = MainForm->FTrackMinX + static_cast<int>(ms * 10000 / 16);
    ASSERT_EQ(MainForm->GetTrackPos(), ms * 10000);
    SettenControl->TimerSettenTimer(nullptr);
  }
  void Record(int32_t ms, float p1, float p2, float p3, float p4) {
    auto* r = new TPinInfo();
    r->m_Time = ms;
    r->m_Pin1 = p1;
    r->m_Pin2 = p2;
    r->m_Pin3 = p3;
    r->m_Pin4 = p4;
    info->AddPinInfo(r);
  }
  // "1010": contact 1 and 3 on (ON colour), 2 and 4 off; "-" a lamp left as it was (marked blue).
  std::string Lamps() const {
    std::string s;
    for (int n = 0; n < 4; ++n) {
      TColor c = SettenControl->Lamp(n)->Brush->Color;
      s += c == SettenControl->FOnColor[n] ? '1' : c == SettenControl->FOffColor[n] ? '0' : '-';
    }
    return s;
  }
  void Mark() {
    for (int n = 0; n < 4; ++n) SettenControl->Lamp(n)->Brush->Color = clBlue;
  }
  // The recording's telemetry through the player's loader, as a new recording.
  void Load(const std::string& path) {
    info->m_Loaded = false;
    info->m_FileName = UnicodeString(path);
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return player->FDataLoad->NotifyLoadGInfo(info, player->Handle); },
                                       testsupport::kEventBoundMs));
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return info->m_Loaded.load(); }, testsupport::kEventBoundMs));
  }

  TAsfFileInfo* info = nullptr;
};

TEST_F(LampTest, TheRecordsOfTheLast999MillisecondsPaintTheLamps) {
  info->Clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Record(0, 0, 1, 0, 0);
  Record(2000, 0, 2, -1, nan);
  Record(5000, 1, 0, 1, 0);
  Record(8200, 1, 0, 0, 0);
  Record(8700, 0, 1, 0, 0);
  info->m_Loaded = true;
  SettenControl->ResetLamps();  // as the player does for each recording

  struct Step {
    const char* name;
    int64_t ms;
    bool markFirst;  // the lamps marked blue just before the tick
    const char* lamps;
  } steps[] = {
      {"position 0 turns every lamp off, then its record paints", 0, true, "0100"},
      {"999 ms after a record it still paints", 999, true, "0100"},
      {"1000 ms after, it is ignored and the lamps hold", 1000, true, "----"},
      {"any value but 0 is on, a value that is no number too", 2000, false, "0111"},
      {"a record stamped 5000 lights its lamps from 5000", 5000, false, "1010"},
      {"to 5999", 5999, true, "1010"},
      {"and is ignored from 6000 on", 6000, true, "----"},
      {"of two records in the window the later one decides", 8800, false, "0100"},
      {"the same position again repaints nothing", 8800, true, "----"},
      {"a move back to the start turns the lamps off first", 0, false, "0100"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.markFirst) Mark();
    TickAt(s.ms);
    EXPECT_EQ(Lamps(), s.lamps);
    EXPECT_EQ(SettenControl->FLastLampTime, s.ms);
  }

  // While the recording is not loaded nothing is painted and the position is
  // not taken, so the first tick after the load paints.
  info->m_Loaded = false;
  Mark();
  TickAt(5000);
  EXPECT_EQ(Lamps(), "----");
  EXPECT_EQ(SettenControl->FLastLampTime, 0);
  info->m_Loaded = true;
  TickAt(5000);
  EXPECT_EQ(Lamps(), "1010");

  // The timer itself runs every 200 ms.
  Mark();
  TickAt(5500);
  Mark();
  MainForm->ImageTrack->Left = MainForm->FTrackMinX + static_cast<int>(5600LL * 10000 / 16);
  SettenControl->TimerSetten->Enabled = true;
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return Lamps() == "1010"; }, testsupport::kEventBoundMs));
  SettenControl->TimerSetten->Enabled = false;

  // Without a record at the start, position 0 alone turns every lamp off.
  info->Clear();
  Record(5000, 1, 1, 1, 1);
  info->m_Loaded = true;
  TickAt(5000);
  ASSERT_EQ(Lamps(), "1111");
  TickAt(0);
  EXPECT_EQ(Lamps(), "0000");
}

TEST_F(LampTest, NewSettingsApplyAtOnceOnlyWithALoadedRecording) {
  info->Clear();
  Record(5000, 1, 0, 0, 0);
  info->m_Loaded = true;
  TickAt(5000);
  ASSERT_EQ(SettenControl->Shape1->Brush->Color, Green);

  // Red on, blue off, new names; no recording loaded: names change, lamps keep
  // their old colours.
  WriteSettings(app->icon(""),
                u"SETEN1=ブレーキ\r\nSETEN1ONCOLOR=255\r\nSETEN1OFFCOLOR=16711680\r\n"
                u"SETEN2OFFCOLOR=16711680\r\n");
  info->m_Loaded = false;
  SettenControl->reReadIniFile();
  EXPECT_EQ(SettenControl->Label2->Caption, UnicodeString(u"1.ブレーキ"));
  EXPECT_EQ(SettenControl->Shape1->Brush->Color, Green);
  EXPECT_EQ(SettenControl->Shape2->Brush->Color, White);

  // Loaded: the lamps are painted at once, also at the same position.
  info->m_Loaded = true;
  SettenControl->reReadIniFile();
  EXPECT_EQ(SettenControl->Shape1->Brush->Color, TColor(255));
  EXPECT_EQ(SettenControl->Shape2->Brush->Color, TColor(16711680));
  EXPECT_EQ(Seen(SettenControl->Shape1), QColor(255, 0, 0));
  EXPECT_EQ(Seen(SettenControl->Shape2), QColor(0, 0, 255));
}

// A recording written with a preroll (every time 3.1 s after its picture's):
// the player puts its records on the pictures' time when it takes the loader's
// answer. Loaded but not yet handed over they paint nothing and the position
// is not taken; the first tick after the hand-over paints what the same trip
// without a preroll shows.
TEST_F(LampTest, RecordsLoadedButNotYetOnThePicturesTimePaintNothing) {
  const std::string plain = File("plain.asf"), preroll = File("preroll.asf");
  const std::string options = " --quiet --seconds 10 --cameras 2 --size 160x120 --fps 5 ";
  ASSERT_EQ(playertest::Shell(playertest::Bin("asfgen") + options + "'" + plain + "'"), 0);
  ASSERT_EQ(playertest::Shell(playertest::Bin("asfgen") + options + "--preroll 3100 '" + preroll + "'"), 0);
  Load(plain);
  TickAt(4200);
  const std::string expected = Lamps();

  // As the player opens a recording: the lamps reset, the preroll read from its
  // header, the telemetry asked for.
  SettenControl->ResetLamps();
  const int64_t untaken = SettenControl->FLastLampTime;
  info->m_Loaded = false;
  info->m_FileName = UnicodeString(preroll);
  player->FPrerollMs = 3100;
  player->FTelemetryAwaited = true;
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return player->FDataLoad->NotifyLoadGInfo(info, player->Handle); },
                                     testsupport::kEventBoundMs));
  // The loader fills the container, then waits for the player to take its
  // answer: no message is handled here meanwhile.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return info->m_Loaded.load(); })) << "the loader never filled the container";
  Mark();
  TickAt(4200);
  EXPECT_EQ(Lamps(), "----") << "painted from records 3.1 s off their pictures";
  EXPECT_EQ(SettenControl->FLastLampTime, untaken);

  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return !player->FTelemetryAwaited; }, testsupport::kEventBoundMs));
  ASSERT_EQ(info->m_PinInfoList->Item(0)->m_Time, 0) << "the first record with the first picture";
  TickAt(4200);
  EXPECT_EQ(Lamps(), expected);
  EXPECT_EQ(SettenControl->FLastLampTime, 4200);
}

// A synthesized 300-second trip through the loader: brake (1), left (2) and
// right (3) indicators and the parking switch (4) in its 60-second cycle, also
// past 215 s; then another recording opened at the same position never shows
// the first one's lamps.
TEST_F(LampTest, FollowASynthesizedTripAndStartAgainWithTheNextRecording) {
  const std::string trip = File("trip.asf");
  const std::string cruising = File("cruising.asf");
  ASSERT_EQ(playertest::Shell(playertest::Bin("asfgen") +
                              " --quiet --seconds 300 --cameras 2 --size 160x120 --fps 5 '" + trip + "'"),
            0);
  ASSERT_EQ(playertest::Shell(playertest::Bin("asfgen") + " --quiet --seconds 30 --trip-offset 5 --cameras 2 " +
                              "--size 160x120 --fps 5 '" + cruising + "'"),
            0);
  Load(trip);
  ASSERT_EQ(info->m_PinInfoList->Count(), 300);

  struct Position {
    int64_t ms;
    const char* lamps;
  } drive[] = {
      {1500, "1001"},  {4200, "1000"},   {17500, "0010"},  {35000, "1100"},  {37999, "0100"},
      {56000, "1001"}, {215500, "1100"}, {250000, "0000"}, {276000, "0100"}, {299999, "1001"},
  };
  for (const Position& p : drive) {
    SCOPED_TRACE(std::to_string(p.ms) + " ms");
    TickAt(p.ms);
    EXPECT_EQ(Lamps(), p.lamps);
  }

  // Standing with the brake on at 1.5 s; then the player opens another
  // recording: every lamp goes off at once.
  TickAt(1500);
  ASSERT_EQ(Lamps(), "1001");
  hook->AnswerModal([](TCustomForm*) { return mrOk; });
  player->PlayFile(true);  // no list: no file to play, but the request is made
  EXPECT_EQ(Lamps(), "0000");
  // The next recording starts cruising (nothing on at 1.5 s): its first tick at
  // the same position paints from its records, not from the first one's.
  Load(cruising);
  TickAt(1500);
  EXPECT_EQ(SettenControl->FLastLampTime, 1500);
  EXPECT_EQ(Lamps(), "0000");
}

}  // namespace
