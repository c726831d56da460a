// The map at start-up: the first recording's position, picked while the map
// page is still loading, reaches the page once it has loaded, with no playback;
// the training sheet opened at that moment gets the page's picture with the
// marker, and its print asked for at once waits for that picture, also when
// the page takes long to load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <browser/TestHook.h>
#include <vcl/Printers.h>
#include <vcl/TestHook.h>
#include <win/Messages.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "playback/GraphControl.h"
#include "playback/MapControl.h"
#include "playback/SettenControl.h"
#include "recordlist/ListControl.h"
#include "reports/KYTSheet.h"
#include "reports/PrintedPage.h"

namespace playertest {
namespace {

// Runs the program's message queue alone, not the event loop through which the
// page loads: the step of a wait that leaves the page where it is.
void DispatchMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// A call as the page keeps it: CarMarker(a, b,c, 'Y') is [a,b,c,"Y"].
std::string AsThePageKeepsIt(const UnicodeString& script) {
  std::string s = script.Utf8();
  s = s.substr(s.find('(') + 1);
  s.pop_back();
  std::string json = "[";
  for (char c : s)
    if (c != ' ') json += c == '\'' ? '"' : c;
  return json + "]";
}

// The share of the printed sheet's map (inside its edges) in the map page's
// colours, land or sea; -1 when the print cannot be read.
double PrintedMapShare(const std::string& pdf, const std::string& pictureFolder) {
  PrintedPage page;
  page.image = RenderPdfPage(pdf, pictureFolder);
  if (page.image.isNull()) return -1;
  page.pictureWidth = 3 * KYTControl->Width;
  page.pictureHeight = 3 * KYTControl->Height;
  page.rect = KytPrintRect(page.pictureWidth, page.pictureHeight, Printer()->PageWidth, Printer()->PageHeight);
  const TImage* m = KYTControl->ImageMap;
  const QPoint from = page.At(3 * m->Left, 3 * m->Top),
               to = page.At(3 * (m->Left + m->Width), 3 * (m->Top + m->Height));
  int mapColoured = 0, all = 0;
  for (int y = from.y() + 2; y < to.y() - 2; ++y)
    for (int x = from.x() + 2; x < to.x() - 2; ++x, ++all) {
      const QColor c(page.image.pixel(x, y));
      const bool land =
          std::abs(c.red() - 0xf1) < 16 && std::abs(c.green() - 0xec) < 16 && std::abs(c.blue() - 0xdc) < 16;
      const bool sea =
          std::abs(c.red() - 0xa9) < 16 && std::abs(c.green() - 0xcd) < 16 && std::abs(c.blue() - 0xe0) < 16;
      if (land || sea) ++mapColoured;
    }
  return all ? static_cast<double>(mapColoured) / all : 0;
}

class MapAtStartUp : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data_ = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", app->path() + "/data");
    cache_ = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", app->path() + "/cache");
    InstallPage();
    StartPlayer();
    // The map's page starts loading.
    CreateViewerWindows({TViewerWindow::MapControl, TViewerWindow::GraphControl, TViewerWindow::ListControl,
                         TViewerWindow::SettenControl, TViewerWindow::KYTControl});
    MainForm->Show();
  }
  virtual void InstallPage() { testsupport::InstallMapPage(app->path() + "/Icon"); }
  static String Page(const char16_t* script) {
    String json;
    browser_test::RunScript(MapControl->EdgeBrowser1, script, json);
    return json;
  }

  std::unique_ptr<testsupport::ScopedEnv> data_, cache_;
};

