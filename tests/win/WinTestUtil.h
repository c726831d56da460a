// Starting the helper program with pipes, for the tests of this folder.
#pragma once

#include <string>

#include <win/Windows.h>

namespace wintest {

// A running helper with its standard input and output connected to us.
struct Child {
  HANDLE process = nullptr;
  HANDLE stdinWrite = nullptr;
  HANDLE stdoutRead = nullptr;

  // Reads one line of output (without the line end); "" at the end.
  std::string ReadLine() {
    std::string line;
    char c;
    DWORD n = 0;
    while (ReadFile(stdoutRead, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
    return line;
  }
  std::string ReadAll() {
    std::string out;
    char buf[256];
    DWORD n = 0;
    while (ReadFile(stdoutRead, buf, sizeof buf, &n, nullptr)) out.append(buf, n);
    return out;
  }
  // Closes its standard input, waits for it and returns the exit code.
  DWORD Finish() {
    if (stdinWrite) CloseHandle(stdinWrite);
    stdinWrite = nullptr;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
  }
  ~Child() {
    if (stdinWrite) CloseHandle(stdinWrite);
    if (stdoutRead) CloseHandle(stdoutRead);
    if (process) {
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }
};

// Starts the helper with the command-line text after its quoted path.
inline bool StartHelper(Child& child, const std::string& arguments, DWORD flags = 0) {
  HANDLE inRead, outWrite;
  if (!CreatePipe(&inRead, &child.stdinWrite, nullptr, 0)) return false;
  if (!CreatePipe(&child.stdoutRead, &outWrite, nullptr, 0)) return false;
  std::u16string line = UnicodeString(std::string("\"") + WIN_TEST_HELPER + "\" " + arguments).str();
  STARTUPINFOW si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = outWrite;
  PROCESS_INFORMATION pi;
  BOOL ok = CreateProcess(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi);
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!ok) return false;
  child.process = pi.hProcess;
  CloseHandle(pi.hThread);
  return true;
}

}  // namespace wintest
