// Object creation: the library's own classes, then classes registered under
// HKEY_CLASSES_ROOT\CLSID with the absolute path of their library.
#include <chrono>
#include <map>
#include <mutex>

#include <media/FailurePoints.h>

#include "Internal.h"
#include "Platform.h"

namespace media::detail {

namespace {

// Reference clock read from std::chrono::steady_clock; its one instance is the static inside
// SystemClock.
class Clock final : public IReferenceClock {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
      *ppv = static_cast<IReferenceClock*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The clock is a static object, so counting references could never free it; AddRef and Release
  // return fixed values.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    // The nanosecond count becomes 100-nanosecond units: 1,234,567 ns gives 12,345.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    *time = ns / 100;
    return S_OK;
  }
};

IUnknown* CreateClock() { return SystemClock(); }

}  // namespace

IReferenceClock* SystemClock() {
  static Clock clock;
  return &clock;
}

// Only entries with a friendly name are added to the filter category by ListCategory; the others
// can only be created directly.
const std::vector<BuiltInClass>& BuiltInClasses() {
  static const std::vector<BuiltInClass> classes = {
      {CLSID_FilterGraph, nullptr, 0, &CreateFilterGraph},
      {CLSID_SystemDeviceEnum, nullptr, 0, &CreateDeviceEnumerator},
      {CLSID_SystemClock, nullptr, 0, &CreateClock},
      {CLSID_WMAsfReader, u"ASF Reader", MERIT_UNLIKELY, &CreateAsfReader},
      {CLSID_AVIDec, u"AVI Decompressor", MERIT_NORMAL, &CreateAviDecompressor},
      {CLSID_Colour, u"Colour space convertor", MERIT_UNLIKELY, &CreateColourConverter},
      {CLSID_InfTee, u"Infinite Pin Tee Filter", MERIT_DO_NOT_USE, &CreateInfTee},
      {CLSID_VideoMixingRenderer9, u"Video Mixing Renderer 9", MERIT_NORMAL, &CreateVideoRenderer},
      {CLSID_DSoundRender, u"DirectSound Audio Renderer", MERIT_PREFERRED, &CreateAudioRenderer},
  };
  return classes;
}

}  // namespace media::detail

using namespace media;
using namespace media::detail;

namespace {

// Held across LoadModule so two threads asking for the same path load it once.
std::mutex g_modulesLock;
// Maps a library's absolute path to its module handle; this file never removes an entry, and a
// failed load is not cached, so it is tried again on the next request.
std::map<std::u16string, void*>& Modules() {
  static std::map<std::u16string, void*> modules;
  return modules;
}

HRESULT GetRegisteredFactory(REFCLSID clsid, REFIID riid, void** ppv) {
  std::u16string path;
  // The path is the default value of the class's InprocServer32 key; a missing or empty value
  // means the class is unregistered.
  if (!platform::ReadClassString(ClassKey(clsid) + u"\\InprocServer32", u"", &path) || path.empty())
    return REGDB_E_CLASSNOTREG;
  if (path[0] != u'/') return CO_E_DLLNOTFOUND;  // libraries are loaded by absolute path only
  void* module;
  {
    std::lock_guard<std::mutex> lk(g_modulesLock);
    auto it = Modules().find(path);
    if (it != Modules().end()) {
      module = it->second;
    } else {
      module = platform::LoadModule(path);
      if (!module) return CO_E_DLLNOTFOUND;
      Modules()[path] = module;
    }
  }
  auto get = reinterpret_cast<DllGetClassObjectFn>(platform::FindSymbol(module, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  return get(clsid, riid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  // Only the registry is consulted here, so built-in classes have no class object.
  return GetRegisteredFactory(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(clsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  // A failure armed by a test for this CLSID returns before any lookup, so built-in classes can be
  // made to fail too.
  if (HRESULT armed = media::failpoints::CreateResult(clsid); FAILED(armed)) return armed;
  // Built-in classes are searched first, so a registry entry with the same CLSID is never reached.
  for (const BuiltInClass& c : BuiltInClasses())
    if (c.clsid == clsid) return CreateObject(c.create, riid, ppv);
  IClassFactory* factory = nullptr;
  HRESULT hr = GetRegisteredFactory(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // A library that reports success without a factory is treated as an error in that library.
  if (!factory) return CO_E_ERRORINDLL;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  // The factory is released whether or not CreateInstance succeeded.
  factory->Release();
  return hr;
}
