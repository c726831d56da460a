// Kernel objects behind HANDLE (events, mutexes; processes and pipes are in
// Process.h), the last-error code, time, error mode, message boxes and debug text.
#pragma once

#include <functional>

#include <rtl/System.h>
#include <win/WinTypes.h>

// Closes any handle of this layer; FALSE (ERROR_INVALID_HANDLE) for an unknown one.
BOOL CloseHandle(HANDLE handle);

constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Processes: signalled once ended. Events: signalled when set (an auto-reset event
// is reset by the wait that sees it). Mutexes: the wait takes ownership (recursive
// for the owning thread), across processes for a named mutex.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// The calling thread's last error (shared with the runtime's error code).
DWORD GetLastError();
void SetLastError(DWORD code);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start (monotonic); the 32-bit count wraps.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Events (unnamed only).
HANDLE CreateEvent(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes. A named mutex holds across the processes of the user: while any handle
// to the name is open, CreateMutex of the same name (here or in another process)
// returns a new handle with the last error ERROR_ALREADY_EXISTS. The name may not
// contain path separators; other characters are mapped to a safe file name.
// nullptr name: a mutex private to the process.
HANDLE CreateMutex(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, const char16_t* name);
BOOL ReleaseMutex(HANDLE mutex);

// Error mode (per thread here; the previous mode is returned).
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
UINT SetErrorMode(UINT mode);

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(HWND, const UnicodeString& text, const UnicodeString& caption, UINT flags)>;
// Installs the function that shows message boxes (the forms layer does); an empty
// function restores the default, which writes caption and text to standard error
// and answers IDOK. Returns the handler that was installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int MessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT flags);
int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, UINT flags);

// Debug text: to standard error when CORVALEN_DEBUG_OUTPUT is set (not empty),
// else nowhere.
// The text is CP932 bytes.
void OutputDebugStringA(const char* text);
