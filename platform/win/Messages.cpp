// Message queues and window handles shared by all threads of the process.
//
// One lock guards every queue and the window table; window procedures and wake-up
// callbacks always run with the lock released. A window handle is a number that
// is never reused, so a stale handle cannot reach a newer window.
#include <win/Messages.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <rtl/OSError.h>
#include <win/Handles.h>

namespace {

// Declared ahead of its definition because SentMessage keeps a shared pointer to the queue of the
// thread that sent it.
struct Queue;

// A wake-up callback. Once replaced, it is not called again, and the replacing
// call waits for calls still running on other threads.
struct WakeupSlot {
  std::function<void()> fn;
  std::mutex mu;
  std::condition_variable cv;
  // Number of threads inside fn right now, guarded by mu; SetQueueWakeup waits on cv until this
  // drops.
  int running = 0;
  // Set under mu when the slot is replaced, so a CallWakeup that checks later returns without
  // calling fn.
  bool removed = false;
};

// The slot whose callback this thread is running, so that SetQueueWakeup called from inside that
// callback does not wait for itself; nested calls save and restore it.
thread_local WakeupSlot* t_inWakeup = nullptr;

struct Window {
  uintptr_t id = 0;
  // The owning thread: posts go to its queue and sent messages run on it.
  DWORD threadId = 0;
  WindowProc proc;
  // Set under the lock before the window leaves the table, so code still holding the shared
  // pointer (a waiting send, a running procedure) can see the window is gone.
  bool destroyed = false;
};

struct SentMessage {
  std::shared_ptr<Window> window;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;  // woken when done
};

struct Queue {
  DWORD threadId = 0;
  // Cleared by QueueOwner when the thread ends; PostToQueue and SendMessage refuse a queue whose
  // flag is false.
  bool alive = true;
  std::condition_variable cv;
  std::deque<MSG> posted;
  // Messages from other threads waiting to run on this thread; they are run before any posted
  // message is returned.
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::shared_ptr<WakeupSlot> wakeup;
  // WM_QUIT is never stored in posted. TakePostedLocked returns it only after no posted message
  // matches, and a second PostQuitMessage only replaces the code.
  bool quitPending = false;
  int quitCode = 0;
};

struct Core {
  std::mutex mu;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  // Grows by 0x10 per window and is never lowered, so handles run 0x10000, 0x10010, 0x10020 and so
  // on. No id is 0, so no window id equals the null hwnd of a thread message.
  uintptr_t nextWindowId = 0x10000;
};

// Never destroyed: threads may still end after static destruction began.
Core& core() {
  static Core* c = new Core;
  return *c;
}

DWORD CurrentTid() {
  // Computed once per thread with the gettid system call. It is the id stored in Window::threadId
  // and used as the key of the queue map.
  static thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

HWND ToHwnd(uintptr_t id) { return reinterpret_cast<HWND>(id); }
uintptr_t FromHwnd(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// The Locked suffix means the caller holds core().mu. A destroyed window has already been erased
// from the table, so its handle gives null.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  auto it = core().windows.find(FromHwnd(hwnd));
  return it == core().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Queue> FindQueueLocked(DWORD tid) {
  auto it = core().queues.find(tid);
  return it == core().queues.end() ? nullptr : it->second;
}

// Completes a sent message (first completion wins) and wakes its sender.
void CompleteLocked(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  // When a destroy and the procedure's return both complete the same message, the first result is
  // kept and the sender is woken once.
  if (sm->done) return;
  sm->done = true;
  sm->result = result;
  if (sm->sender) sm->sender->cv.notify_all();
}

void DestroyWindowLocked(const std::shared_ptr<Window>& w) {
  Core& c = core();
  // Mark the window first, then erase it from the table, so that lookups by handle fail from now
  // on.
  w->destroyed = true;
  c.windows.erase(w->id);
  if (auto q = FindQueueLocked(w->threadId)) {
    // Drops posted messages for this window only. Thread messages have a null hwnd, which never
    // equals a window id, so they stay.
    std::erase_if(q->posted, [&](const MSG& m) { return FromHwnd(m.hwnd) == w->id; });
    for (auto it = q->sent.begin(); it != q->sent.end();) {
      if ((*it)->window == w) {
        // A send still waiting for this window is answered with 0 and removed, which lets its
        // sender return.
        CompleteLocked(*it, 0);
        it = q->sent.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Ends the calling thread's queue when the thread ends: its windows go, senders
// waiting on it get 0 and later posts fail.
struct QueueOwner {
  std::shared_ptr<Queue> queue;
  ~QueueOwner() {
    if (!queue) return;
    Core& c = core();
    std::lock_guard<std::mutex> lock(c.mu);
    queue->alive = false;
    // Collected first because DestroyWindowLocked erases from c.windows, which would break this
    // loop's iteration.
    std::vector<std::shared_ptr<Window>> owned;
    for (auto& [id, w] : c.windows)
      if (w->threadId == queue->threadId) owned.push_back(w);
    for (auto& w : owned) DestroyWindowLocked(w);
    // Whatever is still queued is answered with 0 so that no sender stays blocked on a queue that
    // no thread serves.
    for (auto& sm : queue->sent) CompleteLocked(sm, 0);
    queue->sent.clear();
    queue->posted.clear();
    auto it = c.queues.find(queue->threadId);
    // Erase only when the map still holds this very queue, so an entry that a newer queue placed
    // under the same thread id is kept.
    if (it != c.queues.end() && it->second == queue) c.queues.erase(it);
  }
};

// Being thread_local, its destructor runs as the thread ends, and that ends the thread's queue.
thread_local QueueOwner t_owner;

std::shared_ptr<Queue> OwnQueueLocked() {
  // The queue is made lazily on the first call that needs it and is registered under the thread
  // id; the caller holds the lock.
  if (t_owner.queue) return t_owner.queue;
  auto q = std::make_shared<Queue>();
  q->threadId = CurrentTid();
  core().queues[q->threadId] = q;
  t_owner.queue = q;
  return q;
}

std::shared_ptr<Queue> OwnQueue() {
  std::lock_guard<std::mutex> lock(core().mu);
  return OwnQueueLocked();
}

void CallWakeup(const std::shared_ptr<WakeupSlot>& slot) {
  if (!slot) return;
  {
    std::lock_guard<std::mutex> lock(slot->mu);
    // Checked and counted under the slot's own mutex, so SetQueueWakeup either sees this call as
    // running or this call sees removed.
    if (slot->removed) return;
    ++slot->running;
  }
  WakeupSlot* outer = t_inWakeup;
  t_inWakeup = slot.get();
  // Runs with neither lock held, so the callback may post, send or replace the wakeup itself.
  slot->fn();
  t_inWakeup = outer;
  std::lock_guard<std::mutex> lock(slot->mu);
  // The last call to finish wakes a SetQueueWakeup that is waiting for running to drop.
  if (--slot->running == 0) slot->cv.notify_all();
}

// Runs one pending sent message of the queue; false when there was none.
bool RunOneSent(const std::shared_ptr<Queue>& q) {
  std::shared_ptr<SentMessage> sm;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    if (q->sent.empty()) return false;
    sm = q->sent.front();
    q->sent.pop_front();
    // Already answered, by a destroy, while it waited; there is nothing left to run.
    if (sm->done) return true;
    if (sm->window->destroyed) {
      CompleteLocked(sm, 0);
      return true;
    }
  }
  // The procedure runs without the core lock, so it may post, send or destroy windows; a null
  // procedure answers 0.
  LRESULT r = sm->window->proc ? sm->window->proc(ToHwnd(sm->window->id), sm->message, sm->wParam, sm->lParam) : 0;
  std::lock_guard<std::mutex> lock(core().mu);
  // If the window was destroyed while its procedure ran, the sender gets 0 rather than the
  // procedure's result.
  CompleteLocked(sm, sm->window->destroyed ? 0 : r);
  return true;
}

bool RunSent(const std::shared_ptr<Queue>& q) {
  bool any = false;
  while (RunOneSent(q)) any = true;
  return any;
}

bool Matches(const MSG& m, HWND hwnd, UINT fmin, UINT fmax) {
  // A null hwnd matches every window and also thread messages.
  if (hwnd && m.hwnd != hwnd) return false;
  if (fmin == 0 && fmax == 0) return true;
  return m.message >= fmin && m.message <= fmax;
}

// A filter of 0, 0 takes everything. Otherwise the range must contain WM_QUIT (0x0012): 0x0010 to
// 0x0020 does, but WM_USER to WM_APP does not.
bool QuitMatches(UINT fmin, UINT fmax) { return (fmin == 0 && fmax == 0) || (WM_QUIT >= fmin && WM_QUIT <= fmax); }

// Takes (or copies) the first posted message that passes the filter.
bool TakePostedLocked(Queue& q, MSG* out, HWND hwnd, UINT fmin, UINT fmax, bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, hwnd, fmin, fmax)) continue;
    if (out) *out = *it;
    // The erase comes after the copy and ends the loop, so the invalid iterator is never used
    // again.
    if (remove) q.posted.erase(it);
    return true;
  }
  // A pending quit is returned only when no posted message matched, and whatever the hwnd filter
  // is.
  if (q.quitPending && QuitMatches(fmin, fmax)) {
    if (out) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(q.quitCode);
      out->time = GetTickCount();
    }
    // A peek without PM_REMOVE leaves the quit pending, so the next GetMessage still returns it.
    if (remove) q.quitPending = false;
    return true;
  }
  return false;
}

bool PostToQueue(const std::shared_ptr<Queue>& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WakeupSlot> wakeup;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    if (!q->alive) return false;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    q->posted.push_back(m);
    q->cv.notify_all();
    // The slot is copied under the lock and called after it is released, because the callback may
    // call back into this module.
    wakeup = q->wakeup;
  }
  CallWakeup(wakeup);
  return true;
}

}  // namespace

