// Shared pieces of the layer's sources (not for callers): the handle table, text
// conversions, case folding and small file-system helpers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <rtl/System.h>
#include <win/WinTypes.h>

namespace win_detail {

// A kernel object behind a HANDLE. The handle value is a number that is never
// reused; the table keeps the object alive until CloseHandle.
struct KernelObject {
  virtual ~KernelObject() = default;
  // Waits until signalled; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;
  // Called once when the handle is closed.
  virtual void OnClose() {}
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// Text conversions. A null pointer is the empty text.
std::string Utf16ToUtf8(const char16_t* text);
std::string AnsiToUtf8(const char* text);

// Simple case folding to upper case (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and full-width Latin letters), as used for names and comparisons.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

// Copies text with its terminating zero into a caller's buffer of `size` units, the
// way the system's "get a path" calls do: returns the length copied (without the
// zero), or, when the buffer is too small, the size needed including the zero.
DWORD CopyOut(const std::u16string& text, char16_t* buffer, DWORD size);

// Maps errno to the system error code and sets it as the last error.
void SetErrnoError(int err);

// mkdir -p with the given mode for folders made; false when it fails.
bool MakeDirs(const std::string& path, unsigned mode);

bool IsAbsolutePath(const std::string& path);

}  // namespace win_detail
