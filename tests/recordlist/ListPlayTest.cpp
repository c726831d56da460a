// Which recording plays: the current row apart from the selection, the next and
// previous rows with wrap-around, the played marks, the still name; and, through
// the real graph, the end of a recording and a step back before its start.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <rtl/SysUtils.h>

#include "ListFixture.h"
#include "app/MainForm.h"
#include "playback/Form1.h"
#include "recordlist/FormSearch.h"
#include "reports/NitijiSiteiDlg.h"
#include "reports/UntenSindanDlg.h"
#include "settings/PWChange.h"
#include "settings/TimeSet.h"

namespace listtest {
namespace {

class ListPlayTest : public ListTest {
 protected:
  // Three playable recordings a minute apart, scanned and listed.
  void ThreeRecordings(int seconds = 2) {
    Record("REC_0001.asf", "2023-05-17 08:30:05", seconds);
    Record("SAV2_0002.asf", "2023-05-17 08:31:05", seconds);
    Record("REC_0003.asf", "2023-05-17 08:32:05", seconds);
    StartList();
    Refresh();
    ASSERT_EQ(list->ListView1->Items->Count, 3);
  }
  std::vector<int> Marks() {
    std::vector<int> out;
    for (const Row& r : Rows()) out.push_back(r.played);
    return out;
  }
  // The player's position (100-ns units): a recording opened anew is at 0.
  int64_t Position() {
    LONGLONG position = -1;
    if (player->FMediaSeeking) player->FMediaSeeking->GetCurrentPosition(&position);
    return position;
  }
};

TEST_F(ListPlayTest, SelectingARowPlaysItAndMarksTheRowLeft) {
  ThreeRecordings();
  list->ListView1->ItemIndex = 2;
  EXPECT_EQ(list->FCurrentRow, 2);
  EXPECT_EQ(Playing(), Data("REC_0003.asf"));
  EXPECT_EQ(list->FPlayFilePath.Utf8(), Data("REC_0003.asf"));
  EXPECT_TRUE(player->FFileLoaded);
  EXPECT_EQ(Marks(), (std::vector<int>{listimages::PlayedMark, listimages::None, listimages::None}));
  EXPECT_TRUE(list->ListView1->Enabled);
  // The played mark survives a refill.
  list->ListView1->ColumnClicked(listcols::Event2);
  list->ListView1->ColumnClicked(listcols::Event2);
  EXPECT_EQ(Marks(), (std::vector<int>{listimages::None, listimages::None, listimages::PlayedMark}));
}

TEST_F(ListPlayTest, SelectingTheCurrentRowAgainNeverReopensIt) {
  ThreeRecordings();
  player->HandleTrackbar(10'000'000);
  ASSERT_EQ(Position(), 10'000'000);
  // As the search does after selecting a row.
  list->ListView1SelectItem(nullptr, list->ListView1->Items->Item[0], true);
  EXPECT_EQ(Position(), 10'000'000);
  // A click on the empty area below the rows keeps the current row selected.
  list->ListView1->ItemIndex = -1;
  list->ListView1->OnClick(list->ListView1);
  EXPECT_EQ(list->ListView1->ItemIndex, 0);
  EXPECT_EQ(Position(), 10'000'000);
  EXPECT_EQ(list->FCurrentRow, 0);
}

TEST_F(ListPlayTest, NextAndPreviousWrapAroundAndMoveTheMarks) {
  ThreeRecordings();
  list->PlayPrevFile();  // before the first row: the last
  EXPECT_EQ(list->FCurrentRow, 2);
  EXPECT_EQ(list->ListView1->ItemIndex, 2);
  EXPECT_EQ(Playing(), Data("REC_0003.asf"));
  EXPECT_EQ(Marks(), (std::vector<int>{listimages::PlayedMark, listimages::None, listimages::None}));
  list->PlayNextFile();  // after the last row: the first
  EXPECT_EQ(list->FCurrentRow, 0);
  EXPECT_EQ(Playing(), Data("REC_0001.asf"));
  EXPECT_EQ(Marks(), (std::vector<int>{listimages::None, listimages::None, listimages::PlayedMark}));
  list->PlayNextFile();
  EXPECT_EQ(list->FCurrentRow, 1);
  EXPECT_EQ(Marks(), (std::vector<int>{listimages::PlayedMark, listimages::None, listimages::PlayedMark}));
}

TEST_F(ListPlayTest, OneRowIsPlayedAgainByNextAndPrevious) {
  Record("REC_0001.asf", "2023-05-17 08:30:05");
  StartList();
  Refresh();
  player->HandleTrackbar(10'000'000);
  list->PlayNextFile();
  EXPECT_EQ(Position(), 0);  // opened again from its start
  player->HandleTrackbar(10'000'000);
  list->PlayPrevFile();
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(list->FCurrentRow, 0);
  EXPECT_EQ(Marks(), std::vector<int>{listimages::None});
}

TEST_F(ListPlayTest, WithoutASelectedRowNothingMoves) {
  ThreeRecordings();
  list->ListView1->ItemIndex = -1;
  const std::string playing = Playing();
  list->PlayNextFile();
  list->PlayPrevFile();
  EXPECT_TRUE(list->PlaySelListFiles(true));
  UnicodeString name = u"unchanged";
  list->GetScreeshotFileName(name);
  EXPECT_EQ(name.Utf8(), "unchanged");
  EXPECT_EQ(Playing(), playing);
  EXPECT_EQ(list->FCurrentRow, 0);
}

TEST_F(ListPlayTest, StillNameIsTheStartAndTheBaseName) {
  ThreeRecordings();
  UnicodeString name;
  list->GetScreeshotFileName(name);
  EXPECT_EQ(name.Utf8(), "230517083005_REC_0001.jpg");
  list->ListView1->ItemIndex = 1;
  list->GetScreeshotFileName(name);
  EXPECT_EQ(name.Utf8(), "230517083105_SAV2_0002.jpg");
}

// Through the real graph: each recording runs to its end and the list plays
// the next row, after the last the first, without stopping.
TEST_F(ListPlayTest, TheEndOfARecordingPlaysTheNextRowAndTheListWraps) {
  Record("REC_0001.asf", "2023-05-17 08:30:05", 1);
  Record("REC_0002.asf", "2023-05-17 08:31:05", 1);
  StartList();
  Refresh();
  ASSERT_EQ(Playing(), Data("REC_0001.asf"));
  player->ImagePlayClick(nullptr);
  ASSERT_EQ(PlayState, kPlayRunning);
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return Playing() == Data("REC_0002.asf"); }, testsupport::kEventBoundMs));
  EXPECT_EQ(list->FCurrentRow, 1);
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return Playing() == Data("REC_0001.asf"); }, testsupport::kEventBoundMs));
  EXPECT_EQ(list->FCurrentRow, 0);
  EXPECT_EQ(PlayState, kPlayRunning);
}

