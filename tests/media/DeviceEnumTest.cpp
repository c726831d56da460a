// The system device enumerator over the registry: monikers, property bags, the
// library's own filters, object creation from registered classes, and finding a
// filter by its friendly name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <media/FilterLookup.h>
#include <media/FilterRegistration.h>
#include <win/Windows.h>

#include "support/TestSupport.h"

using media::ComPtr;

namespace {

// These category and class GUIDs exist only in this file's registry entries. kFirst sorts before
// kSecond as a key name.
const CLSID kCategory = MakeGuid("5C1E4D0A-8E0B-4F3E-9D21-7A6B5C4D3E2F");
const CLSID kFirst = MakeGuid("00000001-AAAA-4BBB-8CCC-000000000001");
const CLSID kSecond = MakeGuid("00000002-AAAA-4BBB-8CCC-000000000002");

// The key under HKEY_CLASSES_ROOT is created or opened, and a REG_SZ value is written. Its size is
// in bytes, two per UTF-16 unit plus the null: "Same" is (4+1)*2 = 10. A failed ASSERT_EQ returns
// only from this helper, not from the test.
void SetString(const std::u16string& key, const std::u16string& name, const std::u16string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(k);
}

// The size is passed through unchanged, so callers give it in bytes.
void SetValue(const std::u16string& key, const std::u16string& name, DWORD type, const void* data, DWORD size) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(k);
}

// The path has the form CLSID\{category}\Instance\{clsid}, relative to HKEY_CLASSES_ROOT, which is
// where a category's entries are listed.
std::u16string InstanceKey(REFCLSID category, REFCLSID clsid) {
  return u"CLSID\\" + GuidToString16(category) + u"\\Instance\\" + GuidToString16(clsid);
}

// An entry holds the FriendlyName from its property bag, left empty when absent or not a string,
// and owns one reference to its moniker.
struct Entry {
  std::u16string name;
  ComPtr<IMoniker> moniker;
};

// The category is enumerated through the system device enumerator. result receives
// CreateClassEnumerator's code, and on anything but S_OK the list is empty.
std::vector<Entry> List(REFCLSID category, HRESULT* result) {
  std::vector<Entry> out;
  ComPtr<ICreateDevEnum> dev;
  EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                             reinterpret_cast<void**>(dev.Receive())),
            S_OK);
  // The non-null sentinel lets the check below see the enumerator pointer cleared when no
  // enumerator is made.
  IEnumMoniker* e = reinterpret_cast<IEnumMoniker*>(1);
  *result = dev->CreateClassEnumerator(category, &e, 0);
  if (*result != S_OK) {
    EXPECT_EQ(e, nullptr);
    return out;
  }
  IMoniker* m = nullptr;
  ULONG got = 0;
  while (e->Next(1, &m, &got) == S_OK) {
    IPropertyBag* bag = nullptr;
    EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    VariantInit(&v);
    Entry entry;
    // Only a VT_BSTR value is copied. The variant is cleared either way, so any string read is
    // freed.
    if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) entry.name = v.bstrVal;
    VariantClear(&v);
    bag->Release();
    // Attach hands the reference Next gave to the entry without adding another.
    entry.moniker = ComPtr<IMoniker>::Attach(m);
    out.push_back(std::move(entry));
  }
  e->Release();
  return out;
}

// The registry is pointed at a temporary directory through an environment variable for the
// fixture's lifetime. env is declared after dir, so the directory exists before the variable is
// set.
class DeviceEnum : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScopedEnv env{"CORVALEN_REGISTRY_DIR", dir.path()};
};

TEST_F(DeviceEnum, EmptyCategoryGivesNoEnumerator) {
  HRESULT hr;
  EXPECT_TRUE(List(kCategory, &hr).empty());
  // A category with no entries gives S_FALSE and no enumerator at all, not an empty one.
  EXPECT_EQ(hr, S_FALSE);
}

