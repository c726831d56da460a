// The transport with the recording list filled by a real scan of a card
// folder: the play and stop buttons, the play-state notices, messages 7, 8, 25
// and 26, opening while paused, the end of a recording handled once, and the
// telemetry asked for the recording on show.
#include <filesystem>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"

namespace playertest {
namespace {

std::string Utf8(const char16_t* text) { return UnicodeString(text).Utf8(); }

class PlayerTransport : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data_ = app->path() + "/card/DATA";
    std::filesystem::create_directories(data_);
    // The card on a removable drive, the list's folder in the settings file.
    app->PutCardOnRemovableDrive(app->path() + "/card");
    testsupport::WriteFileBytes(app->icon("view"), "[SYSTEM]\r\nOPENPATH=" + data_ + "\r\n");
    hook->SetModalHandler([this](TCustomForm* f) {
      if (auto* dlg = dynamic_cast<TSDDlg*>(f)) messages_.push_back(UnicodeString(dlg->Line2Label->Caption).Utf8());
      return mrOk;
    });
  }
  // name: REC_YYYYMMDD_hhmmss.asf; the recording starts at that time.
  std::string Record(const std::string& name, int seconds, const std::string& extra = "") {
    const std::string path = data_ + "/" + name;
    const std::string start = name.substr(4, 4) + "-" + name.substr(8, 2) + "-" + name.substr(10, 2) + " " +
                              name.substr(13, 2) + ":" + name.substr(15, 2) + ":" + name.substr(17, 2);
    EXPECT_TRUE(MakeRecording(path, seconds, "--start '" + start + "' " + extra));
    return path;
  }
  // The player, then the list on the card folder, filled by its scan.
  void StartWithList() {
    StartPlayer();
    StartupUnlocked = true;
    CreateViewerWindows({TViewerWindow::ProgForm, TViewerWindow::ListControl});
    ListControl->TimerInit->Enabled = false;  // the test scans
    // The main window's buttons give the shown list the focus first.
    MainForm->Show();
    ListControl->ListRefresh(ListControl->FFolderPath);
    Application->ProcessMessages();  // runs what the start posted; each test waits for what it needs
    // The main window's notices as they arrive.
    MainForm->SetMessageHandler(WM_PLAYSTATE_CHANGED, [this](TMessage& m) { notices_.push_back(int(m.WParam)); });
  }
  LONGLONG Position() const {
    LONGLONG pos = 0;
    player->FMediaSeeking->GetCurrentPosition(&pos);
    return pos;
  }
  std::string Playing() const { return UnicodeString(ListControl->FPlayFilePath).Utf8(); }
  std::string Hint() const { return UnicodeString(MainForm->ImagePlay->Hint).Utf8(); }

  std::string data_;
  std::vector<std::string> messages_;
  std::vector<int> notices_;
};

TEST_F(PlayerTransport, PlayWithoutARowAsksForOne) {
  StartWithList();  // an empty card: the blank picture
  player->ImagePlayClick(nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Utf8(u"再生するファイルを選択してください。"));
  EXPECT_TRUE(player->FNotPlaying);
  EXPECT_FALSE(player->FFileLoaded);
}

TEST_F(PlayerTransport, PlayPauseStopWithTheirNotices) {
  Record("REC_20230517_083005.asf", 3);
  StartWithList();
  ASSERT_TRUE(player->FFileLoaded);
  EXPECT_EQ(Frame(), 0) << "the first frame is cued";
  notices_.clear();
  MainForm->ImagePlayClick(nullptr);
  EXPECT_EQ(PlayState, kPlayRunning);
  EXPECT_EQ(Hint(), Utf8(u"一時停止"));
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return Position() >= 4000000; }, testsupport::kEventBoundMs));
  MainForm->ImagePlayClick(nullptr);  // pause
  EXPECT_EQ(PlayState, kPlayPaused);
  EXPECT_EQ(Hint(), Utf8(u"再生"));
  EXPECT_GT(Frame(), 0);
  MainForm->ImageStopClick(nullptr);
  EXPECT_TRUE(vcl_test::ProcessUntil([this] { return notices_.size() >= 3; }, testsupport::kEventBoundMs));
  EXPECT_EQ(PlayState, kPlayStopped);
  EXPECT_TRUE(player->FStopClicked);
  EXPECT_EQ(Frame(), 0) << "stop rewinds and keeps the first frame";
  EXPECT_EQ((std::vector<int>{1, 0, 0}), notices_);
}

