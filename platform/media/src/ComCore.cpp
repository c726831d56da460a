// GUID text, task memory, BSTR, VARIANT and the per-thread initialisation count.
#include <media/Com.h>
#include <media/FailurePoints.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Orders by raw bytes, which is usable as a map key; this need not match the order of the GUID
// text.
bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

std::string GuidToString(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::u16string GuidToString16(REFGUID g) {
  std::string s = GuidToString(g);
  return std::u16string(s.begin(), s.end());
}

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax) {
  // Needs room for 38 characters plus the terminator; returns 39 on success and 0 for a null or
  // short buffer.
  if (!buffer || cchMax < 39) return 0;
  std::string s = GuidToString(g);
  for (size_t i = 0; i < s.size(); ++i) buffer[i] = static_cast<OLECHAR>(s[i]);
  buffer[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}

namespace {
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Ch>
bool ParseGuid(const Ch* s, size_t n, GUID* out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (n != 38 || s[0] != '{' || s[37] != '}') return false;
  static const int dashes[] = {9, 14, 19, 24};
  for (int d : dashes)
    if (s[d] != '-') return false;
  auto hex = [&](int pos, int len, uint64_t* v) {
    *v = 0;
    for (int i = 0; i < len; ++i) {
      Ch c = s[pos + i];
      if (c > 0x7F) return false;
      int h = HexValue(static_cast<int>(c));
      if (h < 0) return false;
      *v = (*v << 4) | static_cast<uint64_t>(h);
    }
    return true;
  };
  uint64_t v;
  GUID g{};
  // Each digit adds four bits, so "1A" gives 0x1 then 0x1A; eight digits fill Data1.
  if (!hex(1, 8, &v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // Data4[0..1] come from offsets 20 to 23, and Data4[2..7] from the twelve digits starting at 25.
  for (int i = 0; i < 2; ++i) {
    if (!hex(20 + 2 * i, 2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!hex(25 + 2 * i, 2, &v)) return false;
    g.Data4[2 + i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return true;
}
}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  size_t n = 0;
  while (text[n] && n < 64) ++n;
  return ParseGuid(text, n, clsid) ? S_OK : CO_E_CLASSSTRING;
}

bool GuidFromString(const std::string& text, GUID* guid) { return guid && ParseGuid(text.c_str(), text.size(), guid); }

// ---------------------------------------------------------------------------

namespace {
thread_local int t_initCount = 0;
}

HRESULT CoInitializeEx(void*, DWORD) {
  // A failure armed by a test returns before the count changes, so it needs no matching
  // CoUninitialize.
  if (HRESULT armed = media::failpoints::CoInitializeResult(); FAILED(armed)) return armed;
  // The first call on a thread gets S_OK and later ones get S_FALSE until the count returns to
  // zero.
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}

// A size of 0 becomes 1 byte, so a successful allocation is never null; realloc likewise never
// sees 0.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* CoTaskMemRealloc(void* p, size_t size) { return std::realloc(p, size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

// ---------------------------------------------------------------------------
// BSTR: a 4-byte byte count in front of the text.

BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length) {
  // The cap keeps the byte count stored in the 4-byte prefix within 31 bits.
  if (length > (0x7FFFFFFFu - 8) / sizeof(OLECHAR)) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(4 + (length + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  // The prefix holds bytes, not characters, and excludes the terminator; with a 2-byte OLECHAR, 5
  // characters store 10.
  uint32_t bytes = length * sizeof(OLECHAR);
  std::memcpy(block, &bytes, 4);
  auto* s = reinterpret_cast<OLECHAR*>(block + 4);
  if (text)
    std::memcpy(s, text, length * sizeof(OLECHAR));
  else
    std::memset(s, 0, length * sizeof(OLECHAR));
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  unsigned int n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  // The block starts at the prefix 4 bytes before the BSTR, so only strings from SysAllocStringLen
  // may be freed here.
  if (text) std::free(reinterpret_cast<uint8_t*>(text) - 4);
}

unsigned int SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - 4, 4);
  // The length comes from the prefix, so embedded NULs are counted.
  return bytes / sizeof(OLECHAR);
}

// ---------------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Frees what the variant owns: its BSTR, its interface reference, or a byte array's data and
  // then its descriptor.
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    case VT_ARRAY | VT_UI1:
      if (v->parray) {
        CoTaskMemFree(v->parray->pvData);
        CoTaskMemFree(v->parray);
      }
      break;
    default: break;
  }
  VariantInit(v);
  return S_OK;
}
