// The map view: the page call built for each position, and the view on the
// real map page in the web engine (offline: the packaged outline, no tiles).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>

#include <browser/TestHook.h>
#include <rtl/SysUtils.h>
#include <vcl/QtBridge.h>
#include <vcl/Screenshot.h>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "playback/MapControl.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

TEST(CarMarkerScript, NumbersWrittenByTheProgram) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    const char* latitude;
    const char* longitude;
    float course;
    const char16_t* script;  // nullptr: nothing is sent
  } cases[] = {
      {"Tokyo heading east", "35.6812", "139.7671", 90.0f, u"CarMarker(35.6812, 139.7671,90, 'Y')"},
      {"all zero", "0", "0", 0.0f, u"CarMarker(0, 0,0, 'Y')"},
      {"south and west", "-33.8688", "-70.6693", 45.25f, u"CarMarker(-33.8688, -70.6693,45.25, 'Y')"},
      {"the course widened from its float", "35.5", "139.5", 45.1f, u"CarMarker(35.5, 139.5,45.0999984741211, 'Y')"},
      {"another widened course", "35.5", "139.5", 270.7f, u"CarMarker(35.5, 139.5,270.700012207031, 'Y')"},
      {"15 significant digits at most", "35.68123456789012345", "139.7", 0.0f,
       u"CarMarker(35.6812345678901, 139.7,0, 'Y')"},
      {"blanks and zeros trimmed", " 035.500 ", "+139.25", 1.5f, u"CarMarker(35.5, 139.25,1.5, 'Y')"},
      {"script in the text", "35.6812); ClearCarTrace(", "139.7671", 0.0f, nullptr},
      {"a comma as separator", "35,6812", "139.7671", 0.0f, nullptr},
      {"empty latitude", "", "139.7671", 0.0f, nullptr},
      {"words", "35.6812", "east", 0.0f, nullptr},
      {"too large", "1e999", "139.7671", 0.0f, nullptr},
      {"course not a number", "35.6812", "139.7671", nan, nullptr},
      {"course infinite", "35.6812", "139.7671", inf, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnicodeString script = u"untouched";
    EXPECT_EQ(CarMarkerScript(AnsiString(c.latitude), AnsiString(c.longitude), c.course, script), c.script != nullptr);
    EXPECT_EQ(script, UnicodeString(c.script ? c.script : u"untouched"));
  }
}

TEST(CarMarkerScript, TheUsersLocaleChangesNothing) {
  testsupport::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-separator locale here";
  UnicodeString script;
  ASSERT_TRUE(CarMarkerScript("35.6812", "139.7671", 45.1f, script));
  EXPECT_EQ(script, UnicodeString(u"CarMarker(35.6812, 139.7671,45.0999984741211, 'Y')"));
  EXPECT_FALSE(CarMarkerScript("35,6812", "139,7671", 0.0f, script));
}

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerState();
    data_ = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app.path() + "/data");
    cache_ = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app.path() + "/cache");
    MyLogModule = new TMyLogModule();
  }
  void TearDown() override {
    ResetViewerState();
    delete MyLogModule;
    MyLogModule = TMyLogModule::Closed();
  }

  // The main window in the largest layout, then the map view as the program
  // entry makes it.
  void CreateWindows() {
    const int width = LayoutTable[0].ClientWidth + LayoutMargin, height = LayoutTable[0].ClientHeight + LayoutMargin;
    vcl_test::SetScreenSize(width, height + 40, Rect(0, 0, width, height));
    CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::MapControl});
    MainForm->Show();
  }

  String Page(const char16_t* script) {
    String json;
    EXPECT_TRUE(browser_test::RunScript(MapControl->EdgeBrowser1, script, json)) << json;
    return json;
  }

  int LogLinesWith(const char* text) {
    int n = 0;
    for (int i = 0; i < MyLogModule->LineCount(); ++i)
      if (MyLogModule->Line(i).Pos(UnicodeString(text)) > 0) ++n;
    return n;
  }

  static void Fill(TImage* image, int width, int height, TColor color) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    bitmap.Canvas->Brush->Color = color;
    bitmap.Canvas->FillRect(Rect(0, 0, width, height));
    image->Picture->Assign(&bitmap);
  }

  AppFolder app;
  std::unique_ptr<testsupport::ScopedEnv> data_, cache_;
};

