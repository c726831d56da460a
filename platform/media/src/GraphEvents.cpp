// The filter graph manager: the event queue, completion when every connected
// renderer has ended, and the notify window.
#include <algorithm>
#include <chrono>

#include <media/FailurePoints.h>

#include "FilterGraph.h"
#include "Platform.h"

namespace media::detail {

// EC_COMPLETE is posted once per segment, after every pending renderer has reported. With A and B
// pending, A's report removes A and returns; B's report removes B and queues the event. A repeated
// or unknown renderer changes nothing. With no renderers pending, the first report posts at once.
// Other codes are queued unchanged.
HRESULT FilterGraph::Notify(long code, LONG_PTR p1, LONG_PTR p2) {
  std::unique_lock<std::mutex> lk(ev_);
  if (code == EC_COMPLETE) {
    if (completePosted_) return S_OK;
    // p2 names the renderer; one that is not waited for changes nothing.
    if (!pendingRenderers_.empty()) {
      auto it = std::find(pendingRenderers_.begin(), pendingRenderers_.end(), p2);
      if (it == pendingRenderers_.end()) return S_OK;
      pendingRenderers_.erase(it);
      if (!pendingRenderers_.empty()) return S_OK;
    }
    completePosted_ = true;
    // The queued event carries S_OK and 0, not the reporting renderer's parameters.
    Queue(lk, {EC_COMPLETE, S_OK, 0});
    return S_OK;
  }
  Queue(lk, {code, p1, p2});
  return S_OK;
}

// No waitable handle is offered: the output is zeroed and callers must use GetEvent,
// WaitForCompletion or a notify window.
HRESULT FilterGraph::GetEventHandle(OAEVENT* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  return E_NOTIMPL;
}

// A zero timeout does not wait, and a negative one waits kLongWaitMs. Events come out in arrival
// order. When there is none, the outputs are zeroed and E_ABORT is returned.
HRESULT FilterGraph::GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long msTimeout) {
  if (!code || !p1 || !p2) return E_POINTER;
  std::unique_lock<std::mutex> lk(ev_);
  long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
  if (events_.empty() && ms > 0) evCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !events_.empty(); });
  if (events_.empty()) {
    *code = 0;
    *p1 = *p2 = 0;
    return E_ABORT;
  }
  Event e = events_.front();
  events_.pop_front();
  *code = e.code;
  *p1 = e.p1;
  *p2 = e.p2;
  return S_OK;
}

// Reads the flags instead of consuming events, so queued events stay for GetEvent. Completion wins
// over abort if both are set; a timeout gives code 0 and E_ABORT.
HRESULT FilterGraph::WaitForCompletion(long msTimeout, long* code) {
  if (!code) return E_POINTER;
  std::unique_lock<std::mutex> lk(ev_);
  long ms = msTimeout < 0 ? kLongWaitMs : std::min(msTimeout, kLongWaitMs);
  evCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return completePosted_ || aborted_; });
  *code = completePosted_ ? EC_COMPLETE : aborted_ ? EC_ERRORABORT : 0;
  return *code ? S_OK : E_ABORT;
}

// These three accept any input and do nothing.
HRESULT FilterGraph::CancelDefaultHandling(long) { return S_OK; }
HRESULT FilterGraph::RestoreDefaultHandling(long) { return S_OK; }
HRESULT FilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR) { return S_OK; }

// The fail point is checked only when a window is set, not when one is cleared. If events are
// already queued, one message is posted at once, so a window set late still learns of them.
HRESULT FilterGraph::SetNotifyWindow(OAHWND hwnd, long msg, LONG_PTR instance) {
  if (hwnd)
    if (HRESULT armed = media::failpoints::SetNotifyWindowResult(); FAILED(armed)) return armed;
  std::lock_guard<std::mutex> lk(ev_);
  notifyWindow_ = reinterpret_cast<HWND>(hwnd);
  notifyMessage_ = static_cast<UINT>(msg);
  notifyInstance_ = instance;
  if (notifyWindow_ && !events_.empty() && !(notifyFlags_ & AM_MEDIAEVENT_NONOTIFY))
    platform::Post(notifyWindow_, notifyMessage_, 0, notifyInstance_);
  return S_OK;
}

HRESULT FilterGraph::SetNotifyFlags(long flags) {
  std::lock_guard<std::mutex> lk(ev_);
  notifyFlags_ = flags;
  return S_OK;
}

HRESULT FilterGraph::GetNotifyFlags(long* flags) {
  if (!flags) return E_POINTER;
  std::lock_guard<std::mutex> lk(ev_);
  *flags = notifyFlags_;
  return S_OK;
}

// The lock argument shows that ev_ is held. An abort code sets aborted_ so that WaitForCompletion
// wakes. Each event posts one message to the window, with 0 and the instance value.
void FilterGraph::Queue(std::unique_lock<std::mutex>&, const Event& e) {
  if (e.code == EC_ERRORABORT || e.code == EC_USERABORT) aborted_ = true;
  events_.push_back(e);
  evCv_.notify_all();
  if (notifyWindow_ && !(notifyFlags_ & AM_MEDIAEVENT_NONOTIFY))
    platform::Post(notifyWindow_, notifyMessage_, 0, notifyInstance_);
}

}  // namespace media::detail
