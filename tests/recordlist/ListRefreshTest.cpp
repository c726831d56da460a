// The list window: its folder, the first load, the refresh with the drive's
// depth rule, its progress window, the day and hour filter, and the layout.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>

#include "ListFixture.h"
#include "app/MainForm.h"
#include "dialogs/ProgForm.h"
#include "shellcore/Globals.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/MyLogModule.h"

namespace fs = std::filesystem;

namespace listtest {
namespace {

TEST_F(ListTest, FolderIsOpenPathOrDataAtTheRootOfTheApplicationDrive) {
  // With nothing written to the settings file there is no OPENPATH, so the folder falls back to
  // DATA under the application's path; the list's field and the main window's path box must both
  // agree.
  WriteIni("");
  StartList();
  // The application folder is drive E's root.
  EXPECT_EQ(list->FFolderPath.Utf8(), app->path() + "/DATA");
  EXPECT_EQ(UnicodeString(MainForm->EditPath->Text).Utf8(), app->path() + "/DATA");
}

TEST_F(ListTest, TheListShowsInTheMainWindowsListPanel) {
  StartList();
  MainForm->Show();
  // The list must sit in the main window's list panel and fill it, and its view must be showing
  // once the main window is shown.
  EXPECT_EQ(list->Parent, MainForm->PanelList);
  EXPECT_EQ(list->Align, alClient);
  EXPECT_TRUE(list->Visible);
  EXPECT_TRUE(list->ListView1->Showing);
}

TEST_F(ListTest, FolderFromOpenPath) {
  StartList();
  // The list's folder and the path box must both read Data().
  EXPECT_EQ(list->FFolderPath.Utf8(), Data());
  EXPECT_EQ(UnicodeString(MainForm->EditPath->Text).Utf8(), Data());
}

TEST_F(ListTest, FirstScanWaitsForTheStartupPasswordAndHappensOnce) {
  Header("REC_1.asf", "2020-05-06 10:00:00");
  StartList(false);
  // StartList(false) leaves the startup password locked, so no row may appear within the quiet
  // period and the init timer must stay armed.
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return list->FFileList->Count() > 0; }, testsupport::kQuietMs))
      << "a scan while locked";
  EXPECT_TRUE(list->TimerInit->Enabled);
  // Unlocking lets the timer scan; the timer turning itself off shows that the first scan ran.
  StartupUnlocked = true;
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return !list->TimerInit->Enabled; }, testsupport::kEventBoundMs));
  EXPECT_EQ(Names(), std::vector<std::string>{"REC_1.asf"});
  // No second scan picks up a file added later.
  Header("REC_2.asf", "2020-05-06 11:00:00");
  // Over a whole quiet period the row count must stay 1.
  EXPECT_FALSE(vcl_test::ProcessUntil([&] { return list->FFileList->Count() > 1; }, testsupport::kQuietMs))
      << "a second scan";
  EXPECT_EQ(list->FFileList->Count(), 1);
}

TEST_F(ListTest, RefreshListsOldestFirstAndPlaysTheFirstRow) {
  // SAV2_a starts a minute before REC_b, so its place at the top shows the list sorts by start
  // time and not by name.
  Record("REC_b.asf", "2020-05-06 10:01:00");
  Record("SAV2_a.asf", "2020-05-06 10:00:00");
  StartList();
  Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"SAV2_a.asf", "REC_b.asf"}));
  EXPECT_EQ(list->FCurrentRow, 0);
  EXPECT_EQ(list->ListView1->ItemIndex, 0);
  EXPECT_EQ(Playing(), Data("SAV2_a.asf"));
  EXPECT_TRUE(player->FFileLoaded);
  // The first row counts as played once as soon as it loads.
  EXPECT_EQ(list->FFileList->Item(0)->Played, 1);
  EXPECT_EQ(Rows()[0].played, listimages::None);  // the current row shows no mark
  EXPECT_TRUE(MainForm->ImagePlay->Enabled);
  // A refresh leaves both event filters off.
  EXPECT_FALSE(list->FEventFilter);
  EXPECT_FALSE(list->FEvent2Filter);
}

