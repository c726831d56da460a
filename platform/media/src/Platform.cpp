// The system layer behind the media library: the one implementation of
// Platform.h.
#include "Platform.h"

#include <cstring>

#include <win/Windows.h>

namespace media::platform {

// Returns false for a null window as well as for a failed post.
bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return hwnd && PostMessage(hwnd, msg, wParam, lParam) != FALSE;
}

// The module handle is returned untyped. FindSymbol casts it back and gives nullptr for a null
// module.
void* LoadModule(const std::u16string& path) { return LoadLibrary(path.c_str()); }

void* FindSymbol(void* module, const char* name) {
  return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

// Queries twice: first with no buffer to learn the type and size, then into a buffer of that size.
// The data is resized again to the size actually returned. On failure value may already hold the
// type and a resized buffer.
bool ReadClassValue(const std::u16string& key, const std::u16string& name, RegValue* value) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueEx(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    value->type = type;
    value->data.resize(size);
    ok = RegQueryValueEx(k, name.c_str(), nullptr, &type, value->data.data(), &size) == ERROR_SUCCESS;
    value->data.resize(size);
  }
  RegCloseKey(k);
  return ok;
}

std::vector<std::u16string> ClassSubkeys(const std::u16string& key) {
  std::vector<std::u16string> names;
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
  // Stops at the first status other than success, which includes the end of the list and a name
  // longer than the 256-unit buffer. The counter only bounds the loop.
  for (DWORD i = 0; i < 100000; ++i) {
    char16_t buf[256];
    DWORD n = 256;
    LSTATUS st = RegEnumKeyEx(k, i, buf, &n, nullptr, nullptr, nullptr, nullptr);
    if (st != ERROR_SUCCESS) break;
    // n comes back as the name's length without the terminator, so no zero is copied into the
    // string.
    names.emplace_back(buf, n);
  }
  RegCloseKey(k);
  return names;
}

HRESULT WriteClassValue(const std::u16string& key, const std::u16string& name, DWORD type, const void* data,
                        size_t size) {
  HKEY k = nullptr;
  LSTATUS st = RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              &k, nullptr);
  // HRESULT_FROM_WIN32 of ERROR_SUCCESS is S_OK, so success maps through the same path as failure.
  if (st != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<uint32_t>(st));
  st = RegSetValueEx(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  RegCloseKey(k);
  return HRESULT_FROM_WIN32(static_cast<uint32_t>(st));
}

HRESULT DeleteClassKey(const std::u16string& key) {
  LSTATUS st = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
  if (st == ERROR_FILE_NOT_FOUND) return S_FALSE;
  return HRESULT_FROM_WIN32(static_cast<uint32_t>(st));
}

bool ReadClassString(const std::u16string& key, const std::u16string& name, std::u16string* text) {
  RegValue v;
  if (!ReadClassValue(key, name, &v) || (v.type != REG_SZ && v.type != REG_EXPAND_SZ)) return false;
  // Two bytes make one UTF-16 unit, so an odd trailing byte is dropped. Any trailing zeros, the
  // stored terminator among them, are then stripped.
  std::u16string s(v.data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), v.data.data(), s.size() * 2);
  while (!s.empty() && s.back() == u'\0') s.pop_back();
  *text = s;
  return true;
}

HRESULT WriteClassString(const std::u16string& key, const std::u16string& name, const std::u16string& text) {
  // The size counts the terminating zero, as ReadClassString expects to strip it.
  return WriteClassValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

}  // namespace media::platform
