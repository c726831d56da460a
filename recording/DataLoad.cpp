/*
 * Runs telemetry loads on one worker thread that has its own message queue, and answers each load
 * with a sent message. TDataLoad accepts a request only when it can flip m_Busy from false to
 * true; it then stores the target and path, bumps m_RequestId and posts WM_GINFO_LOAD. The worker
 * reads the recording into the target, decides the answer under m_HandOver, sends it, and only
 * then clears m_Busy. A refused request for the same container but another file sets m_Superseded
 * under that lock. Depending on timing it either turns the pending answer into an error or clears
 * m_Loaded afterwards.
 */
#include "recording/DataLoad.h"

#include <exception>
#include <memory>

#include <rtl/Exception.h>

#include "recording/GetGPSFromASF.h"
#include "shellcore/MyLogModule.h"

namespace {

AnsiString MessageOf(const std::exception& e) { return AnsiString(ExceptionMessage(e)); }

}  // namespace

// ---------------------------------------------------------------------------
// TGInfoLoadThread

TGInfoLoadThread::TGInfoLoadThread() : TThread(true) {
  // The thread is created suspended, then started. Waiting on m_Ready, which Execute sets once its
  // queue is in place, keeps a request posted right after construction from failing to post.
  Start();
  m_Ready.WaitFor(INFINITE);
}

TGInfoLoadThread::~TGInfoLoadThread() {
  // The owner has normally ended the loop; make sure before the members go.
  if (!Finished()) {
    Terminate();
    // WM_QUIT wakes the GetMessage in Execute so the loop can end.
    PostThreadMessage(ThreadID(), WM_QUIT, 0, 0);
    WaitFor();
  }
}

void TGInfoLoadThread::Execute() {
  EnsureThreadQueue();
  m_Ready.SetEvent();
  try {
    // The stop flag is looked at after each message, so that a request posted
    // before the stop (ahead of WM_QUIT) is still served.
    do {
      MSG msg;
      if (!GetMessage(&msg, nullptr, 0, 0)) break;  // WM_QUIT
      if (msg.message == WM_GINFO_LOAD) OnGInfoLoad(msg.wParam, msg.lParam);
    } while (!Terminated());
  } catch (...) {
    // m_Ended is set even when an exception escapes, since TDataLoad's destructor waits on it.
    m_Ended.SetEvent();
    throw;
  }
  m_Ended.SetEvent();
}

// wParam carries the reply window. lParam carries the request id, passed back unchanged so the
// receiver can test it with IsCurrentAnswer.
void TGInfoLoadThread::OnGInfoLoad(WPARAM wParam, LPARAM lParam) {
  try {
    m_hWnd = reinterpret_cast<HWND>(wParam);
    if (!m_hWnd) throw Exception(UnicodeString("No m_hWnd"));
    auto reader = std::make_unique<TGetGPSFromASF>();
    // The target is cleared first because the reader only appends.
    m_Target->Clear();
    const int code = m_OpenRecording ? reader->GetGpsInfo(m_OpenRecording(m_LoadPath), m_LoadPath, m_Target)
                                     : reader->GetGpsInfo(m_LoadPath, m_Target);
    UINT answer = WM_GINFO_LOADED;
    WPARAM answerCode = 0;
    {
      // The answer and m_Loaded are decided under m_HandOver. A superseding request that locked
      // before this point makes the load stale here; one that locks after clears m_Loaded itself.
      std::lock_guard<std::mutex> lock(m_HandOver);
      if (code != 0) {
        m_Target->m_Loaded.store(false, std::memory_order_release);
        answer = WM_GINFO_LOAD_ERROR;
        answerCode = static_cast<WPARAM>(code);
      } else if (m_Superseded) {
        m_Target->m_Loaded.store(false, std::memory_order_release);
        answer = WM_GINFO_LOAD_ERROR;
        answerCode = static_cast<WPARAM>(GINFO_LOAD_SUPERSEDED);
      } else {
        m_Target->m_Loaded.store(true, std::memory_order_release);
      }
    }
    // SendMessage blocks until the window has handled the answer, and m_Busy is cleared only after
    // that, so no request is accepted meanwhile.
    SendMessage(m_hWnd, answer, answerCode, lParam);
    reader.reset();
    m_hWnd = nullptr;
    m_Busy.store(false);
  } catch (const std::exception& e) {
    MyLogModule->ErrorLog(AnsiString("TGInfoLoadThread::OnGInfoLoad ERROR:") + MessageOf(e));
    m_hWnd = nullptr;
    m_Busy.store(false);
  } catch (...) {
    MyLogModule->ErrorLog(AnsiString("TGInfoLoadThread::OnGInfoLoad ERROR:"));
    m_hWnd = nullptr;
    m_Busy.store(false);
  }
}

