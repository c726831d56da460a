// Message queues across threads: the rules the program relies on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <rtl/Classes.h>
#include <win/Windows.h>

#include "support/TestSupport.h"

namespace {

// Private message numbers above WM_APP, so no system message is mistaken for them.
constexpr UINT WM_TEST = WM_APP + 20;
constexpr UINT WM_TEST2 = WM_APP + 21;

// Runs what the calling thread's queue holds: the step of a wait that pumps.
void Dispatch() {
  // Never blocks: the loop ends as soon as PeekMessage finds nothing to remove. The wakeup test
  // relies on PeekMessage also running pending sent messages.
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// The procedure runs on the main thread, which owns the window, and returns 20*2+2 = 42 to the
// worker's SendMessage.
TEST(Messages, SendFromWorkerBlocksUntilOwnerHandledItAndReturnsResult) {
  std::atomic<bool> handled{false};
  DWORD procThread = 0;
  HWND w = CreateMessageWindow([&](HWND, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != WM_TEST) return 0;
    procThread = GetCurrentThreadId();
    handled = true;
    return static_cast<LRESULT>(wp) * 2 + lp;
  });
  std::atomic<bool> handledWhenReturned{false};
  std::atomic<LRESULT> result{0};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    result = SendMessage(w, WM_TEST, 20, 2);
    handledWhenReturned = handled.load();
    returned = true;
  });
  // While the owner does not pump, the sender waits.
  EXPECT_FALSE(testsupport::WaitUntil([&] { return returned.load(); }, testsupport::kQuietMs));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return returned.load(); }, testsupport::kEventBoundMs, Dispatch));
  worker.join();
  // The worker read handled right after its SendMessage returned, so true here proves the call
  // returned only after the procedure had run.
  EXPECT_TRUE(handledWhenReturned);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(procThread, GetCurrentThreadId());
  DestroyWindow(w);
}

// One worker posts 500 window messages and, at every hundredth index (0, 100, 200, 300, 400), a
// thread message to the main thread. The join comes before any pumping, so everything is already
// queued when the loop starts.
TEST(Messages, PostedMessagesArriveInOrderWithThreadMessagesBetween) {
  std::vector<WPARAM> seen;
  HWND w = CreateMessageWindow([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == WM_TEST) seen.push_back(wp);
    return 0;
  });
  DWORD mainThread = GetCurrentThreadId();
  std::thread worker([&] {
    for (WPARAM i = 0; i < 500; ++i) {
      ASSERT_TRUE(PostMessage(w, WM_TEST, i, 0));
      if (i % 100 == 0) {
        ASSERT_TRUE(PostThreadMessage(mainThread, WM_TEST2, i, 0));
      }
    }
  });
  worker.join();
  MSG msg;
  std::vector<WPARAM> threadMsgs;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Thread messages carry no window handle, which is what separates them from the window's posts
    // here.
    if (!msg.hwnd && msg.message == WM_TEST2) threadMsgs.push_back(msg.wParam);
    DispatchMessage(&msg);
  }
  ASSERT_EQ(seen.size(), 500u);
  // Window posts must come out in posting order, so seen[i] equals i for every index.
  for (WPARAM i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_EQ(threadMsgs, (std::vector<WPARAM>{0, 100, 200, 300, 400}));
  DestroyWindow(w);
}

TEST(Messages, FiltersAndNoRemoveLeaveOtherMessagesQueued) {
  HWND a = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  HWND b = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  PostMessage(a, WM_TEST, 1, 0);
  PostMessage(b, WM_TEST2, 2, 0);
  PostMessage(a, WM_TEST2, 3, 0);
  MSG msg;
  // Filtering by window b finds b's message even though a's message is queued ahead of it.
  // PM_NOREMOVE leaves it in place, so the next call can find it again.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // A range of WM_TEST2 alone skips a's WM_TEST (wParam 1) and removes the earliest matching
  // message, b's (wParam 2).
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TEST2, WM_TEST2, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // Unfiltered, GetMessage returns the oldest message left (wParam 1); after that only a's
  // WM_TEST2 (wParam 3) remains, and then the queue is empty.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(GetMessage(&msg, a, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

// While the main thread is blocked in its send to the worker, it must still serve the worker's
// nested send back to it. Tracing the values: 4 becomes 40 sent to main, main's procedure returns
// 41, and the worker returns 41*10 = 410.
TEST(Messages, MutualSendsDoNotDeadlock) {
  HWND mainWin = CreateMessageWindow(
      [](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT { return m == WM_TEST2 ? static_cast<LRESULT>(wp) + 1 : 0; });
  std::promise<HWND> workerWin;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // The worker's procedure sends back to the main thread, which is blocked in
    // its own SendMessage to the worker at that moment.
    HWND w = CreateMessageWindow([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
      if (m == WM_TEST) return SendMessage(mainWin, WM_TEST2, wp * 10, 0) * 10;
      return 0;
    });
    workerWin.set_value(w);
    // The worker pumps its own queue until stop is set; without this pumping, the main thread's
    // send would never be handled.
    testsupport::WaitUntil([&] { return stop.load(); }, testsupport::kEventBoundMs, Dispatch);
  });
  HWND w = workerWin.get_future().get();
  EXPECT_EQ(SendMessage(w, WM_TEST, 4, 0), 410);
  stop = true;
  // Setting stop and then posting a message to the worker's window leaves something in the
  // worker's queue while it finishes its wait.
  PostMessage(w, WM_NULL, 0, 0);
  worker.join();
  DestroyWindow(mainWin);
}

