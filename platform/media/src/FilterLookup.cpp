// Finding a registered filter by its friendly name through the system device
// enumerator.
#include <media/FilterLookup.h>

#include <media/BaseClasses.h>

namespace media {

namespace {

// Binding fails or a missing or non-string FriendlyName value gives false. The comparison uses the
// full BSTR length, so the whole name must match.
bool HasFriendlyName(IMoniker* moniker, const std::u16string& name) {
  ComPtr<IPropertyBag> bag;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.Receive()))))
    return false;
  VARIANT v;
  VariantInit(&v);
  bool match = SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal &&
               name == std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
  // VariantClear frees the BSTR whether or not it matched.
  VariantClear(&v);
  return match;
}

}  // namespace

// Returns the first filter in the legacy filter category whose friendly name matches, or S_FALSE
// when none does. The moniker output is optional and is nulled first.
HRESULT FindFilterByFriendlyName(const std::u16string& name, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.Receive()));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> entries;
  hr = devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, entries.Receive(), 0);
  // S_FALSE from CreateClassEnumerator (an empty category) passes through as "not found".
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  ComPtr<IMoniker> entry;
  while (entries->Next(1, entry.Receive(), nullptr) == S_OK) {
    if (!HasFriendlyName(entry.Get(), name)) continue;
    // Detach hands the enumerator's reference on the moniker to the caller.
    if (moniker) *moniker = entry.Detach();
    return S_OK;
  }
  return S_FALSE;
}

HRESULT AddFilterByFriendlyName(IGraphBuilder* graph, const std::u16string& name, IBaseFilter** filter) {
  if (!graph || !filter) return E_POINTER;
  *filter = nullptr;
  ComPtr<IMoniker> moniker;
  HRESULT hr = FindFilterByFriendlyName(name, moniker.Receive());
  // Not found (S_FALSE) is returned as is, with *filter left null.
  if (hr != S_OK) return hr;
  ComPtr<IBaseFilter> created;
  hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(created.Receive()));
  if (FAILED(hr)) return hr;
  // The filter joins the graph under the friendly name it was looked up by. If AddFilter fails,
  // created releases the new filter.
  hr = graph->AddFilter(created.Get(), name.c_str());
  if (FAILED(hr)) return hr;
  *filter = created.Detach();
  return S_OK;
}

}  // namespace media