TEST_F(ListTest, AnEmptyFolderShowsTheBlankPictureAndDisablesTheButtons) {
  StartList();
  Refresh();
  EXPECT_EQ(list->ListView1->Items->Count, 0);
  // With no rows the current row is -1, nothing is loaded and the play button is off.
  EXPECT_EQ(list->FCurrentRow, -1);
  EXPECT_FALSE(player->FFileLoaded);
  EXPECT_FALSE(MainForm->ImagePlay->Enabled);
  EXPECT_FALSE(player->FStopClicked);
}

// The event filter keeps the names holding "SAV", the second one the names
// holding one of "SAV8" to "SAVF", wherever in the name.
TEST_F(ListTest, TheEventFiltersKeepTheNamesOfTheirMarks) {
  const struct {
    const char* name;
    bool event, second;
  } names[] = {
      {"REC_0001.asf", false, false}, {"SAV0_0001.asf", true, false}, {"SAV1_0001.asf", true, false},
      {"SAV2_0001.asf", true, false}, {"SAV3_0001.asf", true, false}, {"SAV4_0001.asf", true, false},
      {"SAV5_0001.asf", true, false}, {"SAV6_0001.asf", true, false}, {"SAV7_0001.asf", true, false},
      {"SAV8_0001.asf", true, true},  {"SAV9_0001.asf", true, true},  {"SAVA_0001.asf", true, true},
      {"SAVB_0001.asf", true, true},  {"SAVC_0001.asf", true, true},  {"SAVD_0001.asf", true, true},
      {"SAVE_0001.asf", true, true},  {"SAVF_0001.asf", true, true},  {"SAVa_0001.asf", true, false},
      {"XSAVF.asf", true, true},      {"rec_sav9.asf", false, false},
  };
  // Each name gets the next minute, 10:00 to 10:19, so the expected lists keep the table's order,
  // which is also the oldest-first order of the rows.
  std::vector<std::string> events, seconds;
  int minute = 0;
  for (const auto& n : names) {
    char start[32];
    std::snprintf(start, sizeof start, "2020-05-06 10:%02d:00", minute++);
    Header(n.name, start);
    if (n.event) events.push_back(n.name);
    if (n.second) seconds.push_back(n.name);
  }
  StartList();
  Refresh();
  list->ListView1->ColumnClicked(listcols::Event);
  EXPECT_EQ(Names(), events);
  // Clicking the second column after the first shows only the second kind, so the two filters do
  // not stack.
  list->ListView1->ColumnClicked(listcols::Event2);
  EXPECT_EQ(Names(), seconds);
}

// A folder's drive kind is the kind of the drive it lies on: the card's DATA
// folder is on a removable drive, so only one level below it is searched.
TEST_F(ListTest, DepthFollowsTheKindOfTheFoldersDrive) {
  // one.asf lies one level below DATA and two.asf two levels below; only the first is found on a
  // removable drive.
  Header("a/one.asf", "2020-05-06 10:00:00");
  Header("a/b/two.asf", "2020-05-06 10:01:00");
  StartList();
  Refresh();
  EXPECT_TRUE(list->FFileList->FRemovable);
  EXPECT_EQ(Names(), std::vector<std::string>{"one.asf"});

  // Under this drive map the folder's drive is no longer removable, so the next refresh reaches
  // two.asf; the variable is restored when the scope ends.
  testsupport::ScopedEnv fixed("CORVALEN_DRIVES", "C=/;E=" + app->path());
  Refresh();
  EXPECT_FALSE(list->FFileList->FRemovable);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one.asf", "two.asf"}));
}

// Runs a function at each poll of the refresh's stop request (its hold point)
// while it lives.
class AtEachScanPoll {
 public:
  explicit AtEachScanPoll(std::function<void()> poll) {
    // The hook sees every hold point, and only ListScanning ones reach the callback.
    holdpoints::SetHoldHook([poll = std::move(poll)](holdpoints::HoldPoint p) {
      if (p == holdpoints::HoldPoint::ListScanning) poll();
    });
  }
  // An empty function removes the hook, so refreshes after the scope run without it.
  ~AtEachScanPoll() { holdpoints::SetHoldHook({}); }
};

