// Window handles and message queues, usable from any thread, without a toolkit.
//
// Every thread that owns windows has a queue. PostMessage appends to the queue of
// the window's thread; SendMessage runs the window's procedure on the owning
// thread and blocks the sender until it has run (a send to a window of the
// calling thread calls the procedure directly). A thread blocked in SendMessage
// still handles messages sent to its own windows, so two threads sending to each
// other do not deadlock. GetMessage and PeekMessage deliver pending sent messages
// first (they run inside the call), then posted messages in the order posted.
//
// The forms layer pumps the main thread's queue from its event loop: it installs
// a wake-up callback that is called (from any thread) whenever the queue of that
// thread receives a message, and then drains the queue with PeekMessage.
#pragma once

#include <cstdint>
#include <functional>

#include <rtl/System.h>
#include <win/WinTypes.h>

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// A window procedure: runs on the thread that created the window.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window owned by the calling thread. The procedure receives every
// message sent or dispatched to it. Returns nullptr only when out of resources.
HWND CreateMessageWindow(WindowProc proc);
// Destroys a window (any thread may ask; messages still queued for it are
// dropped, a sender blocked on it returns 0). Returns FALSE for an unknown handle.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// FALSE when the window does not exist (the last error is then
// ERROR_INVALID_WINDOW_HANDLE) or the queue's thread has ended.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the window's procedure (on its thread) and returns its result; 0 when the
// window does not exist or is destroyed while the message waits.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts a message with no window to a thread's queue; FALSE when that thread has
// no queue.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Waits for a message of the calling thread's queue (hwnd nullptr: any window
// and thread messages; a filter range of 0, 0: every message). Returns FALSE when
// the message is WM_QUIT, TRUE otherwise.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Like GetMessage without waiting: TRUE when a message was there.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the procedure of msg->hwnd; thread messages (no window) go nowhere.
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
// Waits until the calling thread's queue has a message or the time is up.
// Returns true when a message arrived.
bool WaitMessageFor(DWORD milliseconds);

// Makes sure the calling thread has a queue (GetMessage and PeekMessage create it
// too); a thread's queue ends when the thread ends.
void EnsureThreadQueue();

// Installs, for the calling thread's queue, a callback run (on the posting or
// sending thread) every time a message enters that queue. Used by the forms layer
// to wake its event loop; pass an empty function to remove it. Once this returns,
// the callback it replaced is not running and is not called again.
void SetQueueWakeup(std::function<void()> wakeup);
