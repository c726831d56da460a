// The background telemetry loader: one worker thread that fills a recording's
// TAsfFileInfo and answers a window with a sent message.
//
// Request: NotifyLoadGInfo(target, replyWnd) with target->m_FileName set (and
// m_Loaded cleared) by the caller. From acceptance until the answer has been
// handled the loader refuses further requests, and the target's lists belong
// to the worker. Answer (sent, so the worker waits until the window's thread
// has handled it):
//   WM_GINFO_LOADED      wParam 0                    lParam the request's id
//   WM_GINFO_LOAD_ERROR  wParam the reader's code    lParam the request's id
//
// A request refused because the loader is busy with another recording for the
// same container supersedes the one being served: that one's lists are then not
// the container's recording (m_FileName names another file). Its answer is
// WM_GINFO_LOAD_ERROR with GINFO_LOAD_SUPERSEDED and m_Loaded stays false; and
// should the refusal come after the worker has already decided (while its
// answer waits to be handled), the refusal clears m_Loaded again and
// IsCurrentAnswer tells the receiver that the answer is stale. A receiver takes
// WM_GINFO_LOADED only when IsCurrentAnswer(lParam) (or the container's
// m_Loaded) is true.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <rtl/Classes.h>
#include <rtl/SyncObjs.h>
#include <rtl/System.h>
#include <win/Messages.h>

#include "recording/AsfFileInfo.h"

constexpr UINT WM_GINFO_LOAD = WM_APP + 7;
constexpr UINT WM_GINFO_LOAD_ERROR = WM_APP + 8;
constexpr UINT WM_GINFO_LOADED = WM_APP + 9;

// wParam of WM_GINFO_LOAD_ERROR for a load whose recording was replaced by a
// newer (refused) request for the same container; not a reader code.
constexpr int32_t GINFO_LOAD_SUPERSEDED = 32;

class TGInfoLoadThread : public TThread {
 public:
  // Starts the thread; returns once its message queue exists.
  TGInfoLoadThread();
  ~TGInfoLoadThread() override;

  HWND m_hWnd = nullptr;             // the window being answered; 0 while idle
  TAsfFileInfo* m_Target = nullptr;  // the accepted request's container (not owned)
  UnicodeString m_LoadPath;          // its path, copied at acceptance
  std::atomic<bool> m_Busy{false};   // accepted and not yet finished
  // Where a load takes its recording's bytes from: empty (the program) reads the
  // file at the path, which is never waited on; a test sets it before the first
  // request to hand streams whose reads wait, to hold a load while it runs.
  std::function<std::unique_ptr<TStream>(const UnicodeString& path)> m_OpenRecording;

 protected:
  void Execute() override;

 private:
  friend class TDataLoad;
  void OnGInfoLoad(WPARAM wParam, LPARAM lParam);

  TEvent m_Ready{true, false};
  TEvent m_Ended{true, false};
  // Guards the hand-over of m_Loaded against a superseding request.
  std::mutex m_HandOver;
  bool m_Superseded = false;
  std::atomic<uint32_t> m_RequestId{0};  // id of the last accepted request
};

class TDataLoad {
 public:
  // Creates the worker, idle.
  TDataLoad();
  // Stops the worker and waits for it; a load under way (and its answer) ends
  // first. Messages sent to the calling thread's windows are handled meanwhile.
  ~TDataLoad();
  TDataLoad(const TDataLoad&) = delete;
  TDataLoad& operator=(const TDataLoad&) = delete;

  // Asks for target to be filled from target->m_FileName, answered to replyWnd.
  // False when refused (busy, or the request could not be posted).
  bool NotifyLoadGInfo(TAsfFileInfo* target, HWND replyWnd);

  // For the receiver of an answer, on the requesting thread: true when lParam is
  // the id of the last accepted request and no later request has replaced its
  // recording.
  bool IsCurrentAnswer(LPARAM lParam);

  TGInfoLoadThread* m_LoadThread;
};
