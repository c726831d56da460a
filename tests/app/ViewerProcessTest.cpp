// The viewer program itself, run headless (or, to show its boxes, on a virtual
// display) in a temporary application folder: one viewer at a time, the write
// probe's refusal, a missing display, a stored password that cannot be read,
// the registration program started once, and the session's end while a long
// operation runs or a box is up.
#include <gtest/gtest.h>

#include <rtl/System.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "support/TestSupport.h"
#include "support/VirtualDesktop.h"

extern char** environ;

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using Clock = std::chrono::steady_clock;

// A viewer process with its own environment, folder and standard error file.
class Viewer {
 public:
  Viewer(const std::string& folder, const std::map<std::string, std::string>& env, const std::string& errFile,
         const std::string& program = VIEWER_PROGRAM, const std::vector<std::string>& args = {})
      : errFile_(errFile) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      size_t eq = kv.find('=');
      if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env) {
      if (v == "<unset>")
        all.erase(k);
      else
        all[k] = v;
    }
    std::vector<std::string> strings;
    for (auto& [k, v] : all) strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      dup2(fd, 1);
      if (chdir(folder.c_str()) != 0) _exit(126);
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Viewer() { Kill(); }

  // Whether it has ended (and is reaped).
  bool Ended() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  bool Running() { return !Ended(); }
  // It has a file of that name open.
  bool Holds(const std::string& name) const {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
      std::error_code unread;
      if (std::filesystem::read_symlink(fd.path(), unread).filename() == name) return true;
    }
    return false;
  }
  // Its message loop runs: it has made every window, its player has built its
  // graph, and the session's end (SIGTERM) is taken from now on.
  bool Looping() const {
    const std::string status = ReadFileBytes("/proc/" + std::to_string(pid_) + "/status");
    const size_t at = status.find("SigCgt:");
    return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  // The session's end, as the desktop ends it.
  void Terminate() {
    if (!ended_ && pid_ > 0) kill(pid_, SIGTERM);
  }
  void Kill() {
    if (ended_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
  bool ExitedWith(int code) const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code; }
  bool KilledBy(int signo) const { return ended_ && WIFSIGNALED(status_) && WTERMSIG(status_) == signo; }
  // A signal sent to it waits to be taken by one of its threads.
  bool Pending(int signo) const {
    const std::string status = ReadFileBytes("/proc/" + std::to_string(pid_) + "/status");
    for (const char* set : {"SigPnd:", "ShdPnd:"}) {
      const size_t at = status.find(set);
      if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (signo - 1)) & 1) return true;
    }
    return false;
  }
  std::string Err() const { return ReadFileBytes(errFile_); }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string errFile_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string AlreadyRunningBox = UnicodeString(u"[message box] Error: ビューワは既に起動しています。").Utf8();

// A display that no X server holds now: no lock file, no socket in the file
// system and none in the abstract namespace (as X servers make them), from a
// number far above those that servers pick for themselves.
std::string FreeDisplay() {
  const std::string sockets = ReadFileBytes("/proc/net/unix");
  for (int n = 4000 + getpid() % 1000;; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") || std::filesystem::exists(socket) ||
        sockets.find("@" + socket + "\n") != std::string::npos)
      continue;
    return ":" + std::to_string(n);
  }
}