// A worker as the telemetry loader is one: a runtime thread with its own queue.
class QueueWorker : public TThread {
 public:
  // Created suspended; the test calls Start.
  QueueWorker() : TThread(true) {}
  // A manual-reset event, initially unset. Execute sets it only after its queue exists, and the
  // test waits on it before posting.
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // got, quitCode and ownId are written on the worker thread and read only after WaitFor has
  // returned.
  std::vector<std::pair<UINT, WPARAM>> got;
  int quitCode = -1;
  DWORD ownId = 0;

 protected:
  // EnsureThreadQueue comes before SetEvent, so posts sent after ready always find a queue.
  // GetMessage returns false for WM_QUIT, so the quit message is left out of got, and its wParam
  // becomes quitCode.
  void Execute() override {
    EnsureThreadQueue();
    ownId = GetCurrentThreadId();
    SetEvent(ready);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) got.emplace_back(msg.message, msg.wParam);
    quitCode = static_cast<int>(msg.wParam);
  }
};

TEST(Messages, PostThreadMessageReachesARuntimeThreadByItsThreadID) {
  QueueWorker worker;
  worker.Start();
  ASSERT_EQ(WaitForSingleObject(worker.ready, testsupport::kEventBoundMs), WAIT_OBJECT_0);
  DWORD id = worker.ThreadID();
  EXPECT_TRUE(PostThreadMessage(id, WM_APP + 7, 11, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_APP + 8, 12, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 5, 0));
  worker.WaitFor();
  EXPECT_EQ(worker.ownId, id);
  EXPECT_EQ(worker.got, (std::vector<std::pair<UINT, WPARAM>>{{WM_APP + 7, 11}, {WM_APP + 8, 12}}));
  EXPECT_EQ(worker.quitCode, 5);
  // The queue ended with its thread.
  EXPECT_FALSE(PostThreadMessage(id, WM_APP + 7, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  CloseHandle(worker.ready);
}

// The quit request comes before the post, yet GetMessage returns WM_TEST first. WM_QUIT arrives
// only when nothing else is queued; GetMessage returns false for it, with the exit code 3 in
// wParam.
TEST(Messages, PostQuitMessageEndsGetMessageAfterQueuedMessages) {
  HWND w = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  PostQuitMessage(3);
  PostMessage(w, WM_TEST, 1, 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TEST);
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(w);
}

// The owner thread never pumps while the window lives, so the post and the send both wait in its
// queue. DestroyWindow, called from the main thread, must release the sender with 0 and drop the
// post. The procedure never runs, so calls is still 0 after the owner joins.
TEST(Messages, DestroyWindowReleasesABlockedSenderAndDropsQueuedMessages) {
  std::atomic<int> calls{0};
  std::promise<HWND> created;
  std::promise<void> release;
  std::thread owner([&] {
    HWND w = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ++calls;
      return 1;
    });
    created.set_value(w);
    release.get_future().wait();  // never pumps while the window lives
  });
  HWND w = created.get_future().get();
  ASSERT_TRUE(PostMessage(w, WM_TEST, 0, 0));
  std::atomic<bool> returned{false};
  LRESULT r = -1;
  std::thread sender([&] {
    r = SendMessage(w, WM_TEST, 0, 0);
    returned = true;
  });
  EXPECT_FALSE(testsupport::WaitUntil([&] { return returned.load(); }, testsupport::kQuietMs))
      << "the send returns while its window lives";
  EXPECT_TRUE(DestroyWindow(w));  // from a thread that does not own it
  sender.join();
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(IsWindow(w));
  // On a destroyed handle, a post fails with ERROR_INVALID_WINDOW_HANDLE, a send returns 0 at
  // once, and a second destroy returns false.
  EXPECT_FALSE(PostMessage(w, WM_TEST, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessage(w, WM_TEST, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(w));
  release.set_value();
  owner.join();
  EXPECT_EQ(calls, 0);
}

TEST(Messages, WindowsEndWithTheirThread) {
  HWND w = nullptr;
  // The window belongs to the joined thread, so it no longer exists. A send returns 0 instead of
  // the procedure's 7.
  std::thread([&] { w = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 7; }); }).join();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_TEST, 0, 0));
  EXPECT_EQ(SendMessage(w, WM_TEST, 0, 0), 0);
}

