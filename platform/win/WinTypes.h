// Basic types of the platform, each declared once here (DWORD with the
// runtime's error codes): sized integers, handles and the text pointer kinds.
// "A" functions take text in the system code page (CP932), the others UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

#include <rtl/OSError.h>

// Error codes of this layer beyond the runtime's list (numbered like the original).
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

using BYTE = uint8_t;
using WORD = uint16_t;
using UINT = unsigned int;
using LONG = int32_t;
using ULONG = uint32_t;
using INT = int;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = DWORD;
using SIZE_T = size_t;
using LPVOID = void*;
using LPCVOID = const void*;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

// A window of the message core (a form, a control or a plain message window).
struct WindowObject;
using HWND = WindowObject*;

// Result codes of component objects and of the browser control: negative is a
// failure.
using HRESULT = int32_t;
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// A kernel object: process, thread, mutex, event or pipe end.
struct HandleObject;
using HANDLE = HandleObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// A loaded library.
struct ModuleObject;
using HMODULE = ModuleObject*;

// The shell's start result: a small number disguised as a handle (> 32: started).
struct InstanceObject;
using HINSTANCE = InstanceObject*;

struct SECURITY_ATTRIBUTES {
  DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
  void* lpSecurityDescriptor = nullptr;
  BOOL bInheritHandle = FALSE;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 100-ns intervals since 1601-01-01 (UTC).
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};
