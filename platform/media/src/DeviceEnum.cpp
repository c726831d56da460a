// The system device enumerator: the filters of a category as monikers, read
// from HKEY_CLASSES_ROOT\CLSID\{category}\Instance, plus the library's own
// filters in the filter category.
#include <cstring>

#include "Internal.h"
#include "Platform.h"

namespace media::detail {

namespace {

// The length comes from the string's size, so embedded NULs survive.
BSTR ToBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<unsigned>(s.size())); }

// Property bag of one category entry: the registry key's values, or the
// built-in filter's name, class and merit.
class PropertyBag final : public IPropertyBag, public ComObjectBase {
 public:
  explicit PropertyBag(CategoryEntry entry) : entry_(std::move(entry)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) return GetInterface<IPropertyBag>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    std::u16string n = ToU16(name);
    // The caller's vt names the wanted type, with VT_EMPTY meaning any; only vt is read, so
    // earlier contents are overwritten, not released.
    VARTYPE want = value->vt;
    VARIANT got;
    VariantInit(&got);
    // An entry with a registry key reads its values there; ListCategory gives built-in filters an
    // empty key, so they answer only FriendlyName, CLSID and Merit.
    if (!entry_.key.empty()) {
      platform::RegValue v;
      if (!platform::ReadClassValue(entry_.key, n, &v)) return E_FAIL;
      // A DWORD counts as one only with exactly 4 bytes; other sizes fall through to the string
      // case.
      if (v.type == platform::kRegDword && v.data.size() == 4) {
        got.vt = VT_I4;
        std::memcpy(&got.lVal, v.data.data(), 4);
      } else if (v.type == platform::kRegBinary) {
        got.vt = VT_ARRAY | VT_UI1;
        // The array and its data come from CoTaskMemAlloc to match VariantClear; an empty value
        // still gets a one-byte data block.
        got.parray = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
        if (!got.parray) return E_OUTOFMEMORY;
        got.parray->cbElements = 1;
        got.parray->cElements = static_cast<ULONG>(v.data.size());
        got.parray->pvData = CoTaskMemAlloc(v.data.size());
        if (!got.parray->pvData) {
          CoTaskMemFree(got.parray);
          return E_OUTOFMEMORY;
        }
        if (!v.data.empty()) std::memcpy(got.parray->pvData, v.data.data(), v.data.size());
      } else {
        // Any other type is read as UTF-16: an odd last byte is dropped and trailing NULs are
        // stripped, so 7 bytes holding 'a', 'b' and a NUL give "ab".
        std::u16string s(v.data.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), v.data.data(), s.size() * 2);
        while (!s.empty() && s.back() == u'\0') s.pop_back();
        got.vt = VT_BSTR;
        got.bstrVal = ToBstr(s);
      }
    } else if (n == u"FriendlyName") {
      got.vt = VT_BSTR;
      got.bstrVal = ToBstr(entry_.friendlyName);
    } else if (n == u"CLSID") {
      got.vt = VT_BSTR;
      got.bstrVal = ToBstr(GuidToString16(entry_.clsid));
    } else if (n == u"Merit") {
      got.vt = VT_I4;
      got.lVal = static_cast<LONG>(entry_.merit);
    } else {
      return E_FAIL;
    }
    if (want != VT_EMPTY && want != got.vt) {
      // Only an I4 may be relabelled as I4 or UI4, keeping the same bits; asking for Merit as
      // VT_BSTR frees the result and fails with DISP_E_TYPEMISMATCH.
      bool numeric = want == VT_I4 || want == VT_UI4;
      if (numeric && got.vt == VT_I4) {
        got.vt = want;
      } else {
        VariantClear(&got);
        return DISP_E_TYPEMISMATCH;
      }
    }
    *value = got;
    return S_OK;
  }

  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  CategoryEntry entry_;
};

class Moniker final : public IMoniker, public ComObjectBase {
 public:
  explicit Moniker(CategoryEntry entry) : entry_(std::move(entry)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMoniker) return GetInterface<IMoniker>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Creation goes through CoCreateInstance, so built-in classes win over the registry and armed
    // test failures apply.
    return CoCreateInstance(entry_.clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
  }

  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IPropertyBag && riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyBag*>(new PropertyBag(entry_));
    return S_OK;
  }

  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name) return E_POINTER;
    // The name is built from the filter category GUID and the entry's class GUID; the caller frees
    // it with CoTaskMemFree.
    std::u16string text =
        u"@device:sw:" + GuidToString16(CLSID_LegacyAmFilterCategory) + u"\\" + GuidToString16(entry_.clsid);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return S_OK;
  }

 private:
  CategoryEntry entry_;
};

// Hands out monikers from a fixed snapshot of entries; pos_ is the index of the next one to
// return.
class MonikerEnumerator final : public IEnumMoniker, public ComObjectBase {
 public:
  MonikerEnumerator(std::vector<CategoryEntry> entries, size_t pos = 0) : entries_(std::move(entries)), pos_(pos) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumMoniker) return GetInterface<IEnumMoniker>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    // A null fetched is allowed only when asking for at most one moniker.
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < entries_.size()) out[n++] = new Moniker(entries_[pos_++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Skipping clamps at the end and returns S_FALSE once no entries remain, even when it lands
    // exactly on the end: with 3 entries, skipping 3 gives S_FALSE.
    pos_ = std::min(entries_.size(), pos_ + count);
    return pos_ < entries_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMoniker** clone) override {
    if (!clone) return E_POINTER;
    *clone = new MonikerEnumerator(entries_, pos_);
    return S_OK;
  }

 private:
  std::vector<CategoryEntry> entries_;
  size_t pos_;
};

class DeviceEnumerator final : public ICreateDevEnum, public ComObjectBase {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ICreateDevEnum) return GetInterface<ICreateDevEnum>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<CategoryEntry> entries = ListCategory(category);
    // An empty category returns S_FALSE with a null enumerator, so callers must check for S_FALSE
    // and not only SUCCEEDED.
    if (entries.empty()) return S_FALSE;
    *out = new MonikerEnumerator(std::move(entries));
    return S_OK;
  }
};

}  // namespace

std::vector<CategoryEntry> ListCategory(REFCLSID category) {
  // Registry entries come first; built-in filters are added only to the filter category.
  std::vector<CategoryEntry> entries = ListRegisteredCategory(category);
  if (category == CLSID_LegacyAmFilterCategory) {
    for (const BuiltInClass& c : BuiltInClasses()) {
      // Built-in classes without a friendly name, such as the filter graph and clock classes, are
      // never listed.
      if (!c.friendlyName) continue;
      bool registered = false;
      for (const CategoryEntry& e : entries)
        if (e.clsid == c.clsid) registered = true;
      if (!registered) entries.push_back({u"", c.friendlyName, c.clsid, c.merit});
    }
  }
  return entries;
}

// The cast picks the ICreateDevEnum base before conversion to IUnknown.
IUnknown* CreateDeviceEnumerator() { return static_cast<ICreateDevEnum*>(new DeviceEnumerator()); }

}  // namespace media::detail
