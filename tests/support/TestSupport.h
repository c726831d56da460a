// Helpers shared by the tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole file as bytes ("" when missing); and writing bytes to a file.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// What a shell command writes to its standard output ("" when it cannot start).
std::string CommandOutput(const std::string& command);
// Runs a shell command quietly (its output dropped): its exit code, -1 when it
// did not exit.
int Shell(const std::string& command);

// Sets an environment variable for the object's lifetime, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Switches the C library to a locale whose decimal separator is a comma
// (German), as Qt does with the user's locale, and back when it goes. active()
// is false when that locale cannot be had (the test should skip).
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  ScopedEnv path_;
  std::string old_;
  bool active_ = false;
};

// Limits the size of the files this process writes (RLIMIT_FSIZE) to bytes, so
// that a write past it fails (also for root), with SIGXFSZ ignored; both are
// restored when the object goes. active() is false when the limit was refused.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  struct sigaction oldAction_ {};
  struct rlimit saved_ {};
  bool active_ = false;
};

// The waits of the tests. A test waits for the event it needs, with one of
// these, never for a fixed time:
//   testsupport::WaitUntil(done)                  a thread, a process, a file
//   vcl_test::ProcessUntil(done, kEventBoundMs)   the same, running the
//                                                 application's messages and
//                                                 Qt's events meanwhile
// Their bound is one of the named bounds below, never a number of its own.

// How long a test waits for an event at most. A wait ends as soon as its event
// comes, so the bound costs a quick machine nothing; it is generous enough for
// a machine ten times slower and only keeps a lost event from hanging the run.
inline constexpr int kEventBoundMs = 60000;

// How long a test watches for something that must not come (a second message,
// a key that comes late, a move of the list): nothing comes within it. The
// watch ends at once when it does come, so
//   EXPECT_FALSE(vcl_test::ProcessUntil([&] { return moved(); }, kQuietMs));
// fails fast. Something late beyond it goes unseen, so such checks are few.
inline constexpr int kQuietMs = 300;

// How long a test watches windows at rest for a paint that must not come: many
// times the periods of the timers that would repaint them.
inline constexpr int kAtRestMs = 2000;

// A look that does not wait: the answer as it stands (a wait's bound of 0).
inline constexpr int kPollMs = 0;

// A head start given to another thread, so that it has most likely reached
// the wait the test means before the test goes on; the test holds in either
// order, the head start only makes the harder order the likely one.
inline constexpr int kHeadStartMs = 100;

// Checks done() until it holds, running step (when given) and pausing a
// moment between checks: true once it holds, false when it still does not
// after boundMs.
bool WaitUntil(const std::function<bool()>& done, int boundMs = kEventBoundMs, const std::function<void()>& step = {});

// Ends the test binary with a message naming `what` when the object still lives
// after the bound: a call that never returns (waits on a pipe, reads a device
// without end, loops) fails the run at once instead of blocking it until the
// runner's time-out. The bound only catches a hang; it is no speed goal.
class HangGuard {
 public:
  static constexpr int kBoundSeconds = 20;
  explicit HangGuard(std::string what, int boundSeconds = kBoundSeconds);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  struct State;
  State* state_;
};

// Runs fn in a thread of its own whose effective capabilities are dropped
// (they belong to a thread), so that the file permission bits hold for it as for
// any user, also when the tests run as root. False, fn not run, when the system
// refused the drop.
bool RunWithoutPrivileges(const std::function<void()>& fn);

// Entries that are no file, to stand where the program expects one: a named
// pipe (opening it for reading waits for a writer), a socket, and a character
// device (1, 5), which reads zeros without end.
enum class SpecialEntry { Pipe, Socket, Device };
inline constexpr SpecialEntry kSpecialEntries[] = {SpecialEntry::Pipe, SpecialEntry::Socket, SpecialEntry::Device};
const char* NameOf(SpecialEntry kind);
// Makes one at path (nothing may stand there). False, with the reason in why,
// when it cannot be made: when the system refuses it (EPERM, EACCES: making a
// device needs the right to) the caller skips that row and says so; any other
// failure (the path taken, no such folder) also fails the test.
bool MakeSpecialEntry(const std::string& path, SpecialEntry kind, std::string* why = nullptr);
// Makes each kind of entry at path in turn and runs check on it, traced by its
// kind and under a HangGuard saying what + " " + its name; the entry goes
// after each, also when check throws. A kind the system refuses (EPERM,
// EACCES) is skipped, and said so; the test is skipped when every kind was.
// Any other failure to make one fails the test.
void ForEachSpecialEntry(const std::string& path, const std::string& what,
                         const std::function<void(SpecialEntry)>& check);

// Lays the map page out in an application folder's Icon folder (links into the
// build's laid-out page, target mappage), with no tile server: the page shows
// its packaged outline and asks no network.
void InstallMapPage(const std::string& iconFolder);

}  // namespace testsupport
