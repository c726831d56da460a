// The background loader: requests, refusals, answers by sent message, stale
// answers, and destruction while it works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include <win/Messages.h>

#include "RecordingTestUtil.h"
#include "recording/DataLoad.h"
#include "recording/ReadAheadStream.h"
#include "support/TestSupport.h"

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

// A stream over a descriptor that it closes.
class OwnedHandleStream : public THandleStream {
 public:
  explicit OwnedHandleStream(int fd) : THandleStream(fd) {}
  ~OwnedHandleStream() override { close(handle_); }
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
  void TearDown() override {
    DestroyWindow(wnd_);
    TearDownPipe();
  }

  // Runs what this thread's queue holds (the answers): the step of a wait for them.
  static void Dispatch() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  // Whether n answers have arrived.
  bool Answered(size_t n) const { return answers_.size() >= n; }
  // Whether the worker has finished its request.
  static bool Idle(const TDataLoad& loader) { return !loader.m_LoadThread->m_Busy.load(); }
  void Request(TDataLoad& loader, const std::string& path, bool accepted = true) {
    info_.m_FileName = UnicodeString(path);
    info_.m_Loaded = false;
    EXPECT_EQ(loader.NotifyLoadGInfo(&info_, wnd_), accepted);
  }
  std::string Recording(const std::string& name = "rec.asf", const std::string& seconds = "3") {
    return MakeRecording(log_.app().path(), name, {"--seconds", seconds});
  }
  // A recording that comes through a pipe: a load of it waits until the test
  // writes it (Feed). The loader never waits on a pipe found on the disk, so it
  // is handed the pipe's read end for this path (UsePipe), and a load of any
  // other path fails.
  std::string Pipe() {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    pipeRead_ = ends[0];
    pipeWrite_ = ends[1];
    return log_.app().path() + "/pipe.asf";
  }
  void UsePipe(TDataLoad& loader) {
    loader.m_LoadThread->m_OpenRecording = [this](const UnicodeString& path) -> std::unique_ptr<TStream> {
      if (path != UnicodeString(log_.app().path() + "/pipe.asf")) return nullptr;
      const int fd = pipeRead_.exchange(-1);
      // Read ahead, as the loader reads a file.
      return fd < 0 ? nullptr : std::make_unique<TReadAheadStream>(std::make_unique<OwnedHandleStream>(fd));
    };
  }
  // Writes the bytes into the pipe and closes it.
  void Feed(const std::string& bytes) {
    ASSERT_GE(pipeWrite_, 0);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(pipeWrite_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    close(pipeWrite_);
    pipeWrite_ = -1;
  }
  void TearDownPipe() {
    if (const int fd = pipeRead_.exchange(-1); fd >= 0) close(fd);
    if (pipeWrite_ >= 0) close(pipeWrite_);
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
  std::atomic<int> pipeRead_{-1};
  int pipeWrite_ = -1;
};

}  // namespace

TEST_F(Loader, LoadsAndAnswersWithASentMessage) {
  const std::string path = Recording();
  TDataLoad loader;
  Request(loader, path);  // right after construction
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_EQ(answers_[0].wParam, 0u);
  EXPECT_TRUE(answers_[0].loaded) << "the lists are complete when the answer is handled";
  EXPECT_EQ(answers_[0].gps, 3);
  EXPECT_EQ(answers_[0].thread, GetCurrentThreadId());
  EXPECT_TRUE(loader.IsCurrentAnswer(answers_[0].lParam));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Idle(loader); }));
  EXPECT_EQ(loader.m_LoadThread->m_hWnd, nullptr);
  // The next load clears the container first.
  Request(loader, path);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(2); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[1].gps, 3);
  EXPECT_NE(answers_[1].lParam, answers_[0].lParam);
  EXPECT_FALSE(loader.IsCurrentAnswer(answers_[0].lParam));
  EXPECT_TRUE(log_.Texts("Error").empty());
}

TEST_F(Loader, ReaderFailureIsAnsweredWithItsCode) {
  TDataLoad loader;
  Request(loader, log_.app().path() + "/missing.asf");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOAD_ERROR);
  EXPECT_EQ(answers_[0].wParam, 1u);
  EXPECT_FALSE(answers_[0].loaded);
}

