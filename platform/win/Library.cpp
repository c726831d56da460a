// Libraries (dlopen by absolute path only) and module file names.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

#include <win/Process.h>

#include "Internal.h"

using namespace win_detail;

namespace {

// The running executable.
UnicodeString GetExecutablePath() {
  char buf[PATH_MAX];
  // readlink does not add a terminating zero, so its returned length builds the string; a failure
  // or empty result gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return UnicodeString();
  return UnicodeString(std::string(buf, static_cast<size_t>(n)));
}

HMODULE LoadUtf8(const std::string& path) {
  // A relative name or a missing file fails here, so no library search path is ever consulted.
  if (!IsAbsolutePath(path) || access(path.c_str(), F_OK) != 0) {
    SetLastOSError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The file is checked before dlopen; the problem text is not asked for.
  if (!CheckLibraryFile(UnicodeString(path), nullptr)) {
    SetLastOSError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // RTLD_NOW resolves every symbol at load, so a missing symbol fails here rather than at its
  // first call; RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastOSError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  SetLastOSError(ERROR_SUCCESS);
  return reinterpret_cast<HMODULE>(h);
}

std::string ModulePath(HMODULE module) {
  if (!module) return GetExecutablePath().Utf8();
  link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  // The main program's link map entry has an empty name, so it also maps to the executable.
  if (!map->l_name || !*map->l_name) return GetExecutablePath().Utf8();
  return map->l_name;
}

// The truncating copy of GetModuleFileName.
DWORD CopyTruncated(const std::u16string& text, char16_t* buffer, DWORD size) {
  // Unlike CopyOut, a text that does not fit is cut: "abcdef" into size 4 gives "abc" plus zero
  // and returns 4 with ERROR_INSUFFICIENT_BUFFER.
  if (!buffer || size == 0) {
    SetLastOSError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    SetLastOSError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
  std::copy(text.begin(), text.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastOSError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

HMODULE LoadLibrary(const char16_t* fileName) { return LoadUtf8(Utf16ToUtf8(fileName)); }

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) {
    // A null module is an invalid handle; a null name is reported as a missing procedure.
    SetLastOSError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p = dlsym(reinterpret_cast<void*>(module), procName);
  if (!p) {
    SetLastOSError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileName(HMODULE module, char16_t* fileName, DWORD size) {
  std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastOSError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyTruncated(rtl_detail::Utf8ToUtf16(path), fileName, size);
}

UnicodeString GetInstallBinDir() {
  std::string exe = GetExecutablePath().Utf8();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return UnicodeString();
  // The folder of the executable: "/usr/bin/app" gives "/usr/bin", and "/app" gives "/".
  return UnicodeString(slash == 0 ? std::string("/") : exe.substr(0, slash));
}
