// TThread, the main thread's synchronisation queue, TEvent.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Classes.h"
#include "SyncObjs.h"

// Runs worker threads on pthreads and lets them hand methods to the main thread, which is the
// thread whose kernel thread id equals the process id. A thread that passes a method to
// Synchronize or Queue pushes it onto a shared queue under syncMutex, signals syncCond and calls
// the wake hook. The main thread drains the queue in CheckSynchronize, or while blocked in
// WaitFor, and marks each item done so Synchronize can see it. Start creates the thread and waits
// until it has recorded its id. Run executes Execute and OnTerminate, may delete the object, and
// then sets Control::done under syncMutex for WaitFor, which joins the thread. TEvent is a flag
// guarded by a mutex and a condition variable, with manual or automatic reset.
const DWORD MainThreadID = static_cast<DWORD>(getpid());

namespace {

// The queue of methods waiting for the main thread, and the condition on which both
// the main thread (for new methods, for threads that end) and the handing threads
// (for their method's completion) wait.
struct SyncItem {
  TThreadMethod method;
  // Set under syncMutex once the method has run, and Synchronize's waiter checks it on syncCond.
  bool done = false;
  bool async = false;
  std::exception_ptr error;
};

// Guards the queue, each item's done flag, each thread's Control::done and the wake hook. All of
// these waits share syncCond, so every notify is notify_all and each waiter rechecks its own
// condition.
std::mutex syncMutex;
std::condition_variable syncCond;
std::deque<std::shared_ptr<SyncItem>> syncQueue;
std::function<void()> wakeMainThread;

// The hook is copied under the lock and called outside it, so the hook may take syncMutex itself
// without deadlocking.
void Wake() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(syncMutex);
    wake = wakeMainThread;
  }
  if (wake) wake();
}

// Runs the method at once on the main thread; from any other thread queues it
// for the main thread, wakes that, and returns the queued item.
std::shared_ptr<SyncItem> RunOrHand(TThreadMethod method, bool async) {
  // Only the main thread drains the queue, so queuing a method there and waiting would never end.
  // Here the method's exception reaches the caller directly.
  if (TThread::CurrentThreadId() == MainThreadID) {
    method();
    return nullptr;
  }
  auto item = std::make_shared<SyncItem>();
  item->method = std::move(method);
  item->async = async;
  {
    std::lock_guard<std::mutex> lock(syncMutex);
    syncQueue.push_back(item);
  }
  syncCond.notify_all();
  Wake();
  return item;
}

int NiceOf(TThreadPriority p) {
  switch (p) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    case tpNormal: return 0;
    case tpHigher: return -5;
    case tpHighest: return -10;
    case tpTimeCritical: return -20;
  }
  return 0;
}

}  // namespace

// Only polls when timeoutMs is zero or less; otherwise it waits that long, and only when nothing
// is queued. The whole queue is swapped out so the methods run without the lock, and methods
// handed over meanwhile wait for the next call. Returns whether anything ran.
bool CheckSynchronize(int timeoutMs) {
  std::deque<std::shared_ptr<SyncItem>> items;
  {
    std::unique_lock<std::mutex> lock(syncMutex);
    if (syncQueue.empty() && timeoutMs > 0)
      syncCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !syncQueue.empty(); });
    if (syncQueue.empty()) return false;
    items.swap(syncQueue);
  }
  for (auto& item : items) {
    try {
      item->method();
    } catch (...) {
      // Kept so Synchronize can rethrow it on the handing thread, and so that later items still
      // run.
      item->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(syncMutex);
      item->done = true;
    }
    syncCond.notify_all();
  }
  return true;
}

void SetWakeMainThread(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(syncMutex);
  wakeMainThread = std::move(wake);
}

// ---------------------------------------------------------------------------
// TThread

struct TThread::Control {
  pthread_t thread{};
  std::atomic<bool> done{false};
  bool joined = false;
  std::mutex startMutex;
  std::condition_variable started;
};

TThread::TThread(bool) {}

TThread::~TThread() {
  if (!started_ || !control_) return;
  if (pthread_equal(pthread_self(), control_->thread)) {
    // Deleting itself at its end (FreeOnTerminate).
    pthread_detach(control_->thread);
    return;
  }
  if (!control_->done.load()) Terminate();
  try {
    freeOnTerminate_ = false;
    WaitFor();
  } catch (...) {
  }
}

DWORD TThread::CurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