// A pipe, socket or device on the disk where the recording should be: the load
// is answered with the reader's failure at once, never waiting on it or reading
// it without end.
TEST_F(Loader, ARecordingThatIsNoFileFailsAtOnce) {
  testsupport::HangGuard guard("a load of a recording that is no file");
  TDataLoad loader;
  size_t answered = 0;
  for (const testsupport::SpecialEntry kind : testsupport::kSpecialEntries) {
    SCOPED_TRACE(testsupport::NameOf(kind));
    const std::string path = log_.app().path() + "/entry.asf";
    std::string why;
    if (!testsupport::MakeSpecialEntry(path, kind, &why)) {
      std::cout << "[ SKIPPED  ] no " << testsupport::NameOf(kind) << ": " << why << "\n";
      continue;
    }
    Request(loader, path);
    ++answered;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(answered); }, testsupport::kEventBoundMs, Dispatch));
    EXPECT_EQ(answers_.back().msg, WM_GINFO_LOAD_ERROR);
    EXPECT_EQ(answers_.back().wParam, 1u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Idle(loader); }));
    unlink(path.c_str());
  }
}

TEST_F(Loader, RefusesWhileARequestIsPendingOrServed) {
  const std::string path = Recording();
  TDataLoad loader;
  Request(loader, path);
  Request(loader, path, false);  // before the worker has taken the first
  // Inside the answer the worker has not finished yet: refused too.
  bool refusedInside = false;
  onAnswer_ = [&](const Answer&) { refusedInside = !loader.NotifyLoadGInfo(&info_, wnd_); };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_TRUE(refusedInside);
  onAnswer_ = nullptr;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Idle(loader); }));
  EXPECT_FALSE(testsupport::WaitUntil([&] { return Answered(2); }, testsupport::kQuietMs, Dispatch))
      << "exactly one load ran";
  Request(loader, path);  // accepted once the worker has finished
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(2); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[1].msg, WM_GINFO_LOADED);
}

TEST_F(Loader, ZeroReplyWindowIsLoggedAndAnswersNothing) {
  TDataLoad loader;
  info_.m_FileName = UnicodeString(Recording());
  EXPECT_TRUE(loader.NotifyLoadGInfo(&info_, nullptr));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Idle(loader); }));
  EXPECT_EQ(log_.Texts("Error"), std::vector<std::string>{"TGInfoLoadThread::OnGInfoLoad ERROR:No m_hWnd"});
  EXPECT_TRUE(loader.NotifyLoadGInfo(&info_, wnd_)) << "the next request is accepted";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
}

TEST_F(Loader, LoadsThePathCopiedAtAcceptance) {
  const std::string piped = Pipe();
  TDataLoad loader;
  UsePipe(loader);
  Request(loader, piped);
  info_.m_FileName = UnicodeString(log_.app().path() + "/other.asf");  // changed without a new request
  Feed(PipeRecording());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  EXPECT_EQ(answers_[0].gps, 1);
}

// The user picks another recording while a load runs: the refused request makes
// the running load stale, and its answer is not taken for the new recording.
TEST_F(Loader, AnswerForAReplacedRecordingIsNotCurrent) {
  const std::string piped = Pipe();
  TDataLoad loader;
  UsePipe(loader);
  Request(loader, piped);
  Request(loader, log_.app().path() + "/next.asf", false);
  Feed(PipeRecording());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
  EXPECT_EQ(answers_[0].msg, WM_GINFO_LOAD_ERROR);
  EXPECT_EQ(answers_[0].wParam, static_cast<WPARAM>(GINFO_LOAD_SUPERSEDED));
  EXPECT_FALSE(answers_[0].loaded);
  EXPECT_FALSE(loader.IsCurrentAnswer(answers_[0].lParam));
  EXPECT_FALSE(info_.m_Loaded.load());
}

TEST_F(Loader, ReturningToTheSameRecordingKeepsTheLoadCurrent) {
  const std::string piped = Pipe();
  TDataLoad loader;
  UsePipe(loader);
  Request(loader, piped);
  Request(loader, log_.app().path() + "/next.asf", false);
  Request(loader, piped, false);  // back to the recording being loaded
  Feed(PipeRecording());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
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
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Answered(1); }, testsupport::kEventBoundMs, Dispatch));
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
    std::atomic<bool> sent{false};
    SetQueueWakeup([&] { sent = true; });
    Request(*loader, Recording());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sent.load(); })) << "the answer never came";
    SetQueueWakeup({});
    loader.reset();
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].msg, WM_GINFO_LOADED);
  }
  {
    // The worker is still reading when the destructor starts.
    const std::string piped = Pipe();
    auto loader = std::make_unique<TDataLoad>();
    UsePipe(*loader);
    Request(*loader, piped);
    std::thread feeder([&] {
      // Most likely after the destructor began (nothing shows that it has);
      // the checks hold in either order.
      std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::kHeadStartMs));
      Feed(PipeRecording());
    });
    loader.reset();
    feeder.join();
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(answers_[1].msg, WM_GINFO_LOADED);
    EXPECT_EQ(answers_[1].gps, 1);
  }
  EXPECT_TRUE(log_.Texts("Error").empty());
}