// ---------------------------------------------------------------------------
// TDataLoad

TDataLoad::TDataLoad() : m_LoadThread(new TGInfoLoadThread) {}

TDataLoad::~TDataLoad() {
  try {
    // m_LoadThread is nulled first, so IsCurrentAnswer returns false from here on.
    TGInfoLoadThread* thread = m_LoadThread;
    m_LoadThread = nullptr;
    if (!thread) return;
    thread->Terminate();
    thread->SetPriority(tpHigher);
    PostThreadMessage(thread->ThreadID(), WM_QUIT, 0, 0);
    // The worker may be sending an answer to a window of this thread: keep
    // handling sent messages until it has ended.
    while (thread->m_Ended.WaitFor(5) != wrSignaled) PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE);
    thread->WaitFor();
    delete thread;
  } catch (const Exception& e) {
    LogHandlerFailure("TDataLoad::~TDataLoad", e);
  }
}

bool TDataLoad::NotifyLoadGInfo(TAsfFileInfo* target, HWND replyWnd) {
  TGInfoLoadThread* t = m_LoadThread;
  bool accepted = false;
  try {
    bool idle = false;
    // The loader is taken only when m_Busy was false, so two requests cannot both be accepted.
    if (!t->m_Busy.compare_exchange_strong(idle, true)) {
      // Busy: refused. A different recording asked for the container being
      // filled makes that load stale.
      if (target == t->m_Target) {
        std::lock_guard<std::mutex> lock(t->m_HandOver);
        // For the same container with another file the load under way becomes stale; a refusal
        // naming the same file sets the flag back to false.
        t->m_Superseded = target->m_FileName != t->m_LoadPath;
        if (t->m_Superseded) target->m_Loaded.store(false, std::memory_order_release);
      }
      return false;
    }
    accepted = true;
    {
      std::lock_guard<std::mutex> lock(t->m_HandOver);
      // Reset under the lock so a flag left by the previous load cannot mark this one stale.
      t->m_Superseded = false;
    }
    // Target and path are stored before the post because the worker reads them when the message
    // arrives.
    t->m_Target = target;
    t->m_LoadPath = target->m_FileName;
    // The id is incremented only here, on the requesting thread. It travels as lParam and is what
    // IsCurrentAnswer compares.
    const uint32_t id = t->m_RequestId.load() + 1;
    t->m_RequestId.store(id);
    // If posting fails, no worker will clear m_Busy, so it is released here.
    if (!PostThreadMessage(t->ThreadID(), WM_GINFO_LOAD, reinterpret_cast<WPARAM>(replyWnd), static_cast<LPARAM>(id))) {
      t->m_Busy.store(false);
      return false;
    }
    return true;
  } catch (const Exception& e) {
    LogHandlerFailure("TDataLoad::NotifyLoadGInfo", e);
    // m_Busy is released only when this call set it, so a failure never frees a load under way.
    if (accepted) t->m_Busy.store(false);
    return false;
  }
}

bool TDataLoad::IsCurrentAnswer(LPARAM lParam) {
  TGInfoLoadThread* t = m_LoadThread;
  // An answer whose id is not the last accepted one is stale, and so is any answer once
  // destruction began.
  if (!t || static_cast<uint32_t>(lParam) != t->m_RequestId.load()) return false;
  std::lock_guard<std::mutex> lock(t->m_HandOver);
  return !t->m_Superseded;
}
