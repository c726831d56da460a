// Component objects: result codes, GUIDs, reference-counted interfaces, class
// factories, task memory, BSTR and VARIANT, property bags and monikers.
//
// Objects are created with CoCreateInstance: the media library's own classes
// (filter graph, device enumerator, stock filters) are built in; any other class
// is looked up under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose
// default value is the absolute path of a filter library, which is loaded and
// asked for its class factory through DllGetClassObject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <win/Messages.h>
#include <win/WinTypes.h>

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// ---------------------------------------------------------------------------
// Result codes

// HRESULT, SUCCEEDED, FAILED, S_OK, S_FALSE and E_FAIL: <win/WinTypes.h>.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t err) {
  return err == 0 ? 0 : static_cast<HRESULT>((err & 0xFFFFu) | 0x80070000u);
}

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

// ---------------------------------------------------------------------------
// GUIDs

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
bool operator<(const GUID& a, const GUID& b);

namespace com_detail {
constexpr uint32_t HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? static_cast<uint32_t>(c - '0')
         : (c >= 'a' && c <= 'f') ? static_cast<uint32_t>(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? static_cast<uint32_t>(c - 'A' + 10)
                                  : throw "bad hex digit in GUID";
}
constexpr uint32_t Hex(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
}  // namespace com_detail

// A GUID from its text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces), at compile time.
constexpr GUID MakeGuid(const char (&s)[37]) {
  using com_detail::Hex;
  GUID g{Hex(s, 8), static_cast<uint16_t>(Hex(s + 9, 4)), static_cast<uint16_t>(Hex(s + 14, 4)), {}};
  g.Data4[0] = static_cast<uint8_t>(Hex(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(Hex(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(Hex(s + 24 + 2 * i, 2));
  return g;
}

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Registry form: braces and upper-case hexadecimal digits, 38 characters.
std::string GuidToString(REFGUID g);
std::u16string GuidToString16(REFGUID g);
// Writes the registry form with its terminating zero; returns the characters
// written including the zero, or 0 when cchMax is below 39.
int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax);
// Parses the registry form (braces required). CO_E_CLASSSTRING on bad text.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
bool GuidFromString(const std::string& text, GUID* guid);

// ---------------------------------------------------------------------------
// Interfaces

constexpr IID IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");
constexpr IID IID_IClassFactory = MakeGuid("00000001-0000-0000-C000-000000000046");

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// ---------------------------------------------------------------------------
// Library initialisation and object creation

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Per thread: the first call answers S_OK, later ones S_FALSE; every successful
// call wants one CoUninitialize. Objects work on any thread either way.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* reserved, REFIID riid, void** ppv);

// Entry points a filter library exports (C linkage).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Task memory: one allocator shared by the program and every filter library.
void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* p, size_t size);
void CoTaskMemFree(void* p);

// ---------------------------------------------------------------------------
// BSTR: length-prefixed UTF-16 text, always zero-terminated.

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length);
void SysFreeString(BSTR text);
unsigned int SysStringLen(BSTR text);

// ---------------------------------------------------------------------------
// VARIANT: the values a property bag hands out.

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_ARRAY = 0x2000;

// A VT_ARRAY | VT_UI1 value: a plain byte array allocated with CoTaskMemAlloc.
struct SAFEARRAY {
  ULONG cbElements;
  ULONG cElements;
  void* pvData;
};

struct VARIANT {
  VARTYPE vt;
  union {
    int16_t iVal;
    LONG lVal;
    ULONG ulVal;
    LONGLONG llVal;
    ULONGLONG ullVal;
    BYTE bVal;
    int16_t boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    SAFEARRAY* parray;
  };
};

void VariantInit(VARIANT* v);
// Frees what the variant holds (BSTR, array, interface reference) and empties it.
HRESULT VariantClear(VARIANT* v);

// ---------------------------------------------------------------------------
// Property bags and monikers

constexpr IID IID_IPropertyBag = MakeGuid("55272A00-42CB-11CE-8135-00AA004BB851");
constexpr IID IID_IMoniker = MakeGuid("0000000F-0000-0000-C000-000000000046");
constexpr IID IID_IEnumMoniker = MakeGuid("00000102-0000-0000-C000-000000000046");

struct IErrorLog;
struct IBindCtx;

struct IPropertyBag : IUnknown {
  // Reads a value. When *value arrives as VT_EMPTY the value keeps its stored
  // type (text: VT_BSTR, number: VT_I4, bytes: VT_ARRAY|VT_UI1); otherwise it is
  // converted to the asked type where possible.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

struct IMoniker : IUnknown {
  virtual HRESULT BindToObject(IBindCtx* ctx, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(IBindCtx* ctx, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT GetDisplayName(IBindCtx* ctx, IMoniker* left, LPOLESTR* name) = 0;
};

struct IEnumMoniker : IUnknown {
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** clone) = 0;
};