// An application folder on drive E:, with private lock, registry and settings folders.
class ViewerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.path() + "/app";
    std::filesystem::create_directories(app_ + "/Icon");
    std::filesystem::create_directories(dir_.path() + "/runtime");
    std::filesystem::create_directories(dir_.path() + "/registry");
    chmod((dir_.path() + "/runtime").c_str(), 0700);
    env_ = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"CORVALEN_SCREEN", "1920x1080:0,0,1920,1040"},
        {"CORVALEN_DRIVES", "C=/;E=" + dir_.path()},
        {"CORVALEN_REGISTRY_DIR", dir_.path() + "/registry"},
        {"XDG_RUNTIME_DIR", dir_.path() + "/runtime"},
        {"CORVALEN_MUTEX_RETRY_MS", "20"},
    };
    // The player proves its graph at start-up: the dummy recording, and the
    // filter libraries of the application folder registered in this registry by
    // the registration program, as an installation does.
    std::filesystem::create_directories(app_ + "/ffdshow/Sarnette");
    const std::string bin = CORVALEN_BIN_DIR, lib = CORVALEN_LIB_DIR;
    ASSERT_EQ(std::system((bin + "/asfgen --quiet --dummy '" + app_ + "/ffdshow/'").c_str()), 0);
    std::filesystem::copy_file(lib + "/ffdshow.ax", app_ + "/ffdshow/ffdshow.ax");
    std::filesystem::copy_file(lib + "/Sarnette_01.ax", app_ + "/ffdshow/Sarnette/Sarnette_01.ax");
    const std::string registry = "CORVALEN_REGISTRY_DIR='" + dir_.path() + "/registry' ";
    ASSERT_EQ(std::system(("cd '" + app_ + "' && " + registry + bin + "/Quenmoor").c_str()), 0);
  }
  std::unique_ptr<Viewer> Start(const std::string& name, std::map<std::string, std::string> extra = {},
                                const std::string& program = VIEWER_PROGRAM,
                                const std::vector<std::string>& args = {}) {
    auto env = env_;
    for (auto& [k, v] : extra) env[k] = v;
    return std::make_unique<Viewer>(app_, env, dir_.file(name + ".err"), program, args);
  }
  // The viewer program in a bin folder of its own, beside the installation
  // file and a registration program that runs script (none when it is empty),
  // so that what the viewer starts is seen. The viewer program's path.
  std::string OwnBin(const std::string& script) {
    const std::string bin = dir_.file("bin"),
                      viewer = bin + "/" + std::filesystem::path(VIEWER_PROGRAM).filename().string();
    std::filesystem::create_directories(bin);
    std::error_code linked;
    std::filesystem::create_hard_link(VIEWER_PROGRAM, viewer, linked);
    if (linked) std::filesystem::copy_file(VIEWER_PROGRAM, viewer);
    std::filesystem::copy_file(std::string(CORVALEN_BIN_DIR) + "/install.ini", bin + "/install.ini");
    if (!script.empty()) {
      WriteFileBytes(bin + "/Quenmoor", "#!/bin/sh\n" + script);
      chmod((bin + "/Quenmoor").c_str(), 0755);
    }
    return viewer;
  }
  std::string View() const { return ReadFileBytes(app_ + "/Icon/view"); }
  // The first viewer is up once its main window has rewritten the settings file.
  bool Up() const { return View().find("version=Q4LM07") != std::string::npos; }

  testsupport::TempDir dir_;
  std::string app_;
  std::map<std::string, std::string> env_;
};

TEST_F(ViewerProcessTest, ASecondViewerRefusesAfterItsAttemptsWhileTheFirstRuns) {
  auto first = Start("first");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Up(); })) << first->Err();
  auto begin = Clock::now();
  auto second = Start("second");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return second->Ended(); }));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
  EXPECT_TRUE(second->ExitedWith(0));
  EXPECT_EQ(Count(second->Err(), AlreadyRunningBox), 1u) << second->Err();
  EXPECT_GE(took, 80 * 20);  // all 80 attempts, each pausing while the first holds on
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(Count(first->Err(), AlreadyRunningBox), 0u);

  // Once the first has ended, a viewer starts again.
  first->Kill();
  std::filesystem::remove(app_ + "/Icon/view");
  auto third = Start("third");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Up(); })) << third->Err();
  EXPECT_EQ(Count(third->Err(), AlreadyRunningBox), 0u);
}

TEST_F(ViewerProcessTest, TheLastAttemptDecidesWhenTheFirstEndsMeanwhile) {
  auto first = Start("first");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Up(); })) << first->Err();
  std::filesystem::remove(app_ + "/Icon/view");
  // 80 attempts of 50 ms; the first ends once the second has found it running
  // (it holds the mutex's lock file while it pauses between attempts).
  auto second = Start("second", {{"CORVALEN_MUTEX_RETRY_MS", "50"}});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return second->Holds("mutex-MUX_Tarnwick"); })) << second->Err();
  ASSERT_FALSE(Up());
  first->Kill();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Up(); })) << second->Err();
  EXPECT_TRUE(second->Running());
  EXPECT_EQ(Count(second->Err(), AlreadyRunningBox), 0u);
}

