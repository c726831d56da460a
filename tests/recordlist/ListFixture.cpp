/*
 * Builds, for each list test, a fresh application folder with its card on a removable drive. SetUp
 * also registers the filter libraries through the shell, installs a fake mixer and the log module,
 * and writes an ini whose OPENPATH is the card's DATA folder. StartList must run before anything
 * that touches list or player, since both stay null until the windows are created. Record and
 * Header write files into DATA, and Refresh and Rows then rescan the folder and read the list view
 * back. TearDown undoes SetUp in reverse, freeing the hook and the folder last.
 */
#include "ListFixture.h"

#include <filesystem>

#include <media/Mixer.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <win/Drives.h>

#include "RecordlistTestUtil.h"
#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace fs = std::filesystem;

namespace listtest {

namespace {

// Tool and library paths come from build-time directory macros.
std::string Bin(const std::string& name) { return std::string(CORVALEN_BIN_DIR) + "/" + name; }
std::string Lib(const std::string& name) { return std::string(CORVALEN_LIB_DIR) + "/" + name; }

using testsupport::Shell;

// "YYYY-MM-DD hh:mm:ss" as a FILETIME.
uint64_t FileTimeOf(const std::string& start) {
  // All six fields must parse; "2020-05-06 10:00:00" becomes recfile::At(2020, 5, 6, 10, 0, 0).
  int y, mo, d, h, mi, s;
  EXPECT_EQ(std::sscanf(start.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << start;
  return recfile::At(y, mo, d, h, mi, s);
}

}  // namespace

void ListTest::SetUp() {
  // Runs again in TearDown, so each test starts without viewer state left behind by the test
  // before it.
  ResetViewerState();
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  app = std::make_unique<AppFolder>();
  // The application on a fixed drive, the card on a removable one.
  card_ = app->path() + "/card";
  fs::create_directories(Data());
  app->PutCardOnRemovableDrive(card_);
  DriveLetter = DriveLetterOfPath(AppPath);
  hook = std::make_unique<vcl_test::DialogHook>();
  fs::create_directories(app->path() + "/ffdshow");
  // ASSERT ends SetUp at the first shell step that returns nonzero.
  ASSERT_EQ(Shell(Bin("asfgen") + " --quiet --dummy '" + app->path() + "/ffdshow/'"), 0);
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s " + Lib("ffdshow.ax")), 0);
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s " + Lib("Sarnette_01.ax")), 0);
  SetFakeMixer(FakeMixer{});
  // Closed() marks the absence of a module: one is created only then, and TearDown deletes it and
  // restores the mark.
  if (MyLogModule == TMyLogModule::Closed()) MyLogModule = new TMyLogModule();
  // The list opens this folder, which FolderTest checks before typing.
  WriteIni("OPENPATH=" + Data() + "\r\n");
}

void ListTest::TearDown() {
  ResetViewerState();
  if (MyLogModule != TMyLogModule::Closed()) {
    delete MyLogModule;
    MyLogModule = TMyLogModule::Closed();
  }
  ClearFakeMixer();
  hook.reset();
  app.reset();
}

void ListTest::WriteIni(const std::string& lines) {
  // Replaces the whole file, so a later call drops every line an earlier call wrote; lines must
  // carry their own CRLF endings.
  testsupport::WriteFileBytes(app->icon("view"), "[SYSTEM]\r\n" + lines);
}

void ListTest::StartList(bool unlocked) {
  // Set before the windows are created, because the list's first scan waits on it.
  StartupUnlocked = unlocked;
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::ProgForm,
                       TViewerWindow::PlayControl, TViewerWindow::ListControl});
  player = PlayControl;
  list = ListControl;
  // The tests scan when they choose.
  list->TimerInit->Enabled = unlocked ? false : list->TimerInit->Enabled;
}

std::string ListTest::Record(const std::string& name, const std::string& start, int seconds, const std::string& extra) {
  const std::string path = Data(name);
  fs::create_directories(fs::path(path).parent_path());
  // A failed generation is only an EXPECT, so the path is still returned and the test goes on.
  EXPECT_EQ(Shell(Bin("asfgen") + " --quiet --scramble --key-base 0x01020304 --password 4444 --seconds " +
                  std::to_string(seconds) + " --start '" + start + "' " + extra + " '" + path + "'"),
            0);
  return path;
}

std::string ListTest::Header(const std::string& name, const std::string& start) {
  const std::string path = Data(name);
  fs::create_directories(fs::path(path).parent_path());
  recfile::WriteHeader(path, FileTimeOf(start), 20'000'000);
  return path;
}

void ListTest::Refresh() {
  // Empties the view first, so ListRefresh fills it from nothing.
  list->ListView1->Items->Clear();
  list->ListRefresh(list->FFolderPath);
}

std::vector<Row> ListTest::Rows() const {
  std::vector<Row> rows;
  TListItems* items = list->ListView1->Items;
  for (int i = 0; i < items->Count; ++i) {
    TListItem* item = items->Item[i];
    TStrings* cells = item->SubItems;
    // A row without an entry yields an empty name.
    const TFindData* entry = list->EntryOfRow(i);
    rows.push_back(Row{cells->Strings(3).Utf8(), cells->Strings(4).Utf8(), item->SubItemImages[0],
                       item->SubItemImages[1], item->SubItemImages[2],
                       entry ? ExtractFileName(entry->Path).Utf8() : std::string(), item->Checked});
  }
  return rows;
}

std::vector<std::string> ListTest::Names() const {
  std::vector<std::string> names;
  for (const Row& r : Rows()) names.push_back(r.name);
  return names;
}

std::string ListTest::CurrentName() const {
  // As in Rows, a current row with no entry gives an empty name.
  const TFindData* entry = list->EntryOfRow(list->FCurrentRow);
  return entry ? ExtractFileName(entry->Path).Utf8() : std::string();
}

std::string ListTest::Playing() const { return player->FAsfFileInfo->m_FileName.Utf8(); }

}  // namespace listtest
