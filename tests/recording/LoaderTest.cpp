// The background loader: requests, refusals, answers by sent message, stale
// answers, and destruction while it works.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include <win/Messages.h>

#include "RecordingTestUtil.h"
#include "recording/DataLoad.h"

using testsupport::WriteFileBytes;

namespace {

struct Answer {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool loaded = false;  // the container's flag while the answer is handled
  int gps = 0;          // GPS records then
  DWORD thread = 0;     // the thread that handled it
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd_ = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg != WM_GINFO_LOADED && msg != WM_GINFO_LOAD_ERROR) return 0;
      answers_.push_back({msg, w, l, info_.m_Loaded.load(), info_.m_GpsInfoList->Count(), GetCurrentThreadId()});
      if (onAnswer_) onAnswer_(answers_.back());
      return 0;
    });
  }
  void TearDown() override { DestroyWindow(wnd_); }

  // Pumps this thread's queue until n answers arrived (or 20 s passed).
  bool WaitAnswers(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers_.size() < n && std::chrono::steady_clock::now() < end) {
      WaitMessageFor(10);
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    return answers_.size() >= n;
  }
  // Waits until the worker has finished its request.
  static bool WaitIdle(TDataLoad& loader) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loader.m_LoadThread->m_Busy.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !loader.m_LoadThread->m_Busy.load();
  }
  void Request(TDataLoad& loader, const std::string& path, bool accepted = true) {
    info_.m_FileName = UnicodeString(path);
    info_.m_Loaded = false;
    EXPECT_EQ(loader.NotifyLoadGInfo(&info_, wnd_), accepted);
  }
  std::string Recording(const std::string& name = "rec.asf", const std::string& seconds = "3") {
    return MakeRecording(log_.app().path(), name, {"--seconds", seconds});
  }
  // A named pipe: a load of it waits until the test writes the recording.
  std::string Fifo() {
    const std::string path = log_.app().path() + "/pipe.asf";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // Writes the bytes into the pipe once the worker has opened it (fails after
  // 10 s without a reader).
  static void Feed(const std::string& fifo, const std::string& bytes) {
    int fd = -1;
    for (int i = 0; i < 5000 && fd < 0; ++i) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(fd, 0) << "nobody reads the pipe";
    fcntl(fd, F_SETFL, 0);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  // A small recording readable from a pipe: the data object follows the
  // header object directly (a pipe cannot seek).
  static std::string PipeRecording() {
    return asfbuild::File({asfbuild::MultiPacket({asfbuild::Line("$GPRMC,1,A,3540.0,N,13945.0,E,1,1", 0)})}, 1, 30);
  }

  LogCapture log_;
  TAsfFileInfo info_;
  HWND wnd_ = nullptr;
  std::vector<Answer> answers_;
  std::function<void(const Answer&)> onAnswer_;
};

}  // namespace

TEST_F(Loader, LoadsAndAnswersWithASentMessage) {
  const std::string path = Recording();
  TDataLoad loader;
  Request(loader, path);  // right after construction
  ASSERT_TRUE(WaitAnswers(1));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_EQ(answers_[0].wParam, 0u);
  EXPECT_TRUE(answers_[0].loaded) << "the lists are complete when the answer is handled";
  EXPECT_EQ(answers_[0].gps, 3);
  EXPECT_EQ(answers_[0].thread, GetCurrentThreadId());
  EXPECT_TRUE(loader.IsCurrentAnswer(answers_[0].lParam));
  ASSERT_TRUE(WaitIdle(loader));
  EXPECT_EQ(loader.m_LoadThread->m_hWnd, nullptr);
  // The next load clears the container first.
  Request(loader, path);
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(answers_[1].gps, 3);
  EXPECT_NE(answers_[1].lParam, answers_[0].lParam);
  EXPECT_FALSE(loader.IsCurrentAnswer(answers_[0].lParam));
  EXPECT_TRUE(log_.Texts("Error").empty());
}

TEST_F(Loader, ReaderFailureIsAnsweredWithItsCode) {
  TDataLoad loader;
  Request(loader, log_.app().path() + "/missing.asf");
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOAD_ERROR);
  EXPECT_EQ(answers_[0].wParam, 1u);
  EXPECT_FALSE(answers_[0].loaded);
}

