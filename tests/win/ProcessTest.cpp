// Child processes, pipes, the shell start and libraries.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <win/Windows.h>

#include "WinTestUtil.h"
#include "support/TestSupport.h"

namespace {

// The helper's folder and its file name, split from the path the build provides.
std::string HelperDir() { return std::filesystem::path(WIN_TEST_HELPER).parent_path().string(); }
std::string HelperName() { return std::filesystem::path(WIN_TEST_HELPER).filename().string(); }

// ShellExecute reports its status as an HINSTANCE. Values above 32 mean success; smaller ones are
// SE_ERR codes.
INT_PTR ShellResult(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

TEST(Process, ProgramsStartByAbsolutePathOnly) {
  auto old = std::filesystem::current_path();
  // With the helper's folder as the current directory, a lookup in the current folder would find
  // it. So the bare name, the "./" form and sh (which would need a PATH search) all give
  // SE_ERR_FNF. CreateProcess also refuses the bare name, both when it comes first on the command
  // line and when it is passed as the application name.
  std::filesystem::current_path(HelperDir());  // the program lies in the current folder
  const UnicodeString name(HelperName());
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, nullptr, name.c_str(), u"exit 0", nullptr, SW_SHOW)), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, u"open", (u"./" + name).c_str(), u"", nullptr, SW_SHOW)), SE_ERR_FNF);
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, nullptr, u"sh", u"-c true", nullptr, SW_SHOW)), SE_ERR_FNF);
  std::u16string line = (name + u" exit 0").str();
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcess(name.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing absolute program, a folder, and an unknown verb.
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, nullptr, u"/nonexistent/prog", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
  // An existing directory gives SE_ERR_ACCESSDENIED. An existing program with the verb "print"
  // gives SE_ERR_NOASSOC.
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, nullptr, u"/tmp", nullptr, nullptr, SW_SHOW)), SE_ERR_ACCESSDENIED);
  EXPECT_EQ(
      ShellResult(ShellExecute(nullptr, u"print", UnicodeString(WIN_TEST_HELPER).c_str(), nullptr, nullptr, SW_SHOW)),
      SE_ERR_NOASSOC);
  // A library by bare name is not looked for in the current folder either.
  std::filesystem::copy_file(WIN_TEST_FILTER, "win_test_copy.ax", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(LoadLibrary(u"win_test_copy.ax"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary(u"./win_test_copy.ax"), nullptr);
  std::filesystem::remove("win_test_copy.ax");
  // The test changes the process-wide current directory, so it puts back the old one.
  std::filesystem::current_path(old);
}

TEST(Process, CommandLineSplitsByTheSystemRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> args;
  };
  // After the first token, escapes apply only where backslashes come before a quote. The first
  // token ends at its closing quote with no escapes, so "C:\dir\" keeps its trailing backslash. An
  // empty line gives no arguments at all.
  const Case cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"  \"/opt/my app/prog\"  -i  \"/tmp/x y.asf\" ", {u"/opt/my app/prog", u"-i", u"/tmp/x y.asf"}},
      {u"p \"a\\\"b\"", {u"p", u"a\"b"}},          // \" inside quotes
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},      // 2n backslashes + quote: n, then quoting
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},        // 2n+1: n and a literal quote
      {u"p a\\b\\\\c", {u"p", u"a\\b\\\\c"}},      // backslashes alone stay
      {u"p \"\"", {u"p", u""}},                    // an empty argument
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},          // "" inside quotes
      {u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},  // the program name takes no escapes
      {u"", {}},
  };
  for (const auto& c : cases) {
    auto got = SplitCommandLine(UnicodeString(c.line));
    std::vector<std::u16string> s;
    for (auto& g : got) s.push_back(g.str());
    EXPECT_EQ(s, c.args) << UnicodeString(c.line);
  }
}

// Every row must come back unchanged after JoinCommandLine and SplitCommandLine: blanks, tabs,
// empty items, trailing backslashes inside quotes, and text that looks like shell syntax. Both the
// empty list and an empty program name are handled.
TEST(Process, JoinedArgumentListsSplitBackUnchanged) {
  struct Row {
    const char* name;
    std::vector<std::u16string> items;
  };
  const Row rows[] = {
      {"plain", {u"/bin/prog", u"-i", u"a", u"b"}},
      {"program path with blanks", {u"/opt/my app/prog", u"x"}},
      {"blanks and tabs", {u"p", u"two words", u"tab\there"}},
      {"quote inside", {u"p", u"a\"b", u"\"", u"\"\""}},
      {"backslashes before a quote", {u"p", u"a\\\"b", u"\\\\\"x"}},
      {"backslashes at the end of a quoted item", {u"p", u"dir with blank\\", u"x\\\\"}},
      {"backslashes alone", {u"p", u"a\\b\\\\c", u"\\"}},
      {"empty items", {u"p", u"", u"x", u""}},
      {"names that look like options or lines", {u"p", u"-y", u"a;b|c", u"$(rm -rf x)", u"\u3042.asf"}},
      {"empty program name", {u"", u"a"}},
  };
  for (const Row& row : rows) {
    std::vector<UnicodeString> items;
    for (const auto& i : row.items) items.push_back(UnicodeString(i.c_str()));
    std::vector<std::u16string> back;
    for (const auto& u : SplitCommandLine(JoinCommandLine(items))) back.push_back(u.str());
    EXPECT_EQ(back, row.items) << row.name;
  }
  EXPECT_TRUE(JoinCommandLine({}).IsEmpty());
  // The program name takes no escapes, so a quote in it cannot be joined and raises
  // EArgumentException.
  EXPECT_THROW(JoinCommandLine({UnicodeString(u"/bin/a\"b")}), EArgumentException);
}

