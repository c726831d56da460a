// One position tick on hand-made records: which records the speed readout
// takes (means by integer division, the 500/1000 ms windows, gaps, the end),
// the engine readout's 999 ms window, zero coefficients, and the map call with
// the stand-still limits and the search backwards after a jump, read back from
// the real map page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <browser/TestHook.h>
#include <rtl/IniFiles.h>
#include <vcl/TestHook.h>

#include "UiFixture.h"
#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "recording/AsfFileInfo.h"
#include "recording/TelemetryRecords.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

namespace {

// Speed pulses per second that read as that many km/h.
const float KmhCoef = 36000.0f / 637.0f;

// Each test builds only the main window and the chart window over a fresh log module; TearDown
// resets the viewer state before it deletes that module and puts the closed one in its place.
class MainFormSync : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MyLogModule = new TMyLogModule();
    SetWorkArea(1920, 1040);
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::GraphControl});
    // One pixel of thumb travel is one millisecond.
    MainForm->FTrackScale = 1.0 / 10000;
  }
  void TearDown() override {
    ResetViewerState();
    delete MyLogModule;
    MyLogModule = TMyLogModule::Closed();
    UiTest::TearDown();
  }
  // The tests pair 1 with pulse records and 0 with GPS records, so the value picks which records
  // feed the speed readout.
  static void SpeedFrom(int showSpeedSet) {
    TIniFile(apppaths::ViewerIni()).WriteInteger(viewerini::SectionSystem, viewerini::KeyShowSpeedSet, showSpeedSet);
  }
  // One tick at t ms, as after a load (every view refreshed).
  static void TickAt(TAsfFileInfo* info, int t, bool fresh = true) {
    // Resetting both to -1 keeps the tick from being skipped as an unchanged position and from
    // being held by the wait after a matched GPS record; passing false keeps the previous tick's
    // values, as a running playback would.
    if (fresh) {
      MainForm->FLastGraphPos = -1;
      MainForm->FLastGpsTime = -1;
    }
    // With the fixture's scale, t pixels past the track's left end are t ms, so a row's t is the
    // playback position.
    MainForm->ImageTrack->Left = MainForm->FTrackMinX + t;
    MainForm->SyncViews(info);
  }
  static std::string Speed() { return UnicodeString(GraphControl->IdxSpeedVal->Caption).Utf8(); }
  static std::string Engine() { return UnicodeString(GraphControl->IdxEnjinVal->Caption).Utf8(); }
};

