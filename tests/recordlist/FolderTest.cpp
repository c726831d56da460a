// The folder dialog (folder, day and hours handed to the list only once the
// hours are accepted) and the main window's path box (a typed folder is taken
// once typing pauses, never its prefixes on the way).
#include <filesystem>

#include "FileOpsFixture.h"
#include "app/MainForm.h"

namespace {

// Lists two recordings in the card's DATA folder and a sibling folder, other, holding one empty
// x.asf. The tests show that x.asf gives no row, so switching folders shows up as the row count
// going from 2 to 0 and back.
class FolderTest : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    // other lies beside the card, under the application folder, so the tests change folders
    // without touching the recordings in DATA.
    other = app->path() + "/other";
    std::filesystem::create_directories(other);
    Header("REC_1.asf", "2020-05-06 10:00:00");
    Header("REC_2.asf", "2020-05-07 10:00:00");
    testsupport::WriteFileBytes(other + "/x.asf", "");
    // Rescans the starting folder, so every test begins with exactly two rows.
    Refresh();
    // The path box as the main window connects it.
    MainForm->EditPath->OnChange = [](TObject*) { ListControl->Edit2Change(); };
  }
  // Types text into the main window's path box one character at a time.
  void Type(const std::string& text) {
    // Each assignment here fires OnChange. The box is emptied first, so Edit2Change then sees
    // every prefix of text, one character longer each time, as a user's typing would produce.
    MainForm->EditPath->Text = UnicodeString();
    std::u16string typed;
    const std::u16string all = UnicodeString(text).str();
    for (char16_t c : all) {
      typed += c;
      MainForm->EditPath->Text = UnicodeString(typed.c_str());
    }
  }
  // Whether the path box's pause timer has fired (or was never started).
  bool PauseTaken() const { return !list->TimerPathChange || !list->TimerPathChange->Enabled; }
  std::string other;
};

// Each combo box's item 0 means no hour and is stored as "-1", while item n means hour n-1. For
// example, start 9 and end 9 are stored as "8" and "8", and start 10 with end 9 is refused.
TEST_F(FolderTest, HoursAreCheckedBeforeAnythingReachesTheList) {
  struct Row {
    const char* name;
    int start, end;
    const char* from;  // nullptr: refused
    const char* to;
    const char16_t* refusal;
  } rows[] = {
      {"no hours", 0, 0, "-1", "-1", nullptr},
      {"0h to 24h", 1, 24, "0", "23", nullptr},
      {"8h to 9h", 9, 9, "8", "8", nullptr},
      {"9h to 9h", 10, 9, nullptr, nullptr, u"開始時刻は終了時刻より前の時刻で指定してください。"},
      {"no start, 3h", 0, 3, nullptr, nullptr, u"終了時刻に「指定しない」を選択してください。"},
      {"3h, no end", 4, 0, nullptr, nullptr, u"終了時刻に「時間（0時～23時）」を選択してください。"},
  };
  for (const Row& row : rows) {
    // Every row resets the list to marker values. A refused row can then prove that none of them
    // was overwritten.
    list->FFolderPath = UnicodeString(Data());
    list->FTimeFilter = false;
    list->FFilterFromHour = u"old";
    list->FFilterToHour = u"old";
    list->FFilterDate = 0.0;
    Refresh();
    // Drops earlier message boxes, so ErrorBoxes holds only what this row's OK produced.
    hook->ClearShown();
    SelFoldDialog->Show();
    SelFoldDialog->TxtPath->Text = UnicodeString(other);
    SelFoldDialog->ChkNewTimeShow->Checked = true;
    SelFoldDialog->DateTimePicker1->Date = EncodeDate(2020, 5, 6);
    SelFoldDialog->ComboBox1->ItemIndex = row.start;
    SelFoldDialog->ComboBox2->ItemIndex = row.end;
    SelFoldDialog->BtnOk->Click();
    if (row.refusal) {
      EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{U8(row.refusal)}) << row.name;
      EXPECT_TRUE(SelFoldDialog->Visible) << row.name;
      EXPECT_EQ(list->FFolderPath, UnicodeString(Data())) << row.name;
      EXPECT_FALSE(list->FTimeFilter) << row.name;
      EXPECT_EQ(list->FFilterFromHour, UnicodeString(u"old")) << row.name;
      EXPECT_EQ(list->FFilterDate, 0.0) << row.name;
      // Still the two rows of Data(), since a refusal returns before the folder is handed over.
      EXPECT_EQ(RowCount(), 2) << row.name << ": the list is not reloaded";
    } else {
      EXPECT_TRUE(ErrorBoxes().empty()) << row.name;
      EXPECT_FALSE(SelFoldDialog->Visible) << row.name;
      EXPECT_EQ(list->FFolderPath, UnicodeString(other)) << row.name;
      EXPECT_TRUE(list->FTimeFilter) << row.name;
      EXPECT_EQ(list->FFilterFromHour, UnicodeString(row.from)) << row.name;
      EXPECT_EQ(list->FFilterToHour, UnicodeString(row.to)) << row.name;
      // DateOf drops the time of day, so only the chosen day is compared.
      EXPECT_EQ(DateOf(list->FFilterDate), EncodeDate(2020, 5, 6)) << row.name;
      // An accepted folder is also written back into the main window's path box.
      EXPECT_EQ(MainForm->EditPath->Text, UnicodeString(other)) << row.name;
    }
  }
}

