// Child processes, pipes, the shell start, libraries and system information.
//
// Programs and libraries are started and loaded by absolute path only: a relative
// or bare name fails (ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND) without any search
// of the current folder or PATH, and no shell runs in between.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rtl/System.h>
#include <win/Handles.h>
#include <win/WinTypes.h>

// --- show commands ---
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWDEFAULT = 10;

// A hidden start (SW_HIDE, CREATE_NO_WINDOW) gives the child no terminal: the
// standard streams it is not handed go to /dev/null, and QT_QPA_PLATFORM is
// "offscreen" in its environment so that it shows no window.

// --- shell start ---
// ShellExecute results of 32 and below are errors.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;

// Starts the program `file` (absolute path) with `parameters` split into arguments
// by the system's command-line rules, in `directory` (nullptr: the current folder).
// The verb may be nullptr, "", "open" or "runas" (no other rights are raised here).
// Returns a value above 32 when the program was started; the child is reaped in the
// background. Nothing is shown on failure.
HINSTANCE ShellExecute(HWND owner, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                       const char16_t* directory, int showCmd);

constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;

struct SHELLEXECUTEINFOW {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  const char16_t* lpDirectory = nullptr;
  int nShow = SW_SHOWNORMAL;
  HINSTANCE hInstApp = nullptr;  // out: the ShellExecute result
  HANDLE hProcess = nullptr;     // out: with SEE_MASK_NOCLOSEPROCESS, the process
};

// Like ShellExecute; with SEE_MASK_NOCLOSEPROCESS the process handle is handed out
// (the caller closes it). Without SEE_MASK_FLAG_NO_UI a failure is shown in a
// message box, as the system's shell does.
BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info);

// --- child processes ---
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD DETACHED_PROCESS = 0x00000008;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

constexpr DWORD STILL_ACTIVE = 259;

struct STARTUPINFOW {
  DWORD cb = sizeof(STARTUPINFOW);
  char16_t* lpReserved = nullptr;
  char16_t* lpDesktop = nullptr;
  char16_t* lpTitle = nullptr;
  DWORD dwX = 0, dwY = 0, dwXSize = 0, dwYSize = 0;
  DWORD dwXCountChars = 0, dwYCountChars = 0, dwFillAttribute = 0;
  DWORD dwFlags = 0;
  WORD wShowWindow = 0;
  WORD cbReserved2 = 0;
  BYTE* lpReserved2 = nullptr;
  HANDLE hStdInput = nullptr;
  HANDLE hStdOutput = nullptr;
  HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;  // signalled with the process
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

// Starts a program. The command line is split into arguments by the system's rules
// (blanks separate; "..." groups; 2n backslashes before a quote give n backslashes
// and a quote delimiter, 2n+1 give n and a literal quote; "" inside quotes is a
// quote); its first item is the program's argv[0]. The program is applicationName
// when given, else the first item of the command line; it must be an absolute path.
// With STARTF_USESTDHANDLES the child gets the given pipe ends as its standard
// streams (the handles must be pipe ends of this layer or nullptr). environment:
// nullptr for the caller's, else "NAME=value\0...\0\0" (UTF-16 with
// CREATE_UNICODE_ENVIRONMENT, else CP932 bytes). Both handles in *info are the
// caller's to close. The child is this process's helper: it is killed (SIGKILL)
// when the thread that started it ends, so when the process ends, however it
// ends, if the main thread started it. A program meant to outlive the caller is
// started with ShellExecute.
BOOL CreateProcess(const char16_t* applicationName, char16_t* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                   SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                   const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                   PROCESS_INFORMATION* processInformation);

// The command-line splitting of CreateProcess and ShellExecute's parameters.
std::vector<UnicodeString> SplitCommandLine(const UnicodeString& commandLine);
// The command line that SplitCommandLine splits into exactly these items, so a
// program is started with an argument list whatever the items hold (blanks,
// quotes, backslashes, empty items). The first item (the program's argv[0]) may
// hold no quote, which the splitting rules cannot carry there: it raises
// EArgumentException. No items give the empty line.
UnicodeString JoinCommandLine(const std::vector<UnicodeString>& items);

// STILL_ACTIVE while running; the exit status once ended (a process ended by a
// signal: 128 + the signal; ended by TerminateProcess: the code given there).
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Kills the process (SIGKILL). FALSE (ERROR_ACCESS_DENIED) when it has ended already.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// --- pipes ---
// An anonymous pipe; ends are closed on exec unless handed to a child as a
// standard stream. size is ignored.
BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, SECURITY_ATTRIBUTES* attributes, DWORD size);