TEST_F(ViewerProcessTest, AnIconFolderThatCannotBeWrittenStopsTheStart) {
  struct Case {
    const char* name;
    std::function<void(const std::string& icon)> prepare;
  } cases[] = {
      {"no Icon folder", [](const std::string& icon) { std::filesystem::remove_all(icon); }},
      {"Icon is a file",
       [](const std::string& icon) {
         std::filesystem::remove_all(icon);
         WriteFileBytes(icon, "not a folder");
       }},
      {"a probe that cannot be deleted",
       [](const std::string& icon) { std::filesystem::create_directories(icon + "/.rd/inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(app_ + "/Icon");
    auto viewer = Start("probe");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
    EXPECT_TRUE(viewer->ExitedWith(0));
    EXPECT_EQ(
        Count(viewer->Err(), UnicodeString(u"[message box] Error: ドライブ（E：内）の書き込みに失敗しました。").Utf8()),
        1u)
        << viewer->Err();
    // Nothing was read or written: no settings file, no log.
    EXPECT_FALSE(std::filesystem::exists(app_ + "/Icon/view"));
    EXPECT_FALSE(std::filesystem::exists(app_ + "/Icon/Log.log"));
    std::filesystem::remove_all(app_ + "/Icon");
    std::filesystem::create_directories(app_ + "/Icon");
  }
}

TEST_F(ViewerProcessTest, WithoutADisplayItSaysSoAndEndsWithAnError) {
  for (const std::string& display : {std::string("<unset>"), FreeDisplay()}) {
    SCOPED_TRACE(display);
    auto viewer =
        Start("display", {{"QT_QPA_PLATFORM", "<unset>"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", "<unset>"}});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
    EXPECT_TRUE(viewer->ExitedWith(1)) << viewer->Err();
    EXPECT_NE(viewer->Err().find("cannot open a display"), std::string::npos) << viewer->Err();
    EXPECT_NE(viewer->Err().find("xvfb-run"), std::string::npos);
  }
}

// The registration program starts for an administrator only.
const char* const NotAdministrator = "the registration program starts for an administrator only";

TEST_F(ViewerProcessTest, TheRegistrationProgramStartsOnceAndOnlyWhenTheIconFolderCanBeWritten) {
  if (geteuid() != 0) GTEST_SKIP() << NotAdministrator;
  const std::string starts = dir_.file("starts");
  const std::string program = OwnBin("echo started >> '" + starts + "'\n");
  // An Icon folder that cannot be written stops the start before anything runs.
  std::filesystem::remove_all(app_ + "/Icon");
  auto refused = Start("refused", {}, program);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return refused->Ended(); }));
  EXPECT_NE(refused->Err().find(UnicodeString(u"書き込みに失敗しました").Utf8()), std::string::npos) << refused->Err();
  EXPECT_FALSE(std::filesystem::exists(starts)) << "started with an Icon folder that cannot be written";

  std::filesystem::create_directories(app_ + "/Icon");
  auto viewer = Start("once", {}, program);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Looping(); })) << viewer->Err();
  EXPECT_EQ(ReadFileBytes(starts), "started\n");
}

TEST_F(ViewerProcessTest, AMissingRegistrationProgramIsOneErrorBox) {
  if (geteuid() != 0) GTEST_SKIP() << NotAdministrator;
  auto viewer = Start("missing", {}, OwnBin(""));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Looping(); })) << viewer->Err();
  EXPECT_EQ(Count(viewer->Err(), "/Quenmoor' " + UnicodeString(u"を開けません").Utf8()), 1u) << viewer->Err();
}