TEST_F(PlayerTransport, PlayAtDoubleSpeedStepsAPausedGraph) {
  Record("REC_20230517_083005.asf", 3);
  StartWithList();
  notices_.clear();
  player->ImageSpeedUpClick(nullptr);
  EXPECT_EQ(UnicodeString(MainForm->LabelSpeed->Caption), UnicodeString(u"×2   "));
  player->ImagePlayClick(nullptr);
  EXPECT_EQ(PlayState, kPlayPaused);
  EXPECT_FALSE(player->FNotPlaying);
  EXPECT_TRUE(player->TimerSpeed->Enabled);
  EXPECT_TRUE(vcl_test::ProcessUntil([this] { return notices_.size() >= 3; }, testsupport::kEventBoundMs));
  EXPECT_EQ((std::vector<int>{1, 0, 1}), notices_);
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return Position() >= 4000000; }, testsupport::kEventBoundMs))
      << "a tick of 0.4 s";
  player->ImageStopClick(nullptr);
  EXPECT_FALSE(player->TimerSpeed->Enabled);
}

// x16 through a card of short recordings, round it several times: at each end
// the stepping goes on with the next row (the last row wraps to the first),
// never stopping on a row and never passing one over.
TEST_F(PlayerTransport, SteppingAtX16GoesOnThroughEveryRowRoundTheCard) {
  constexpr int kRows = 4;
  for (int i = 0; i < kRows; ++i) Record("REC_20230517_08" + std::to_string(30 + i) + "05.asf", 4);
  StartWithList();
  for (int i = 0; i < 4; ++i) player->ImageSpeedUpClick(nullptr);
  ASSERT_EQ(player->FPlaySpeed, 16.0f);
  player->ImagePlayClick(nullptr);
  std::vector<int> rows{ListControl->FCurrentRow};
  while (rows.size() <= 3 * kRows) {
    const int row = rows.back();
    // A stalled player stays on its row whatever time it is given.
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row; }, testsupport::kEventBoundMs))
        << "stalled on row " << row << " after " << rows.size() - 1 << " changes (speed timer "
        << (player->TimerSpeed->Enabled ? "on" : "off") << ", PlayState " << PlayState << ", not playing "
        << player->FNotPlaying << ")";
    rows.push_back(ListControl->FCurrentRow);
    ASSERT_EQ(rows.back(), (row + 1) % kRows) << "a row was passed over";
  }
  EXPECT_FALSE(player->FNotPlaying);
  EXPECT_TRUE(player->TimerSpeed->Enabled);
  EXPECT_EQ(PlayState, kPlayPaused);
}

TEST_F(PlayerTransport, OpeningWhilePausedPlaysTheNewRecording) {
  Record("REC_20230517_083005.asf", 3);
  const std::string second = Record("REC_20230517_083105.asf", 3);
  StartWithList();
  player->ImagePlayClick(nullptr);
  player->ImagePlayClick(nullptr);
  ASSERT_EQ(PlayState, kPlayPaused);
  ListControl->PlayNextFile();
  EXPECT_EQ(Playing(), second);
  EXPECT_EQ(PlayState, kPlayRunning);
  EXPECT_FALSE(player->FNotPlaying);
  EXPECT_EQ(Hint(), Utf8(u"一時停止"));
}

TEST_F(PlayerTransport, AMissingRecordingShowsMessage25AndTheBlankPicture) {
  const std::string path = Record("REC_20230517_083005.asf", 3);
  StartWithList();
  std::filesystem::remove(path);
  messages_.clear();
  EXPECT_FALSE(player->PlayFile(true));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Utf8(u"ASFファイルがありません。"));
  EXPECT_FALSE(player->FFileLoaded);
  EXPECT_EQ(PlayState, kPlayStopped);
  EXPECT_EQ(MediaDuration, 0);
}