struct OVERLAPPED;
// Blocking read of up to `toRead` bytes. When every write end is closed and
// nothing is left: FALSE with ERROR_BROKEN_PIPE.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
// FALSE with ERROR_NO_DATA (no signal) when the read end is closed.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);
// Bytes waiting in the pipe, without reading them (buffer: copies up to bufferSize
// of them). FALSE with ERROR_BROKEN_PIPE when the writers are gone and it is empty.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvail,
                   DWORD* bytesLeftThisMessage);

// --- libraries ---
// Whether the file at this absolute path is a whole shared object of this
// machine's word size and byte order: its program and section header tables, its
// segments and its sections all lie inside the file. A file cut short fails, and
// *problem (when given) says what is wrong, for a message.
bool CheckLibraryFile(const UnicodeString& path, UnicodeString* problem);
// dlopen of an absolute path (any file name, e.g. a ".ax" filter library). A file
// that fails CheckLibraryFile is refused (ERROR_BAD_EXE_FORMAT) before the
// system's loader maps it, which would crash on it.
HMODULE LoadLibrary(const char16_t* fileName);
using FARPROC = void (*)();
// nullptr with ERROR_PROC_NOT_FOUND when the module has no such symbol.
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);

// The file of a module (nullptr: the running executable). Returns the length
// copied; a buffer too small gets the truncated text, the result `size` and
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, char16_t* fileName, DWORD size);

// The running executable's folder (the installation's bin folder), without a
// trailing "/".
UnicodeString GetInstallBinDir();

// --- system information ---
// The effective user is root.
BOOL IsUserAnAdmin();

using LCID = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Compares two texts (length -1: up to the terminating zero). Letters compare
// case-insensitively first, a lower-case letter sorting before its upper case;
// with NORM_IGNORECASE that second step is skipped. 0 on bad arguments (a null
// text with a length, a length below -1: ERROR_INVALID_PARAMETER; other flags:
// ERROR_INVALID_FLAGS).
int CompareString(LCID locale, DWORD flags, const char16_t* s1, int len1, const char16_t* s2, int len2);

// The installation's filter folder (the program's "system folder"), without a
// trailing "/". Copy-out rules as GetModuleFileName, except that a small buffer
// gets nothing and the result is the size needed including the zero; 0 on failure.
UINT GetSystemDirectory(char16_t* buffer, UINT size);

// TMPDIR or /tmp, with a trailing "/". Copy-out rules as GetSystemDirectory.
DWORD GetTempPath(DWORD size, char16_t* buffer);

// The host name. *size: in the buffer's size in characters; out the length copied
// without the zero, or, when too small (FALSE, ERROR_BUFFER_OVERFLOW), the size
// needed with the zero.
BOOL GetComputerName(char16_t* buffer, DWORD* size);
// The effective user's login name. *size: in the buffer's size; out the length
// copied including the zero, or, when too small (FALSE, ERROR_INSUFFICIENT_BUFFER),
// the size needed.
BOOL GetUserName(char16_t* buffer, DWORD* size);

// What tells this machine from others: the system's machine identity (the
// machine-id of /etc/machine-id, else of /var/lib/dbus/machine-id; "" when
// neither holds one) and the host name's bytes as the system gives them ("" when
// it gives none). Both are read anew at every call.
struct MachineIdentity {
  std::string id;
  std::string host;
};
MachineIdentity GetMachineIdentity();
// The host name that source gives, called as gethostname is (the system's
// gethostname for GetComputerName and GetMachineIdentity) with room for the
// longest name the system allows (HOST_NAME_MAX bytes) and its zero; std::nullopt
// with errno set when it gives none (a name it cut short without its zero:
// ENAMETOOLONG).
using HostNameSource = int (*)(char* name, size_t length);
std::optional<std::string> HostNameFrom(HostNameSource source);
// The machine-id that file holds: one line of 32 hexadecimal digits, not all
// zero, given in lower case; "" for anything else (no such file, empty,
// "uninitialized").
std::string MachineIdIn(const char* file);