// The program started early goes on beside a start that stops: the viewer ends
// after it (the stand-in ends once the test lets it, or after the event bound).
TEST_F(ViewerProcessTest, AStartStoppedByItsPasswordWaitsForTheRegistrationProgram) {
  if (geteuid() != 0) GTEST_SKIP() << NotAdministrator;
  const std::string marks = dir_.file("marks"), release = dir_.file("release");
  const std::string program =
      OwnBin("echo started >> '" + marks + "'\nfor i in $(seq " + std::to_string(testsupport::kEventBoundMs / 50) +
             "); do [ -e '" + release + "' ] && break; sleep 0.05; done\necho ended >> '" + marks + "'\n");
  WriteFileBytes(app_ + "/Icon/view", "[SYSTEM]\r\np_m=5A6B7C7D\r\n");
  auto viewer = Start("password", {{"CORVALEN_INSTALL", dir_.file("missing-install.ini")}}, program);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return viewer->Err().find("[message box] TarnwickQ4LM07:") != std::string::npos;
  })) << viewer->Err();
  EXPECT_FALSE(testsupport::WaitUntil([&] { return viewer->Ended(); }, testsupport::kQuietMs))
      << "ended before the registration program";
  WriteFileBytes(release, "");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
  EXPECT_TRUE(viewer->ExitedWith(0));
  EXPECT_EQ(ReadFileBytes(marks), "started\nended\n");
}

// A stored start-up password needs the installation's key to be read back;
// without it the viewer must neither open unlocked nor overwrite the password.
TEST_F(ViewerProcessTest, AStoredPasswordThatCannotBeReadStopsTheStartAndStaysStored) {
  const std::string view = "[SYSTEM]\r\np_m=5A6B7C7D\r\n";
  WriteFileBytes(app_ + "/Icon/view", view);
  auto viewer = Start("password", {{"CORVALEN_INSTALL", dir_.file("missing-install.ini")}});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
  EXPECT_TRUE(viewer->ExitedWith(0));
  EXPECT_NE(viewer->Err().find("[message box] TarnwickQ4LM07:"), std::string::npos) << viewer->Err();
  EXPECT_NE(viewer->Err().find("missing-install.ini"), std::string::npos) << viewer->Err();
  EXPECT_EQ(View(), view);
}

// A stored password that is not a password (not hexadecimal, or no bytes
// before a zero), one on the last line without its line end (cut), or a
// settings file that is no settings text, stops the start as well, naming the
// file: dropping it would open the viewer.
TEST_F(ViewerProcessTest, ACorruptStoredPasswordStopsTheStartAndStaysStored) {
  std::vector<DamagedViewerIni> files;
  for (const char* value : {"ZZ6B7C7D", "006B7C7D", "4"})
    files.push_back({value, std::string("[SYSTEM]\r\np_m=") + value + "\r\n"});
  files.push_back({"cut inside the value", "[SYSTEM]\r\nFOO=1\r\np_m=5A6B7C"});
  for (const DamagedViewerIni& damaged : DamagedViewerInis("5A6B7C7D")) files.push_back(damaged);
  for (const DamagedViewerIni& file : files) {
    SCOPED_TRACE(file.name);
    WriteFileBytes(app_ + "/Icon/view", file.bytes);
    auto viewer = Start("corrupt");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
    EXPECT_TRUE(viewer->ExitedWith(0));
    EXPECT_NE(viewer->Err().find(UnicodeString(u"起動パスワードを読み込めないため、ビューワを起動できません").Utf8()),
              std::string::npos)
        << viewer->Err();
    EXPECT_NE(viewer->Err().find(app_ + "/Icon/view"), std::string::npos) << viewer->Err();
    EXPECT_EQ(View(), file.bytes);
  }
}