HWND CreateMessageWindow(WindowProc proc) {
  std::lock_guard<std::mutex> lock(core().mu);
  // Making the queue here means a post to a window always finds its owner's queue while that
  // thread lives.
  OwnQueueLocked();
  auto w = std::make_shared<Window>();
  w->id = core().nextWindowId;
  core().nextWindowId += 0x10;
  w->threadId = CurrentTid();
  w->proc = std::move(proc);
  core().windows[w->id] = w;
  return ToHwnd(w->id);
}

BOOL DestroyWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(core().mu);
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastOSError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyWindowLocked(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(core().mu);
  return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  std::lock_guard<std::mutex> lock(core().mu);
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastOSError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

DWORD GetCurrentThreadId() { return CurrentTid(); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null hwnd turns into a thread message for the calling thread's own queue.
  if (!hwnd) return PostThreadMessage(CurrentTid(), msg, wParam, lParam);
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastOSError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = FindQueueLocked(w->threadId);
  }
  // The owner thread has ended (its queue is gone or no longer alive).
  if (!q || !PostToQueue(q, hwnd, msg, wParam, lParam)) {
    SetLastOSError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    q = FindQueueLocked(threadId);
  }
  if (!q || !PostToQueue(q, nullptr, msg, wParam, lParam)) {
    SetLastOSError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<WakeupSlot> wakeup;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    // Creates the calling thread's queue if it has none yet, so the quit is never lost.
    auto q = OwnQueueLocked();
    q->quitPending = true;
    q->quitCode = exitCode;
    q->cv.notify_all();
    wakeup = q->wakeup;
  }
  CallWakeup(wakeup);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w;
  std::shared_ptr<Queue> target;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastOSError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->threadId != CurrentTid()) target = FindQueueLocked(w->threadId);
  }
  // A send to the calling thread's own window calls the procedure directly, without queueing; a
  // null procedure answers 0.
  if (w->threadId == CurrentTid()) return w->proc ? w->proc(hwnd, msg, wParam, lParam) : 0;
  if (!target) return 0;

  // The sender needs its own queue: completion wakes it through that queue's cv, and sends aimed
  // at this thread arrive there while it waits.
  auto self = OwnQueue();
  auto sm = std::make_shared<SentMessage>();
  sm->window = w;
  sm->message = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->sender = self;
  std::shared_ptr<WakeupSlot> wakeup;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    // Checked again under the lock, because the window or its thread may have ended since the
    // first lookup.
    if (!target->alive || w->destroyed) return 0;
    target->sent.push_back(sm);
    target->cv.notify_all();
    wakeup = target->wakeup;
  }
  CallWakeup(wakeup);

  // Wait for the answer, meanwhile serving messages sent to this thread.
  for (;;) {
    RunSent(self);
    std::unique_lock<std::mutex> lock(core().mu);
    if (sm->done) return sm->result;
    // Sends that arrived while the lock was free are run before sleeping.
    if (!self->sent.empty()) continue;
    // Wakes when the answer arrives or when another thread sends to this one, so two threads
    // sending to each other keep serving each other.
    self->cv.wait(lock, [&] { return sm->done || !self->sent.empty(); });
    if (sm->done) return sm->result;
  }
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  auto q = OwnQueue();
  for (;;) {
    RunSent(q);
    std::unique_lock<std::mutex> lock(core().mu);
    // Sent messages that arrived after RunSent are run first, so they always take precedence over
    // posted ones.
    if (!q->sent.empty()) continue;
    MSG m;
    if (TakePostedLocked(*q, &m, hwnd, filterMin, filterMax, true)) {
      if (msg) *msg = m;
      // WM_QUIT gives FALSE so that a while (GetMessage(...)) loop ends.
      return m.message == WM_QUIT ? FALSE : TRUE;
    }
    // Waits without a predicate; the loop checks again for sends, posted messages and quit after
    // each wake-up.
    q->cv.wait(lock);
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  auto q = OwnQueue();
  // Pending sends run even when no posted message is then returned.
  RunSent(q);
  std::lock_guard<std::mutex> lock(core().mu);
  return TakePostedLocked(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    w = FindWindowLocked(msg->hwnd);
  }
  if (!w || !w->proc) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) { return FALSE; }