TEST_F(MapAtStartUp, TheFirstRecordingsMarkerAndTheSheetsMapArriveWithoutPlayback) {
  const std::string trip = SharedRecording("mapstart.asf", 10);
  ASSERT_FALSE(trip.empty()) << "asfgen failed";
  ListControl->FPlayFilePath = UnicodeString(trip);
  ASSERT_TRUE(player->PlayFile(true));
  ASSERT_TRUE(
      testsupport::WaitUntil([] { return MainForm->TimerGps->Enabled && PlayControl->FAsfFileInfo->m_Loaded.load(); },
                             testsupport::kEventBoundMs, DispatchMessages));
  // The first tick of the position timer, the sheet opened and printed, while
  // the page is still loading.
  MainForm->TimerGpsTimer(nullptr);
  KYTControl->Show();
  ASSERT_FALSE(MapControl->EdgeBrowser1->ExecuteScript(u"0")) << "the page had loaded already";
  const TGraphic* snapshot = KYTControl->ImageMap->Picture->Graphic;
  const std::string pdf = File("kyt.pdf");
  vcl_test::DialogHook hook;
  hook.AnswerPrint(true);
  Printer()->OutputFileName = UnicodeString(pdf.c_str());
  KYTControl->BtnPrintClick(nullptr);
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "printed before the map's picture came";

  // From here the event loop runs; nothing plays.
  ASSERT_TRUE(browser_test::WaitForPage(MapControl->EdgeBrowser1));
  ASSERT_TRUE(vcl_test::ProcessUntil([] { return Page(u"CarMarkerCount") == u"1"; }, testsupport::kEventBoundMs))
      << "the start-up position never reached the page";
  const TGpsInfo* first = PlayControl->FAsfFileInfo->m_GpsInfoList->Item(0);
  UnicodeString script;
  ASSERT_TRUE(CarMarkerScript(first->m_Latitude, first->m_Longitude, first->m_Course, script));
  EXPECT_EQ(Page(u"LastCarMarker").Utf8(), AsThePageKeepsIt(script)) << "the first record's position";
  EXPECT_EQ(MainForm->GetTrackPos(), 0);

  // The sheet's map: the page's picture (land, the blue marker), not the main
  // window's snapshot of a page not yet drawn.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return KYTControl->ImageMap->Picture->Graphic != snapshot; },
                                     testsupport::kEventBoundMs));
  TBitmap* map = KYTControl->ImageMap->Picture->Bitmap;
  int blue = 0;
  for (int y = 0; y < map->Height; ++y)
    for (int x = 0; x < map->Width; ++x) {
      const TColor c = map->Canvas->Pixels[x][y];
      if (GetBValue(c) > 150 && GetRValue(c) < 80 && GetGValue(c) < 130) ++blue;
    }
  EXPECT_GT(blue, 10) << "the marker on the sheet's map";

  // The print, once the picture has come: the page's map, land and sea, where
  // the sheet's map lies on the page.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return std::filesystem::exists(pdf); }, testsupport::kEventBoundMs))
      << "never printed";
  Printer()->OutputFileName = u"";
  EXPECT_GT(PrintedMapShare(pdf, File("kyt")), 0.5) << "the printed sheet's map";
}

// A map page that holds its load for longer than a user would wait for a
// print (its script runs 11 s before the page has loaded), sea-coloured.
class MapSlowToLoad : public MapAtStartUp {
 protected:
  void InstallPage() override {
    testsupport::WriteFileBytes(app->icon("googleMap.html"),
                                "<!DOCTYPE html><html><body style='margin:0;background:#a9cde0'><script>"
                                "var until = Date.now() + 11000; while (Date.now() < until) {}"
                                "function CarMarker() {} function ClearCarTrace() {}</script></body></html>");
  }
};

TEST_F(MapSlowToLoad, ThePrintWaitsForTheMapsPictureHoweverLongThePageLoads) {
  KYTControl->Show();
  const std::string pdf = File("kyt.pdf");
  vcl_test::DialogHook hook;
  hook.AnswerPrint(true);
  Printer()->OutputFileName = UnicodeString(pdf.c_str());
  KYTControl->BtnPrintClick(nullptr);
  EXPECT_FALSE(KYTControl->BtnPrint->Enabled) << "the print waits";
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return std::filesystem::exists(pdf); }, testsupport::kEventBoundMs))
      << "never printed";
  Printer()->OutputFileName = u"";
  EXPECT_TRUE(KYTControl->BtnPrint->Enabled);
  EXPECT_GT(PrintedMapShare(pdf, File("kyt")), 0.5) << "the printed sheet's map is the page's";
}

}  // namespace
}  // namespace playertest