TEST(Process, AJoinedListReachesTheChildAsItsArguments) {
  // The helper's own path goes first; what follows "p " is the joined rest.
  const std::vector<UnicodeString> items = {UnicodeString("p"), UnicodeString("args"), UnicodeString("x \"y\" z\\"),
                                            UnicodeString(""), UnicodeString("-i")};
  wintest::Child child;
  // The joined line begins with "p " for the first item; substr(2) drops it so StartHelper's own
  // helper path takes its place. The expected text shows each remaining argument on its own line,
  // with the empty item as an empty line.
  ASSERT_TRUE(wintest::StartHelper(child, JoinCommandLine(items).Utf8().substr(2)));
  EXPECT_EQ(child.ReadAll(), "x \"y\" z\\\n\n-i\n");
  child.Finish();
}

TEST(Process, PipeOutputAndExitCodeOfAChild) {
  wintest::Child child;
  // Parsed by the system rules: "two words" is one argument, a\"q gives a"q, and "" gives an empty
  // argument, matching the four expected lines. Finish and GetExitCodeProcess must agree on the
  // code 3.
  ASSERT_TRUE(wintest::StartHelper(child, " args  \"two words\" a\\\"q \"\" end"));
  EXPECT_EQ(child.ReadAll(), "two words\na\"q\n\nend\n");
  EXPECT_EQ(child.Finish(), 3u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child.process, &code));
  EXPECT_EQ(code, 3u);
}

TEST(Process, HiddenStartGetsNoTerminalAndNoWindow) {
  // The loop tries CREATE_NO_WINDOW on its own, and then no flags with SW_HIDE given through
  // STARTF_USESHOWWINDOW; the helper must print the same two lines both times.
  for (DWORD flags : {CREATE_NO_WINDOW, 0u}) {
    HANDLE outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
    std::u16string line = UnicodeString(std::string("\"") + WIN_TEST_HELPER + "\" stdio").str();
    STARTUPINFOW si;
    si.dwFlags = STARTF_USESTDHANDLES | (flags ? 0 : STARTF_USESHOWWINDOW);
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi));
    // The parent closes its copy of the write end, so ReadFile ends with ERROR_BROKEN_PIPE once
    // the child exits. While the parent still held that handle, the read would keep waiting.
    CloseHandle(outWrite);
    std::string out;
    char buf[256];
    DWORD n;
    while (ReadFile(outRead, buf, sizeof buf, &n, nullptr)) out.append(buf, n);
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(out, "offscreen\n/dev/null\n");
    EXPECT_EQ(WaitForSingleObject(pi.hThread, testsupport::kEventBoundMs), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);
  }
}

TEST(Process, ShellExecuteExHandsOutAProcessToWaitOn) {
  testsupport::TempDir dir;
  // In the helper's cwd mode, the child writes its working directory into out.txt. lpDirectory
  // sets it to /usr, and SEE_MASK_NOCLOSEPROCESS returns the process handle for waiting.
  const UnicodeString params("cwd \"" + dir.file("out.txt") + "\"");
  const UnicodeString helper(WIN_TEST_HELPER);
  SHELLEXECUTEINFOW info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = helper.c_str();
  info.lpParameters = params.c_str();
  info.lpDirectory = u"/usr";
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteEx(&info));
  EXPECT_GT(ShellResult(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(info.hProcess);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("out.txt")), "/usr");

  // A program that cannot be started: the shell's box, unless told not to show it.
  int boxes = 0;
  UINT boxFlags = 0;
  // Boxes are counted through a replaced handler, and the previous handler is restored at the end.
  auto old = SetMessageBoxHandler([&](HWND, const UnicodeString&, const UnicodeString&, UINT f) {
    ++boxes;
    boxFlags = f;
    return IDOK;
  });
  SHELLEXECUTEINFOW bad;
  bad.fMask = SEE_MASK_NOCLOSEPROCESS;
  // A bare program name that cannot be found: the call fails with ERROR_FILE_NOT_FOUND, no process
  // handle, and one error box. With SEE_MASK_FLAG_NO_UI, the box count stays at 1.
  bad.lpFile = u"Quenmoor.exe";
  EXPECT_FALSE(ShellExecuteEx(&bad));
  EXPECT_EQ(bad.hProcess, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(boxFlags & MB_ICONMASK, MB_ICONERROR);
  bad.fMask |= SEE_MASK_FLAG_NO_UI;
  EXPECT_FALSE(ShellExecuteEx(&bad));
  EXPECT_EQ(boxes, 1);
  // A working directory that does not exist gives SE_ERR_PNF even though the program itself
  // exists.
  EXPECT_EQ(ShellResult(ShellExecute(nullptr, nullptr, helper.c_str(), u"exit 0", u"/nonexistent", SW_SHOW)),
            SE_ERR_PNF);
  SetMessageBoxHandler(old);
}