// The refresh's window shows its title, its stop button and, as the scan goes,
// each 10th count; at its end the whole count, and then it hides.
TEST_F(ListTest, TheRefreshShowsTheScansCountAndItsStopButton) {
  for (int i = 0; i < 25; ++i) Header("REC_" + std::to_string(100 + i) + ".asf", "2020-05-06 10:00:00");
  StartList();
  std::vector<std::string> captions;
  // Both flags start true and are ANDed at each poll, so a single poll without the window or its
  // button fails the test.
  bool shown = true, stopButton = true;
  {
    AtEachScanPoll poll([&] {
      shown = shown && ProgForm->Visible;
      stopButton = stopButton && ProgForm->BtnStop->Visible;
      const std::string caption = ProgForm->Label1->Caption().Utf8();
      // Only changes are recorded, so many polls collapse into one entry per caption.
      if (captions.empty() || captions.back() != caption) captions.push_back(caption);
    });
    Refresh();
  }
  const std::string title = UnicodeString(u"読込み中....").Utf8();
  // With 25 files the polls see the title, then [10件], then [20件]; the [25件] caption is set after
  // the last poll.
  EXPECT_EQ(captions, (std::vector<std::string>{title, title + UnicodeString(u"\u3000[10件]").Utf8(),
                                                title + UnicodeString(u"\u3000[20件]").Utf8()}));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(stopButton);
  EXPECT_EQ(ProgForm->Label1->Caption, UnicodeString(u"読込み中....\u3000[25件]"));
  EXPECT_EQ(ProgForm->ProgressBar1->Max, 25);
  EXPECT_EQ(ProgForm->ProgressBar1->Position, 25);
  EXPECT_FALSE(ProgForm->Visible);
  EXPECT_EQ(Names().size(), 25u);
}

// The stop button during the scan ends it at the poll that sees it, the window
// gone; what was found is listed.
TEST_F(ListTest, StopDuringTheScanEndsItAtOnceAndListsWhatItFound) {
  for (int i = 0; i < 30; ++i) Header("REC_" + std::to_string(100 + i) + ".asf", "2020-05-06 10:00:00");
  StartList();
  int polls = 0;
  {
    AtEachScanPoll poll([&] {
      // The fifth poll clicks Stop, as a user would during the scan.
      if (++polls == 5) ProgForm->BtnStop->Click();
    });
    Refresh();
  }
  // Exactly five polls shows that the scan returned at the poll that saw the click.
  EXPECT_EQ(polls, 5) << "no entry is walked after the stop";
  EXPECT_FALSE(ProgForm->Visible);
  EXPECT_GT(ScanFileCount, 0);
  // Between one and four files were counted, and the list holds exactly that many rows, so what
  // was found before the stop is kept.
  EXPECT_LT(ScanFileCount, 5);
  EXPECT_EQ(Names().size(), static_cast<size_t>(ScanFileCount));
}

// Tested alone, without the progress window, the refresh lists and plays.
TEST_F(ListTest, TheRefreshWorksWithoutAProgressWindow) {
  Record("REC_b.asf", "2020-05-06 10:01:00");
  Record("REC_a.asf", "2020-05-06 10:00:00");
  StartList();
  // The global window is cleared, and the refresh must still list and play.
  ProgForm = nullptr;
  Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"REC_a.asf", "REC_b.asf"}));
  EXPECT_EQ(Playing(), Data("REC_a.asf"));
}

// One day-filter case: the test's name suffix, the TIMESET hour, the From and To hours as strings
// ("-1" for none), and the names expected after refresh.
struct DayCase {
  const char* name;
  int timeset;
  const char* from;
  const char* to;
  std::vector<std::string> listed;
};

class DayFilterTest : public ListTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(DayFilterTest, KeepsTheRecordingsOfTheDayAndHours) {
  const DayCase& c = GetParam();
  // The starts sit on either side of midnight and of 04:00, the two day-change hours the cases
  // use.
  for (auto [name, start] : std::initializer_list<std::pair<const char*, const char*>>{
           {"k.asf", "2020-05-05 23:59:59"},
           {"a.asf", "2020-05-06 00:00:00"},
           {"b.asf", "2020-05-06 03:59:59"},
           {"c.asf", "2020-05-06 04:00:00"},
           {"d.asf", "2020-05-06 08:00:00"},
           {"e.asf", "2020-05-06 10:00:00"},
           {"f.asf", "2020-05-06 10:00:01"},
           {"g.asf", "2020-05-06 23:59:59"},
           {"h.asf", "2020-05-07 00:00:00"},
           {"i.asf", "2020-05-07 03:59:59"},
           {"j.asf", "2020-05-07 04:00:00"},
       })
    Header(name, start);
  // The settings carry OPENPATH and the day-change hour, one CRLF-ended line each.
  WriteIni("OPENPATH=" + Data() + "\r\nTIMESET=" + std::to_string(c.timeset) + "\r\n");
  StartList();
  list->FTimeFilter = true;
  list->FFilterDate = EncodeDate(2020, 5, 6);
  list->FFilterFromHour = UnicodeString(c.from);
  list->FFilterToHour = UnicodeString(c.to);
  Refresh();
  EXPECT_EQ(Names(), c.listed);
  // A second refresh (after a deletion, say) lists the same range.
  const UnicodeString toHour = list->FFilterToHour;
  Refresh();
  EXPECT_EQ(Names(), c.listed);
  EXPECT_EQ(list->FFilterToHour, toHour);
}