TEST_F(MainFormSync, TheSpeedReadoutTakesTheRecordsAroundThePosition) {
  SpeedFrom(1);
  Records pulses;
  // Pulse counts go through KmhCoef, so a count of 14 reads as 14 km/h; the mean of 14 and 15 is
  // 29 / 2 = 14.
  pulses.Id(KmhCoef, 600).Pulses(0, 10).Pulses(1000, 14).Pulses(2000, 15);
  Records gap;
  gap.Id(KmhCoef, 600).Pulses(0, 30).Pulses(5000, 40);
  Records close;
  close.Id(KmhCoef, 600).Pulses(0, 30).Pulses(1500, 40);
  struct Row {
    const char* name;
    TAsfFileInfo* info;
    int t;
    const char* shown;
  } rows[] = {
      {"first record alone", pulses.get(), 500, "10"},
      {"1000 ms behind: alone", pulses.get(), 1000, "10"},
      {"mean of records 1 and 0", pulses.get(), 1400, "12"},
      {"501 ms behind: alone", pulses.get(), 1600, "14"},
      {"mean 14 and 15 is 14", pulses.get(), 2500, "14"},
      {"1500 ms past the last: empty", pulses.get(), 3500, ""},
      {"a gap of more than 1999 ms: empty", gap.get(), 2500, ""},
      {"the next record within 1999 ms: unchanged", close.get(), 1100, "unchanged"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A marker text before each row lets a row show that the tick left the readout alone.
    GraphControl->SetSpeedVal("unchanged");
    TickAt(r.info, r.t);
    EXPECT_EQ(Speed(), r.shown);
    // The cursor follows t in every row, also where the readout is empty or unchanged.
    EXPECT_EQ(GraphControl->FLastPos, r.t) << "the cursor";
  }
}

TEST_F(MainFormSync, GpsSpeedsRoundTheirMeanAndCutASingleValue) {
  SpeedFrom(0);
  Records gps;
  // At 1400 the mean of 11.3 and 10.6 is 10.95, shown as 11; at 1800 only 10.6 counts and is cut
  // to 10.
  gps.Id(KmhCoef, 600).Gps(0, "11.3").Gps(1000, "10.6").Gps(5000, "");
  TickAt(gps.get(), 1400);
  EXPECT_EQ(Speed(), "11");
  TickAt(gps.get(), 1800);
  EXPECT_EQ(Speed(), "10");
  TickAt(gps.get(), 5200);
  EXPECT_EQ(Speed(), "0") << "an empty speed text";
}

TEST_F(MainFormSync, TheEngineReadoutUsesRecordsUpTo999MsBehind) {
  SpeedFrom(1);
  Records r;
  r.Id(KmhCoef, 600).Engine(1000, 1500).Engine(3000, 2400);
  TickAt(r.get(), 1999);
  EXPECT_EQ(Engine(), "1500");
  // The marker shows that a tick with no record within 999 ms leaves the engine readout as it was.
  GraphControl->SetEnjinVal("kept");
  TickAt(r.get(), 2000);
  EXPECT_EQ(Engine(), "kept") << "1000 ms behind is too far";
  // Within a second of the last match only the cursor and the speed move.
  TickAt(r.get(), 3000);
  EXPECT_EQ(Engine(), "2400");
}

TEST_F(MainFormSync, TheEngineReadoutWaitsASecondAfterTheLastMatchedGpsRecord) {
  SpeedFrom(1);
  Records r;
  r.Id(KmhCoef, 600).Gps(1000, "30.0").Engine(1000, 1500).Engine(1500, 2400);
  TickAt(r.get(), 1200);
  ASSERT_EQ(Engine(), "1500");
  // The GPS record at 1000 was matched, so the engine readout now waits a second counted from
  // 1000.
  ASSERT_EQ(MainForm->FLastGpsTime, 1000);
  struct Row {
    const char* name;
    int t;
    const char* shown;
  } rows[] = {
      {"600 ms after the matched record: kept", 1600, "1500"},
      {"999 ms after: kept", 1999, "1500"},
      {"1000 ms after: refreshed", 2000, "2400"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // False keeps FLastGpsTime at 1000, so each row measures its distance from that match.
    TickAt(r.get(), row.t, false);
    EXPECT_EQ(Engine(), row.shown);
  }
}

TEST_F(MainFormSync, AZeroCoefficientShowsTheEmptyReadout) {
  SpeedFrom(1);
  Records r;
  r.Id(0, 0).Pulses(0, 40).Pulses(1000, 40).Engine(1000, 1500);
  GraphControl->SetSpeedVal("x");
  GraphControl->SetEnjinVal("x");
  TickAt(r.get(), 1200);
  EXPECT_EQ(Speed(), "");
  EXPECT_EQ(Engine(), "");
  // The readouts are blanked, yet the position is still taken as handled.
  EXPECT_EQ(MainForm->FLastGraphPos, 1200);
}

TEST_F(MainFormSync, NothingHappensUntilLoadedOrWhileThePositionStands) {
  Records r;
  r.Id(KmhCoef, 600).Pulses(0, 10);
  // Unloaded records leave FLastGraphPos at -1, so the same position still counts as new once
  // loaded.
  r.get()->m_Loaded = false;
  TickAt(r.get(), 300);
  EXPECT_EQ(MainForm->FLastGraphPos, -1);
  r.get()->m_Loaded = true;
  TickAt(r.get(), 300, false);
  EXPECT_EQ(MainForm->FLastGraphPos, 300);
  // Moving the cursor by hand shows whether the repeated tick at 300 touches the chart.
  GraphControl->SetPos(0);
  TickAt(r.get(), 300, false);
  EXPECT_EQ(GraphControl->FLastPos, 0) << "an unchanged position does nothing";
}

class MainFormSyncMap : public MainFormSync {
 protected:
  void SetUp() override {
    MainFormSync::SetUp();
    // The data and cache folders are pointed into the test's folder for the browser's files; the
    // members keep these settings in force for the whole test.
    data_ = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app.path() + "/data");
    cache_ = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app.path() + "/cache");
    testsupport::InstallMapPage(app.path() + "/Icon");
    Application->CreateForm(MapControl);
    MainForm->Show();
    // No test starts until the page's script has defined CarMarker, so a later call always finds
    // it.
    ASSERT_TRUE(vcl_test::ProcessUntil([] { return Page(u"typeof window.CarMarker") == u"\"function\""; },
                                       testsupport::kEventBoundMs));
  }
  // The script's result comes back as JSON text, so a function type reads as "\"function\"" with
  // its quotes.
  static String Page(const char16_t* script) {
    String json;
    browser_test::RunScript(MapControl->EdgeBrowser1, script, json);
    return json;
  }
  static std::string LastCall() { return Page(u"window.LastCarMarker").Utf8(); }
  // An unreadable count becomes -1 and so never equals an expected count.
  static int Calls() { return Page(u"window.CarMarkerCount").ToIntDef(-1); }
  std::unique_ptr<testsupport::ScopedEnv> data_, cache_;
};

