// The delete command: what is deleted (the rows confirmed, as they were), the
// played row and its follower, a file that cannot be deleted, the FILE_DEL
// marker on a removable drive, and the stop button.
#include <filesystem>

#include <vcl/ExtCtrls.h>
#include <win/Messages.h>

#include "FileOpsFixture.h"
#include "app/MainForm.h"
#include "settings/ManagePwdControl.h"
#include "shellcore/ViewerSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT WM_TEST_TOGGLE = WM_APP + 77;

class DeleteTest : public FileOpsTest {
 protected:
  // The card's "DATA" folder is its "Data" folder.
  std::string marker() const { return Data("FILE_DEL"); }
};

TEST_F(DeleteTest, ThePlayedRowStopsAndItsFollowerPlays) {
  Record("REC_1.asf", "2012-03-04 10:00:00");
  Record("REC_2.asf", "2012-03-04 10:01:00");
  Record("REC_3.asf", "2012-03-04 10:02:00");
  Header("REC_4.asf", "2012-03-04 10:03:00");  // cannot be played: its turn shows
  Refresh();
  list->ListView1->ItemIndex = 2;
  ASSERT_EQ(CurrentName(), "REC_3.asf");
  Check({0, 2});
  std::vector<std::string> seenWhileAsked;
  OnMessage = [&](int) { seenWhileAsked = Names(); };
  ClearMessages();
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), std::vector<int>{16});
  EXPECT_EQ(seenWhileAsked.size(), 4u);
  EXPECT_FALSE(fs::exists(Data("REC_1.asf")));
  EXPECT_FALSE(fs::exists(Data("REC_3.asf")));
  EXPECT_TRUE(fs::exists(Data("REC_2.asf")));
  // Before the rescan the row after the played one (REC_4) was handed to the
  // player, which cannot play it; the rescan then plays the first row.
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{U8(u"選択したファイルを削除しますか。"), U8(u"ファイルを再生できません。")}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"REC_2.asf", "REC_4.asf"}));
  EXPECT_EQ(CurrentName(), "REC_2.asf");
  EXPECT_EQ(Playing(), Data("REC_2.asf"));
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_TRUE(MainForm->Enabled);
  EXPECT_FALSE(ProgForm->Visible);
}

TEST_F(DeleteTest, WhatIsDeletedIsWhatWasConfirmed) {
  for (int i = 0; i < 4; ++i)
    Header("REC_" + std::to_string(i) + ".asf", "2012-03-04 10:0" + std::to_string(i) + ":00");
  Refresh();
  Check({1, 2});
  // After the yes, while the walk runs: row 1 unchecked, row 3 checked. The
  // window takes no input meanwhile.
  bool inputPaused = false;
  list->SetMessageHandler(WM_TEST_TOGGLE, [&](TMessage&) {
    inputPaused = !MainForm->Enabled;
    list->ListView1->Items->Item[1]->Checked = false;
    list->ListView1->Items->Item[3]->Checked = true;
  });
  OnMessage = [&](int number) {
    if (number == 16) PostMessage(list->Handle, WM_TEST_TOGGLE, 0, 0);
  };
  list->RequestDeleteFile();
  EXPECT_TRUE(inputPaused);
  EXPECT_EQ(Names(), (std::vector<std::string>{"REC_0.asf", "REC_3.asf"}));
  EXPECT_TRUE(fs::exists(Data("REC_3.asf")));
  EXPECT_TRUE(MainForm->Enabled);
}

