/*
 * Test helpers built on POSIX and Linux calls: a temporary folder, whole-file and shell I/O, and
 * scoped changes to the environment, the C locale and the file size limit, each undone by its
 * destructor. WaitUntil polls a condition, and HangGuard's watcher thread ends the process when
 * the guard outlives its bound. MakeEntry makes a pipe, socket or device and returns an errno.
 * MakeSpecialEntry and ForEachSpecialEntry both treat EPERM or EACCES as a refusal to skip and any
 * other error as a test failure.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the folder, so path_
  // holds the name actually made.
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvalen-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a folder the test already removed
  // is no error.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

int Shell(const std::string& command) {
  // std::system returns a wait status, and a command ended by a signal has no exit code, which
  // gives -1.
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = getenv(name);
  // had_ lets the destructor unset a variable that did not exist, instead of leaving it set.
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// path_ is declared before old_ and so built first, which points LOCPATH at the build's locale
// folder before setlocale looks the locale up.
ScopedCommaLocale::ScopedCommaLocale() : path_("LOCPATH", CORVALEN_LOCALE_DIR) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The string setlocale returns may be overwritten by the next call, so it is copied before
  // switching.
  old_ = old ? old : "C";
  active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  getrlimit(RLIMIT_FSIZE, &saved_);
  struct rlimit small = saved_;
  // Only the soft limit is lowered and the hard limit stays, so the destructor can raise it back.
  small.rlim_cur = bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  if (active_) setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

bool WaitUntil(const std::function<bool()>& done, int boundMs, const std::function<void()>& step) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    // Past the bound, done() is asked once more. With boundMs 0 (kPollMs), the first failed check
    // returns that second answer at once, without step or pause.
    if (std::chrono::steady_clock::now() >= until) return done();
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct HangGuard::State {
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread watch;
};

HangGuard::HangGuard(std::string what, int boundSeconds) : state_(new State) {
  state_->watch = std::thread([state = state_, what = std::move(what), boundSeconds] {
    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate also covers a destructor that set returned before this wait began. _exit ends
    // the process without running destructors or exit handlers.
    if (state->done.wait_for(lock, std::chrono::seconds(boundSeconds), [state] { return state->returned; })) return;
    std::fprintf(stderr, "\nHANG: %s did not return within %d s\n", what.c_str(), boundSeconds);
    std::fflush(stderr);
    _exit(1);
  });
}

HangGuard::~HangGuard() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // returned is set under the mutex, then the watcher is woken and joined before state_ is
    // deleted, since the watcher reads it until it ends.
    state_->returned = true;
  }
  state_->done.notify_all();
  state_->watch.join();
  delete state_;
}

bool RunWithoutPrivileges(const std::function<void()>& fn) {
  bool dropped = false;
  std::thread([&] {
    // The raw calls: they change this thread's capabilities only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    for (auto& d : data) d.effective = 0;
    if (syscall(SYS_capset, &header, data) != 0) return;
    dropped = true;
    fn();
  }).join();
  return dropped;
}

const char* NameOf(SpecialEntry kind) {
  switch (kind) {
    case SpecialEntry::Pipe: return "named pipe";
    case SpecialEntry::Socket: return "socket";
    case SpecialEntry::Device: return "character device";
  }
  return "?";
}

namespace {

// A socket bound at path: through the folder's descriptor when the path is too
// long for a socket address. The error number, 0 when made.
int MakeSocket(const std::string& path, std::string* why) {
  const std::filesystem::path p(path);
  // Binding through /proc/self/fd/N/name keeps the address short whatever the folder's length:
  // descriptor 5 and name entry give /proc/self/fd/5/entry. A missing parent, or one that is a
  // file, fails here with an error that is no refusal.
  const int dir = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const int err = errno;
    if (why) *why = std::strerror(err);
    return err;
  }
  const std::string address = "/proc/self/fd/" + std::to_string(dir) + "/" + p.filename().string();
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  int err = 0;
  if (address.size() >= sizeof un.sun_path) {
    err = ENAMETOOLONG;
    if (why) *why = "the name is too long for a socket";
  } else if (const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); fd < 0) {
    err = errno;
  } else {
    std::memcpy(un.sun_path, address.c_str(), address.size() + 1);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&un), sizeof un) != 0) err = errno;
    close(fd);
  }
  if (err != 0 && why && why->empty()) *why = std::strerror(err);
  close(dir);
  return err;
}

// Makes one entry; the error number, 0 when made.
int MakeEntry(const std::string& path, SpecialEntry kind, std::string* why) {
  int rc = -1;
  switch (kind) {
    case SpecialEntry::Pipe: rc = mkfifo(path.c_str(), 0666); break;
    case SpecialEntry::Socket: return MakeSocket(path, why);
    // mkfifo and mknod fail with EEXIST when anything stands at path, which is no refusal and so
    // fails the test.
    case SpecialEntry::Device: rc = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)); break;
  }
  if (rc == 0) return 0;
  const int err = errno;
  if (why) *why = std::strerror(err);
  return err;
}

// What the system refuses to a process without the right (a device without the
// capability, a folder it may not write): no fault of the test.
bool Refused(int err) { return err == EPERM || err == EACCES; }

// Removes the entry at path when it goes, whichever way the check ends.
class EntryRemover {
 public:
  explicit EntryRemover(const std::string& path) : path_(path) {}
  ~EntryRemover() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  EntryRemover(const EntryRemover&) = delete;
  EntryRemover& operator=(const EntryRemover&) = delete;

 private:
  // This is a reference, so the string given must outlive the remover; ForEachSpecialEntry passes
  // its own path parameter.
  const std::string& path_;
};

}  // namespace

bool MakeSpecialEntry(const std::string& path, SpecialEntry kind, std::string* why) {
  std::string reason;
  const int err = MakeEntry(path, kind, &reason);
  if (why) *why = reason;
  // A refused kind returns false without a failure, and the reason reaches why either way.
  if (err != 0 && !Refused(err)) ADD_FAILURE() << "cannot make a " << NameOf(kind) << " at " << path << ": " << reason;
  return err == 0;
}

void ForEachSpecialEntry(const std::string& path, const std::string& what,
                         const std::function<void(SpecialEntry)>& check) {
  std::string refused;
  size_t refusals = 0;
  for (const SpecialEntry kind : kSpecialEntries) {
    SCOPED_TRACE(NameOf(kind));
    std::string why;
    if (const int err = MakeEntry(path, kind, &why); err != 0) {
      if (!Refused(err)) {
        ADD_FAILURE() << "cannot make a " << NameOf(kind) << " at " << path << ": " << why;
        // Nothing was made, so there is no entry to remove and check does not run for this kind.
        continue;
      }
      std::cout << "[ SKIPPED  ] no " << NameOf(kind) << ": " << why << "\n";
      refused += std::string(refused.empty() ? "" : ", ") + NameOf(kind) + ": " + why;
      ++refusals;
      continue;
    }
    // The remover is declared before the guard and so destroyed after it. The watcher is stopped
    // first and then the entry goes, also when check throws.
    const EntryRemover remover(path);
    HangGuard guard(what + " " + NameOf(kind));
    check(kind);
  }
  // With three kinds, three refusals skip the test; a refused device alone does not.
  if (refusals == std::size(kSpecialEntries))
    GTEST_SKIP() << "the system refused every kind of entry (" << refused << ")";
}

void InstallMapPage(const std::string& iconFolder) {
  namespace fs = std::filesystem;
  const fs::path page(CORVALEN_MAP_PAGE_DIR);
  if (!fs::exists(page / "googleMap.html"))
    throw std::runtime_error("the map page is not laid out (build the target mappage): " + page.string());
  const fs::path icon(iconFolder);
  fs::create_directories(icon / "map");
  // create_symlink throws when a link already stands there, so the page is laid out only once per
  // Icon folder.
  fs::create_symlink(page / "googleMap.html", icon / "googleMap.html");
  for (const fs::directory_entry& entry : fs::directory_iterator(page / "map"))
    if (entry.path().filename() != "tiles.js") fs::create_symlink(entry.path(), icon / "map" / entry.path().filename());
  WriteFileBytes((icon / "map" / "tiles.js").string(), "window.MapTiles = null;\n");
}

}  // namespace testsupport
