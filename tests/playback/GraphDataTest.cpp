// The chart strip's curves and cursor: gap colouring, the speed axis's growth
// and cap, pulse values, zero coefficients, unreadable speeds, containers not
// yet loaded, the paging of the time axis, and a synthesized trip through the
// recording reader and the background loader, with screenshots.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vcl/QtBridge.h>
#include <vcl/Screenshot.h>

#include "GraphFixture.h"
#include "recording/DataLoad.h"
#include "recording/GetGPSFromASF.h"
#include "shellcore/SystemUtils.h"

namespace {

// Writes the setting that, in these tests, makes SetGraphData take speed from the pulse records
// (1) or from the GPS speed text (0).
void UseSpeedPulses(bool pulses) {
  TIniFile(apppaths::ViewerIni()).WriteInteger(viewerini::SectionSystem, viewerini::KeyShowSpeedSet, pulses ? 1 : 0);
}

// The gap is measured from the previous record, the first one from time 0: 1800 and 1000 later
// stay lime, 1801 later turns black, a step back (6401 to 5000) is black too, and 1000 after it
// (6000) is lime again.
TEST_F(GraphTest, APointAfterAGapOfAtLeast1801MsIsDrawnInTheGapColour) {
  Create();
  struct Case {
    const char* name;
    int time;
    TColor color;
  } cases[] = {
      {"first at 1800 joins time 0", 1800, clLime},
      {"1000 later", 2800, clLime},
      {"1800 later", 4600, clLime},
      {"1801 later", 6401, clBlack},
      {"a step back in time", 5000, clBlack},
      {"then 1000 later", 6000, clLime},
  };
  // Each time gets a GPS speed and an engine record; Id(40, 20) supplies the coefficients the
  // engine values need.
  Records r;
  for (const Case& c : cases) r.Gps(c.time, "30").Engine(c.time, 10);
  r.Id(40, 20);
  GraphControl->SetGraphData(r.get());
  for (TChartSeries* curve : {Curve(graphseries::Speed), Curve(graphseries::Engine)}) {
    ASSERT_EQ(curve->Count(), 6);
    // Speed is lime and engine maroon when joined; a gap point is black on both.
    const TColor own = curve == Curve(graphseries::Speed) ? clLime : clMaroon;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(cases[i].name);
      EXPECT_EQ(curve->ValueColor[i], cases[i].color == clLime ? own : clBlack);
      EXPECT_EQ(Ms(curve->XValues->Value[i]), cases[i].time);
    }
  }
  // A first record at 1801 ms is already a gap; G curves have no gap rule.
  GraphControl->ClearGraph();
  Records late;
  late.Gps(1801, "30").G(1801, 0.1f, 0.2f, 0.3f).G(9000, 0.1f, 0.2f, 0.3f);
  GraphControl->SetGraphData(late.get());
  // A first record at 1801 ms is 1801 after time 0, so it is black; the G record at 9000 ms, 7199
  // ms after the one before, still keeps its curve's colour.
  EXPECT_EQ(Curve(graphseries::Speed)->ValueColor[0], clBlack);
  EXPECT_EQ(Curve(graphseries::UpDown)->ValueColor[1], clAqua);
  EXPECT_EQ(Curve(graphseries::LeftRight)->ValueColor[1], clYellow);
  EXPECT_EQ(Curve(graphseries::FrontBack)->ValueColor[0], clRed);
  EXPECT_FLOAT_EQ(static_cast<float>(Curve(graphseries::FrontBack)->YValues->Value[1]), 0.3f);
}

