// The list's rows: event kinds and their icons, the two event filters, check
// marks by the header and Shift ranges.
#include <QImage>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <rtl/SysUtils.h>
#include <vcl/Screenshot.h>
#include <win/Messages.h>

#include "ListFixture.h"
#include "app/MainForm.h"
#include "recordlist/EventKind.h"

namespace listtest {
namespace {

TEST(EventKind, ReadsTheCodeOfTheFileName) {
  struct Row {
    const char* name;
    bool event;
    bool second;
    const char16_t* text;
  } rows[] = {
      {"SAV1_0001.asf", true, false, u"急加速"},
      {"SAV2_0001.asf", true, false, u"急ブレーキ"},
      {"SAV3_0001.asf", true, false, u"急ブレーキ・急加速"},
      {"SAV4_0001.asf", true, false, u"急ハンドル"},
      {"SAV7_0001.asf", true, false, u"急ハンドル・急ブレーキ・急加速"},
      {"SAV8_0001.asf", true, true, u""},
      {"SAV9_0001.asf", true, true, u"急加速"},
      {"SAVC_0001.asf", true, true, u"急ハンドル"},
      {"SAVF_0001.asf", true, true, u"急ハンドル・急ブレーキ・急加速"},
      {"SAV0_0001.asf", true, false, u""},
      {"SAVa_0001.asf", true, false, u""},  // lower case is no code
      {"XSAV3.asf", true, false, u""},      // the fourth character is V
      {"SAV", true, false, u""},
      {"REC_0001.asf", false, false, u""},
  };
  for (const Row& r : rows) {
    const TEventKind kind = EventKindOf(UnicodeString(r.name));
    EXPECT_EQ(kind.Event, r.event) << r.name;
    EXPECT_EQ(kind.SecondKind, r.second) << r.name;
    EXPECT_EQ(kind.Text, UnicodeString(r.text)) << r.name;
  }
}

class ListRowsTest : public ListTest {
 protected:
  // Recordings one minute apart, in the order given.
  void Card(const std::vector<std::string>& names) {
    int minute = 0;
    for (const std::string& name : names) {
      char start[32];
      std::snprintf(start, sizeof start, "2020-05-06 10:%02d:00", minute++);
      Header(name, start);
    }
  }
  void ClickColumn(int column) { list->ListView1->ColumnClicked(column); }
  void Shift(bool held) {
    WORD key = 0x10;
    if (held)
      list->ListView1KeyDown(nullptr, key, TShiftState() << ssShift);
    else
      list->ListView1KeyUp(nullptr, key, TShiftState());
  }
  std::vector<bool> Checks() {
    std::vector<bool> out;
    for (const Row& r : Rows()) out.push_back(r.checked);
    return out;
  }
  void Check(int row, bool on) { list->ListView1->Items->Item[row]->Checked = on; }
  int HeaderImage(int column) { return list->ListView1->Columns->Items[column]->ImageIndex; }
  std::vector<int> Marks() {
    std::vector<int> out;
    for (const Row& r : Rows()) out.push_back(r.played);
    return out;
  }
};

TEST_F(ListRowsTest, RowsShowStartEventTextIconsAndLength) {
  Card({"REC_0001.asf", "SAV3_0001.asf", "SAVC_0001.asf", "SAV8_0001.asf", "SAVa_0001.asf", "XSAV3.asf"});
  StartList();
  Refresh();
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  const struct {
    int event, event2;
    const char16_t* text;
  } want[] = {{-1, -1, u""}, {0, -1, u"急ブレーキ・急加速"}, {0, 5, u"急ハンドル"}, {0, 5, u""}, {0, -1, u""},
              {0, -1, u""}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].event, want[i].event) << rows[i].name;
    EXPECT_EQ(rows[i].event2, want[i].event2) << rows[i].name;
    EXPECT_EQ(rows[i].eventText, UnicodeString(want[i].text).Utf8()) << rows[i].name;
  }
  EXPECT_EQ(rows[1].start, "2020/05/06 10:01:00");
  TListItem* item = list->ListView1->Items->Item[2];
  EXPECT_EQ(item->SubItems->Strings(5).Utf8(), "00:00:02");
  EXPECT_EQ(item->SubItems->Strings(6).Utf8(), "0");
  EXPECT_EQ(item->SubItems->Strings(7).Utf8(), "2");
  EXPECT_EQ(HeaderImage(listcols::Event), listimages::EventIcon);
  EXPECT_EQ(HeaderImage(listcols::Event2), listimages::Event2Icon);
}

