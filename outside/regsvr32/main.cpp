// regsvr32: registers or unregisters a filter library by calling its
// DllRegisterServer or DllUnregisterServer.
//
//   regsvr32 [/s] [/u] LIBRARY
//
// LIBRARY is the library's absolute path (it is never searched for). /u
// unregisters; /s prints nothing. A file that is not a whole library (for
// example one cut short) is refused before it is loaded. Exit codes: 0 done,
// 1 usage, 3 the library cannot be loaded, 4 it has no such entry point, 5 the
// entry point failed.
#include <cstdio>
#include <cstring>
#include <string>

#include <media/Com.h>
#include <rtl/OSError.h>
#include <rtl/System.h>
#include <win/Windows.h>

namespace {

void Say(bool silent, FILE* to, const std::string& text) {
  if (!silent) std::fprintf(to, "%s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false, unregister = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "/s" || a == "/S" || a == "-s")
      silent = true;
    else if (a == "/u" || a == "/U" || a == "-u")
      unregister = true;
    else if (!a.empty() && (a[0] != '/' || a.size() > 2) && path.empty())
      path = a;
    else {
      std::fprintf(stderr, "usage: regsvr32 [/s] [/u] LIBRARY\n");
      return 1;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: regsvr32 [/s] [/u] LIBRARY\n");
    return 1;
  }
  if (path[0] != '/') {
    Say(silent, stderr,
        "regsvr32: \"" + path + "\" is not an absolute path; libraries are loaded by absolute path only.");
    return 3;
  }
  // A library cut short would crash the system's loader, or load and be
  // registered as if it were whole: it is checked first and nothing is registered.
  UnicodeString problem;
  if (!CheckLibraryFile(UnicodeString(path), &problem)) {
    Say(silent, stderr,
        "regsvr32: the library \"" + path + "\" cannot be loaded, nothing is registered: " + problem.Utf8() + ".");
    return 3;
  }
  std::u16string wide = rtl_detail::Utf8ToUtf16(path);
  HMODULE module = LoadLibrary(wide.c_str());
  if (!module) {
    Say(silent, stderr,
        "regsvr32: the library \"" + path + "\" cannot be loaded: " + SysErrorMessage(GetLastError()).Utf8());
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, entry));
  if (!fn) {
    Say(silent, stderr, std::string("regsvr32: \"") + path + "\" has no entry point " + entry + ".");
    return 4;
  }
  HRESULT hr = fn();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Say(silent, stderr, std::string("regsvr32: ") + entry + " in \"" + path + "\" failed with " + code + ".");
    return 5;
  }
  Say(silent, stdout, std::string(entry) + " in \"" + path + "\" succeeded.");
  return 0;
}
