// The search dialog: which row a date and time chooses, the arrows beside the
// hour and minute, a key that is no time, and the find command that opens it.
#include <QAbstractSlider>

#include "FileOpsFixture.h"

using listtest::ListTest;

namespace {

// Writes eight recordings whose start times are listed in ascending order, so rows 0 to 7 follow
// that order; the expected rows below rely on it (row 4 is 2012-03-04 23:50:00, row 5 is
// 2012-03-05 00:30:00).
class SearchTest : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    // The counter gives each start time its own file, REC_0.asf to REC_7.asf.
    int n = 0;
    for (const char* start :
         {"2012-03-04 08:00:00", "2012-03-04 08:10:59", "2012-03-04 08:11:50", "2012-03-04 08:11:55",
          "2012-03-04 23:50:00", "2012-03-05 00:30:00", "2012-03-05 09:00:00", "2012-03-05 09:20:00"})
      Header("REC_" + std::to_string(n++) + ".asf", start);
    Refresh();
    ASSERT_EQ(RowCount(), 8);
    // Points the dialog at this list so that a search selects a row in it; the Find test clears
    // this link to prove the find command sets it again.
    FormSearch->FListView = list->ListView1;
  }
  // Searches date hh:mm and returns the row selected.
  int Search(int year, int month, int day, const char* hour, const char* minute) {
    // Fills the three fields, shows the dialog and presses search; a refused key leaves ItemIndex
    // as it was, so the result is then the row selected before.
    FormSearch->DateTimePicker1->Date = EncodeDate(year, month, day);
    FormSearch->EditHour->Text = UnicodeString(hour);
    FormSearch->EditTime->Text = UnicodeString(minute);
    FormSearch->Show();
    FormSearch->ButtonSearch->Click();
    return list->ListView1->ItemIndex;
  }
  // The "up" arrow is the slider's step toward its minimum; the tests show that step raising the
  // number in the edit.
  void Press(TScrollBar* bar, bool up) {
    bar->UserAction(up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  }
};

// Worked cases for 08:11 on 03-04: row 1 (08:10:59) is 1 s from 08:11:00, yet row 2 (08:11:50),
// the first inside the minute, is chosen. For 09:10 on 03-05 the distances are 10 min to row 6
// (09:00) and 10 min to row 7 (09:20), and row 7 wins. For 00:01 the distances are 11 min to row 4
// and 29 min to row 5.
TEST_F(SearchTest, TheKeyChoosesTheRow) {
  struct Row {
    const char* name;
    int year, month, day;
    const char* hour;
    const char* minute;
    int row;
  } rows[] = {
      {"the first row within the minute wins over a closer one", 2012, 3, 4, "08", "11", 2},
      {"00:00 picks the first of the day though the night's row is closer", 2012, 3, 5, "00", "00", 5},
      {"00:01 takes the closer row of the night before", 2012, 3, 5, "00", "01", 4},
      {"a tie goes to the later row", 2012, 3, 5, "09", "10", 7},
      {"the closer earlier row", 2012, 3, 5, "09", "05", 6},
      {"the closer later row", 2012, 3, 5, "09", "15", 7},
      {"before the first row", 2012, 3, 1, "10", "00", 0},
      {"00:00 before the first row", 2012, 3, 4, "00", "00", 0},
      {"after the last row", 2012, 3, 6, "10", "00", 7},
      {"a single typed digit", 2012, 3, 4, "8", "11", 2},
  };
  // Each accepted search must also close the dialog.
  for (const Row& row : rows) {
    EXPECT_EQ(Search(row.year, row.month, row.day, row.hour, row.minute), row.row) << row.name;
    EXPECT_FALSE(FormSearch->Visible) << row.name;
  }
  // No message may appear across all ten searches.
  EXPECT_TRUE(Messages().empty());
}

// Empty fields search 00:00, and the dialog writes "00" back into both fields.
TEST_F(SearchTest, EmptyEditsSearchMidnight) {
  EXPECT_EQ(Search(2012, 3, 5, "", ""), 5);
  EXPECT_EQ(FormSearch->EditHour->Text, UnicodeString(u"00"));
  EXPECT_EQ(FormSearch->EditTime->Text, UnicodeString(u"00"));
}

