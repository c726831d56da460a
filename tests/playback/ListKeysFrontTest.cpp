// The list's arrow keys at the real windows: the viewer's windows (but the
// map) on a 1920x1200 virtual display of its own under a window manager, the
// sample card's recordings (two days of four, as the demo's card), and a click
// and keys typed on the display. After a click on a row, each Up or Down press
// moves the selection one row and the row plays; with the main window itself
// focused, the key's release hands the list the keyboard. Skipped when no
// virtual display or window manager can be started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/QtBridge.h>
#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "app/ViewerWindows.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "support/VirtualDesktop.h"

namespace playertest {
namespace {

namespace fs = std::filesystem;

// The demo's sample card (two days of driving, four recordings of 30 s a day,
// each with its index), made once for every test process of this build (under
// a lock, in the tests' working folder); its folder, empty when asfgen failed.
std::string SampleCard() {
  const std::string folder = fs::current_path().string() + "/recordings";
  fs::create_directories(folder);
  const std::string card = folder + "/samplecard";
  int lock = open((folder + "/.lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  bool ok = fs::exists(card);
  if (!ok) {
    const std::string part = card + ".part";
    fs::remove_all(part);
    ok = true;
    for (const char* start : {"2026-05-06 07:58:00", "2026-05-07 17:20:00"})
      ok = ok && Shell(Bin("asfgen") + " --quiet --card '" + part + "' --count 4 --seconds 30 --index --start '" +
                       start + "'") == 0;
    if (ok) fs::rename(part, card);
  }
  if (lock >= 0) close(lock);
  return ok ? card : std::string();
}

// Counts the key releases and mouse button releases that the display delivers
// to the program's windows (each once, before the window hands it on).
class DeliveredInput : public QObject {
 public:
  DeliveredInput() { qApp->installEventFilter(this); }
  ~DeliveredInput() override { qApp->removeEventFilter(this); }
  int keys = 0, clicks = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (!qobject_cast<QWindow*>(object)) return false;
    // Keys typed in the same millisecond count as the repeat of a held key: a
    // release each all the same.
    if (e->type() == QEvent::KeyRelease) ++keys;
    if (e->type() == QEvent::MouseButtonRelease) ++clicks;
    return false;
  }
};

class ListKeysFront : public PlayerTest {
 protected:
  void SetUp() override {
    if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
    desktop.TakeThisProgramsWindows();
    PlayerTest::SetUp();
    // The display's own screen, not the fixture's.
    vcl_test::ResetScreenSize();
    card_ = SampleCard();
    ASSERT_FALSE(card_.empty()) << "the sample card could not be written";
    app->PutCardOnRemovableDrive(card_);
    // The demo's settings: four cameras, speed from GPS, the card's recordings.
    testsupport::WriteFileBytes(
        app->icon("view"), "[SYSTEM]\r\nscreen=4\r\nshowspeedset=0\r\nTIMESET=0\r\nOPENPATH=" + card_ + "/DATA\r\n");
    StartupUnlocked = true;
    // Every window of the program but the map (the web engine has no part in
    // the keys) and the password prompt (none is asked for).
    CreateViewerWindows(AllViewerWindowsBut({TViewerWindow::PassWordInput, TViewerWindow::MapControl}));
    player = PlayControl;
    ASSERT_NE(MainForm, nullptr);
    ASSERT_NE(ListControl, nullptr);
    MainForm->Show();
    // The list of the start: the card's recordings, the first one open.
    ASSERT_TRUE(vcl_test::ProcessUntil(
        [&] { return List()->Items->Count == 8 && ListControl->FCurrentRow == 0 && List()->Enabled; },
        testsupport::kEventBoundMs))
        << "the card is listed";
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return Playing() == RowPath(0); }, testsupport::kEventBoundMs))
        << "the first recording is open";
    // The main window has the keyboard: the window manager's active window,
    // and no other window of the program is active (Qt may miss the window
    // system's focus change at the start and count none active; the keys
    // still come to the window that has them).
    const unsigned long main = MainForm->QtWidget()->winId();
    ASSERT_TRUE(vcl_test::ProcessUntil(
        [&] {
          QWidget* active = QApplication::activeWindow();
          return desktop.Active() == main && (!active || active == MainForm->QtWidget());
        },
        testsupport::kEventBoundMs))
        << "the main window is active (the window manager's active window: " << desktop.Active() << ", the main window "
        << main << "; the program's: " << ActiveWindowName() << ")";
  }
  void TearDown() override {
    if (!app) return;
    PlayerTest::TearDown();
  }

  static std::string ActiveWindowName() {
    QWidget* active = QApplication::activeWindow();
    TControl* form = active ? vcl_qt::ControlOf(active) : nullptr;
    if (!active) return "none";
    return (form ? form->ClassName().Utf8() : std::string(active->metaObject()->className())) +
           (active->isVisible() ? "" : " (hidden)");
  }
  static TListView* List() { return ListControl->ListView1; }
  static QTreeView* View() { return static_cast<QTreeView*>(List()->QtWidget()); }
  std::string Playing() const { return player->FAsfFileInfo->m_FileName.Utf8(); }
  static std::string RowPath(int row) {
    return ListControl->FFileList->Item(ListControl->FileIdOfRow(row))->Path.Utf8();
  }