TEST(Messages, WakeupRunsOnPostAndSendSoAnEventLoopCanPump) {
  // What the forms layer does: sleep on its own loop, wake on the callback, drain
  // with PeekMessage (which also runs sent messages).
  std::mutex mu;
  // The callback may run on another thread, so the counter and the list of thread ids are guarded
  // by mu, and cv wakes the loop below.
  std::condition_variable cv;
  int wakeups = 0;
  std::vector<DWORD> wakeupThreads;
  SetQueueWakeup([&] {
    std::lock_guard<std::mutex> lock(mu);
    ++wakeups;
    wakeupThreads.push_back(GetCurrentThreadId());
    cv.notify_all();
  });
  std::vector<UINT> handled;
  HWND w = CreateMessageWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    handled.push_back(m);
    return 99;
  });
  std::atomic<LRESULT> sent{0};
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    PostMessage(w, WM_TEST, 0, 0);
    sent = SendMessage(w, WM_TEST2, 0, 0);
  });
  // Each pass sleeps until the callback wakes it, then drains.
  testsupport::WaitUntil([&] { return handled.size() >= 2; }, testsupport::kEventBoundMs,
                         [&] {
                           {
                             // wakeups is reset under the lock before draining, so a wakeup that
                             // arrives during Dispatch is counted for the next pass instead of
                             // being lost.
                             std::unique_lock<std::mutex> lock(mu);
                             // The wait is bounded, so a missed wakeup only slows a pass down; the
                             // outer WaitUntil still ends it.
                             cv.wait_for(lock, std::chrono::milliseconds(testsupport::kEventBoundMs),
                                         [&] { return wakeups > 0; });
                             wakeups = 0;
                           }
                           Dispatch();
                         });
  worker.join();
  // The callback is cleared before the locals it captures go out of scope.
  SetQueueWakeup({});
  EXPECT_EQ(sent, 99);
  ASSERT_EQ(handled.size(), 2u);
  std::lock_guard<std::mutex> lock(mu);
  // The post and the send each wake the loop at least once, and more wakeups are allowed. The
  // first one runs on the posting worker, not on the queue's owner.
  ASSERT_GE(wakeupThreads.size(), 2u);
  EXPECT_EQ(wakeupThreads[0], workerId);
  DestroyWindow(w);
}

// The callback is still sleeping when the wakeup is removed.
TEST(Messages, RemovingTheWakeupWaitsForARunningCallAndEndsLaterCalls) {
  std::atomic<int> started{0}, finished{0};
  SetQueueWakeup([&] {
    ++started;
    // A call that runs a while: most likely still running when the wakeup is removed.
    std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::kHeadStartMs));
    ++finished;
  });
  DWORD mainThread = GetCurrentThreadId();
  std::thread poster([&] { PostThreadMessage(mainThread, WM_TEST, 0, 0); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return started > 0; }));
  // Removing the wakeup must wait for the running call, so finished is already 1. A post made
  // afterwards must not call it again, so started stays 1.
  SetQueueWakeup({});
  EXPECT_EQ(finished, 1);  // the forms layer may free what the callback uses now
  poster.join();
  std::thread([&] { PostThreadMessage(mainThread, WM_TEST, 0, 0); }).join();
  EXPECT_EQ(started, 1);
  // The two thread messages posted here are drained so that later tests on this thread start with
  // an empty queue.
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// On an empty queue the wait returns false after at least the timeout. With a message queued it
// returns true without removing the message, so the following PeekMessage still finds it.
TEST(Messages, WaitMessageForTimesOutOrReportsAMessage) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitMessageFor(testsupport::kQuietMs));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testsupport::kQuietMs));
  EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_TEST, 0, 0));
  EXPECT_TRUE(WaitMessageFor(testsupport::kEventBoundMs));
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Messages, SendToOwnThreadCallsTheProcedureDirectly) {
  HWND w =
      CreateMessageWindow([](HWND h, UINT m, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp) + 1; });
  // A send to a window of the calling thread runs its procedure at once: 41+1 = 42.
  EXPECT_EQ(SendMessage(w, WM_TEST, 41, 0), 42);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  // Thread ids are the system's own thread ids, as gettid returns them.
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
  DestroyWindow(w);
}

}  // namespace