TEST_F(SearchTest, AKeyThatIsNoTimeIsRefusedAndTheDialogStays) {
  // Preselecting row 3 shows that a refused key leaves the selection alone.
  list->ListView1->ItemIndex = 3;
  // Hours 25 and 99 are outside 0 to 23; each must raise exactly one error box.
  for (const char* bad : {"25", "99"}) {
    hook->ClearShown();
    EXPECT_EQ(Search(2012, 3, 4, bad, "00"), 3) << bad;
    EXPECT_TRUE(FormSearch->Visible);
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_NE(ErrorBoxes()[0].find("is not a valid date and time"), std::string::npos) << ErrorBoxes()[0];
  }
  // Minute 60 is outside 0 to 59 and is refused in the same way.
  hook->ClearShown();
  EXPECT_EQ(Search(2012, 3, 4, "08", "60"), 3);
  EXPECT_EQ(ErrorBoxes().size(), 1u);
}

// An empty hour counts as 00, so down gives 23. A typed 50 lies outside the hour range: up wraps
// it to 00, and down gives 49.
TEST_F(SearchTest, ArrowsWrapAndKeepSteppingHoweverOftenPressed) {
  struct Row {
    const char* name;
    bool hour, up;
    const char* from;
    const char* to;
  } rows[] = {
      {"hour 23 up", true, true, "23", "00"},       {"hour 00 down", true, false, "00", "23"},
      {"hour 07 up", true, true, "07", "08"},       {"hour empty down", true, false, "", "23"},
      {"typed 50 up", true, true, "50", "00"},      {"typed 50 down", true, false, "50", "49"},
      {"minute 59 up", false, true, "59", "00"},    {"minute 00 down", false, false, "00", "59"},
      {"minute 30 down", false, false, "30", "29"},
  };
  for (const Row& row : rows) {
    TEdit* edit = row.hour ? FormSearch->EditHour : FormSearch->EditTime;
    edit->Text = UnicodeString(row.from);
    Press(row.hour ? FormSearch->ScrollBarHour : FormSearch->ScrollBarMinute, row.up);
    EXPECT_EQ(edit->Text, UnicodeString(row.to)) << row.name;
  }
  // Far more presses in one direction than the bars' ranges hold.
  FormSearch->EditHour->Text = u"00";
  // The bars must not stop at the ends of their ranges: every press steps again.
  for (int i = 0; i < 2500; ++i) Press(FormSearch->ScrollBarHour, true);
  EXPECT_EQ(FormSearch->EditHour->Text, UnicodeString(u"04"));  // 2500 mod 24
  FormSearch->EditTime->Text = u"00";
  for (int i = 0; i < 4500; ++i) Press(FormSearch->ScrollBarMinute, false);
  EXPECT_EQ(FormSearch->EditTime->Text, UnicodeString(u"00"));  // 4500 mod 60
}

TEST_F(SearchTest, FindFillsTheDialogFromTheCurrentRow) {
  // Clears the link so the later check proves the find command sets it.
  FormSearch->FListView = nullptr;
  list->ListView1->ItemIndex = -1;
  // With no row selected, find shows message 21 and keeps the dialog hidden.
  list->ImageFindClick();
  EXPECT_EQ(Messages(), std::vector<int>{21}) << "no selected row";
  EXPECT_FALSE(FormSearch->Visible);

  list->ListView1->ItemIndex = 4;
  // Setting ItemIndex also moves FCurrentRow.
  EXPECT_EQ(list->FCurrentRow, 4);
  // Row 4 started at 2012-03-04 23:50:00, so the date, hour and minute fields come from that time.
  list->ImageFindClick();
  EXPECT_TRUE(FormSearch->Visible);
  EXPECT_EQ(FormSearch->FListView, list->ListView1);
  EXPECT_EQ(FormSearch->DateTimePicker1->Date, EncodeDate(2012, 3, 4));
  EXPECT_EQ(FormSearch->EditHour->Text, UnicodeString(u"23"));
  EXPECT_EQ(FormSearch->EditTime->Text, UnicodeString(u"50"));
  // Cancel hides the dialog without resetting what the find command filled in.
  FormSearch->ButtonCancel->Click();
  EXPECT_FALSE(FormSearch->Visible);
  EXPECT_EQ(FormSearch->EditTime->Text, UnicodeString(u"50")) << "cancel keeps the fields";
}

}  // namespace
