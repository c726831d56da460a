/*
 * Tests TThread through FnThread, which runs a given function as Execute, and the synchronisation
 * objects TCriticalSection, TScopedLock and TEvent. The thread tests cover the order of Start,
 * Terminate and WaitFor, exceptions kept from Execute, the destructor's stop and wait,
 * self-deleting threads, and Synchronize calls run while the main thread waits or in
 * CheckSynchronize. Waits poll with testsupport::WaitUntil or use short timeouts, so timing only
 * affects how long a test takes.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <rtl/Classes.h>
#include <rtl/SyncObjs.h>

#include "support/TestSupport.h"

namespace {

// Runs a function as Execute; stops when asked or when the function returns.
class FnThread : public TThread {
 public:
  // The base is created suspended and started only in the body, after fn_ is set, so Execute never
  // runs with an unset function.
  explicit FnThread(std::function<void(FnThread&)> fn, bool start = true) : TThread(!start), fn_(std::move(fn)) {
    if (start) Start();
  }
  ~FnThread() override {
    Terminate();
    // WaitFor throws for a thread never started or one that frees itself, so it waits only when
    // neither applies.
    if (Started() && !FreeOnTerminate()) WaitFor();
  }
  bool Stop() const { return Terminated(); }
  void Return(int v) { SetReturnValue(v); }
  void RunOnMain(TThreadMethod m) { Synchronize(std::move(m)); }

 protected:
  void Execute() override { fn_(*this); }

 private:
  std::function<void(FnThread&)> fn_;
};

}  // namespace

TEST(Thread, StartTerminateWaitFor) {
  std::atomic<int> loops{0};
  std::atomic<DWORD> seenId{0};
  FnThread t(
      [&](FnThread& self) {
        seenId = TThread::CurrentThreadId();
        while (!self.Stop()) {
          ++loops;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        self.Return(7);
      },
      false);
  EXPECT_FALSE(t.Started());
  // Waiting on a thread that was never started throws EThread, and so does starting it twice.
  EXPECT_THROW(t.WaitFor(), EThread);
  t.Start();
  EXPECT_THROW(t.Start(), EThread);
  EXPECT_NE(t.ThreadID(), 0u);
  EXPECT_NE(t.ThreadID(), TThread::CurrentThreadId());
  // Thread ids are Linux thread ids, and the test body runs on the main thread.
  EXPECT_EQ(TThread::CurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
  EXPECT_EQ(TThread::CurrentThreadId(), MainThreadID);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return loops >= 3; }));
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  // WaitFor returns the value the thread set with Return.
  EXPECT_EQ(t.WaitFor(), 7u);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.ReturnValue(), 7);
  EXPECT_EQ(seenId.load(), t.ThreadID());
  EXPECT_EQ(t.WaitFor(), 7u);  // a second wait returns at once
  EXPECT_FALSE(t.FatalException());
}

TEST(Thread, ExceptionInExecuteIsKept) {
  // An exception that leaves Execute is kept as FatalException and does not reach the waiting
  // thread.
  FnThread t([](FnThread&) { throw EConvertError(UnicodeString("'x' is not a valid integer value")); });
  t.WaitFor();
  ASSERT_TRUE(t.FatalException());
  EXPECT_EQ(t.FatalExceptionMessage().Utf8(), "'x' is not a valid integer value");
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), EConvertError);
  FnThread other([](FnThread&) { throw 42; });
  other.WaitFor();
  EXPECT_TRUE(other.FatalException());
  // A thrown value that is not an exception object is still kept, but its message is empty.
  EXPECT_EQ(other.FatalExceptionMessage().Utf8(), "");
}

TEST(Thread, DestructorStopsAndWaits) {
  std::atomic<bool> running{false}, ended{false};
  {
    FnThread t([&](FnThread& self) {
      running = true;
      testsupport::WaitUntil([&] { return self.Stop(); });
      ended = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return running.load(); }));
  }
  EXPECT_TRUE(ended);
  // Terminated before Execute began: Execute does not run at all.
  std::atomic<bool> ran{false};
  {
    FnThread early([&](FnThread&) { ran = true; }, false);
    early.Terminate();
    early.Start();
    early.WaitFor();
  }
  EXPECT_FALSE(ran);
  // A thread created and never started is simply deleted.
  {
    FnThread idle([](FnThread&) {}, false);
  }
}

TEST(Thread, FreeOnTerminateDeletesItself) {
  static std::atomic<int> destroyed{0};
  class SelfFreeing : public TThread {
   public:
    explicit SelfFreeing(TEvent* go) : TThread(true), go_(go) { SetFreeOnTerminate(true); }
    ~SelfFreeing() override { ++destroyed; }

   protected:
    void Execute() override { go_->WaitFor(INFINITE); }

   private:
    TEvent* go_;
  };
  // destroyed is static so the local class can reach it, and comparing with before keeps repeated
  // runs correct.
  const int before = destroyed;  // the count of an earlier run of the test stays
  TEvent go(true, false);
  auto* t = new SelfFreeing(&go);
  t->Start();
  // WaitFor throws for a thread that frees itself.
  EXPECT_THROW(t->WaitFor(), EThread);
  go.SetEvent();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return destroyed > before; }));
  EXPECT_EQ(destroyed.load(), before + 1);
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileItWaits) {
  std::atomic<DWORD> ranOn{0};
  std::atomic<int> terminated{0};
  FnThread t(
      [&](FnThread& self) {
        self.RunOnMain([&] { ranOn = TThread::CurrentThreadId(); });
        try {
          // An exception thrown by a synchronized method comes back to the calling thread, where
          // it is caught and turned into the return value 3.
          self.RunOnMain([] { throw EAbort(UnicodeString("stop")); });
        } catch (const EAbort&) {
          self.Return(3);
        }
      },
      false);
  // OnTerminate runs on the main thread with the thread as sender, once.
  t.OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(sender, &t);
    EXPECT_EQ(TThread::CurrentThreadId(), MainThreadID);
    ++terminated;
  };
  t.Start();
  EXPECT_EQ(t.WaitFor(), 3u);  // runs the synchronized methods meanwhile
  EXPECT_EQ(ranOn.load(), MainThreadID);
  EXPECT_EQ(terminated.load(), 1);

  // Without a waiting main thread, the main loop's CheckSynchronize runs them.
  std::atomic<int> woken{0};
  // The callback runs when a synchronize request is queued; it is cleared afterwards so nothing
  // calls into this test's locals later.
  SetWakeMainThread([&] { ++woken; });
  std::atomic<bool> done{false};
  std::thread worker([&] { TThread::Synchronize(nullptr, [&] { done = true; }); });
  // CheckSynchronize waits up to 10 ms and returns true once it ran a queued method; the loop
  // spins until the worker's call is run.
  while (!CheckSynchronize(10)) {
  }
  worker.join();
  SetWakeMainThread(nullptr);
  EXPECT_TRUE(done);
  EXPECT_GE(woken.load(), 1);
  // Nothing is left queued once the call has run.
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST(SyncObjs, CriticalSectionIsRecursiveAndExclusive) {
  TCriticalSection cs;
  cs.Acquire();
  cs.Enter();  // the same thread again
  // The critical section is recursive: three entries by one thread need three releases, which is
  // why Leave twice and Release follow.
  EXPECT_TRUE(cs.TryEnter());
  std::atomic<int> otherGot{-1};
  std::thread other([&] { otherGot = cs.TryEnter() ? 1 : 0; });
  other.join();
  EXPECT_EQ(otherGot.load(), 0);
  cs.Leave();
  cs.Leave();
  cs.Release();
  std::thread again([&] {
    otherGot = cs.TryEnter() ? 1 : 0;
    // The entry succeeded, so it must be left again, otherwise the section stays held.
    if (otherGot) cs.Leave();
  });
  again.join();
  EXPECT_EQ(otherGot.load(), 1);

  int counter = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        // The lock is held for each increment, so the plain int counter reaches exactly 40000.
        TScopedLock lock(cs);
        ++counter;
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 40000);
}

TEST(SyncObjs, EventsManualAndAutomatic) {
  // Arguments are manual reset and initially set: manual starts unset, automatic starts set.
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(testsupport::kQuietMs), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(testsupport::kPollMs), wrSignaled);
  EXPECT_EQ(manual.WaitFor(testsupport::kPollMs), wrSignaled);  // stays set
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(testsupport::kPollMs), wrTimeout);

  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(testsupport::kPollMs), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(testsupport::kPollMs), wrTimeout);  // reset by the wait

  TSimpleEvent later;
  std::thread setter([&] {
    // Most likely after the wait began; either order holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::kHeadStartMs));
    later.SetEvent();
  });
  EXPECT_EQ(later.WaitFor(INFINITE), wrSignaled);
  setter.join();
}