bool WaitMessageFor(DWORD milliseconds) {
  auto q = OwnQueue();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  bool ranSent = false;
  bool timedOut = false;
  for (;;) {
    if (RunSent(q)) ranSent = true;
    std::unique_lock<std::mutex> lock(core().mu);
    if (!q->sent.empty()) continue;
    // Running a send counts as a message; nothing posted is consumed here.
    if (ranSent || !q->posted.empty() || q->quitPending) return true;
    // Checked only after one more look at the queue, so a message that arrives exactly at the
    // deadline still gives true.
    if (timedOut) return false;
    if (milliseconds == INFINITE)
      q->cv.wait(lock);
    else
      timedOut = q->cv.wait_until(lock, deadline) == std::cv_status::timeout;
  }
}

void EnsureThreadQueue() { OwnQueue(); }

void SetQueueWakeup(std::function<void()> wakeup) {
  std::shared_ptr<WakeupSlot> old;
  {
    std::lock_guard<std::mutex> lock(core().mu);
    auto q = OwnQueueLocked();
    // Each install creates a new slot, so marking the old slot removed cannot stop the new
    // callback.
    old = std::move(q->wakeup);
    q->wakeup.reset();
    if (wakeup) {
      q->wakeup = std::make_shared<WakeupSlot>();
      q->wakeup->fn = std::move(wakeup);
    }
  }
  if (!old) return;
  std::unique_lock<std::mutex> lock(old->mu);
  old->removed = true;
  // Calls running elsewhere finish first (not one this thread is inside of).
  int own = t_inWakeup == old.get() ? 1 : 0;
  // Waits until every call of the old callback on another thread has returned; one that this
  // thread is inside of is not counted.
  old->cv.wait(lock, [&] { return old->running <= own; });
}