// A row chosen by the user: the list takes no clicks while its file opens,
// unless the enlarged video window shows (the open fails here, so that the
// message it shows meanwhile can look at the list).
TEST_F(ListPlayTest, AChosenRowDisablesTheListWhileItOpensUnlessTheEnlargedWindowShows) {
  ThreeRecordings();
  Application->CreateForm(Form1);
  std::vector<bool> enabledWhileOpening;
  hook->SetModalHandler([&](TCustomForm*) {
    enabledWhileOpening.push_back(list->ListView1->Enabled);
    return mrOk;
  });
  std::filesystem::remove(Data("REC_0003.asf"));
  std::filesystem::remove(Data("SAV2_0002.asf"));
  list->ListView1->ItemIndex = 2;
  Form1->Show();
  list->ListView1->ItemIndex = 1;
  EXPECT_EQ(enabledWhileOpening, (std::vector<bool>{false, true}));
  EXPECT_TRUE(list->ListView1->Enabled);
}

// The next row takes the keyboard unless a settings or diagnosis window shows;
// any other window (the search) leaves it to the list.
TEST_F(ListPlayTest, TheNextRowTakesTheKeysOnlyWhenNoSettingsOrDiagnosisWindowShows) {
  ThreeRecordings();
  MainForm->Show();
  hook->SetModalHandler([](TCustomForm*) { return mrOk; });
  const struct {
    const char* name;
    std::function<TCustomForm*()> open;
    bool listTakesKeys;
  } windows[] = {
      {"PWChange",
       []() -> TCustomForm* {
         Application->CreateForm(PWChange);
         return PWChange;
       },
       false},
      {"TimeSet",
       []() -> TCustomForm* {
         Application->CreateForm(TimeSet);
         return TimeSet;
       },
       false},
      {"NitijiSiteiDlg",
       []() -> TCustomForm* {
         Application->CreateForm(NitijiSiteiDlg);
         return NitijiSiteiDlg;
       },
       false},
      {"UntenSindanDlg",
       []() -> TCustomForm* {
         Application->CreateForm(UntenSindanDlg);
         return UntenSindanDlg;
       },
       false},
      {"FormSearch",
       []() -> TCustomForm* {
         Application->CreateForm(FormSearch);
         return FormSearch;
       },
       true},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    TCustomForm* form = w.open();
    form->Show();
    form->SetFocus();
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return QApplication::activeWindow() == form->QtWidget(); },
                                       testsupport::kEventBoundMs));
    list->PlayNextFile();
    // The main window comes to the front once the events have run (or, a
    // check that the list does not take the keys, nothing comes within the
    // quiet watch).
    EXPECT_EQ(vcl_test::ProcessUntil([&] { return list->ListView1->Focused(); },
                                     w.listTakesKeys ? testsupport::kEventBoundMs : testsupport::kQuietMs),
              w.listTakesKeys);
    form->Close();
  }
}

