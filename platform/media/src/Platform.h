// What the media library needs of the system layer: posting the graph's notify
// message, loading filter libraries by absolute path, and the class registry
// under HKEY_CLASSES_ROOT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <media/Com.h>

namespace media::platform {

// Posts a message to a window; false when the window is gone.
bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Loads a library by absolute path (it stays loaded); nullptr when it cannot be loaded.
void* LoadModule(const std::u16string& path);
void* FindSymbol(void* module, const char* name);

// Registry values below HKEY_CLASSES_ROOT. Key paths are backslash-separated.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

struct RegValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

bool ReadClassValue(const std::u16string& key, const std::u16string& name, RegValue* value);
// Subkey names of a key, in the registry's order; empty when it does not exist.
std::vector<std::u16string> ClassSubkeys(const std::u16string& key);
// Creates the key as needed. HRESULT of the registry's answer.
HRESULT WriteClassValue(const std::u16string& key, const std::u16string& name, DWORD type, const void* data,
                        size_t size);
// Deletes a key and everything below it; S_FALSE when it did not exist.
HRESULT DeleteClassKey(const std::u16string& key);

// Text values as stored (UTF-16 with the terminating zero).
bool ReadClassString(const std::u16string& key, const std::u16string& name, std::u16string* text);
HRESULT WriteClassString(const std::u16string& key, const std::u16string& name, const std::u16string& text);

}  // namespace media::platform