TEST_F(PlayerTransport, ARecordingThatCannotBeLinkedIsNotLoaded) {
  // Without the data-decoder filter the chain's first link fails.
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s /u " + Lib("Sarnette_01.ax")), 0);
  Record("REC_20230517_083005.asf", 3);
  StartWithList();
  EXPECT_FALSE(player->FFileLoaded) << "the load failed";
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), Utf8(u"ファイルを再生できません。"));
  messages_.clear();
  player->ImagePlayClick(nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Utf8(u"ファイルを再生できません。"));
  EXPECT_TRUE(player->FNotPlaying);
}

// Graph events as the player fetches them: three completions at once.
class CompletionEvents : public IMediaEventEx {
 public:
  int left = 3;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
  HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long) override {
    if (left == 0) return E_ABORT;
    --left;
    *code = 1;  // EC_COMPLETE
    *p1 = *p2 = 0;
    return S_OK;
  }
  HRESULT WaitForCompletion(long, long*) override { return E_NOTIMPL; }
  HRESULT CancelDefaultHandling(long) override { return S_OK; }
  HRESULT RestoreDefaultHandling(long) override { return S_OK; }
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND, long, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyFlags(long) override { return S_OK; }
  HRESULT GetNotifyFlags(long*) override { return S_OK; }
};

TEST_F(PlayerTransport, TheEndOfARecordingMovesTheListOnceHoweverManyCompletionsArrive) {
  Record("REC_20230517_083005.asf", 2);
  Record("REC_20230517_083105.asf", 2);
  Record("REC_20230517_083205.asf", 2);
  StartWithList();
  ASSERT_EQ(ListControl->FCurrentRow, 0);
  CompletionEvents events;
  IMediaEventEx* real = player->FMediaEvent;
  player->FMediaEvent = &events;
  SendMessage(player->Handle, WM_GRAPHNOTIFY, 0, 0);
  SendMessage(player->Handle, WM_GRAPHNOTIFY, 0, 0);  // late ones of the same recording
  player->FMediaEvent = real;
  EXPECT_EQ(events.left, 0);
  EXPECT_EQ(ListControl->FCurrentRow, 1);
}

// The recording on show ends while the user's pick of another row waits in the
// queue before the graph's notice: the row picked plays, and the old
// recording's end moves the list nowhere.
TEST_F(PlayerTransport, TheEndOfTheOldRecordingDoesNotMoveOnFromARowPickedBeforeItsNotice) {
  for (int i = 0; i < 4; ++i) Record("REC_20230517_08" + std::to_string(30 + i) + "05.asf", 2);
  StartWithList();
  MainForm->ImagePlayClick(nullptr);
  ASSERT_EQ(PlayState, kPlayRunning);
  // The first recording plays to its end; its notice is posted, not handled.
  long code = 0;
  ASSERT_EQ(player->FMediaEvent->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  ListControl->ListView1->ItemIndex = 2;
  ASSERT_EQ(ListControl->FCurrentRow, 2);
  EXPECT_FALSE(vcl_test::ProcessUntil([] { return ListControl->FCurrentRow != 2; }, testsupport::kQuietMs))
      << "the old recording's end moved the list on";
  EXPECT_EQ(PlayState, kPlayRunning);
}

TEST_F(PlayerTransport, TheTelemetryOfTheRecordingOnShowIsLoadedWhenItWasOpenedDuringAnotherLoad) {
  Record("REC_20230517_083005.asf", 20, "--vehicle 0000A111");
  const std::string second = Record("REC_20230517_083105.asf", 3, "--vehicle 0000B222");
  StartWithList();
  // Still loading the first: the second is opened at once.
  ListControl->PlayNextFile();
  ASSERT_EQ(Playing(), second);
  // The answer for the second starts the main window's position timer.
  ASSERT_TRUE(vcl_test::ProcessUntil([&] { return MainForm->TimerGps->Enabled && !player->FLoadPending; },
                                     testsupport::kEventBoundMs));
  EXPECT_TRUE(player->FAsfFileInfo->m_Loaded.load());
  EXPECT_EQ(UnicodeString(player->FAsfFileInfo->m_FileName).Utf8(), second);
  ASSERT_GT(player->FAsfFileInfo->m_IdInfoList->Count(), 0);
  EXPECT_EQ(UnicodeString(player->FAsfFileInfo->m_IdInfoList->Item(0)->m_VehicleNo).Utf8(), "0000B222");
}

}  // namespace
}  // namespace playertest