TEST_F(ListRowsTest, EventFiltersKeepTheCurrentRecordingWhenListed) {
  Card({"REC_0001.asf", "SAV1_0001.asf", "SAV9_0001.asf", "SAVC_0001.asf"});
  StartList();
  Refresh();
  list->ListView1->ItemIndex = 2;  // SAV9 becomes current
  ASSERT_EQ(CurrentName(), "SAV9_0001.asf");

  ClickColumn(listcols::Event2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SAV9_0001.asf", "SAVC_0001.asf"}));
  EXPECT_EQ(CurrentName(), "SAV9_0001.asf");
  EXPECT_EQ(Playing(), Data("SAV9_0001.asf"));
  EXPECT_EQ(HeaderImage(listcols::Event), listimages::EventIcon);
  EXPECT_EQ(HeaderImage(listcols::Event2), listimages::FilterOn);

  ClickColumn(listcols::Event);  // switches to the event filter
  EXPECT_EQ(Names(), (std::vector<std::string>{"SAV1_0001.asf", "SAV9_0001.asf", "SAVC_0001.asf"}));
  EXPECT_EQ(CurrentName(), "SAV9_0001.asf");
  EXPECT_EQ(HeaderImage(listcols::Event), listimages::FilterOn);
  EXPECT_EQ(HeaderImage(listcols::Event2), listimages::Event2Icon);

  ClickColumn(listcols::Event);  // and off again
  EXPECT_EQ(Names().size(), 4u);
  EXPECT_EQ(CurrentName(), "SAV9_0001.asf");
  EXPECT_EQ(HeaderImage(listcols::Event), listimages::EventIcon);

  list->ListView1->ItemIndex = 1;  // SAV1 is not of the second kind: the first row plays
  ClickColumn(listcols::Event2);
  EXPECT_EQ(list->FCurrentRow, 0);
  EXPECT_EQ(CurrentName(), "SAV9_0001.asf");

  Refresh();  // every refresh lists everything again
  EXPECT_FALSE(list->FEvent2Filter);
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(ListRowsTest, AFilterThatLeavesNothingShowsTheBlankPicture) {
  Record("REC_0001.asf", "2020-05-06 10:00:00");
  Record("REC_0002.asf", "2020-05-06 10:01:00");
  StartList();
  Refresh();
  ASSERT_TRUE(player->FFileLoaded);
  ClickColumn(listcols::Event);
  EXPECT_EQ(list->ListView1->Items->Count, 0);
  EXPECT_FALSE(player->FFileLoaded);
  Application->ProcessMessages();  // the play-state notice reaches the main window
  EXPECT_FALSE(MainForm->ImagePassword->Enabled);
}

TEST_F(ListRowsTest, DeletedEntriesGetNoRow) {
  Card({"REC_0001.asf", "REC_0002.asf", "REC_0003.asf"});
  StartList();
  Refresh();
  list->FFileList->Item(1)->Deleted = true;
  ClickColumn(listcols::Event2);
  ClickColumn(listcols::Event2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"REC_0001.asf", "REC_0003.asf"}));
}

TEST_F(ListRowsTest, HeaderChecksAllThenClearsAllEvenWithShiftHeld) {
  Card({"a.asf", "b.asf", "c.asf", "d.asf"});
  StartList();
  Refresh();
  ClickColumn(listcols::Check);
  EXPECT_EQ(Checks(), std::vector<bool>(4, true));
  EXPECT_EQ(list->GetCheckedCnt(), 4);
  EXPECT_EQ(list->FShiftAnchor, -1);

  Check(1, false);
  Check(1, true);  // an anchor
  Shift(true);
  ClickColumn(listcols::Check);
  EXPECT_EQ(Checks(), std::vector<bool>(4, false));
  EXPECT_EQ(list->GetCheckedCnt(), 0);
  EXPECT_EQ(list->FShiftAnchor, -1);
}