  // A click of the first button on a row's recording time ("録画日時").
  void ClickStartCell(int row) {
    const QRect cell = View()->visualRect(View()->model()->index(row, listcols::Start));
    ASSERT_TRUE(cell.intersects(View()->viewport()->rect())) << "the row is in view";
    const QPoint at = View()->viewport()->mapTo(MainForm->QtWidget(), cell.center());
    int x = 0, y = 0;
    desktop.OnScreen(MainForm->QtWidget()->winId(), at.x(), at.y(), &x, &y);
    desktop.Click(x, y);
  }

  // Row `row` is the current row, its recording open, the list enabled again;
  // and every row given was handed to the player on the way and left.
  void ExpectPlayingAfter(int row, const std::vector<int>& left) {
    EXPECT_TRUE(vcl_test::ProcessUntil(
        [&] { return ListControl->FCurrentRow == row && List()->Enabled && Playing() == RowPath(row); },
        testsupport::kEventBoundMs))
        << "row " << row + 1 << " plays (the current row is " << ListControl->FCurrentRow + 1 << ")";
    EXPECT_EQ(List()->ItemIndex, row);
    for (int r : left) {
      EXPECT_EQ(List()->Items->Item[r]->SubItemImages[listcols::SubItem(listcols::Played)], listimages::PlayedMark)
          << "row " << r + 1 << " played and left";
      EXPECT_EQ(ListControl->FFileList->Item(ListControl->FileIdOfRow(r))->Played, 1) << "row " << r + 1;
    }
    EXPECT_EQ(List()->Items->Item[row]->SubItemImages[listcols::SubItem(listcols::Played)], listimages::None);
  }

  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop(1920, 1200);
  std::string card_;
};

// Clicks on a row's time and presses an arrow key twice: right behind the
// click (once the program has it, as a user's keys come after the click's
// release), or once the clicked row's recording is open.
TEST_F(ListKeysFront, EachArrowKeyAfterAClickOnARowMovesTheSelectionOneRowAndPlaysIt) {
  struct Case {
    const char* name;
    int clicked;
    const char* key;
    bool waitForTheRecording;
    int reached;
  };
  const Case cases[] = {
      {"Down twice right behind a click on row 2", 1, "Down", false, 3},
      {"Up twice once row 7 clicked is open", 6, "Up", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeliveredInput delivered;
    ClickStartCell(c.clicked);
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return delivered.clicks == 1; }, testsupport::kEventBoundMs))
        << "the display delivered the click";
    if (c.waitForTheRecording) {
      ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow == c.clicked && List()->Enabled; },
                                         testsupport::kEventBoundMs));
    }
    desktop.Key(c.key);
    desktop.Key(c.key);
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return delivered.keys == 2; }, testsupport::kEventBoundMs))
        << "the display delivered both keys";
    const int step = c.reached > c.clicked ? 1 : -1;
    ExpectPlayingAfter(c.reached, {c.clicked, c.clicked + step});
    EXPECT_TRUE(List()->Focused()) << "the list keeps the keyboard";
  }
}

// At the start, before any click, the list has the keyboard: each Up or
// Down press moves the selection one row from the first recording.
TEST_F(ListKeysFront, AtTheStartEachArrowKeyMovesTheSelectionOneRow) {
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return List()->Focused(); }, testsupport::kEventBoundMs))
      << "the list has the keyboard at the start";
  DeliveredInput delivered;
  desktop.Key("Down");
  desktop.Key("Down");
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return delivered.keys == 2; }, testsupport::kEventBoundMs))
      << "the display delivered both keys";
  ExpectPlayingAfter(2, {0, 1});
}

// With the main window itself focused, the first arrow key's release hands
// the list the keyboard; each press after it moves the selection one row.
TEST_F(ListKeysFront, AnArrowKeyOnTheMainWindowHandsTheListTheKeyboard) {
  ClickStartCell(2);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow == 2 && List()->Enabled; },
                                     testsupport::kEventBoundMs));
  MainForm->SetFocus();
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return MainForm->Focused(); }, testsupport::kEventBoundMs))
      << "the main window itself has the keyboard";

  DeliveredInput delivered;
  desktop.Key("Down");
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return delivered.keys == 1; }, testsupport::kEventBoundMs));
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return List()->Focused(); }, testsupport::kEventBoundMs))
      << "the release handed the list the keyboard";
  EXPECT_EQ(ListControl->FCurrentRow, 2) << "the press went to the main window";
  desktop.Key("Down");
  desktop.Key("Down");
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return delivered.keys == 3; }, testsupport::kEventBoundMs));
  ExpectPlayingAfter(4, {2, 3});
}

}  // namespace
}  // namespace playertest