// Settings files a person wrote or edited start the viewer: names the program
// does not know are ignored, an odd last digit is dropped, a last line that is
// no password may lack its line end. With a password stored the prompt is the
// first window (the one the message loop shows); without one the main window
// is. The start rewrites only the version.
TEST_F(ViewerProcessTest, ASettingsFileWithNamesTheProgramDoesNotKnowStarts) {
  struct Row {
    const char* name;
    std::string bytes;
    bool prompt;
  } rows[] = {
      {"an unknown key, no password", "[SYSTEM]\r\nFOO=1\r\n", false},
      {"an unknown key and a password", "[SYSTEM]\r\nFOO=1\r\np_m=5A6B7C7D\r\n", true},
      {"an extra section and an odd digit count", "[MEMO]\r\nnote=1\r\n[SYSTEM]\r\np_m=5A6B7C7D7\r\n", true},
      {"a password, then a last line without its end", "[SYSTEM]\r\np_m=5A6B7C7D\r\nFOO=1", true},
  };
  const std::string log = app_ + "/Icon/Log.log";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(log);
    WriteFileBytes(app_ + "/Icon/view", row.bytes);
    auto viewer = Start("starts");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Looping(); })) << viewer->Err();
    EXPECT_EQ(viewer->Err().find(UnicodeString(u"起動パスワードを読み込めない").Utf8()), std::string::npos)
        << viewer->Err();
    viewer->Terminate();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); }));
    // The log keeps the order in which the windows were made.
    const std::string lines = ReadFileBytes(log);
    const size_t prompt = lines.find("TPassWordInput::TPassWordInput() START"),
                 main = lines.find("TMainForm::TMainForm() START");
    ASSERT_NE(prompt, std::string::npos) << lines;
    ASSERT_NE(main, std::string::npos) << lines;
    EXPECT_EQ(prompt < main, row.prompt);
    const std::string view = View();
    for (const char* kept : {"FOO=1", "[MEMO]\r\nnote=1\r\n", "p_m=5A6B7C7D\r\n", "p_m=5A6B7C7D7\r\n"})
      EXPECT_EQ(view.find(kept) != std::string::npos, row.bytes.find(kept) != std::string::npos) << kept << view;
    EXPECT_NE(view.find("[VIEWER_VER]\r\nversion=Q4LM07\r\n"), std::string::npos) << view;
  }
}

// The files below a folder, by their paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (!e.is_directory()) files.insert(std::filesystem::relative(e.path(), folder).string());
  return files;
}

// A process runs (an ended one that is not yet reaped does not).
bool Alive(const std::string& pid) {
  const std::string stat = ReadFileBytes("/proc/" + pid + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// A partial file (a copy's or an export's, before it is renamed into place) is
// a hidden one.
bool HasPartial(const std::set<std::string>& files) {
  for (const std::string& f : files)
    if (std::filesystem::path(f).filename().string().rfind('.', 0) == 0) return true;
  return false;
}

// The files below a folder with their bytes.
std::map<std::string, std::string> FilesWithBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& f : FilesBelow(folder)) files[f] = ReadFileBytes(folder + "/" + f);
  return files;
}

// A card of count recordings from 08:00 on one day, made by the synthesizer.
void MakeCard(const std::string& card, int count, const std::string& options) {
  ASSERT_EQ(std::system((std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --card '" + card + "' --count " +
                         std::to_string(count) + " " + options + " --start '2026-05-06 08:00:00'")
                            .c_str()),
            0);
}