// WholeDayFromFour runs from 04:00:00 on the 6th to 03:59:59 on the 7th (c to i); EightToTen keeps
// e at 10:00:00 but not f a second later; EightToMidnight keeps g at 23:59:59 but not h at the
// next midnight.
INSTANTIATE_TEST_SUITE_P(
    Days, DayFilterTest,
    ::testing::Values(
        DayCase{"WholeDayFromMidnight", 0, "-1", "-1", {"a.asf", "b.asf", "c.asf", "d.asf", "e.asf", "f.asf", "g.asf"}},
        DayCase{"WholeDayFromFour", 4, "-1", "-1", {"c.asf", "d.asf", "e.asf", "f.asf", "g.asf", "h.asf", "i.asf"}},
        DayCase{"EightToTen", 0, "8", "9", {"d.asf", "e.asf"}},
        DayCase{"StartToTen", 4, "-1", "9", {"a.asf", "b.asf", "c.asf", "d.asf", "e.asf"}},
        DayCase{"EightToMidnight", 0, "8", "23", {"d.asf", "e.asf", "f.asf", "g.asf"}},
        DayCase{"EightToEnd", 0, "8", "-1", {"d.asf", "e.asf", "f.asf", "g.asf"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, AMissingStartHourBecomesZero) {
  Header("a.asf", "2020-05-06 00:00:00");
  StartList();
  list->FTimeFilter = true;
  list->FFilterDate = EncodeDate(2020, 5, 6);
  list->FFilterFromHour = u"-1";
  list->FFilterToHour = u"9";
  Refresh();
  // A From hour of "-1" is rewritten to "0" during the refresh.
  EXPECT_EQ(list->FFilterFromHour.Utf8(), "0");
}

TEST_F(ListTest, ADayChangeHourThatIsNoHourEndsTheRefreshWithItsLine) {
  Header("a.asf", "2020-05-06 10:00:00");
  // 24 is no hour of the day.
  WriteIni("OPENPATH=" + Data() + "\r\nTIMESET=24\r\n");
  StartList();
  list->FTimeFilter = true;
  list->FFilterDate = EncodeDate(2020, 5, 6);
  list->FFilterFromHour = u"-1";
  list->FFilterToHour = u"-1";
  // The refresh must end with no rows and write a line with its ERROR prefix to the log.
  Refresh();
  EXPECT_EQ(list->ListView1->Items->Count, 0);
  bool logged = false;
  for (int i = 0; i < MyLogModule->LineCount(); ++i)
    logged = logged || MyLogModule->Line(i).Utf8().find("TListControl::ListRefresh ERROR:") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(ListTest, LayoutSizesTheDateColumnByTheMainWindowsWidth) {
  StartList();
  struct {
    int clientWidth;
    int less;
  } rows[] = {{1401, 192}, {1400, 134}, {1101, 134}, {1100, 62}, {801, 62}, {800, 42}};
  for (const auto& r : rows) {
    MainForm->ClientWidth = r.clientWidth;
    // The panel is reset to 237 each time, so only the main window's width varies between rows.
    MainForm->PanelList->Width = 237;
    list->AdjustLayout();
    EXPECT_EQ(list->ListView1->Columns->Items[listcols::Start]->Width, 237 - r.less) << r.clientWidth;
    // The Length and FrameLength columns stay hidden at width 0 at every width.
    EXPECT_EQ(list->ListView1->Columns->Items[listcols::Length]->Width, 0);
    EXPECT_EQ(list->ListView1->Columns->Items[listcols::FrameLength]->Width, 0);
  }
}

}  // namespace
}  // namespace listtest
