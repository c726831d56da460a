// A writer killed at random points leaves each file it writes whole: the log,
// the recorder's settings file and a diagnosis report are afterwards the old
// version or the new one, never empty or cut; the next write removes the
// temporary files the killed writer left.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "KillWrite.h"
#include "shellcore/MyLogModule.h"

// Passed to posix_spawn so that the writer inherits the drive, registry and installation variables
// that AppFolder sets.
extern char** environ;

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Each round spawns one writer and kills it after a random delay, so 25 rounds sample 25 points in
// its writes.
constexpr int Kills = 25;

// The bytes a write of each version gives.
template <typename Write>
std::string BytesOf(const std::string& path, Write write) {
  // The program's own writer makes the bytes, and removing the file afterwards lets the next
  // version start from no file.
  write(UnicodeString::FromUtf8(path));
  const std::string bytes = ReadFileBytes(path);
  fs::remove(path);
  return bytes;
}

// A whole log: the lines it started with, then the writer's entries, each line
// complete and in its ring place.
::testing::AssertionResult WholeLog(const std::string& bytes, const std::vector<std::string>& initial) {
  // A log cut inside a line does not end with CRLF. Passing this check also means every find below
  // succeeds, so end is never npos.
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "the log does not end with a line end: " << bytes.size() << " bytes";
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() < initial.size()) return ::testing::AssertionFailure() << "the log lost lines: " << lines.size();
  static const std::regex entry(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[W A R N I N G\]   entry (\d+))");
  for (size_t j = 0; j < lines.size(); ++j) {
    // Initial lines still in place are accepted. Any other line must be a whole entry in its ring
    // place.
    if (j < initial.size() && lines[j] == initial[j]) continue;
    std::smatch m;
    if (!std::regex_match(lines[j], m, entry) ||
        (initial.size() + std::stoul(m[1].str())) % TMyLogModule::RingLines != j)
      return ::testing::AssertionFailure() << "log line " << j << " is cut or out of place: " << lines[j];
  }
  return ::testing::AssertionSuccess();
}

// The temporary files of whole-file writes in a folder.
int Temporaries(const std::string& folder) {
  // A temporary is a dot, then a name, then ".tmp", then two numbers joined by an underscore.
  static const std::regex name(R"(\..*\.tmp\d+_\d+)");
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += std::regex_match(e.path().filename().string(), name);
  return n;
}

TEST(KillWrite, FilesStayWholeWhenTheirWriterIsKilled) {
  AppFolder app;
  const std::string card = app.path() + "/card", setup = card + "/setup.ini", report = app.path() + "/report.dat";
  const std::string logFile = app.icon("Log.log");
  fs::create_directories(card);
  // Index 0 holds the old version's bytes and index 1 holds the new one's.
  std::string settings[2], reports[2];
  for (int v = 0; v < 2; ++v) {
    settings[v] = BytesOf(setup, [&](const UnicodeString& p) { SaveRecorderSettings(p, killwrite::Settings(v)); });
    reports[v] = BytesOf(report, [&](const UnicodeString& p) { WriteDiagnosisReport(p, killwrite::Report(v)); });
  }
  std::vector<std::string> initial;
  std::string initialLog;
  for (int i = 0; i < 5; ++i) {
    initial.push_back("2000/01/01 00:00:0" + std::to_string(i) + " [Info]   old line " + std::to_string(i));
    initialLog += initial.back() + "\r\n";
  }

  // The seed is put in every trace, so a failing round's delays can be replayed.
  const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  int leftBehind = 0, newSettings = 0, newReports = 0, grownLogs = 0;
  for (int kill = 0; kill < Kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    // Each round starts from the old version of every file, so a file afterwards can only be old,
    // new or damaged.
    WriteFileBytes(logFile, initialLog);
    WriteFileBytes(setup, settings[0]);
    WriteFileBytes(report, reports[0]);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The writer's standard output goes into the pipe. It says "writing" when it starts.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string folder = app.path();
    char* argv[] = {const_cast<char*>(KILL_WRITER), const_cast<char*>(folder.c_str()), const_cast<char*>(setup.c_str()),
                    const_cast<char*>(report.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, KILL_WRITER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char said[16] = {};
    // This read blocks until the writer has spoken, so the 0 to 40 ms sleep counts from the start
    // of its writes.
    const ssize_t n = read(out[0], said, sizeof said - 1);
    close(out[0]);
    EXPECT_EQ(std::string(said, n > 0 ? static_cast<size_t>(n) : 0), "writing\n");
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A writer that exited on its own finished before the kill and so was not caught mid-write.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was still writing";

    const std::string s = ReadFileBytes(setup), r = ReadFileBytes(report), l = ReadFileBytes(logFile);
    EXPECT_TRUE(s == settings[0] || s == settings[1]) << "setup.ini: " << s.size() << " bytes";
    EXPECT_TRUE(r == reports[0] || r == reports[1]) << "report: " << r.size() << " bytes";
    EXPECT_TRUE(WholeLog(l, initial));
    // These counts only show how often the new version was reached. They are printed, not
    // asserted.
    newSettings += s == settings[1];
    newReports += r == reports[1];
    grownLogs += l != initialLog;
    leftBehind += Temporaries(card) + Temporaries(app.path()) + Temporaries(app.path() + "/Icon");
  }
  // The next write of each file removes what the killed writers left.
  SaveRecorderSettings(UnicodeString::FromUtf8(setup), killwrite::Settings(1));
  WriteDiagnosisReport(UnicodeString::FromUtf8(report), killwrite::Report(1));
  {
    // The log module lives only in this block, so it is gone before the temporaries are counted.
    TMyLogModule log;
    log.ErrorLog("after the kills");
  }
  EXPECT_EQ(Temporaries(card) + Temporaries(app.path()) + Temporaries(app.path() + "/Icon"), 0);
  std::printf("%d kills: new setup.ini %d, new report %d, grown log %d, temporary files left by the kills %d\n", Kills,
              newSettings, newReports, grownLogs, leftBehind);
}

}  // namespace