TEST_F(DeviceEnum, EntriesComeInRegistryOrderWithTheirValues) {
  // kSecond is written first, and both entries share one friendly name. Any order found can
  // therefore only come from the key names.
  SetString(InstanceKey(kCategory, kSecond), u"FriendlyName", u"Same");
  SetString(InstanceKey(kCategory, kSecond), u"CLSID", GuidToString16(kSecond));
  SetString(InstanceKey(kCategory, kFirst), u"FriendlyName", u"Same");
  SetString(InstanceKey(kCategory, kFirst), u"CLSID", GuidToString16(kFirst));
  // A 4-byte REG_DWORD reads back as VT_I4, and REG_BINARY as a VT_UI1 safe array of the same
  // bytes.
  DWORD merit = 0x600000;
  SetValue(InstanceKey(kCategory, kFirst), u"Merit", REG_DWORD, &merit, 4);
  const BYTE blob[] = {1, 2, 3};
  SetValue(InstanceKey(kCategory, kFirst), u"FilterData", REG_BINARY, blob, 3);

  HRESULT hr;
  auto list = List(kCategory, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, u"Same");

  IPropertyBag* bag = nullptr;
  ASSERT_EQ(list[0].moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(bag->Read(u"CLSID", &v, nullptr), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), GuidToString16(kFirst));  // the key names' order
  VariantClear(&v);
  ASSERT_EQ(bag->Read(u"Merit", &v, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0x600000);
  VariantClear(&v);
  ASSERT_EQ(bag->Read(u"FilterData", &v, nullptr), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(v.parray->cElements, 3u);
  EXPECT_EQ(static_cast<BYTE*>(v.parray->pvData)[2], 3);
  VariantClear(&v);
  // Presetting vt to VT_BSTR asks for a string. The stored DWORD is not converted, so the read
  // gives DISP_E_TYPEMISMATCH.
  v.vt = VT_BSTR;
  EXPECT_EQ(bag->Read(u"Merit", &v, nullptr), DISP_E_TYPEMISMATCH);
  VariantInit(&v);
  // A missing value gives E_FAIL and leaves the variant VT_EMPTY.
  EXPECT_EQ(bag->Read(u"Missing", &v, nullptr), E_FAIL);
  EXPECT_EQ(v.vt, VT_EMPTY);
  bag->Release();

  // No library registered for the class: nothing can be bound.
  IBaseFilter* f = nullptr;
  EXPECT_EQ(list[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
            REGDB_E_CLASSNOTREG);
  // A library path that is not absolute is never loaded.
  SetString(u"CLSID\\" + GuidToString16(kFirst) + u"\\InprocServer32", u"", u"ffdshow.ax");
  EXPECT_EQ(list[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
            CO_E_DLLNOTFOUND);
  // An absolute path to a file that does not exist fails the same way. f stays null after all
  // three failed binds.
  SetString(u"CLSID\\" + GuidToString16(kFirst) + u"\\InprocServer32", u"",
            rtl_detail::Utf8ToUtf16(dir.file("missing.ax")));
  EXPECT_EQ(list[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
            CO_E_DLLNOTFOUND);
  EXPECT_EQ(f, nullptr);
}

TEST_F(DeviceEnum, FilterCategoryAlwaysHoldsTheStockFilters) {
  HRESULT hr;
  auto list = List(CLSID_LegacyAmFilterCategory, &hr);
  ASSERT_EQ(hr, S_OK);
  std::vector<std::u16string> names;
  for (auto& e : list) names.push_back(e.name);
  // These stock filters are listed in this category even though the fixture's registry starts
  // empty. The failure message shows only the first five characters of the name.
  for (const char16_t* stock : {u"ASF Reader", u"AVI Decompressor", u"Colour space convertor",
                                u"Infinite Pin Tee Filter", u"Video Mixing Renderer 9", u"DirectSound Audio Renderer"})
    EXPECT_NE(std::find(names.begin(), names.end(), stock), names.end()) << std::string(stock, stock + 5);
  // Binding the colour converter's moniker creates the object, and its class ID shows that the
  // entry maps to CLSID_Colour.
  for (auto& e : list) {
    if (e.name != u"Colour space convertor") continue;
    IBaseFilter* f = nullptr;
    ASSERT_EQ(e.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)), S_OK);
    CLSID c;
    f->GetClassID(&c);
    EXPECT_EQ(c, CLSID_Colour);
    f->Release();
  }
}

TEST_F(DeviceEnum, RegistrationHelpersWriteAndRemoveTheEntries) {
  const media::FilterClass fc{kSecond, u"Test Filter", MERIT_NORMAL};
  // A relative library path is refused with SELFREG_E_CLASS. An absolute path is registered
  // without the file having to exist.
  EXPECT_EQ(media::RegisterFilterClass(fc, u"relative/lib.ax"), SELFREG_E_CLASS);
  ASSERT_EQ(media::RegisterFilterClass(fc, u"/opt/filters/lib.ax"), S_OK);
  HRESULT hr;
  auto list = List(CLSID_LegacyAmFilterCategory, &hr);
  ASSERT_FALSE(list.empty());
  // The registered class comes first in the list, ahead of the stock filters.
  EXPECT_EQ(list[0].name, u"Test Filter");
  ASSERT_EQ(media::UnregisterFilterClass(kSecond), S_OK);
  list = List(CLSID_LegacyAmFilterCategory, &hr);
  for (auto& e : list) EXPECT_NE(e.name, u"Test Filter");
  // Removing entries that are already gone still succeeds.
  EXPECT_EQ(media::UnregisterFilterClass(kSecond), S_OK);  // again: nothing to remove
}

// The CLSID string is read from a moniker's property bag and parsed. When the bag or a string
// value is missing, the value-initialised CLSID is returned.
CLSID MonikerClass(IMoniker* m) {
  ComPtr<IPropertyBag> bag;
  m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.Receive()));
  VARIANT v;
  VariantInit(&v);
  CLSID c{};
  if (bag && SUCCEEDED(bag->Read(u"CLSID", &v, nullptr)) && v.vt == VT_BSTR) CLSIDFromString(v.bstrVal, &c);
  VariantClear(&v);
  return c;
}

// Filters are counted by walking the graph's enumerator and releasing each one. If no enumerator
// is returned, the count is 0.
int FilterCount(IGraphBuilder* graph) {
  ComPtr<IEnumFilters> e;
  graph->EnumFilters(e.Receive());
  int n = 0;
  IBaseFilter* f = nullptr;
  while (e && e->Next(1, &f, nullptr) == S_OK) {
    f->Release();
    ++n;
  }
  return n;
}

TEST_F(DeviceEnum, FiltersAreFoundByTheirExactFriendlyNameFirstEntryFirst) {
  // Both entries get the same friendly name, with kSecond written first, so the lookup must return
  // kFirst, the entry that comes first in the enumerator's order.
  for (REFCLSID c : {kSecond, kFirst}) {
    SetString(InstanceKey(CLSID_LegacyAmFilterCategory, c), u"FriendlyName", u"Twin Decoder");
    SetString(InstanceKey(CLSID_LegacyAmFilterCategory, c), u"CLSID", GuidToString16(c));
  }
  ComPtr<IMoniker> m;
  ASSERT_EQ(media::FindFilterByFriendlyName(u"Twin Decoder", m.Receive()), S_OK);
  EXPECT_EQ(MonikerClass(m.Get()), kFirst);  // the enumerator's order
  // A null moniker out pointer is accepted, and the result then only reports whether the name
  // exists.
  EXPECT_EQ(media::FindFilterByFriendlyName(u"Colour space convertor", nullptr), S_OK);
  // Matching is exact: a different case, a trailing space, a prefix and the empty string all miss.
  // Each gives S_FALSE and clears the out moniker.
  for (const char16_t* near : {u"twin decoder", u"Twin Decoder ", u"Twin", u""}) {
    EXPECT_EQ(media::FindFilterByFriendlyName(near, m.Receive()), S_FALSE);
    EXPECT_FALSE(m);
  }
}

TEST_F(DeviceEnum, AddingByFriendlyNameCreatesTheFilterUnderThatName) {
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(graph.Receive())),
            S_OK);
  ComPtr<IBaseFilter> added;
  // The filter is created from its registered class and added under its friendly name, so
  // FindFilterByName returns the same object.
  ASSERT_EQ(media::AddFilterByFriendlyName(graph.Get(), u"Colour space convertor", added.Receive()), S_OK);
  ComPtr<IBaseFilter> found;
  ASSERT_EQ(graph->FindFilterByName(u"Colour space convertor", found.Receive()), S_OK);
  EXPECT_EQ(found.Get(), added.Get());

  // Not registered, or registered without a library: nothing is added.
  EXPECT_EQ(media::AddFilterByFriendlyName(graph.Get(), u"No Such Filter", added.Receive()), S_FALSE);
  EXPECT_FALSE(added);
  // This entry's class has no InprocServer32 key, so creation fails with REGDB_E_CLASSNOTREG and
  // the out pointer is cleared.
  SetString(InstanceKey(CLSID_LegacyAmFilterCategory, kFirst), u"FriendlyName", u"Orphan");
  SetString(InstanceKey(CLSID_LegacyAmFilterCategory, kFirst), u"CLSID", GuidToString16(kFirst));
  EXPECT_EQ(media::AddFilterByFriendlyName(graph.Get(), u"Orphan", added.Receive()), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(added);
  // Only the colour converter was added; neither failed call left a filter in the graph.
  EXPECT_EQ(FilterCount(graph.Get()), 1);
}

}  // namespace