TEST_F(Loader, RefusesWhileARequestIsPendingOrServed) {
  const std::string path = Recording();
  TDataLoad loader;
  Request(loader, path);
  Request(loader, path, false);  // before the worker has taken the first
  // Inside the answer the worker has not finished yet: refused too.
  bool refusedInside = false;
  onAnswer_ = [&](const Answer&) { refusedInside = !loader.NotifyLoadGInfo(&info_, wnd_); };
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_TRUE(refusedInside);
  onAnswer_ = nullptr;
  ASSERT_TRUE(WaitIdle(loader));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(answers_.size(), 1u) << "exactly one load ran";
  Request(loader, path);  // accepted once the worker has finished
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(answers_[1].msg, WM_GINFO_LOADED);
}

TEST_F(Loader, ZeroReplyWindowIsLoggedAndAnswersNothing) {
  TDataLoad loader;
  info_.m_FileName = UnicodeString(Recording());
  EXPECT_TRUE(loader.NotifyLoadGInfo(&info_, nullptr));
  ASSERT_TRUE(WaitIdle(loader));
  EXPECT_EQ(log_.Texts("Error"), std::vector<std::string>{"TGInfoLoadThread::OnGInfoLoad ERROR:No m_hWnd"});
  EXPECT_TRUE(loader.NotifyLoadGInfo(&info_, wnd_)) << "the next request is accepted";
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
}

TEST_F(Loader, LoadsThePathCopiedAtAcceptance) {
  const std::string fifo = Fifo();
  TDataLoad loader;
  Request(loader, fifo);
  info_.m_FileName = UnicodeString(log_.app().path() + "/other.asf");  // changed without a new request
  Feed(fifo, PipeRecording());
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_EQ(answers_[0].gps, 1);
}

// The user picks another recording while a load runs: the refused request makes
// the running load stale, and its answer is not taken for the new recording.
TEST_F(Loader, AnswerForAReplacedRecordingIsNotCurrent) {
  const std::string fifo = Fifo();
  TDataLoad loader;
  Request(loader, fifo);
  Request(loader, log_.app().path() + "/next.asf", false);
  Feed(fifo, PipeRecording());
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOAD_ERROR);
  EXPECT_EQ(answers_[0].wParam, static_cast<WPARAM>(GINFO_LOAD_SUPERSEDED));
  EXPECT_FALSE(answers_[0].loaded);
  EXPECT_FALSE(loader.IsCurrentAnswer(answers_[0].lParam));
  EXPECT_FALSE(info_.m_Loaded.load());
}

TEST_F(Loader, ReturningToTheSameRecordingKeepsTheLoadCurrent) {
  const std::string fifo = Fifo();
  TDataLoad loader;
  Request(loader, fifo);
  Request(loader, log_.app().path() + "/next.asf", false);
  Request(loader, fifo, false);  // back to the recording being loaded
  Feed(fifo, PipeRecording());
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_TRUE(answers_[0].loaded);
  EXPECT_TRUE(loader.IsCurrentAnswer(answers_[0].lParam));
}

TEST_F(Loader, RefusalWhileTheAnswerWaitsMakesItStale) {
  TDataLoad loader;
  Request(loader, Recording());
  bool current = true, loaded = true;
  onAnswer_ = [&](const Answer& a) {
    // The worker decided before this refusal: the answer says "loaded", but
    // the recording is no longer the container's.
    Request(loader, log_.app().path() + "/next.asf", false);
    current = loader.IsCurrentAnswer(a.lParam);
    loaded = info_.m_Loaded.load();
  };
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_FALSE(current);
  EXPECT_FALSE(loaded);
}

TEST_F(Loader, DestroyingWhileALoadWaitsForItsAnswerNeitherHangsNorCrashes) {
  {
    // Idle: ends at once.
    TDataLoad loader;
  }
  {
    // The worker is blocked sending its answer to this thread's window; the
    // destructor handles it.
    auto loader = std::make_unique<TDataLoad>();
    Request(*loader, Recording());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loader.reset();
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  }
  {
    // The worker is still reading when the destructor starts.
    const std::string fifo = Fifo();
    auto loader = std::make_unique<TDataLoad>();
    Request(*loader, fifo);
    std::thread feeder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Feed(fifo, PipeRecording());
    });
    loader.reset();
    feeder.join();
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(answers_[1].msg, WM_GINFO_LOADED);
    EXPECT_EQ(answers_[1].gps, 1);
  }
  EXPECT_TRUE(log_.Texts("Error").empty());
}