TEST(Process, TerminateEndsARunningChildWithTheGivenCode) {
  // The child sleeps for kEventBoundMs, so it is still running after the kQuietMs wait and reports
  // STILL_ACTIVE. TerminateProcess sets its code to 9; ending it a second time fails with
  // ERROR_ACCESS_DENIED.
  std::u16string line =
      UnicodeString(std::string("\"") + WIN_TEST_HELPER + "\" sleep " + std::to_string(testsupport::kEventBoundMs))
          .str();
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(
      CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  EXPECT_GT(pi.dwProcessId, 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, testsupport::kQuietMs), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, testsupport::kEventBoundMs), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// A child of CreateProcess (the AVI export's converter) does not outlive the
// program that started it, even when that program is killed.
TEST(Process, AChildEndsWhenItsProgramIsKilled) {
  wintest::Child parent;
  ASSERT_TRUE(wintest::StartHelper(parent, "tied"));
  long self = 0, child = 0;
  // In tied mode, the helper prints its own pid and its child's pid on one line. kill with signal
  // 0 only checks that the child exists.
  ASSERT_EQ(std::sscanf(parent.ReadLine().c_str(), "%ld %ld", &self, &child), 2);
  ASSERT_EQ(kill(static_cast<pid_t>(child), 0), 0) << "the child runs";
  kill(static_cast<pid_t>(self), SIGKILL);
  // Gone, or left as a zombie for whoever reaps orphans.
  auto running = [&] {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z";
  };
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !running(); })) << "the child runs on";
  parent.Finish();
}

TEST(Process, PipesPeekReadAndReportTheClosedEnd) {
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  DWORD avail = 99, n = 0;
  // An empty pipe peeks successfully with 0 bytes available.
  EXPECT_TRUE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(avail, 0u);
  EXPECT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  char peek[3] = {};
  // Peek copies 3 bytes but reports all 5 as available, without consuming any; the read below then
  // gets all 5.
  EXPECT_TRUE(PeekNamedPipe(r, peek, 3, &n, &avail, nullptr));
  EXPECT_EQ(avail, 5u);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(peek, 3), "hel");
  char buf[16];
  EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  CloseHandle(w);
  // Once the write end is closed and the data is drained, peek and read both fail with
  // ERROR_BROKEN_PIPE.
  EXPECT_FALSE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_FALSE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(r);

  // Writing into a pipe nobody reads fails without ending this process.
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  // A write with no reader returns ERROR_NO_DATA. The read through the handle closed just before
  // fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(WriteFile(w, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  CloseHandle(w);
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Process, LibrariesLoadByAbsolutePathAndExposeTheirEntryPoints) {
  HMODULE m = LoadLibrary(UnicodeString(WIN_TEST_FILTER).c_str());
  ASSERT_NE(m, nullptr);
  // An exported function is callable through the returned pointer: 2+3 = 5. A name the library
  // does not export gives null with ERROR_PROC_NOT_FOUND.
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "TestFilterAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(m, "InitSarnette"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  char16_t path[4096];
  // The length returned does not count the terminator and equals the path's length. The two paths
  // are then compared after canonicalizing both.
  EXPECT_EQ(GetModuleFileName(m, path, 4096), UnicodeString(WIN_TEST_FILTER).str().size());
  EXPECT_EQ(std::filesystem::canonical(UnicodeString(path).Utf8()), std::filesystem::canonical(WIN_TEST_FILTER));
  EXPECT_TRUE(FreeLibrary(m));
  // A missing path gives ERROR_MOD_NOT_FOUND. An existing file that is not a library gives
  // ERROR_BAD_EXE_FORMAT.
  EXPECT_EQ(LoadLibrary(u"/nonexistent/Sarnette_01.ax"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("broken.ax"), "not a library");
  EXPECT_EQ(LoadLibrary(UnicodeString(dir.file("broken.ax")).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST(Process, ModuleFileNameOfTheProgramAndItsBinFolder) {
  char16_t path[4096];
  // A null module means the running program. Its name must match /proc/self/exe, and the install
  // bin folder must be that file's parent.
  DWORD n = GetModuleFileName(nullptr, path, 4096);
  ASSERT_GT(n, 0u);
  auto exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(UnicodeString(path).Utf8(), exe);
  EXPECT_EQ(GetInstallBinDir().Utf8(), std::filesystem::path(exe).parent_path().string());
  char16_t small[5];
  // A buffer of 5 returns 5 and ERROR_INSUFFICIENT_BUFFER, holding the first 4 characters followed
  // by a terminator.
  EXPECT_EQ(GetModuleFileName(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(UnicodeString(small), UnicodeString(exe.substr(0, 4)));
}

}  // namespace