// With the day unchecked the hour boxes are neither checked nor copied. The start 10 and end 3
// pass, and the old "5" and "7" stay, while the folder and the date are still handed over.
TEST_F(FolderTest, OkWithoutTheDayReloadsTheFolderAndKeepsTheHours) {
  list->FFilterFromHour = u"5";
  list->FFilterToHour = u"7";
  SelFoldDialog->Show();
  EXPECT_EQ(SelFoldDialog->TxtPath->Text, MainForm->EditPath->Text) << "each showing starts from the path box";
  SelFoldDialog->TxtPath->Text = UnicodeString(other);
  SelFoldDialog->ChkNewTimeShow->Checked = false;
  SelFoldDialog->ComboBox1->ItemIndex = 10;
  SelFoldDialog->ComboBox2->ItemIndex = 3;  // refused if the day were on
  SelFoldDialog->DateTimePicker1->Date = EncodeDate(2021, 1, 2);
  SelFoldDialog->BtnOk->Click();
  EXPECT_FALSE(SelFoldDialog->Visible);
  EXPECT_FALSE(list->FTimeFilter);
  EXPECT_EQ(list->FFilterFromHour, UnicodeString(u"5"));
  EXPECT_EQ(list->FFilterToHour, UnicodeString(u"7"));
  EXPECT_EQ(DateOf(list->FFilterDate), EncodeDate(2021, 1, 2));
  EXPECT_EQ(list->FFolderPath, UnicodeString(other));
  EXPECT_EQ(RowCount(), 0) << "the other folder holds no recording";

  // An empty folder text only closes the dialog; cancel hands nothing over.
  SelFoldDialog->Show();
  // After an empty folder text and then a cancel, FFolderPath is still other.
  SelFoldDialog->TxtPath->Text = UnicodeString();
  SelFoldDialog->BtnOk->Click();
  EXPECT_FALSE(SelFoldDialog->Visible);
  SelFoldDialog->Show();
  SelFoldDialog->TxtPath->Text = UnicodeString(Data());
  SelFoldDialog->BtnCancle->Click();
  EXPECT_FALSE(SelFoldDialog->Visible);
  EXPECT_EQ(list->FFolderPath, UnicodeString(other));

  // The browse button puts the chosen folder into the path.
  SelFoldDialog->Show();
  // Queues the answer the folder browser will return when the browse button opens it.
  hook->AnswerFolder(UnicodeString(Data()));
  SelFoldDialog->BtnSansyou->Click();
  EXPECT_EQ(SelFoldDialog->TxtPath->Text, UnicodeString(Data()));
  SelFoldDialog->BtnOk->Click();
  // Two rows again, so OK took the browsed path rather than the earlier other.
  EXPECT_EQ(RowCount(), 2);
}

TEST_F(FolderTest, ATypedPathIsTakenOnceTypingPausesNeverItsPrefixes) {
  ASSERT_EQ(list->FFolderPath, UnicodeString(Data()));
  Type(other);
  // Seven keystrokes' worth of prefixes passed through OnChange, yet the list kept its folder and
  // its rows.
  EXPECT_EQ(list->FFolderPath, UnicodeString(Data())) << "no prefix of the path was taken while typing";
  EXPECT_EQ(RowCount(), 2);
  // Runs the event loop until the pause timer stops, bounded by kEventBoundMs; the timer firing is
  // what takes the whole path.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return PauseTaken(); }, testsupport::kEventBoundMs));
  EXPECT_EQ(list->FFolderPath, UnicodeString(other));
  EXPECT_EQ(RowCount(), 0);

  // The same path again does nothing; a folder that does not exist empties the
  // list and disables the file buttons.
  Type(Data());
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return PauseTaken(); }, testsupport::kEventBoundMs));
  EXPECT_EQ(RowCount(), 2);
  // Assigning the text the box already holds.
  MainForm->EditPath->Text = UnicodeString(Data());
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return PauseTaken(); }, testsupport::kEventBoundMs));
  EXPECT_EQ(RowCount(), 2);
  // The missing folder is a path under the application folder that the fixture never creates.
  Type(app->path() + "/missing");
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return PauseTaken(); }, testsupport::kEventBoundMs));
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(list->FFileList->Count(), 0);
  EXPECT_FALSE(MainForm->ImageDL->Enabled);
  EXPECT_EQ(list->FCurrentRow, -1);
}

TEST_F(FolderTest, AFolderChangeStopsThePositionSync) {
  // The check below needs the timer to exist; the assertion stops the test instead of
  // dereferencing null.
  ASSERT_NE(MainForm->TimerGps, nullptr);
  MainForm->TimerGps->Enabled = true;
  SelFoldDialog->Show();
  SelFoldDialog->TxtPath->Text = UnicodeString(other);
  SelFoldDialog->ChkNewTimeShow->Checked = false;
  SelFoldDialog->BtnOk->Click();
  EXPECT_EQ(list->FFolderPath, UnicodeString(other));
  EXPECT_FALSE(MainForm->TimerGps->Enabled) << "after the folder dialog";

  MainForm->TimerGps->Enabled = true;
  Type(app->path() + "/missing");
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return PauseTaken(); }, testsupport::kEventBoundMs));
  EXPECT_EQ(RowCount(), 0);
  EXPECT_FALSE(MainForm->TimerGps->Enabled) << "after a typed folder";
}

}  // namespace