// The session's end (SIGTERM) while a long operation shows its progress window,
// held there at its hold point by the driver of held_viewer: nothing is asked
// (a question would wait for ever: nobody answers the driver's modal windows),
// the operation stops as at "はい" to the close's question, and the viewer ends
// through its own closing, leaving no partial file, no temporary folder and no
// converter behind. A copy keeps what it finished before; a delete of many
// recordings has deleted what it finished before, whole, and left every other
// recording as it was.
TEST_F(ViewerProcessTest, TheSessionsEndEndsTheViewerWhateverItDoes) {
  const std::string card = dir_.file("card"), data = card + "/DATA", copies = dir_.file("copies"),
                    avi = dir_.file("avi"), temp = dir_.file("tmp"), home = dir_.file("home"),
                    many = dir_.file("many") + "/DATA";
  MakeCard(card, 3, "--seconds 4");
  MakeCard(dir_.file("many"), 50, "--seconds 1 --size 160x120");
  const std::map<std::string, std::string> manyBefore = FilesWithBytes(many);
  ASSERT_EQ(manyBefore.size(), 50u);
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(home);
  // The converter at the application folder's link: it writes its output (the
  // export's partial) and then works on until it is ended.
  const std::string converter = app_ + "/ffdshow/ffmpeg", converterPid = dir_.file("converter.pid");
  WriteFileBytes(converter, "#!/bin/sh\necho $$ > '" + converterPid +
                                "'\nfor out; do :; done\nprintf RIFF > \"$out\"\nexec sleep " +
                                std::to_string(testsupport::kEventBoundMs / 1000) + "\n");
  chmod(converter.c_str(), 0755);

  struct Row {
    const char* operation;
    std::string folder;  // answers the folder dialog; what the operation writes
    std::string list;    // the folder the list shows
  } rows[] = {
      {"refresh", "", data},   {"copy", copies, data}, {"export", avi, data},
      {"diagnosis", "", data}, {"delete", "", many},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    for (const std::string& folder : {copies, avi}) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
    std::filesystem::remove(converterPid);
    WriteFileBytes(app_ + "/Icon/view", "[SYSTEM]\r\nOPENPATH=" + row.list + "\r\n");
    const std::string mark = dir_.file(std::string(row.operation) + ".held");
    std::vector<std::string> args = {row.operation, mark};
    if (!row.folder.empty()) args.push_back(row.folder);
    auto viewer = Start(row.operation, {{"TMPDIR", temp}, {"HOME", home}}, HELD_VIEWER, args);
    if (!testsupport::WaitUntil([&] { return ReadFileBytes(mark) == "held\n" && viewer->Looping(); })) {
      ADD_FAILURE() << "not held\n" << viewer->Err();
      continue;
    }
    if (row.folder == avi) {
      // The converter has begun its output.
      EXPECT_TRUE(testsupport::WaitUntil([&] { return HasPartial(FilesBelow(avi)); })) << viewer->Err();
    }

    viewer->Terminate();
    if (!testsupport::WaitUntil([&] { return viewer->Ended(); })) {
      ADD_FAILURE() << "still running after the session's end";
      continue;
    }
    EXPECT_TRUE(viewer->ExitedWith(0)) << viewer->Err();
    if (row.folder == copies) {
      // The first recording was copied before the hold; nothing else was.
      const std::set<std::string> copied = FilesBelow(copies);
      ASSERT_EQ(copied.size(), 1u) << testing::PrintToString(copied);
      const std::string name = std::filesystem::path(*copied.begin()).filename().string();
      EXPECT_EQ(ReadFileBytes(copies + "/" + *copied.begin()), ReadFileBytes(data + "/" + name));
    }
    if (row.list == many) {
      // The first recording was deleted before the hold; every other one is
      // there as it was.
      const std::map<std::string, std::string> after = FilesWithBytes(many);
      EXPECT_EQ(after.size(), manyBefore.size() - 1);
      for (const auto& [name, bytes] : after) {
        const auto before = manyBefore.find(name);
        if (before == manyBefore.end())
          ADD_FAILURE() << "a file that was not there: " << name;
        else
          EXPECT_TRUE(bytes == before->second) << name << " changed";
      }
    }
    EXPECT_FALSE(HasPartial(FilesBelow(copies))) << testing::PrintToString(FilesBelow(copies));
    EXPECT_FALSE(HasPartial(FilesBelow(avi))) << testing::PrintToString(FilesBelow(avi));
    EXPECT_TRUE(FilesBelow(avi).empty()) << "no output of a stopped export";
    for (const std::string& f : FilesBelow(temp)) EXPECT_NE(f.rfind("TarnwickTemp", 0), 0u) << f;
    if (row.folder == avi) {
      const std::string pid = ReadFileBytes(converterPid);
      EXPECT_TRUE(testsupport::WaitUntil([&] { return !Alive(pid.substr(0, pid.find('\n'))); }))
          << "the converter runs on";
    }
  }
}