void* TThread::Run(void* arg) {
  auto* self = static_cast<TThread*>(arg);
  // A local copy keeps Control alive after a FreeOnTerminate thread deletes itself below, because
  // done is set after that.
  std::shared_ptr<Control> control = self->control_;
  {
    std::lock_guard<std::mutex> lock(control->startMutex);
    self->threadId_ = CurrentThreadId();
  }
  control->started.notify_all();
  try {
    if (!self->terminated_.load()) self->Execute();
  } catch (...) {
    self->fatalException_ = std::current_exception();
  }
  const bool freeSelf = self->freeOnTerminate_;
  self->finished_ = true;
  try {
    self->DoTerminate();
  } catch (...) {
    if (!self->fatalException_) self->fatalException_ = std::current_exception();
  }
  if (freeSelf) {
    // The object goes now; nobody may wait for it.
    delete self;
  }
  {
    std::lock_guard<std::mutex> lock(syncMutex);
    control->done = true;
  }
  syncCond.notify_all();
  return nullptr;
}

void TThread::Start() {
  if (started_) throw EThread(UnicodeString("Cannot call Start on a running or suspended thread"));
  control_ = std::make_shared<Control>();
  started_ = true;
  int err = pthread_create(&control_->thread, nullptr, &TThread::Run, this);
  if (err != 0) {
    started_ = false;
    control_.reset();
    throw EThread(UnicodeString("Thread creation error: ") + SysErrorMessage(ErrnoToOSError(err)));
  }
  {
    std::unique_lock<std::mutex> lock(control_->startMutex);
    // Returns only once Run has stored the new thread's id, so SetPriority on the next line
    // reaches that thread.
    control_->started.wait(lock, [this] { return threadId_.load() != 0; });
  }
  if (priority_ != tpNormal) SetPriority(priority_);
}

void TThread::Terminate() {
  terminated_ = true;
  TerminatedSet();
}

// On the main thread, queued methods are run while waiting. The worker may itself be blocked in
// Synchronize, as DoTerminate is for OnTerminate, and waiting without draining the queue would
// hang both threads.
unsigned TThread::WaitFor() {
  if (!started_ || !control_) throw EThread(UnicodeString("Thread Error: The handle is invalid (6)"));
  if (freeOnTerminate_) throw EThread(UnicodeString("Cannot call WaitFor on a thread that frees itself"));
  if (pthread_equal(pthread_self(), control_->thread))
    throw EThread(UnicodeString("Cannot call WaitFor on the thread itself"));
  const bool onMain = CurrentThreadId() == MainThreadID;
  {
    std::unique_lock<std::mutex> lock(syncMutex);
    while (!control_->done.load()) {
      if (onMain && !syncQueue.empty()) {
        // Unlocked because CheckSynchronize takes syncMutex itself.
        lock.unlock();
        CheckSynchronize(0);
        lock.lock();
        continue;
      }
      syncCond.wait(lock);
    }
  }
  if (!control_->joined) {
    pthread_join(control_->thread, nullptr);
    control_->joined = true;
  }
  return static_cast<unsigned>(returnValue_);
}

UnicodeString TThread::FatalExceptionMessage() const {
  if (!fatalException_) return UnicodeString();
  try {
    std::rethrow_exception(fatalException_);
  } catch (const Exception& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return UnicodeString(e.what());
  } catch (...) {
  }
  return UnicodeString();
}

void TThread::SetPriority(TThreadPriority priority) {
  priority_ = priority;
  DWORD tid = threadId_.load();
  // Before Start, or after the thread has finished, only the stored value changes; Start applies
  // it later.
  if (tid != 0 && !finished_.load()) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(priority));
}

void TThread::Synchronize(TThread*, TThreadMethod method) {
  if (!method) return;
  auto item = RunOrHand(std::move(method), false);
  if (!item) return;
  {
    std::unique_lock<std::mutex> lock(syncMutex);
    syncCond.wait(lock, [&] { return item->done; });
  }
  if (item->error) std::rethrow_exception(item->error);
}

void TThread::Queue(TThread*, TThreadMethod method) {
  if (method) RunOrHand(std::move(method), true);
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

// ---------------------------------------------------------------------------
// TEvent

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  if (manualReset_)
    cond_.notify_all();
  else
    cond_.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

// An automatic-reset event consumes the signal here, so one SetEvent releases one waiter. A
// timeout of 0 just tests the flag.
TWaitResult TEvent::WaitFor(DWORD timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return signalled_; };
  if (timeout == INFINITE) {
    cond_.wait(lock, ready);
  } else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeout), ready)) {
    return wrTimeout;
  }
  if (!manualReset_) signalled_ = false;
  return wrSignaled;
}
