// Used only while the system layer is not part of the build: no notify
// messages, no filter libraries, an empty class registry.
#include "Platform.h"

namespace media::platform {

bool Post(HWND, UINT, WPARAM, LPARAM) { return false; }
void* LoadModule(const std::u16string&) { return nullptr; }
void* FindSymbol(void*, const char*) { return nullptr; }
bool ReadClassValue(const std::u16string&, const std::u16string&, RegValue*) { return false; }
std::vector<std::u16string> ClassSubkeys(const std::u16string&) { return {}; }
HRESULT WriteClassValue(const std::u16string&, const std::u16string&, DWORD, const void*, size_t) { return E_NOTIMPL; }
HRESULT DeleteClassKey(const std::u16string&) { return E_NOTIMPL; }
bool ReadClassString(const std::u16string&, const std::u16string&, std::u16string*) { return false; }
HRESULT WriteClassString(const std::u16string&, const std::u16string&, const std::u16string&) { return E_NOTIMPL; }

}  // namespace media::platform