TEST_F(DeleteTest, AFileThatCannotBeDeletedIsReportedAndNotCounted) {
  Header("REC_1.asf", "2012-03-04 10:00:00");
  Header("REC_2.asf", "2012-03-04 10:01:00");
  Header("REC_3.asf", "2012-03-04 10:02:00");
  Refresh();
  // REC_1 becomes a folder with something in it after the scan: no deletion
  // takes it, whatever the rights of the process.
  const auto undeletable = [&] {
    fs::remove(Data("REC_1.asf"));
    fs::create_directories(Data("REC_1.asf"));
    testsupport::WriteFileBytes(Data("REC_1.asf/inside"), "x");
  };
  undeletable();
  Check({0});
  list->RequestDeleteFile();
  EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{U8(u"ファイルの削除が失敗しました。 ERROR:REC_1.asf")});
  EXPECT_TRUE(fs::exists(Data("REC_1.asf/inside")));
  EXPECT_FALSE(fs::exists(marker())) << "nothing was deleted: no marker";

  // With another row the other is deleted and counted.
  fs::remove_all(Data("REC_1.asf"));
  Header("REC_1.asf", "2012-03-04 10:00:00");
  Refresh();
  undeletable();
  hook->ClearShown();
  Check({0, 2});
  list->RequestDeleteFile();
  EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{U8(u"ファイルの削除が失敗しました。 ERROR:REC_1.asf")});
  EXPECT_FALSE(fs::exists(Data("REC_3.asf")));
  EXPECT_TRUE(fs::exists(Data("REC_2.asf")));
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(DeleteTest, TheMarkerIsWrittenOnceOnARemovableDriveOnly) {
  for (int i = 0; i < 4; ++i)
    Header("REC_" + std::to_string(i) + ".asf", "2012-03-04 10:0" + std::to_string(i) + ":00");
  Refresh();

  // Nothing checked, and a no to the question: nothing happens.
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), std::vector<int>{22});
  Check({0});
  Answer({2});
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), (std::vector<int>{22, 16}));
  EXPECT_TRUE(fs::exists(Data("REC_0.asf")));
  EXPECT_FALSE(fs::exists(marker()));

  // The first deletion writes the marker into the card's DATA folder (no second
  // "Data" beside it); a second leaves it as it is.
  list->RequestDeleteFile();
  EXPECT_FALSE(fs::exists(Data("REC_0.asf")));
  ASSERT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(card() + "/Data"));
  testsupport::WriteFileBytes(marker(), "kept");
  Check({0});
  list->RequestDeleteFile();
  EXPECT_FALSE(fs::exists(Data("REC_1.asf")));
  EXPECT_EQ(testsupport::ReadFileBytes(marker()), "kept");

  // Data cannot be made (a file "data" stands there beside the list's folder,
  // now elsewhere): message 11, no marker, and the rest of the command still runs.
  fs::rename(Data(), card() + "/list");
  list->FFolderPath = UnicodeString(card() + "/list");
  Refresh();
  testsupport::WriteFileBytes(card() + "/data", "a file");
  ClearMessages();
  Check({0});
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), (std::vector<int>{16, 11}));
  EXPECT_EQ(Names(), std::vector<std::string>{"REC_3.asf"});
  EXPECT_EQ(testsupport::ReadFileBytes(card() + "/data"), "a file");

  // A list folder on a fixed drive never gets a marker.
  const std::string fixed = app->path() + "/fixed";
  fs::create_directories(fixed);
  testsupport::WriteFileBytes(fixed + "/REC_9.asf", testsupport::ReadFileBytes(card() + "/list/REC_3.asf"));
  list->FFolderPath = UnicodeString(fixed);
  Refresh();
  Check({0});
  list->RequestDeleteFile();
  EXPECT_FALSE(fs::exists(fixed + "/REC_9.asf"));
  EXPECT_FALSE(fs::exists(app->path() + "/Data"));
}

TEST_F(DeleteTest, StopKeepsWhatWasDeletedWritesTheMarkerAndRescans) {
  for (int i = 0; i < 30; ++i) {
    char start[32];
    std::snprintf(start, sizeof start, "2012-03-04 10:%02d:00", i);
    Header("REC_" + std::to_string(100 + i) + ".asf", start);
  }
  Refresh();
  for (int i = 0; i < 30; ++i) list->ListView1->Items->Item[i]->Checked = true;
  // The stop button, pressed as soon as something was deleted.
  TTimer stop(nullptr);
  stop.Interval = 1;
  stop.OnTimer = [&](TObject*) {
    for (int i = 0; i < list->FFileList->Count(); ++i)
      if (list->FFileList->Item(i)->Deleted) {
        stop.Enabled = false;
        ProgForm->BtnStop->Click();
        return;
      }
  };
  stop.Enabled = true;
  list->RequestDeleteFile();
  const size_t left = Names().size();
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 30u);
  size_t onDisk = 0;
  for (const auto& e : fs::directory_iterator(Data())) onDisk += e.path().extension() == ".asf";
  EXPECT_EQ(onDisk, left) << "the rescan lists what is left";
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(ProgForm->Visible);
}

// Tested alone, without the progress window, the delete deletes what was
// confirmed, writes the marker and rescans.
TEST_F(DeleteTest, DeletesWithoutAProgressWindow) {
  for (int i = 0; i < 3; ++i)
    Header("REC_" + std::to_string(i) + ".asf", "2012-03-04 10:0" + std::to_string(i) + ":00");
  Refresh();
  Check({0, 2});
  ProgForm = nullptr;
  ClearMessages();
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), std::vector<int>{16});
  EXPECT_EQ(Names(), std::vector<std::string>{"REC_1.asf"});
  EXPECT_FALSE(fs::exists(Data("REC_0.asf")));
  EXPECT_FALSE(fs::exists(Data("REC_2.asf")));
  EXPECT_TRUE(fs::exists(marker()));
}

// With an administrator password stored, the delete button only opens the
// prompt; the deletion runs once the right password is typed there.
TEST_F(DeleteTest, AnAdministratorPasswordGuardsTheDeletion) {
  Header("REC_1.asf", "2012-03-04 10:00:00");
  Header("REC_2.asf", "2012-03-04 10:01:00");
  Refresh();
  Check({0});
  testsupport::WriteFileBytes(app->icon("view"), "[SYSTEM]\r\np_k=" + HexText(ScramblePassword("Ab12").str()) + "\r\n");
  ManagePwdControl = nullptr;
  list->RequestDeleteFile();
  TManagePwdControl* prompt = ManagePwdControl;
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(prompt->Visible);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(fs::exists(Data("REC_1.asf")));
  prompt->TxtPwd->Text = u"Ab12";
  prompt->BtnOk->Click();
  EXPECT_EQ(Messages(), std::vector<int>{16});
  EXPECT_FALSE(fs::exists(Data("REC_1.asf")));
  EXPECT_TRUE(fs::exists(Data("REC_2.asf")));
}

}  // namespace