// The session's end (one SIGTERM) while a box is up that nobody answers, shown
// for real on a virtual display (held_viewer --box; skipped when no virtual
// display can be started): the box is answered as its cancel, and the viewer
// ends through its own closing, having done nothing the box would have let it
// do and leaving nothing behind: the card as it was, no temporary folder, no
// export output, no converter running.
TEST_F(ViewerProcessTest, TheSessionsEndEndsTheViewerWhateverBoxIsUp) {
  testdesktop::VirtualDesktop& desktop = testdesktop::SharedDesktop();
  if (!desktop.Ready()) GTEST_SKIP() << "no virtual desktop: " << desktop.Why();
  const std::string card = dir_.file("card"), data = card + "/DATA", avi = dir_.file("avi"), temp = dir_.file("tmp"),
                    home = dir_.file("home");
  MakeCard(card, 3, "--seconds 1 --size 160x120");
  const std::map<std::string, std::string> cardBefore = FilesWithBytes(card);
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(home);
  // A converter that fails: the export ends with its error box.
  const std::string converterPid = dir_.file("converter.pid");
  WriteFileBytes(app_ + "/ffdshow/ffmpeg", "#!/bin/sh\necho $$ > '" + converterPid + "'\nexit 1\n");
  chmod((app_ + "/ffdshow/ffmpeg").c_str(), 0755);

  struct Row {
    const char* name;
    const char* box;  // held_viewer --box
    const char16_t* title;
    std::string folder;  // answers the export's folder chooser
  } rows[] = {
      {"the still save dialog", "still", u"静止画ファイル保存", ""},
      {"the SD-card folder chooser", "sdcard", u"設定ファイルを読込みます。SDカードドライブを選択してください。", ""},
      {"the delete question", "delete", u"確認", ""},
      {"the date-range dialog's error box", "period", u"エラー", ""},
      {"the AVI export's error box", "export", u"エラー", avi},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(avi);
    std::filesystem::create_directories(avi);
    std::filesystem::remove(converterPid);
    WriteFileBytes(app_ + "/Icon/view", "[SYSTEM]\r\nOPENPATH=" + data + "\r\n");
    const std::string mark = dir_.file(std::string(row.box) + ".up");
    std::vector<std::string> args = {"--box", row.box, mark};
    if (!row.folder.empty()) args.push_back(row.folder);
    auto viewer =
        Start(row.box, {{"TMPDIR", temp}, {"HOME", home}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", desktop.Name()}},
              HELD_VIEWER, args);
    const std::string up = "up " + UnicodeString(row.title).Utf8() + "\n";
    if (!testsupport::WaitUntil([&] { return ReadFileBytes(mark) == up && viewer->Looping(); })) {
      ADD_FAILURE() << "the box is not up: " << ReadFileBytes(mark) << "\n" << viewer->Err();
      continue;
    }

    viewer->Terminate();
    if (!testsupport::WaitUntil([&] { return viewer->Ended(); })) {
      ADD_FAILURE() << "still running after the session's end";
      continue;
    }
    EXPECT_TRUE(viewer->ExitedWith(0)) << viewer->Err();
    EXPECT_TRUE(FilesWithBytes(card) == cardBefore) << "the card changed";
    EXPECT_TRUE(FilesBelow(avi).empty()) << testing::PrintToString(FilesBelow(avi));
    for (const std::string& f : FilesBelow(temp)) EXPECT_NE(f.rfind("TarnwickTemp", 0), 0u) << f;
    if (std::filesystem::exists(converterPid)) {
      const std::string pid = ReadFileBytes(converterPid);
      EXPECT_FALSE(Alive(pid.substr(0, pid.find('\n')))) << "the converter runs on";
    }
  }
}

// Two session's ends while the viewer is in a step that lets no messages
// through (held_viewer --still holds the list refresh of the start there): the
// first is taken and waits for the main thread; the second ends the process at
// once, as the system's default action does.
TEST_F(ViewerProcessTest, ASecondSessionsEndEndsTheViewerInAStepThatLetsNoMessagesThrough) {
  MakeCard(dir_.file("card"), 3, "--seconds 1 --size 160x120");
  WriteFileBytes(app_ + "/Icon/view", "[SYSTEM]\r\nOPENPATH=" + dir_.file("card") + "/DATA\r\n");
  const std::string mark = dir_.file("still.held");
  auto viewer = Start("still", {}, HELD_VIEWER, {"--still", "refresh", mark});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadFileBytes(mark) == "held\n" && viewer->Looping(); }))
      << viewer->Err();
  viewer->Terminate();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !viewer->Pending(SIGTERM); })) << "the first signal is not taken";
  EXPECT_TRUE(viewer->Running()) << "the first signal waits for the main thread";
  viewer->Terminate();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return viewer->Ended(); })) << "still running after the second signal";
  EXPECT_TRUE(viewer->KilledBy(SIGTERM)) << viewer->Err();
}

}  // namespace
