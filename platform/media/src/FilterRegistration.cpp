// Class factories and the registry entries of filter classes.
#include <media/FilterRegistration.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <rtl/System.h>

#include "Internal.h"
#include "Platform.h"

namespace media {

namespace detail {

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + GuidToString16(clsid); }

std::u16string CategoryInstanceKey(REFCLSID category) { return ClassKey(category) + u"\\Instance"; }

namespace {

// One above MERIT_DO_NOT_USE, so an entry without a Merit value is still tried by RenderPin and
// ConnectVia, which skip merit at or below that level.
constexpr DWORD kDefaultMerit = MERIT_DO_NOT_USE + 1;

bool ReadDword(const std::u16string& key, const std::u16string& name, DWORD* out) {
  platform::RegValue v;
  // Only a DWORD value of exactly four bytes is accepted; otherwise out is left unchanged.
  if (!platform::ReadClassValue(key, name, &v) || v.type != platform::kRegDword || v.data.size() != 4) return false;
  std::memcpy(out, v.data.data(), 4);
  return true;
}

}  // namespace

std::vector<CategoryEntry> ListRegisteredCategory(REFCLSID category) {
  std::vector<CategoryEntry> entries;
  std::u16string base = CategoryInstanceKey(category);
  // Each subkey of the category's Instance key is one registered filter.
  for (const std::u16string& sub : platform::ClassSubkeys(base)) {
    CategoryEntry e;
    e.key = base + u"\\" + sub;
    std::u16string text;
    std::string narrow;
    // The entry's CLSID value is preferred, and the subkey name itself is used when that value is
    // absent. Each UTF-16 unit is narrowed to char, which keeps GUID text intact.
    if (platform::ReadClassString(e.key, u"CLSID", &text))
      narrow.assign(text.begin(), text.end());
    else
      narrow.assign(sub.begin(), sub.end());
    // Entries whose text does not parse as a GUID are skipped rather than listed.
    if (!GuidFromString(narrow, &e.clsid)) continue;
    // FriendlyName is optional and stays empty when it cannot be read.
    platform::ReadClassString(e.key, u"FriendlyName", &e.friendlyName);
    if (!ReadDword(e.key, u"Merit", &e.merit)) e.merit = kDefaultMerit;
    entries.push_back(std::move(e));
  }
  return entries;
}

HRESULT CreateObject(IUnknown* (*create)(), REFIID riid, void** ppv) {
  IUnknown* obj = nullptr;
  try {
    // An exception thrown by the creator is reported like a null result, as E_OUTOFMEMORY.
    obj = create();
  } catch (...) {
    obj = nullptr;
  }
  if (!obj) return E_OUTOFMEMORY;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  // The reference from create() is dropped after QueryInterface, so on success the object lives on
  // the reference given through ppv.
  obj->Release();
  return hr;
}

}  // namespace detail

using detail::ClassKey;

namespace {
// Counts LockServer calls that are still outstanding.
std::atomic<long> g_locks{0};

// The filter category's entry of a filter class.
std::u16string FilterInstanceKey(const CLSID& clsid) {
  return detail::CategoryInstanceKey(CLSID_LegacyAmFilterCategory) + u"\\" + GuidToString16(clsid);
}
}  // namespace

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface<IClassFactory>(this, ppv);
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is not supported.
  if (outer) return CLASS_E_NOAGGREGATION;
  return detail::CreateObject(creator_, riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++g_locks;
  else
    --g_locks;
  return S_OK;
}

// Nonzero while any lock is held or any object from the module is alive.
long ClassFactory::Locks() { return g_locks + ComObjectBase::LiveObjects(); }

std::u16string ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr finds the loaded module containing address, and realpath makes its path absolute;
  // either failing gives an empty string.
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return {};
  return rtl_detail::Utf8ToUtf16(resolved);
}

HRESULT RegisterFilterClass(const FilterClass& filter, const std::u16string& modulePath) {
  // Only an absolute path is registered.
  if (modulePath.empty() || modulePath[0] != u'/') return SELFREG_E_CLASS;
  const std::u16string classKey = ClassKey(filter.clsid);
  const std::u16string instanceKey = FilterInstanceKey(filter.clsid);
  // The steps run in order and stop at the first failure. Values already written stay, and any
  // failure is reported as SELFREG_E_CLASS.
  HRESULT hr = platform::WriteClassString(classKey, u"", filter.friendlyName);
  if (SUCCEEDED(hr)) hr = platform::WriteClassString(classKey + u"\\InprocServer32", u"", modulePath);
  if (SUCCEEDED(hr)) hr = platform::WriteClassString(classKey + u"\\InprocServer32", u"ThreadingModel", u"Both");
  if (SUCCEEDED(hr)) hr = platform::WriteClassString(instanceKey, u"FriendlyName", filter.friendlyName);
  if (SUCCEEDED(hr)) hr = platform::WriteClassString(instanceKey, u"CLSID", GuidToString16(filter.clsid));
  // The merit is stored as a four-byte DWORD, the form ReadDword accepts when the category is
  // listed.
  if (SUCCEEDED(hr)) hr = platform::WriteClassValue(instanceKey, u"Merit", platform::kRegDword, &filter.merit, 4);
  return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

bool IsFilterRegistered(const std::u16string& friendlyName) {
  // A registered friendly name found in the filter category counts, whatever its CLSID.
  for (const detail::CategoryEntry& e : detail::ListRegisteredCategory(CLSID_LegacyAmFilterCategory))
    if (e.friendlyName == friendlyName) return true;
  return false;
}

HRESULT UnregisterFilterClass(const CLSID& clsid) {
  // Both deletions are attempted even if the first fails.
  HRESULT a = platform::DeleteClassKey(FilterInstanceKey(clsid));
  HRESULT b = platform::DeleteClassKey(ClassKey(clsid));
  return (FAILED(a) || FAILED(b)) ? SELFREG_E_CLASS : S_OK;
}

}  // namespace media
