// Second process for the tests. Usage: win_test_helper <mode> [arguments]
//   args ...            prints each argument on its own line, exits 3
//   exit <n>            exits with n
//   stdio               prints QT_QPA_PLATFORM and where standard input leads
//   cwd <file>          writes the current folder into file
//   sleep <ms>          sleeps, exits 0
//   mutex <name>        creates the mutex, prints "created" or "exists", then
//                       holds it until standard input ends
//   regwrite <key> <n>  writes n values 0..n-1 into HKCU\<key>, each by itself
//   tied                starts itself with "sleep 30000" as a child process,
//                       prints its own id and the child's, then waits until
//                       standard input ends
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <win/Registry.h>
#include <win/Windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  std::string mode = argv[1];
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 3;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "stdio") {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    char target[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
    std::printf("%s\n%s\n", qpa ? qpa : "(unset)", n > 0 ? target : "(closed)");
    return 0;
  }
  if (mode == "cwd" && argc > 2) {
    char dir[PATH_MAX] = {};
    if (!getcwd(dir, sizeof dir)) return 1;
    std::ofstream(argv[2]) << dir;
    return 0;
  }
  if (mode == "sleep" && argc > 2) {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000u);
    return 0;
  }
  if (mode == "mutex" && argc > 2) {
    HANDLE h = CreateMutex(nullptr, FALSE, UnicodeString(argv[2]).c_str());
    std::printf("%s\n", !h ? "failed" : GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    if (h) CloseHandle(h);
    return 0;
  }
  if (mode == "regwrite" && argc > 3) {
    int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      TRegistry reg;
      if (!reg.OpenKey(UnicodeString(argv[2]), true)) return 1;
      reg.WriteInteger(UnicodeString("v" + std::to_string(i)), i);
    }
    return 0;
  }
  if (mode == "tied") {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::u16string line = UnicodeString(std::string("\"") + self + "\" sleep 30000").str();
    STARTUPINFOW si;
    PROCESS_INFORMATION pi;
    if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    std::printf("%ld %lu\n", static_cast<long>(getpid()), static_cast<unsigned long>(pi.dwProcessId));
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
  }
  return 100;
}
