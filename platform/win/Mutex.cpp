// Mutexes. A named mutex lives in the user's private runtime folder as two files:
// "mutex-<name>" carries a shared lock for every open handle (so a handle can tell
// whether another one exists), "mutex-<name>.own" an exclusive lock for the owner.
// The existence test runs under one guard lock so that two creators cannot both
// find the name free.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include <win/Handles.h>
#include <win/Messages.h>

#include "Internal.h"

using namespace win_detail;

namespace {

// The user's private folder for lock files: $XDG_RUNTIME_DIR/corvalen, else
// /tmp/corvalen-<uid>. Made with mode 0700; refused unless owned by the user,
// a real folder and closed to others.
bool PrivateFolderOk(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
    struct stat st;
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) base = std::string(xdg) + "/corvalen";
  }
  if (base.empty()) base = "/tmp/corvalen-" + std::to_string(geteuid());
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateFolderOk(base) ? base : std::string();
}

// Letters, digits, '_', '-' and '.' stay; every other byte becomes %XX.
std::string SafeFileName(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "mutex-";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int FlockRetry(int fd, int op) {
  int r;
  do r = flock(fd, op);
  while (r != 0 && errno == EINTR);
  return r;
}

// Ownership of one mutex within this process (shared by every handle of a name).
struct MutexState {
  std::mutex mu;
  std::condition_variable cv;
  DWORD owner = 0;
  int count = 0;
  std::string ownPath;  // empty: a mutex private to the process
  int ownFd = -1;

  ~MutexState() {
    if (ownFd >= 0) close(ownFd);
  }

  DWORD Acquire(DWORD ms) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(ms);
    DWORD me = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (owner == me) {
        ++count;
        return WAIT_OBJECT_0;
      }
      bool otherProcess = false;
      if (owner == 0) {
        if (ownPath.empty()) {
          owner = me;
          count = 1;
          return WAIT_OBJECT_0;
        }
        if (ownFd < 0) ownFd = OpenLockFile(ownPath);
        if (ownFd < 0) {
          SetErrnoError(errno);
          return WAIT_FAILED;
        }
        if (FlockRetry(ownFd, LOCK_EX | LOCK_NB) == 0) {
          owner = me;
          count = 1;
          return WAIT_OBJECT_0;
        }
        otherProcess = true;
      }
      if (ms != INFINITE && clock::now() >= deadline) return WAIT_TIMEOUT;
      // Another process is only seen by polling its lock.
      auto slice = otherProcess ? clock::now() + std::chrono::milliseconds(10) : clock::time_point::max();
      auto until = ms == INFINITE ? slice : std::min(slice, deadline);
      if (until == clock::time_point::max())
        cv.wait(lock);
      else
        cv.wait_until(lock, until);
    }
  }

  bool Release() {
    std::lock_guard<std::mutex> lock(mu);
    if (owner != GetCurrentThreadId()) return false;
    if (--count == 0) {
      owner = 0;
      if (ownFd >= 0) FlockRetry(ownFd, LOCK_UN);
      cv.notify_all();
    }
    return true;
  }
};

std::mutex g_namesMu;
std::map<std::string, std::weak_ptr<MutexState>>& Names() {
  static auto* m = new std::map<std::string, std::weak_ptr<MutexState>>;
  return *m;
}

struct MutexObject : KernelObject {
  std::shared_ptr<MutexState> state;
  int existFd = -1;

  DWORD Wait(DWORD ms) override { return state->Acquire(ms); }
  void OnClose() override {
    if (existFd >= 0) close(existFd);  // drops the shared lock
    existFd = -1;
  }
  ~MutexObject() override { OnClose(); }
};

HANDLE CreateMutexUtf8(BOOL initialOwner, const char* name, bool named) {
  auto obj = std::make_shared<MutexObject>();
  bool exists = false;
  if (!named) {
    obj->state = std::make_shared<MutexState>();
  } else {
    std::string n = name;
    // The system's session prefixes name the same object here.
    for (const char* prefix : {"Global\\", "Local\\"})
      if (n.rfind(prefix, 0) == 0) n = n.substr(std::char_traits<char>::length(prefix));
    std::string folder = RuntimeFolder();
    if (folder.empty()) {
      SetLastOSError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    std::string file = folder + "/" + SafeFileName(n);
    int guard = OpenLockFile(folder + "/mutex.guard");
    if (guard < 0) {
      SetErrnoError(errno);
      return nullptr;
    }
    FlockRetry(guard, LOCK_EX);
    int fd = OpenLockFile(file);
    if (fd < 0) {
      int err = errno;
      close(guard);
      SetErrnoError(err);
      return nullptr;
    }
    if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
      FlockRetry(fd, LOCK_SH);  // no other creator can step in: we hold the guard
    } else {
      exists = true;
      FlockRetry(fd, LOCK_SH | LOCK_NB);
    }
    close(guard);
    obj->existFd = fd;

    std::lock_guard<std::mutex> lock(g_namesMu);
    auto& slot = Names()[file];
    obj->state = slot.lock();
    if (!obj->state) {
      obj->state = std::make_shared<MutexState>();
      obj->state->ownPath = file + ".own";
      slot = obj->state;
    }
  }
  if (initialOwner && !exists) obj->state->Acquire(INFINITE);
  HANDLE h = AddHandle(obj);
  SetLastOSError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateMutex(SECURITY_ATTRIBUTES*, BOOL initialOwner, const char16_t* name) {
  bool named = name && *name;
  return CreateMutexUtf8(initialOwner, named ? Utf16ToUtf8(name).c_str() : "", named);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = FindHandleAs<MutexObject>(mutex);
  if (!m) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!m->state->Release()) {
    SetLastOSError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