// The speed maximum follows the fastest point, from 125 up to a cap of 200. The engine is drawn on
// that scale: 1500 rpm x 125 / 6250 = 30, x 150 / 6250 = 36, x 200 / 6250 = 48.
TEST_F(GraphTest, TheSpeedAxisGrowsWithTheFastestPointUpTo200) {
  Create();
  struct Case {
    const char* name;
    const char* speed;
    double max;
    double engineAt1500Rpm;
  } cases[] = {
      {"100 km/h keeps 125", "100", 125, 30},
      {"150 km/h gives 150", "150", 150, 36},
      {"250 km/h stops at 200", "250", 200, 48},
      {"an empty speed counts 0", "", 125, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphControl->ClearGraph();
    Records r;
    // An empty speed still makes a point (count 2) and counts as 0, so the maximum stays 125.
    r.Id(40, 20).Gps(0, "10").Gps(1000, c.speed).Engine(0, 50);  // 50 pulses, k = 20: 1500 rpm
    GraphControl->SetGraphData(r.get());
    EXPECT_DOUBLE_EQ(GraphControl->ChartSD->LeftAxis->Maximum, c.max);
    EXPECT_DOUBLE_EQ(GraphControl->ChartSD->LeftAxis->Minimum, -2);
    ASSERT_EQ(Curve(graphseries::Speed)->Count(), 2);
    EXPECT_DOUBLE_EQ(Curve(graphseries::Engine)->YValues->Value[0], c.engineAt1500Rpm);
  }
}

// With pulse speeds, 10 pulses give 14 km/h, and a zero coefficient leaves its own curve without
// points, with nothing logged.
TEST_F(GraphTest, PulseSpeedsRoundAndAZeroCoefficientPlotsNothing) {
  Create();
  UseSpeedPulses(true);
  struct Case {
    const char* name;
    float speedCoef, engineCoef;
    int speedPoints, enginePoints;
    double speed;
  } cases[] = {
      {"10 pulses at 2548 per km: 14 km/h", 40, 20, 2, 2, 14},
      {"zero speed coefficient", 0, 20, 0, 2, 0},
      {"zero engine coefficient", 40, 0, 2, 0, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphControl->ClearGraph();
    Records r;
    r.Id(c.speedCoef, c.engineCoef).Pulses(0, 10).Pulses(1000, 10).Engine(0, 50).Engine(1000, 50);
    // The single G record shows that the G curves are drawn whatever the coefficients are.
    r.G(0, 0, 0, 0);
    GraphControl->SetGraphData(r.get());
    EXPECT_EQ(Curve(graphseries::Speed)->Count(), c.speedPoints);
    EXPECT_EQ(Curve(graphseries::Engine)->Count(), c.enginePoints);
    EXPECT_EQ(Curve(graphseries::UpDown)->Count(), 1);
    if (c.speedPoints) {
      EXPECT_DOUBLE_EQ(Curve(graphseries::Speed)->YValues->Value[0], c.speed);
    }
  }
  // A zero coefficient is not an error: nothing is logged.
  EXPECT_TRUE(log.Errors().empty());
}

// The unreadable "x7" gets no point, but the points around it stay.
TEST_F(GraphTest, AnUnreadableSpeedSkipsItsPointOnly) {
  Create();
  Records r;
  r.Id(40, 20).Gps(0, "12.5").Gps(1000, "x7").Gps(2000, "30").G(0, 0, 0, 0).Engine(0, 50);
  GraphControl->SetGraphData(r.get());
  TChartSeries* speed = Curve(graphseries::Speed);
  ASSERT_EQ(speed->Count(), 2);
  EXPECT_DOUBLE_EQ(speed->YValues->Value[0], 12.5);
  EXPECT_DOUBLE_EQ(speed->YValues->Value[1], 30);
  // The skipped point doesn't count as drawn, so 30 km/h comes 2000 ms after the 0 ms point, at
  // least 1801, and is black.
  EXPECT_EQ(speed->ValueColor[1], clBlack);  // 2000 ms after the last point drawn
  EXPECT_EQ(Curve(graphseries::UpDown)->Count(), 1);
  EXPECT_EQ(Curve(graphseries::Engine)->Count(), 1);
  EXPECT_TRUE(log.Errors().empty());
}

// Without Id there are no pulse coefficients: the GPS and G points are drawn, the engine curve
// gets none, and exactly one error starting with the handler's name is logged.
TEST_F(GraphTest, WithoutAnIdentityRecordThePulseValuesFailAndAreLogged) {
  Create();
  Records r;
  r.Gps(0, "20").G(0, 0, 0, 0).Engine(0, 50);
  GraphControl->SetGraphData(r.get());
  // GPS speed and G are drawn, the engine stops at its first record.
  EXPECT_EQ(Curve(graphseries::Speed)->Count(), 1);
  EXPECT_EQ(Curve(graphseries::UpDown)->Count(), 1);
  EXPECT_EQ(Curve(graphseries::Engine)->Count(), 0);
  ExpectOneError("TGraphControl::SetGraphData ERROR:");
}

// Records before the first picture (a recording with a preroll, its records put
// on the pictures' time) are off the time axis: every curve starts at 0, and
// its first point there is no gap.
TEST_F(GraphTest, RecordsBeforeTheFirstPictureAreLeftOut) {
  Create();
  Records r;
  r.Id(40, 20);
  // Records at -3100 and -1 are dropped; those at 0 and 1000 remain on each of the five curves.
  for (int time : {-3100, -1, 0, 1000}) r.Gps(time, "30").Engine(time, 10).G(time, 0.1f, 0.2f, 0.3f);
  GraphControl->SetGraphData(r.get());
  for (int curve :
       {graphseries::Speed, graphseries::Engine, graphseries::UpDown, graphseries::LeftRight, graphseries::FrontBack}) {
    SCOPED_TRACE("curve " + std::to_string(curve));
    ASSERT_EQ(Curve(curve)->Count(), 2);
    EXPECT_EQ(Ms(Curve(curve)->XValues->Value[0]), 0);
    EXPECT_EQ(Ms(Curve(curve)->XValues->Value[1]), 1000);
  }
  // The point at 0 is 0 ms from time 0, so it keeps its own colour rather than the gap colour.
  EXPECT_EQ(Curve(graphseries::Speed)->ValueColor[0], clLime);
  EXPECT_EQ(Curve(graphseries::Engine)->ValueColor[0], clMaroon);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(GraphTest, AContainerNotLoadedOrNullChangesNothing) {
  Create();
  Records loaded;
  loaded.Gps(0, "20").Gps(1000, "22");
  GraphControl->SetGraphData(loaded.get());
  Records filling;
  filling.Gps(0, "99");
  // m_Loaded false marks a container that is still being filled; SetGraphData must skip it, as it
  // skips null.
  filling.get()->m_Loaded = false;
  GraphControl->SetGraphData(filling.get());
  GraphControl->SetGraphData(nullptr);
  ASSERT_EQ(Curve(graphseries::Speed)->Count(), 2);
  EXPECT_DOUBLE_EQ(Curve(graphseries::Speed)->YValues->Value[0], 20);
}

// The zoom index picks the span and the page holding the position; for example 61000 ms at 60 s
// gives 60000..120000, and 299900 ms at 10 s gives 290000..300000.
TEST_F(GraphTest, TheCursorPagesTheTimeAxisWhenItLeavesThePage) {
  Create();
  struct Case {
    const char* name;
    int zoomIndex;
    long long pageMin, pageMax;  // before
    long long pos;
    long long newMin, newMax;
  } cases[] = {
      {"3 s span: 4.5 s pages to 3..6", 0, 0, 3000, 4500, 3000, 6000},
      {"60 s span: 61 s pages to 60..120", 3, 0, 60000, 61000, 60000, 120000},
      {"60.05 s counts as the first minute", 3, 0, 60000, 60050, 0, 60000},
      {"60 s on the end keeps the page", 3, 0, 60000, 60000, 0, 60000},
      {"0 on the start keeps the page", 3, 0, 60000, 0, 0, 60000},
      {"a jump back pages back", 3, 240000, 300000, 5000, 0, 60000},
      {"past 215 s of a 300 s recording", 3, 180000, 240000, 250000, 240000, 300000},
      {"10 s span at 299.9 s", 1, 0, 10000, 299900, 290000, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphControl->FXZoomIndex = c.zoomIndex;
    // Minimum goes to 0 first so the new maximum is never set below the old minimum, for example
    // when leaving the page 240000..300000.
    TimeAxis()->Minimum = 0.0;
    TimeAxis()->Maximum = MsecToTime(static_cast<uint32_t>(c.pageMax));
    TimeAxis()->Minimum = MsecToTime(static_cast<uint32_t>(c.pageMin));
    GraphControl->SetPos(c.pos);
    EXPECT_EQ(GraphControl->FLastPos, c.pos);
    EXPECT_EQ(Ms(TimeAxis()->Minimum), c.newMin);
    EXPECT_EQ(Ms(TimeAxis()->Maximum), c.newMax);
    // The cursor is a vertical line: two points at the position, from 200 down to -100, in white.
    TChartSeries* cursor = Curve(graphseries::Cursor);
    ASSERT_EQ(cursor->Count(), 2);
    EXPECT_EQ(Ms(cursor->XValues->Value[0]), c.pos);
    EXPECT_EQ(Ms(cursor->XValues->Value[1]), c.pos);
    EXPECT_DOUBLE_EQ(cursor->YValues->Value[0], 200);
    EXPECT_DOUBLE_EQ(cursor->YValues->Value[1], -100);
    EXPECT_EQ(cursor->ValueColor[1], clWhite);
  }
  // A position the time axis cannot show is logged; the cursor is gone.
  GraphControl->SetPos(-1);
  EXPECT_EQ(Curve(graphseries::Cursor)->Count(), 0);
  ExpectOneError("TGraphControl::SetPos ERROR:");
}

TEST_F(GraphTest, ReadoutsShowTheTextGiven) {
  Create();
  GraphControl->SetSpeedVal("42");
  GraphControl->SetEnjinVal("1500");
  EXPECT_EQ(GraphControl->IdxSpeedVal->Caption(), UnicodeString(u"42"));
  EXPECT_EQ(GraphControl->IdxEnjinVal->Caption(), UnicodeString(u"1500"));
  // The number's right edge stays put as the text grows and shrinks.
  const int right = GraphControl->IdxSpeedVal->Left + GraphControl->IdxSpeedVal->Width;
  GraphControl->SetSpeedVal("142");
  EXPECT_EQ(GraphControl->IdxSpeedVal->Left + GraphControl->IdxSpeedVal->Width, right);
  GraphControl->SetSpeedVal("");
  EXPECT_TRUE(GraphControl->IdxSpeedVal->Caption().IsEmpty());
}

// ---------------------------------------------------------------------------
// A synthesized trip

// A recording of `seconds` with a small picture (the chart needs its telemetry only).
std::string Trip(const std::string& dir, const std::string& name, int seconds, std::vector<std::string> more = {}) {
  // An 80x48 picture at 2 fps keeps the recording small, since the chart reads only the telemetry.
  std::vector<std::string> args = {"--seconds", std::to_string(seconds), "--size", "80x48", "--fps", "2"};
  args.insert(args.end(), more.begin(), more.end());
  return MakeRecording(dir, name, args);
}

// Fills the container the way the reader does; m_Loaded must be set, since SetGraphData skips a
// container that is not loaded.
void Read(const std::string& path, TAsfFileInfo& info) {
  info.Clear();
  info.m_FileName = UnicodeString::FromUtf8(path);
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.GetGpsInfo(info.m_FileName, &info), 0);
  info.m_Loaded = true;
}

TEST_F(GraphTest, ASynthesizedTripDrawsItsRecordsAndTheCursorFollowsToTheEnd) {
  Create();
  TAsfFileInfo info;
  Read(Trip(log.app().path(), "trip.asf", 300), info);
  GraphControl->SetGraphData(&info);
  // One point per record; the trip's speeds as written.
  ASSERT_EQ(Curve(graphseries::Speed)->Count(), info.m_GpsInfoList->Count());
  ASSERT_EQ(Curve(graphseries::UpDown)->Count(), info.m_GSensorInfoList->Count());
  ASSERT_EQ(Curve(graphseries::Engine)->Count(), info.m_EncntInfoList->Count());
  // At least 299 GPS records make index 299 below valid.
  ASSERT_GE(info.m_GpsInfoList->Count(), 299);
  for (int i : {0, 10, 150, 299}) {
    TGpsInfo* g = info.m_GpsInfoList->Item(i);
    EXPECT_EQ(Ms(Curve(graphseries::Speed)->XValues->Value[i]), g->m_Time);
    EXPECT_FLOAT_EQ(static_cast<float>(Curve(graphseries::Speed)->YValues->Value[i]),
                    StrToFloat(UnicodeString(g->m_Speed)));
    // The sampled points keep lime, so none of them is 1801 ms or more after the record before it.
    EXPECT_EQ(Curve(graphseries::Speed)->ValueColor[i], clLime);
  }
  // Engine: trunc((e x 60 / 2 + 0.5) x 125 / 6250) at the default coefficient 20.
  TEncntInfo* e = info.m_EncntInfoList->Item(20);
  EXPECT_DOUBLE_EQ(Curve(graphseries::Engine)->YValues->Value[20],
                   std::trunc((e->m_EnginePulses * 60.0 / 2.0 + 0.5) * 125 / 6250));
  // At the 60 s span the page starts at the whole minute below the position: 61000 gives 60000,
  // 216000 gives 180000, 299000 gives 240000.
  for (long long pos : {0LL, 30000LL, 61000LL, 216000LL, 299000LL}) {
    GraphControl->SetPos(pos);
    EXPECT_EQ(Ms(Curve(graphseries::Cursor)->XValues->Value[0]), pos);
    EXPECT_EQ(Ms(TimeAxis()->Minimum), pos / 60000 * 60000) << pos;
  }
}

// The trip has pulse records, but with a zero speed coefficient and pulse speeds chosen, the speed
// curve stays empty while the engine gets every record.
TEST_F(GraphTest, ATripWithAZeroSpeedCoefficientShowsNoPulseSpeed) {
  Create();
  UseSpeedPulses(true);
  TAsfFileInfo info;
  Read(Trip(log.app().path(), "zero.asf", 20, {"--speed-coef", "0"}), info);
  ASSERT_GT(info.m_SpcntInfoList->Count(), 0);
  GraphControl->SetGraphData(&info);
  EXPECT_EQ(Curve(graphseries::Speed)->Count(), 0);
  EXPECT_EQ(Curve(graphseries::Engine)->Count(), info.m_EncntInfoList->Count());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(GraphTest, ASettingsReloadDuringALoadNeverReadsAHalfFilledContainer) {
  Create();
  const std::string path = Trip(log.app().path(), "long.asf", 600);
  TAsfFileInfo info;
  TDataLoad loader;
  // The player's answer handling: the loaded container goes to the chart.
  TForm* player = new TForm(Application);
  bool answered = false;
  player->SetMessageHandler(WM_GINFO_LOADED, [&](TMessage&) {
    answered = true;
    GraphControl->SetGraphData(&info);
  });
  player->SetMessageHandler(WM_GINFO_LOAD_ERROR, [&](TMessage&) { answered = true; });
  GraphControl->ClearGraph();
  // m_Loaded stays false until the worker finishes, which is what keeps SetGraphData off the
  // container while it fills.
  info.m_Loaded = false;
  info.m_FileName = UnicodeString::FromUtf8(path);
  ASSERT_TRUE(loader.NotifyLoadGInfo(&info, player->Handle));
  // The settings dialog's reload while the worker fills the container.
  GraphControl->ClearGraph();
  GraphControl->InitGraph();
  // The reload's SetGraphData runs while the worker may still be filling the container; it must
  // find it either not loaded or complete.
  GraphControl->SetGraphData(&info);
  const int early = Curve(graphseries::Speed)->Count();
  // Events are pumped until either answer arrives, bounded by kEventBoundMs.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return answered; }, testsupport::kEventBoundMs));
  const int full = info.m_GpsInfoList->Count();
  EXPECT_GE(full, 599);
  // A half-filled container would give a count between 0 and full.
  EXPECT_TRUE(early == 0 || early == full) << early;
  EXPECT_EQ(Curve(graphseries::Speed)->Count(), full);
}

// Pictures a person can look at: CORVALEN_SCREENSHOT_DIR keeps them.
TEST_F(GraphTest, ScreenshotsOfTheChartPanelShowCurvesAndCursor) {
  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  const std::string dir = keep ? std::string(keep) : log.app().path();
  std::filesystem::create_directories(dir);
  // A 130 s trip, so at 60 s the 75000 ms position lies on the second page.
  const std::string path = Trip(log.app().path(), "shot.asf", 130, {"--cruise", "80"});
  for (int layoutClass = 0; layoutClass < 3; ++layoutClass) {
    SCOPED_TRACE("class " + std::to_string(layoutClass));
    vcl_test::ResetApplication();
    Create(layoutClass);
    MainForm->Show();
    TAsfFileInfo info;
    Read(path, info);
    GraphControl->SetGraphData(&info);
    struct Shot {
      const char* name;
      long long pos;
      int zoomSteps;  // presses of the time plus button first
    } shots[] = {{"a", 20000, 0}, {"b", 75000, 0}, {"c", 75000, 1}};
    for (const Shot& s : shots) {
      // Only shot c presses plus, once, going to the 30 s span before the cursor is placed.
      for (int i = 0; i < s.zoomSteps; ++i) GraphControl->BitBtnXBigClick(nullptr);
      GraphControl->SetPos(s.pos);
      GraphControl->SetSpeedVal("61");
      GraphControl->SetEnjinVal("2100");
      const std::string file = dir + "/chart-class" + std::to_string(layoutClass) + "-" + s.name + ".png";
      // The panel saved as PNG is read back; its width must match the panel's.
      ASSERT_TRUE(SaveControlImage(MainForm->PanelGraph, String(file)));
      QImage image(QString::fromStdString(file));
      ASSERT_EQ(image.width(), MainForm->PanelGraph->Width);
      // Inside the front chart: the speed curve (lime) and the cursor (white).
      TChart* sd = GraphControl->ChartSD;
      int lime = 0, whiteColumns = 0;
      // Counts pure lime pixels and the columns more than half white inside the front chart; the
      // cursor's pen is 2 wide, so 1 to 3 such columns are accepted.
      for (int x = sd->Left; x < sd->Left + sd->Width; ++x) {
        int white = 0;
        for (int y = sd->Top; y < sd->Top + sd->Height; ++y) {
          QColor c = image.pixelColor(x, y);
          if (c == QColor(0, 255, 0)) ++lime;
          if (c == QColor(255, 255, 255)) ++white;
        }
        if (white > sd->Height / 2) ++whiteColumns;
      }
      EXPECT_GT(lime, 20) << s.name;
      EXPECT_GE(whiteColumns, 1) << s.name;
      EXPECT_LE(whiteColumns, 3) << s.name;
    }
  }
}

}  // namespace
