// Locks and events of the runtime.
#pragma once

#include <condition_variable>
#include <mutex>

#include "OSError.h"
#include "System.h"

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

class TSynchroObject : public TObject {
 public:
  virtual void Acquire() {}
  virtual void Release() {}
  virtual TWaitResult WaitFor(DWORD /*timeout*/ = INFINITE) { return wrError; }
};

// A lock that one thread may take again while it holds it (each Acquire needs its
// Release), like the original critical section.
class TCriticalSection : public TSynchroObject {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Acquire() override { mutex_.lock(); }
  void Release() override { mutex_.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// An event: manual reset (stays signalled until ResetEvent; releases every waiter)
// or automatic reset (releases one waiter and becomes unsignalled again).
class TEvent : public TSynchroObject {
 public:
  // Manual reset, not signalled.
  TEvent() : TEvent(true, false) {}
  TEvent(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}
  // The original's form; the attributes and the name are not used.
  TEvent(void* /*eventAttributes*/, bool manualReset, bool initialState, const UnicodeString& /*name*/,
         bool /*useCOMWait*/ = false)
      : TEvent(manualReset, initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // wrSignaled when the event was (or became) signalled within timeout
  // milliseconds (INFINITE: no limit), wrTimeout otherwise.
  TWaitResult WaitFor(DWORD timeout = INFINITE) override;
  void Acquire() override { WaitFor(INFINITE); }
  void Release() override { SetEvent(); }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool manualReset_;
  bool signalled_;
};

// A manual-reset event, not signalled at first.
class TSimpleEvent : public TEvent {
 public:
  TSimpleEvent() : TEvent(true, false) {}
};

// Holds a lock (Acquire) for the life of the object (Release).
class TScopedLock {
 public:
  explicit TScopedLock(TSynchroObject& lock) : lock_(lock) { lock_.Acquire(); }
  explicit TScopedLock(TSynchroObject* lock) : lock_(*lock) { lock_.Acquire(); }
  ~TScopedLock() { lock_.Release(); }
  TScopedLock(const TScopedLock&) = delete;
  TScopedLock& operator=(const TScopedLock&) = delete;

 private:
  TSynchroObject& lock_;
};