// Typing into the date-range dialog while a recording ends: the next recording
// plays, and the keys still reach the dialog.
TEST_F(ListPlayTest, KeysTypedIntoAnOpenDialogWhileARecordingEndsReachTheDialog) {
  Record("REC_0001.asf", "2023-05-17 08:30:05", 1);
  Record("REC_0002.asf", "2023-05-17 08:31:05", 1);
  StartList();
  MainForm->Show();
  Refresh();
  Application->CreateForm(NitijiSiteiDlg);
  NitijiSiteiDlg->Show();
  NitijiSiteiDlg->ComboBox1->SetFocus();
  ASSERT_TRUE(vcl_test::ProcessUntil([] { return NitijiSiteiDlg->ComboBox1->Focused(); }, testsupport::kEventBoundMs));
  player->ImagePlayClick(nullptr);
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return Playing() == Data("REC_0002.asf"); }, testsupport::kEventBoundMs));
  for (int i = 0; i < 2; ++i) {
    // A key goes where the keyboard focus is.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
  }
  EXPECT_EQ(NitijiSiteiDlg->ComboBox1->ItemIndex, 2);
  EXPECT_EQ(list->FCurrentRow, 1);
}

// A step back from the start of the first row opens the last row at its end.
TEST_F(ListPlayTest, SteppingBackFromTheStartOpensThePreviousRowAtItsEnd) {
  ThreeRecordings(3);
  ASSERT_EQ(list->FCurrentRow, 0);
  player->ImageComaPreClick(nullptr);
  EXPECT_EQ(list->FCurrentRow, 2);
  EXPECT_EQ(Playing(), Data("REC_0003.asf"));
  LONGLONG position = 0;
  ASSERT_TRUE(player->FMediaSeeking);
  player->FMediaSeeking->GetCurrentPosition(&position);
  EXPECT_GT(position, 3 * 10'000'000LL - 2 * player->FFrameStep);
  EXPECT_LE(position, 3 * 10'000'000LL);
}

}  // namespace
}  // namespace listtest
