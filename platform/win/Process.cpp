// Child processes (posix_spawn, never through a shell), anonymous pipes and the
// shell start.
#include <win/Process.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "Internal.h"

// The process environment, copied by Spawn when the caller gives none.
extern char** environ;

using namespace win_detail;

namespace {

// --- process objects ---

struct ProcessObject : KernelObject {
  pid_t pid = 0;
  // -1 when no pidfd could be opened; Wait then sleeps in short steps instead of polling the
  // descriptor.
  int pidfd = -1;
  // Guards reaped, exitCode, terminated and terminateCode; Reap and TerminateProcess take it.
  std::mutex mu;
  bool reaped = false;
  DWORD exitCode = 0;
  // Set by TerminateProcess so that Reap reports the caller's code instead of the one derived from
  // SIGKILL.
  bool terminated = false;
  DWORD terminateCode = 0;

  // A child whose last handle goes is still reaped, in the background.
  ~ProcessObject() override {
    if (pidfd >= 0) close(pidfd);
    if (reaped) return;
    pid_t p = pid;
    // Captures the pid by value because the object is being destroyed. The detached thread blocks
    // in waitpid until the child ends, so no zombie remains.
    std::thread([p] {
      int status;
      while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  // Collects the exit status when the child has ended; true once it has.
  bool Reap(bool block) {
    std::lock_guard<std::mutex> lock(mu);
    if (reaped) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // WNOHANG returned 0: the child is still running.
    if (r == 0) return false;
    reaped = true;
    // A failed waitpid still ends the object, reported with exit code 0.
    if (r < 0)
      exitCode = 0;
    else if (terminated)
      exitCode = terminateCode;
    else if (WIFEXITED(status))
      exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
    return true;
  }

  DWORD Wait(DWORD ms) override {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (Reap(false)) return WAIT_OBJECT_0;
      // Checks again at least every 20 ms; with a 50 ms limit the steps are 20, 20 and then the 10
      // ms left.
      int slice = 20;
      if (ms != INFINITE) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return WAIT_TIMEOUT;
        slice = static_cast<int>(std::min<long long>(left, 20));
      }
      if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        // With no limit, poll blocks until the pidfd turns readable, which happens when the child
        // exits.
        poll(&p, 1, ms == INFINITE ? -1 : slice);
      } else {
        // Without a pidfd the sleep is capped at 5 ms, so an exit is seen within about that time.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 5)));
      }
    }
  }
};

// The thread handle of PROCESS_INFORMATION: signalled with its process.
struct ThreadObject : KernelObject {
  std::shared_ptr<ProcessObject> process;
  DWORD Wait(DWORD ms) override { return process->Wait(ms); }
};

struct PipeObject : KernelObject {
  int fd = -1;
  // Only read ends are checked by PeekNamedPipe for a writer that hung up.
  bool readEnd = false;
  // A pipe cannot be waited on: the wait fails with ERROR_INVALID_HANDLE.
  DWORD Wait(DWORD) override {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  void OnClose() override {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~PipeObject() override { OnClose(); }
};

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Close-on-exec, so children started later do not inherit the descriptor.
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  // Without the system call number at build time there is no pidfd, and Wait falls back to
  // sleeping.
  return -1;
#endif
}

// --- command lines ---

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The first item: up to the closing quote when quoted, else up to a blank; no
// backslash rules apply to it. Returns the item and sets `rest` after it.
std::u16string FirstItem(std::u16string_view s, size_t& pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  std::u16string item;
  // A quoted first item ends at the next quote: "/opt/a b/x" -v gives /opt/a b/x. Backslashes are
  // copied as they are.
  if (pos < s.size() && s[pos] == u'"') {
    ++pos;
    while (pos < s.size() && s[pos] != u'"') item += s[pos++];
    // Skips the closing quote; an unclosed quote takes the rest of the line.
    if (pos < s.size()) ++pos;
  } else {
    while (pos < s.size() && !IsBlank(s[pos])) item += s[pos++];
  }
  return item;
}

// Arguments after the first item, by the runtime's rules for backslashes and quotes.
std::vector<std::u16string> RestItems(std::u16string_view s, size_t pos) {
  std::vector<std::u16string> out;
  for (;;) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (pos >= s.size()) break;
    std::u16string item;
    bool quoted = false;
    while (pos < s.size()) {
      char16_t c = s[pos];
      // Backslashes count only before a quote. Before a quote, n of them give n/2 backslashes, and
      // an odd n also makes the quote literal: a\\\"b gives a\"b. Backslashes elsewhere stay as
      // written: a\\b stays a\\b.
      if (c == u'\\') {
        size_t n = 0;
        while (pos < s.size() && s[pos] == u'\\') {
          ++n;
          ++pos;
        }
        if (pos < s.size() && s[pos] == u'"') {
          item.append(n / 2, u'\\');
          if (n % 2 == 1) {
            item += u'"';
            ++pos;
          }
        } else {
          item.append(n, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // Inside quotes, two quotes in a row give one literal quote, and the item stays quoted.
        if (quoted && pos + 1 < s.size() && s[pos + 1] == u'"') {
          item += u'"';
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      // A blank ends the item only outside quotes; "a b" stays one argument.
      if (!quoted && IsBlank(c)) break;
      item += c;
      ++pos;
    }
    // Pushed even when empty, so "" on its own gives an empty argument.
    out.push_back(std::move(item));
  }
  return out;
}

// --- spawning ---

struct SpawnRequest {
  std::string program;
  std::vector<std::string> args;  // argv, argv[0] included
  std::string directory;          // empty: the current folder
  bool hidden = false;
  int stdIn = -1, stdOut = -1, stdErr = -1;  // -1: inherited (or /dev/null when hidden)
  // nullopt: the child gets a copy of environ.
  std::optional<std::vector<std::string>> environment;
  bool tied = false;  // killed when the starting thread (the main thread: the process) ends
};

// Marks every descriptor from 3 on to be closed by the exec. Async-signal-safe.
void CloseOnExecFrom3() {
  // close_range with the cloexec flag marks every descriptor from 3 up in one call. When it fails,
  // the loop marks them one by one, up to the open limit capped at 65536.
  if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
  const long last = sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (last > 0 && last < 65536 ? last : 65536); ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// A start whose child dies with us, however we end (SIGKILL included): the
// child asks for SIGKILL at its parent's death before it runs the program, and
// gives up when the parent died before it asked. Between fork and exec only
// async-signal-safe calls are made; an exec that fails reports its errno
// through a pipe that the exec closes.
int SpawnTied(const SpawnRequest& req, char* const* argv, char* const* envp, pid_t* pidOut) {
  int report[2];
  // Close-on-exec, so a successful execve closes the child's write end and the parent's read sees
  // end of file.
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const int given[3] = {req.stdIn, req.stdOut, req.stdErr};
  const char* directory = req.directory.empty() ? nullptr : req.directory.c_str();
  const char* program = req.program.c_str();
  const bool hidden = req.hidden;
  // Taken before the fork so the child can tell whether it has been reparented.
  const pid_t parent = getpid();
  sigset_t all, none, old;
  sigfillset(&all);
  sigemptyset(&none);
  // No handler of ours may run in the child before the exec.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = fork();
  if (pid == 0) {
    auto fail = [&](int err) {
      while (write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
      }
      _exit(127);
    };
    // The child is sent SIGKILL when the thread that forked it ends.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // If the parent died before the prctl, the child already has another parent and would never
    // get the signal, so it exits.
    if (getppid() != parent) _exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Handlers return to their defaults. This fails for SIGKILL and SIGSTOP, and those failures
    // are ignored.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    for (int target = 0; target < 3; ++target) {
      if (given[target] == target) {
        // dup2 onto the same descriptor would leave close-on-exec set, so the flag is cleared
        // instead and the descriptor survives the exec.
        fcntl(target, F_SETFD, 0);
      } else if (given[target] >= 0) {
        if (dup2(given[target], target) < 0) fail(errno);
      } else if (hidden) {
        const int null = open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0) fail(errno);
        if (null != target) {
          if (dup2(null, target) < 0) fail(errno);
          close(null);
        }
      }
    }
    CloseOnExecFrom3();
    if (directory && chdir(directory) != 0) fail(errno);
    // The mask blocked before the fork is lifted just before the exec, so the program starts with
    // no blocked signals.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    fail(errno);
  }
  // Saved before pthread_sigmask can change errno.
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The parent's copy of the write end is closed, so the read below ends when the child execs or
  // exits.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return forkError;
  }
  int childError = 0;
  ssize_t n;
  do n = read(report[0], &childError, sizeof childError);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  // A full errno value means the exec or a setup step failed. The child exits with 127 and is
  // reaped here so no zombie remains.
  if (n == static_cast<ssize_t>(sizeof childError)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return childError;
  }
  *pidOut = pid;
  return 0;
}

// 0 and the child's pid, or an errno value.
int Spawn(const SpawnRequest& req, pid_t* pidOut) {
  // There is no PATH search: a program named without an absolute path fails with ENOENT.
  if (!IsAbsolutePath(req.program)) return ENOENT;
  struct stat st;
  if (stat(req.program.c_str(), &st) != 0) return errno;
  // A folder as the program maps to ERROR_ACCESS_DENIED through StartError.
  if (S_ISDIR(st.st_mode)) return EACCES;
  if (!req.directory.empty()) {
    // A missing or non-folder working directory gives ENOTDIR, which StartError maps to
    // ERROR_PATH_NOT_FOUND.
    if (stat(req.directory.c_str(), &st) != 0) return ENOTDIR;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  }

  std::vector<std::string> env;
  if (req.environment) {
    env = *req.environment;
  } else {
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  }
  if (req.hidden) {
    // Any QT_QPA_PLATFORM entry is replaced by the offscreen platform, so a hidden child opens no
    // window.
    std::erase_if(env, [](const std::string& v) { return v.rfind("QT_QPA_PLATFORM=", 0) == 0; });
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
  }

  std::vector<char*> argv, envp;
  // The pointers point into req.args and env, which outlive the spawn call.
  for (auto& a : req.args) argv.push_back(const_cast<char*>(a.c_str()));
  // With no arguments, argv[0] is the program path.
  if (argv.empty()) argv.push_back(const_cast<char*>(req.program.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  if (req.tied) return SpawnTied(req, argv.data(), envp.data(), pidOut);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const int given[3] = {req.stdIn, req.stdOut, req.stdErr};
  for (int target = 0; target < 3; ++target) {
    if (given[target] >= 0)
      posix_spawn_file_actions_adddup2(&fa, given[target], target);
    else if (req.hidden)
      posix_spawn_file_actions_addopen(&fa, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // In the child, every descriptor from 3 up is closed, so only the three standard ones are
  // inherited.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!req.directory.empty()) posix_spawn_file_actions_addchdir_np(&fa, req.directory.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  // All handlers return to their defaults in the child, and the mask is emptied by the flags
  // below.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, req.program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns an errno value rather than setting errno.
  if (rc != 0) return rc;
  *pidOut = pid;
  return 0;
}

std::shared_ptr<ProcessObject> MakeProcess(pid_t pid) {
  auto p = std::make_shared<ProcessObject>();
  p->pid = pid;
  p->pidfd = PidfdOpen(pid);
  return p;
}

// The last error for a failed start.
DWORD StartError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ErrnoToOSError(err);
  }
}

INT_PTR ShellResult(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    // ERROR_BAD_FORMAT is returned as itself. Codes with no mapping give 0, which callers treat as
    // failure.
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    default: return 0;
  }
}

bool VerbRuns(const std::u16string& verb) {
  std::u16string v = FoldCase(verb);
  // Compared after FoldCase, so "open", "Open" and OPEN all match. An empty verb, OPEN or RUNAS
  // runs the program as the current user; any other verb fails.
  return v.empty() || v == u"OPEN" || v == u"RUNAS";
}

// The shell start shared by ShellExecute and ShellExecuteEx. Returns the result
// value (> 32: started) and, when wanted, the process handle.
INT_PTR ShellStart(const std::u16string& verb, const std::u16string& file, const std::u16string& params,
                   const std::u16string& dir, int show, HANDLE* process) {
  if (!VerbRuns(verb)) {
    SetLastOSError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  SpawnRequest req;
  // The file must be an absolute program path, since Spawn does no search.
  req.program = rtl_detail::Utf16ToUtf8(file);
  req.args.push_back(req.program);
  // Parameters are split from position 0 with the argument rules, so their first word is an
  // ordinary argument, not a program name.
  for (auto& a : RestItems(params, 0)) req.args.push_back(rtl_detail::Utf16ToUtf8(a));
  req.directory = rtl_detail::Utf16ToUtf8(dir);
  req.hidden = show == SW_HIDE;
  pid_t pid = 0;
  int err = Spawn(req, &pid);
  if (err != 0) {
    DWORD code = StartError(err);
    SetLastOSError(code);
    return ShellResult(code);
  }
  auto p = MakeProcess(pid);
  if (process) *process = AddHandle(p);
  SetLastOSError(ERROR_SUCCESS);
  // Any value above 32 means started; ShellExecuteExImpl checks for exactly that.
  return 42;
}

HINSTANCE ToInstance(INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); }

// A null pointer gives an empty string.
std::u16string W(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

BOOL ShellExecuteExImpl(SHELLEXECUTEINFOW* info, std::u16string verb, std::u16string file, std::u16string params,
                        std::u16string dir) {
  bool wantProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  HANDLE process = nullptr;
  INT_PTR r = ShellStart(verb, file, params, dir, info->nShow, wantProcess ? &process : nullptr);
  info->hInstApp = ToInstance(r);
  info->hProcess = process;
  if (r > 32) return TRUE;
  DWORD code = GetLastOSError();
  // Unless SEE_MASK_FLAG_NO_UI is set, a box with the file name and the system message for the
  // error is shown.
  if (!(info->fMask & SEE_MASK_FLAG_NO_UI)) {
    UnicodeString text =
        UnicodeString(u"'") + UnicodeString(file) + UnicodeString(u"' を開けません。\n") + SysErrorMessage(code);
    MessageBox(info->hwnd, text, UnicodeString(file), MB_OK | MB_ICONERROR);
    // The start error is set again after the box, so the caller reads that error and not what the
    // box left behind.
    SetLastOSError(code);
  }
  return FALSE;
}

std::shared_ptr<PipeObject> FindPipe(HANDLE h) {
  auto p = FindHandleAs<PipeObject>(h);
  // Only pipe handles pass, and only while their descriptor is open; anything else sets
  // ERROR_INVALID_HANDLE.
  if (!p || p->fd < 0) SetLastOSError(ERROR_INVALID_HANDLE);
  return p && p->fd >= 0 ? p : nullptr;
}

// Parses an environment block: entries up to an empty one.
template <typename C, typename Conv>
std::vector<std::string> ParseEnvironment(const C* block, Conv conv) {
  std::vector<std::string> out;
  while (block && *block) {
    std::basic_string<C> entry(block);
    out.push_back(conv(entry));
    // Moves past the entry and its terminator: "A=1\0B=2\0\0" gives two entries, and a null block
    // gives none.
    block += entry.size() + 1;
  }
  return out;
}

// The environment a caller hands over: none (the child inherits ours), or a
// block of UTF-16 or system code page entries.
std::optional<std::vector<std::string>> EnvironmentOf(const void* environment, DWORD creationFlags) {
  if (!environment) return std::nullopt;
  if (creationFlags & CREATE_UNICODE_ENVIRONMENT)
    return ParseEnvironment(static_cast<const char16_t*>(environment),
                            [](const std::u16string& e) { return rtl_detail::Utf16ToUtf8(e); });
  return ParseEnvironment(static_cast<const char*>(environment),
                          [](const std::string& e) { return AnsiToUtf8(e.c_str()); });
}

BOOL CreateProcessImpl(const std::u16string* appName, const std::u16string& cmdLine, DWORD flags,
                       std::optional<std::vector<std::string>> env, const std::u16string& dir, STARTUPINFOW* si,
                       PROCESS_INFORMATION* pi) {
  SpawnRequest req;
  size_t pos = 0;
  // The first item is parsed even when an application name is given, so it can be skipped in the
  // argument list.
  std::u16string first = FirstItem(cmdLine, pos);
  req.program = rtl_detail::Utf16ToUtf8(appName ? *appName : first);
  // With application name "/bin/ls" and command line "ls -l", the program is /bin/ls and argv is
  // ls, -l; with an empty command line, argv[0] is the application name.
  req.args.push_back(rtl_detail::Utf16ToUtf8(cmdLine.empty() && appName ? *appName : first));
  for (auto& a : RestItems(cmdLine, pos)) req.args.push_back(rtl_detail::Utf16ToUtf8(a));
  req.directory = rtl_detail::Utf16ToUtf8(dir);
  req.environment = std::move(env);
  // Every CreateProcess child is started tied, so it is killed when the starting thread ends.
  req.tied = true;
  req.hidden = (flags & (CREATE_NO_WINDOW | DETACHED_PROCESS)) != 0 ||
               (si && (si->dwFlags & STARTF_USESHOWWINDOW) && si->wShowWindow == SW_HIDE);

  if (si && (si->dwFlags & STARTF_USESTDHANDLES)) {
    HANDLE hs[3] = {si->hStdInput, si->hStdOutput, si->hStdError};
    int* fds[3] = {&req.stdIn, &req.stdOut, &req.stdErr};
    for (int i = 0; i < 3; ++i) {
      // A null or invalid handle leaves that stream as the parent's (or /dev/null when hidden).
      if (!hs[i] || hs[i] == INVALID_HANDLE_VALUE) continue;
      auto p = FindPipe(hs[i]);
      // A handle that is not an open pipe fails the call; FindPipe has set the error.
      if (!p) return FALSE;
      *fds[i] = p->fd;
    }
  }

  pid_t pid = 0;
  int err = Spawn(req, &pid);
  if (err != 0) {
    SetLastOSError(StartError(err));
    return FALSE;
  }
  auto p = MakeProcess(pid);
  auto t = std::make_shared<ThreadObject>();
  t->process = p;
  if (pi) {
    pi->hProcess = AddHandle(p);
    // The thread handle waits on the same child and reports the same exit code.
    pi->hThread = AddHandle(t);
    pi->dwProcessId = static_cast<DWORD>(pid);
    // There is no separate thread id, so the pid is given for both.
    pi->dwThreadId = static_cast<DWORD>(pid);
  }
  SetLastOSError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

// --- command lines ---

std::vector<UnicodeString> SplitCommandLine(const UnicodeString& commandLine) {
  const std::u16string& s = commandLine.str();
  size_t probe = 0;
  while (probe < s.size() && IsBlank(s[probe])) ++probe;
  // A line of only blanks gives no items, rather than one empty program name.
  if (probe >= s.size()) return {};
  size_t pos = 0;
  std::vector<std::u16string> items{FirstItem(s, pos)};
  for (auto& a : RestItems(s, pos)) items.push_back(std::move(a));
  std::vector<UnicodeString> out(items.size());
  for (size_t i = 0; i < items.size(); ++i) out[i].str() = std::move(items[i]);
  return out;
}

// --- shell ---

HINSTANCE ShellExecute(HWND, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                       const char16_t* directory, int showCmd) {
  // The handle type carries the result value: above 32 means started.
  return ToInstance(ShellStart(W(verb), W(file), W(parameters), W(directory), showCmd, nullptr));
}

BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) {
  if (!info) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ShellExecuteExImpl(info, W(info->lpVerb), W(info->lpFile), W(info->lpParameters), W(info->lpDirectory));
}

// --- child processes ---

BOOL CreateProcess(const char16_t* applicationName, char16_t* commandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*,
                   BOOL, DWORD creationFlags, void* environment, const char16_t* currentDirectory,
                   STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation) {
  if (!applicationName && !commandLine) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string app = W(applicationName);
  // The application name is passed by pointer so that null stays distinct from an empty name.
  return CreateProcessImpl(applicationName ? &app : nullptr, W(commandLine), creationFlags,
                           EnvironmentOf(environment, creationFlags), W(currentDirectory), startupInfo,
                           processInformation);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<ProcessObject> p = FindHandleAs<ProcessObject>(process);
  if (!p) {
    // A thread handle from CreateProcess is accepted too and reports its process.
    if (auto t = FindHandleAs<ThreadObject>(process)) p = t->process;
  }
  if (!p || !exitCode) {
    SetLastOSError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!p->Reap(false)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  // exitCode is written under mu by Reap, so it is read under mu too.
  std::lock_guard<std::mutex> lock(p->mu);
  *exitCode = p->exitCode;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto p = FindHandleAs<ProcessObject>(process);
  if (!p) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool killed = false;
  {
    // The pid stays ours until reaped, so it cannot name another process here.
    std::lock_guard<std::mutex> lock(p->mu);
    if (!p->reaped) {
      siginfo_t info{};
      // WNOWAIT checks whether the child has exited without reaping it; si_pid stays 0 while it
      // still runs.
      if (waitid(P_PID, static_cast<id_t>(p->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        // Set before the kill so that the Reap below records the caller's code.
        p->terminated = true;
        p->terminateCode = exitCode;
        killed = kill(p->pid, SIGKILL) == 0;
      }
    }
  }
  // A child that has already exited or been reaped cannot be ended: ERROR_ACCESS_DENIED.
  if (!killed) {
    SetLastOSError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Blocks until the killed child is reaped, so GetExitCodeProcess then returns the code right
  // away.
  p->Reap(true);
  return TRUE;
}

// --- pipes ---

BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, SECURITY_ATTRIBUTES*, DWORD) {
  if (!readPipe || !writePipe) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fds[2];
  // Close-on-exec: a child gets these ends only through the standard-stream setup in Spawn.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetErrnoError(errno);
    return FALSE;
  }
  auto r = std::make_shared<PipeObject>();
  r->fd = fds[0];
  r->readEnd = true;
  auto w = std::make_shared<PipeObject>();
  w->fd = fds[1];
  *readPipe = AddHandle(r);
  *writePipe = AddHandle(w);
  return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED*) {
  if (read) *read = 0;
  auto p = FindPipe(file);
  if (!p) return FALSE;
  // A zero-length read succeeds without touching the descriptor.
  if (toRead == 0) return TRUE;
  ssize_t n;
  do n = ::read(p->fd, buffer, toRead);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetErrnoError(errno);
    return FALSE;
  }
  // End of file: every write end is closed.
  if (n == 0) {
    SetLastOSError(ERROR_BROKEN_PIPE);
    return FALSE;
  }
  // A read may return fewer bytes than asked for.
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED*) {
  if (written) *written = 0;
  auto p = FindPipe(file);
  if (!p) return FALSE;
  // A closed reader must not kill the process with SIGPIPE: block it for this
  // thread and take back a signal the write raised.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const char* data = static_cast<const char*>(buffer);
  size_t done = 0;
  int err = 0;
  // Partial writes are continued until every byte is written or an error occurs.
  while (done < toWrite) {
    ssize_t n = ::write(p->fd, data + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == EPIPE) {
    timespec zero{0, 0};
    // SIGPIPE signals still pending are taken back with a zero timeout before the mask is
    // restored; otherwise they would be delivered when it is unblocked.
    while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Bytes written before an error are still reported.
  if (written) *written = static_cast<DWORD>(done);
  if (err != 0) {
    SetLastOSError(err == EPIPE ? ERROR_NO_DATA : ErrnoToOSError(err));
    return FALSE;
  }
  return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvail,
                   DWORD* bytesLeftThisMessage) {
  if (bytesRead) *bytesRead = 0;
  if (totalBytesAvail) *totalBytesAvail = 0;
  if (bytesLeftThisMessage) *bytesLeftThisMessage = 0;
  auto p = FindPipe(pipe);
  if (!p) return FALSE;
  int avail = 0;
  if (ioctl(p->fd, FIONREAD, &avail) != 0) {
    SetErrnoError(errno);
    return FALSE;
  }
  // An empty read end whose writers are all gone reports ERROR_BROKEN_PIPE, as ReadFile would.
  if (avail == 0 && p->readEnd) {
    pollfd pf{p->fd, POLLIN, 0};
    if (poll(&pf, 1, 0) > 0 && (pf.revents & POLLHUP)) {
      SetLastOSError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
  }
  DWORD copied = 0;
  if (buffer && bufferSize > 0 && avail > 0) {
    // tee() duplicates the waiting bytes into a scratch pipe without consuming them.
    int tmp[2];
    if (pipe2(tmp, O_CLOEXEC | O_NONBLOCK) != 0) {
      SetErrnoError(errno);
      return FALSE;
    }
    // Copies at most the smaller of the buffer size and the bytes waiting; the flag keeps tee from
    // blocking.
    ssize_t n = tee(p->fd, tmp[1], std::min<size_t>(bufferSize, static_cast<size_t>(avail)), SPLICE_F_NONBLOCK);
    if (n > 0) {
      ssize_t r = ::read(tmp[0], buffer, static_cast<size_t>(n));
      copied = r > 0 ? static_cast<DWORD>(r) : 0;
    }
    close(tmp[0]);
    close(tmp[1]);
  }
  if (bytesRead) *bytesRead = copied;
  // The total is every byte waiting, even when the buffer took fewer; the bytes left in the
  // message always stay 0.
  if (totalBytesAvail) *totalBytesAvail = static_cast<DWORD>(avail);
  return TRUE;
}
