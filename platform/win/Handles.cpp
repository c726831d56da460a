// Handle table, events, last error, time, error mode, message boxes, debug text,
// and the text helpers the other sources share.
#include <win/Handles.h>

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <win/Drives.h>

#include "Internal.h"

namespace win_detail {

namespace {

// Handle values start at 0x1000 and grow by 4 per AddHandle under mu, so the first three handles
// are 0x1000, 0x1004 and 0x1008. The map's shared_ptr keeps each object alive until CloseHandle
// takes it out.
struct HandleTable {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& table() {
  // Allocated with new and never deleted, so the table is not destroyed at exit and a CloseHandle
  // run during static destruction still finds it.
  static HandleTable* t = new HandleTable;
  return *t;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  uintptr_t id = t.next;
  t.next += 4;
  t.objects[id] = std::move(object);
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  // Returns a copy of the shared_ptr, so the caller may go on using the object after another
  // thread closes the handle; an unknown or null handle gives nullptr.
  return it == t.objects.end() ? nullptr : it->second;
}

std::string Utf16ToUtf8(const char16_t* text) { return text ? rtl_detail::Utf16ToUtf8(text) : std::string(); }

std::string AnsiToUtf8(const char* text) {
  // The bytes are read as CP932, converted to UTF-16 and then to UTF-8.
  return text ? rtl_detail::Utf16ToUtf8(rtl_detail::Cp932ToUtf16(text)) : std::string();
}

// ASCII a-z and Latin-1 0xE0-0xFE (except 0xF7) drop by 32, for example 0x61 to 0x41 and 0xE9 to
// 0xC9; 0xFF has its upper case at 0x178.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs (upper even, lower odd) except 0x138 and 0x139-0x148,
    // 0x179-0x17E, where the upper case is odd.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    // These three code units have no upper-case partner in this block and stay as they are.
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Outside the odd-upper ranges the odd unit is the lower case: 0x101 becomes 0x100 and 0x100
    // stays, while inside them 0x13A becomes 0x139.
    return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  }
  // 0x3C2 is excluded and stays; 0x3B1 becomes 0x391.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);                // Cyrillic
  // Cyrillic 0x450-0x45F sit 80 above their upper case, so 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);  // full-width
  return c;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

// need counts the terminating zero. For "abc": a size of 3 or a null buffer returns 4 with
// ERROR_INSUFFICIENT_BUFFER, while a size of 4 copies and returns 3 and leaves the last error as
// it was.
DWORD CopyOut(const std::u16string& text, char16_t* buffer, DWORD size) {
  DWORD need = static_cast<DWORD>(text.size()) + 1;
  if (!buffer || size < need) {
    SetLastOSError(ERROR_INSUFFICIENT_BUFFER);
    return need;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return need - 1;
}

void SetErrnoError(int err) { SetLastOSError(ErrnoToOSError(err)); }

// Calls mkdir on each prefix ending before a '/', then on the whole path. For "/a/b" the empty
// prefix is skipped, then "/a" and "/a/b" are made. EEXIST is passed over even for a non-folder,
// so the final stat decides: true only when path ends as a folder.
bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string cur;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    cur = path.substr(0, next);
    if (!cur.empty()) {
      if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace win_detail

using namespace win_detail;

// The entry is erased under the lock, but OnClose runs after the lock is released, so an OnClose
// that uses the table cannot deadlock on the non-recursive mutex. A second close of the same value
// fails.
BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.objects.end()) {
      object = std::move(it->second);
      t.objects.erase(it);
    }
  }
  if (!object) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->OnClose();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = FindHandle(handle);
  if (!object) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The wait holds its own shared_ptr and not the table lock, so other handles stay usable and the
  // object outlives a CloseHandle made during the wait.
  return object->Wait(milliseconds);
}

DWORD GetLastError() { return GetLastOSError(); }
void SetLastError(DWORD code) { SetLastOSError(code); }

// Zero only yields the rest of the time slice.
void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds and nanoseconds are turned into milliseconds: tv_sec 5 and tv_nsec 250000000 give
  // 5250.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

// The truncation to 32 bits wraps every 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// --- events ---

namespace {

struct EventObject : KernelObject {
  std::mutex mu;
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;

  DWORD Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mu);
    auto ready = [&] { return signalled; };
    if (ms == INFINITE)
      cv.wait(lock, ready);
    else if (!cv.wait_for(lock, std::chrono::milliseconds(ms), ready))
      return WAIT_TIMEOUT;
    // An auto-reset event is cleared under the lock by the waiter that sees it, so one SetEvent
    // lets one waiter through. A manual event stays signalled until ResetEvent.
    if (!manual) signalled = false;
    return WAIT_OBJECT_0;
  }
};

}  // namespace

HANDLE CreateEvent(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char16_t* name) {
  // An empty name counts as unnamed; any other name is refused.
  if (name && *name) {
    SetLastOSError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto e = std::make_shared<EventObject>();
  e->manual = manualReset != FALSE;
  e->signalled = initialState != FALSE;
  SetLastOSError(ERROR_SUCCESS);
  return AddHandle(e);
}

BOOL SetEvent(HANDLE event) {
  auto e = FindHandleAs<EventObject>(event);
  if (!e) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(e->mu);
  e->signalled = true;
  // A manual event wakes every waiter, since all may pass. An auto-reset event wakes one, since
  // only one can consume the signal.
  if (e->manual)
    e->cv.notify_all();
  else
    e->cv.notify_one();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = FindHandleAs<EventObject>(event);
  if (!e) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(e->mu);
  e->signalled = false;
  return TRUE;
}

// --- error mode ---

namespace {
// thread_local, so each thread keeps its own mode, starting at 0.
thread_local UINT t_errorMode = 0;
}

UINT SetErrorMode(UINT mode) {
  InstallDriveResolver();  // the drive test asks DiskSize next
  UINT old = t_errorMode;
  t_errorMode = mode;
  return old;
}

// --- message boxes ---

namespace {

std::mutex g_boxMu;
MessageBoxHandler& BoxHandler() {
  static MessageBoxHandler* h = new MessageBoxHandler;
  return *h;
}

// Prints "[caption] text" and answers IDOK whatever the flags ask, so a Yes/No box reads as IDOK,
// neither IDYES nor IDNO.
int DefaultMessageBox(HWND, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  std::fprintf(stderr, "[%s] %s\n", caption.Utf8().c_str(), text.Utf8().c_str());
  std::fflush(stderr);
  return IDOK;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_boxMu);
  MessageBoxHandler old = std::move(BoxHandler());
  BoxHandler() = std::move(handler);
  return old;
}

// The handler is copied under the lock and called outside it, so a handler that shows a box or
// installs another handler does not deadlock. An empty handler falls back to the default.
int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(g_boxMu);
    h = BoxHandler();
  }
  return h ? h(owner, text, caption, flags) : DefaultMessageBox(owner, text, caption, flags);
}

int MessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT flags) {
  // A missing caption reads "Error", as the system shows it.
  return MessageBox(owner, UnicodeString(text), caption ? UnicodeString(caption) : UnicodeString(u"Error"), flags);
}

// --- debug text ---

void OutputDebugStringA(const char* text) {
  const char* on = std::getenv("CORVALEN_DEBUG_OUTPUT");
  // An unset or empty environment variable discards the text.
  if (!on || !*on) return;
  std::string s = AnsiToUtf8(text);
  // The text gets a newline only when it lacks one; an empty text prints a lone newline.
  if (s.empty() || s.back() != '\n') s += '\n';
  std::fputs(s.c_str(), stderr);
  std::fflush(stderr);
}