// The one test that starts the web engine for the view: it walks the view's
// life from before the page has loaded to captures of the drawn trace.
TEST_F(MapViewTest, FollowsThePositionsKeepsAndClearsTheTraceAndHandsOutItsPicture) {
  testsupport::InstallMapPage(app.icon(""));
  CreateWindows();
  TEdgeBrowser* browser = MapControl->EdgeBrowser1;

  // Docked into the map panel, filling it.
  EXPECT_EQ(MapControl->Parent, MainForm->PanelMap);
  EXPECT_EQ(MapControl->Width, MainForm->PanelMap->Width);
  EXPECT_EQ(MapControl->Height, MainForm->PanelMap->Height);
  EXPECT_EQ(browser->Width, MapControl->ClientWidth);

  // A completion without a target changes nothing.
  TImage* target = new TImage(MainForm);
  target->SetBounds(0, 0, 200, 150);
  Fill(target, 200, 150, clRed);
  MapControl->EdgeBrowser1CapturePreviewCompleted(browser, S_OK);
  EXPECT_EQ(MapControl->FCaptureTarget, nullptr);

  // The picture's trace (red), marker (blue) and land pixels.
  int red = 0, blue = 0, land = 0;
  auto count = [&] {
    const QImage& small = vcl_qt::Image(target->Picture->GetGraphic());
    red = blue = land = 0;
    for (int y = 0; y < small.height(); ++y)
      for (int x = 0; x < small.width(); ++x) {
        QColor c(small.pixel(x, y));
        if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++red;
        if (c.blue() > 150 && c.red() < 80 && c.green() < 130) ++blue;
        if (std::abs(c.red() - 0xf1) < 12 && std::abs(c.green() - 0xec) < 12 && std::abs(c.blue() - 0xdc) < 12) ++land;
      }
  };
  auto capture = [&](TColor before) {
    Fill(target, 200, 150, before);
    const QRgb filled = vcl_qt::Image(target->Picture->GetGraphic()).pixel(100, 75);
    MapControl->CaptureTo(target);
    return vcl_test::ProcessUntil(
        [&] {
          return LogLinesWith("could not be captured") > 0 ||
                 vcl_qt::Image(target->Picture->GetGraphic()).pixel(100, 75) != filled;
        },
        testsupport::kEventBoundMs);
  };

  // Before the page has loaded: the positions wait for it and reach it, in
  // order, once it has; a capture waits for it too and shows them drawn.
  ASSERT_FALSE(browser->ExecuteScript(u"0")) << "the page had loaded already";
  EXPECT_TRUE(MapControl->SetCarPos("35.6600", "139.7400", 45.0f));
  EXPECT_TRUE(MapControl->SetCarPos("35.6812", "139.7671", 90.0f));
  ASSERT_TRUE(capture(clRed));
  EXPECT_EQ(LogLinesWith("could not be captured"), 0);
  EXPECT_EQ(Page(u"CarMarkerCount + ':' + CarTrace().length"), String(u"\"2:2\""));
  EXPECT_EQ(Page(u"LastCarMarker"), String(u"[35.6812,139.7671,90,\"Y\"]"));
  count();
  EXPECT_GT(red, 3) << "the trace, on the first picture";
  EXPECT_GT(blue, 10) << "the marker, on the first picture";
  EXPECT_GT(land, 200 * 150 / 3) << "the outline, on the first picture";
  EXPECT_EQ(LogLinesWith("TMapControl"), 0);

  // A drive through Tokyo: each position reaches the page and joins the trace.
  struct Position {
    const char* latitude;
    const char* longitude;
    float course;
  } drive[] = {
      {"35.6812", "139.7671", 45.0f}, {"35.6850", "139.7710", 45.1f},  {"35.6901", "139.7760", 60.0f},
      {"35.6950", "139.7850", 90.0f}, {"35.6952", "139.7950", 120.0f},
  };
  for (const Position& p : drive) EXPECT_TRUE(MapControl->SetCarPos(p.latitude, p.longitude, p.course));
  EXPECT_EQ(Page(u"LastCarMarker"), String(u"[35.6952,139.795,120,\"Y\"]"));
  EXPECT_EQ(Page(u"CarMarkerCount"), String(u"7"));
  EXPECT_EQ(Page(u"CarTrace().length"), String(u"7"));

  // A text that is no number sends nothing, and says so once.
  EXPECT_FALSE(MapControl->SetCarPos("35.6812); ClearCarTrace(", "139.7671", 0.0f));
  EXPECT_EQ(LogLinesWith("TMapControl::SetCarPos ERROR:no position in"), 1);
  EXPECT_EQ(Page(u"CarMarkerCount + ':' + CarTrace().length"), String(u"\"7:7\""));

  // The picture for the training sheet: the target's size, 24 bits, the whole
  // page stretched, as drawn after the last call: land, the red trace and the
  // blue marker, at the first asking.
  ASSERT_TRUE(capture(clBlack));
  count();
  auto* bitmap = dynamic_cast<TBitmap*>(target->Picture->GetGraphic());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width, 200);
  EXPECT_EQ(bitmap->Height, 150);
  EXPECT_EQ(bitmap->PixelFormat, pf24bit);
  EXPECT_GT(red, 3) << "the trace";
  EXPECT_GT(blue, 10) << "the marker";
  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  const std::string shots = keep ? keep : app.path();
  std::filesystem::create_directories(shots);
  vcl_qt::Image(bitmap).save(QString::fromStdString(shots + "/map-capture-200x150.png"));
  EXPECT_TRUE(SaveControlImage(MapControl, String(shots + "/map-view.png")));
  EXPECT_TRUE(SaveControlImage(MainForm, String(shots + "/map-in-main-window.png")));

  // The trace forgotten; the next position starts a new one.
  EXPECT_TRUE(MapControl->ClearCarTrace());
  EXPECT_EQ(Page(u"CarTrace().length"), String(u"0"));
  EXPECT_TRUE(MapControl->SetCarPos("35.6960", "139.7990", 90.0f));
  EXPECT_EQ(Page(u"CarTrace().length + ':' + CarMarkerCount"), String(u"\"1:8\""));

  // A new layout fits the form to its panel without loading the page again.
  MainForm->PanelMap->SetBounds(MainForm->PanelMap->Left, 0, 290, 430);
  MapControl->AdjustLayout();
  EXPECT_EQ(MapControl->Width, 290);
  EXPECT_EQ(MapControl->Height, 430);
  EXPECT_EQ(Page(u"CarMarkerCount"), String(u"8"));
  EXPECT_EQ(browser_test::PageCount(), 1);

  // Elsewhere on land: the map follows, and the outline with it, also where
  // the view reaches over the date line (Chukotka lies on both sides of it).
  const struct {
    const char* name;
    const char *latitude, *longitude;
  } places[] = {
      {"Paris", "48.8566", "2.3522"},
      {"Chukotka west of the date line", "67.5", "179.999"},
      {"Chukotka east of the date line", "67.5", "-179.999"},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    EXPECT_TRUE(MapControl->SetCarPos(place.latitude, place.longitude, 0.0f));
    ASSERT_TRUE(capture(clBlack));
    count();
    EXPECT_GT(blue, 10) << "the marker";
    EXPECT_GT(land, 200 * 150 / 2) << "the land around it";
  }

  // The page loaded anew and captured with no position: its first view has
  // its outline.
  browser->Navigate(String(app.icon("googleMap.html")));
  ASSERT_TRUE(capture(clBlack));
  count();
  EXPECT_GT(land, 200 * 150 / 10) << "the outline of the first view";

  // A capture that fails after a good one hands out nothing: the target keeps
  // what it shows (here red), not the earlier map picture.
  Fill(target, 200, 150, clRed);
  browser->Navigate(String(app.icon("missing.html")));
  MapControl->CaptureTo(target);
  ASSERT_TRUE(
      vcl_test::ProcessUntil([&] { return LogLinesWith("could not be captured") == 1; }, testsupport::kEventBoundMs));
  EXPECT_EQ(LogLinesWith("the map page could not be loaded"), 1);
  EXPECT_EQ(MapControl->FCaptureStream->Size(), 0);
  EXPECT_EQ(QColor(vcl_qt::Image(target->Picture->GetGraphic()).pixel(100, 75)), QColor(Qt::red));
}

}  // namespace