TEST_F(MainFormSyncMap, TheMapGetsTheMatchingPositionExceptWhileStandingStill) {
  SpeedFrom(0);
  Records r;
  r.Id(KmhCoef, 600)
      .Gps(0, "30.0", "35.6812", "139.7671", 90)
      .Gps(1000, "1.0", "35.6813", "139.7672", 90)   // standing within the limits
      .Gps(2000, "1.0", "35.6830", "139.7671", 180)  // moved 0.0017 degree north
      .Gps(3000, "40.0", "35.6900", "139.7800", 45.1f);
  TickAt(r.get(), 400);
  EXPECT_EQ(LastCall(), "[35.6812,139.7671,90,\"Y\"]");
  // The search index stands one past the matched record.
  EXPECT_EQ(r.get()->m_GpsIndex, 1);
  TickAt(r.get(), 1400, false);
  // At 1400 the record has speed 1.0 and moved 0.0001 degree, within the stand-still limits, yet
  // its time is still taken as the last match.
  EXPECT_EQ(Calls(), 1) << "standing still sends nothing";
  EXPECT_EQ(MainForm->FLastGpsTime, 1000);
  TickAt(r.get(), 2400, false);
  EXPECT_EQ(LastCall(), "[35.683,139.7671,180,\"Y\"]");
  TickAt(r.get(), 3500, false);
  // The heading 45.1 is stored as a float, so it reaches the page as 45.0999984741211.
  EXPECT_EQ(LastCall(), "[35.69,139.78,45.0999984741211,\"Y\"]");
  EXPECT_EQ(r.get()->m_GpsIndex, 4);
  // A jump back finds the record behind the search index.
  TickAt(r.get(), 200, false);
  // A position behind the index makes the search go backwards to record 0 and set the index to 1.
  EXPECT_EQ(LastCall(), "[35.6812,139.7671,90,\"Y\"]");
  EXPECT_EQ(r.get()->m_GpsIndex, 1);
}

TEST_F(MainFormSyncMap, ANewLayoutFitsTheChartAndTheMapToTheirPanels) {
  SetWorkArea(1280, 900);
  MainForm->FormResize(MainForm);
  // A work area of 1280 by 900 changes both sides, so the resize picks class 1 before the child
  // windows are fitted.
  ASSERT_EQ(LayoutIndex, 1);
  EXPECT_EQ(GraphControl->Width, MainForm->PanelGraph->Width);
  EXPECT_EQ(GraphControl->Height, MainForm->PanelGraph->Height);
  EXPECT_EQ(MapControl->Width, MainForm->PanelMap->Width);
  EXPECT_EQ(MapControl->Height, MainForm->PanelMap->Height);
}

}  // namespace