TEST_F(ListRowsTest, ShiftChecksARangeFromTheAnchor) {
  Card({"r0.asf", "r1.asf", "r2.asf", "r3.asf", "r4.asf", "r5.asf", "r6.asf"});
  StartList();
  Refresh();
  Check(2, true);
  EXPECT_EQ(list->FShiftAnchor, 2);
  Shift(true);
  Check(5, true);
  Shift(false);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true, true, true, true, false}));
  EXPECT_EQ(list->FShiftAnchor, 5);

  // Clearing a row with Shift checks the range again, and it becomes the anchor.
  Shift(true);
  Check(3, false);
  Shift(false);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true, true, true, true, false}));
  EXPECT_EQ(list->FShiftAnchor, 3);

  // Without Shift a cleared row stays cleared and the anchor stays.
  Check(4, false);
  EXPECT_EQ(list->GetCheckedCnt(), 3);
  EXPECT_EQ(list->FShiftAnchor, 3);
}

TEST_F(ListRowsTest, AnAnchorBeyondTheRowsAfterARefillReachesTheLastRow) {
  Card({"r0.asf", "r1.asf", "r2.asf", "SAV1_r3.asf", "SAV1_r4.asf"});
  StartList();
  Refresh();
  Check(4, true);
  ClickColumn(listcols::Event);  // two rows left, unchecked; the anchor stays 4
  ASSERT_EQ(list->ListView1->Items->Count, 2);
  Shift(true);
  Check(0, true);
  Shift(false);
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true}));
}

// The rows keep one pitch whichever row is current (the current row shows no
// played mark, and plain recordings show no event mark), and each row is high
// enough for its check box and its small pictures.
TEST_F(ListRowsTest, RowsKeepOnePitchWhicheverRowIsCurrent) {
  Card({"REC_0001.asf", "SAV3_0002.asf", "REC_0003.asf", "SAVC_0004.asf", "REC_0005.asf"});
  StartList();
  MainForm->Show();
  Refresh();
  auto* view = static_cast<QTreeView*>(list->ListView1->QtWidget());
  const int rows = list->ListView1->Items->Count;
  ASSERT_EQ(rows, 5);
  QStyleOptionViewItem option;
  option.initFrom(view);
  const int box = view->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, view);
  int pitch = 0;
  for (int current = 0; current < rows; ++current) {
    SCOPED_TRACE("current row " + std::to_string(current));
    list->ListView1->ItemIndex = current;
    Application->ProcessMessages();  // runs what the selection posted
    ASSERT_EQ(list->FCurrentRow, current);
    for (int row = 0; row < rows; ++row) {
      const QRect cell = view->visualRect(view->model()->index(row, listcols::Check));
      if (pitch == 0) pitch = cell.height();
      EXPECT_EQ(cell.height(), pitch) << "row " << row;
      if (row > 0) {
        EXPECT_EQ(cell.top() - view->visualRect(view->model()->index(row - 1, listcols::Check)).top(), pitch)
            << "row " << row;
      }
    }
  }
  EXPECT_GE(pitch, list->ImageList1->Height + 2);
  EXPECT_GE(pitch, box + 2);
}

// On the black rows every check box shows, and a checked row's box is unlike
// the played mark beside it. CORVALEN_SCREENSHOT_DIR keeps the picture.
TEST_F(ListRowsTest, CheckBoxesShowOnEveryRowUnlikeThePlayedMark) {
  Card({"REC_0001.asf", "SAV3_0002.asf", "SAVC_0003.asf", "REC_0004.asf"});
  StartList();
  MainForm->Show();
  Refresh();
  list->ListView1->ItemIndex = 1;
  list->ListView1->ItemIndex = 2;  // rows 0 and 1 played, row 2 current
  Check(1, true);
  Check(3, true);
  ASSERT_EQ(Marks(),
            (std::vector<int>{listimages::PlayedMark, listimages::PlayedMark, listimages::None, listimages::None}));

  const char* keep = std::getenv("CORVALEN_SCREENSHOT_DIR");
  if (keep) {
    std::filesystem::create_directories(keep);
    EXPECT_TRUE(SaveControlImage(list, String(std::string(keep) + "/list-rows.png")));
  }
  auto* view = static_cast<QTreeView*>(list->ListView1->QtWidget());
  const QImage rows = view->viewport()->grab().toImage();
  // Light pixels of a cell's picture area.
  auto light = [&](int row, int column) {
    const QRect cell = view->visualRect(view->model()->index(row, column));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) n += qGray(rows.pixel(x, y)) > 200;
    return n;
  };
  for (int row : {0, 3}) EXPECT_GT(light(row, listcols::Check), 60) << "row " << row;
  EXPECT_LT(light(0, listcols::Played), 10);
  EXPECT_GT(light(0, listcols::Check) - light(3, listcols::Check), 10);  // the tick inside the box
}

}  // namespace
}  // namespace listtest
