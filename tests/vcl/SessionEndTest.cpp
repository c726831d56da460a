// The session's end signals, each in a process of its own (the first signal
// changes what the next one does for the whole process): a second signal of a
// kind ends the process as the system's default action does while the main
// thread lets no messages through, and the handler leaves the errno of the code
// it interrupted as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>

namespace {

// The descriptors of pipe ends open for writing.
std::set<int> PipeWriteEnds() {
  std::set<int> ends;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) ends.insert(fd);
  }
  return ends;
}

// Runs the application's message loop (from which the signals are watched)
// with a main form, and calls step from it once; the process ends with
// step's exit code, or with the default action of a signal it raised.
[[noreturn]] void RunThenStep(const std::function<int()>& step) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* timer = new TTimer(form);
  timer->Interval = 10;
  timer->OnTimer = [timer, step](TObject*) {
    timer->Enabled = false;
    std::_Exit(step());
  };
  Application->Run();
  std::_Exit(100);  // the loop ended without the step
}

class SessionEndSignals : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The first signal is taken (its notice waits in the pipe for the main
// thread); the second arrives before the main thread has let any message
// through, as in a step that does not pump them.
TEST_P(SessionEndSignals, ASecondSignalEndsTheProcessInAStepThatLetsNoMessagesThrough) {
  const int signo = GetParam();
  EXPECT_EXIT(RunThenStep([signo] {
                std::raise(signo);
                std::raise(signo);
                return 0;
              }),
              ::testing::KilledBySignal(signo), "");
}

// The handler's note to the main thread fails (its pipe end replaced by one
// open for reading only): the interrupted code still sees its own errno.
TEST_P(SessionEndSignals, TheHandlerKeepsTheErrnoOfTheCodeItInterrupted) {
  const int signo = GetParam();
  EXPECT_EXIT(
      {
        const std::set<int> before = PipeWriteEnds();
        RunThenStep([signo, before] {
          std::set<int> made;
          for (int fd : PipeWriteEnds())
            if (!before.count(fd)) made.insert(fd);
          if (made.size() != 1) return 2;
          const int readOnly = open("/dev/null", O_RDONLY);
          if (readOnly < 0 || dup2(readOnly, *made.begin()) < 0) return 3;
          errno = EDOM;
          std::raise(signo);
          return errno == EDOM ? 0 : 1;
        });
      },
      ::testing::ExitedWithCode(0), "");
}

std::string SignalName(const ::testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "SIGHUP";
  }
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SessionEndSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP), SignalName);

}  // namespace
