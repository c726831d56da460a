// What a filter library needs to serve its classes and to register them:
// a class factory, the module's own path, and the registry entries of a filter
// (HKEY_CLASSES_ROOT\CLSID\{clsid} with InprocServer32 = the library's absolute
// path, and the filter category's instance key with FriendlyName, CLSID, Merit).
#pragma once

#include <string>

#include <media/BaseClasses.h>

namespace media {

// A class factory for one class; creator returns a new object holding one reference.
class ClassFactory final : public IClassFactory, public ComObjectBase {
 public:
  using Creator = IUnknown* (*)();
  explicit ClassFactory(Creator creator) : creator_(creator) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

  // Objects and locks alive in this module (for DllCanUnloadNow).
  static long Locks();

 private:
  Creator creator_;
};

// The absolute path of the shared object that contains `address` ("" when unknown).
std::u16string ModulePathOf(const void* address);

struct FilterClass {
  CLSID clsid;
  const char16_t* friendlyName;
  DWORD merit;
};

// Writes the class and category entries for a filter served by the library at modulePath.
HRESULT RegisterFilterClass(const FilterClass& filter, const std::u16string& modulePath);
// Removes them again; S_OK also when they were not there.
HRESULT UnregisterFilterClass(const CLSID& clsid);

// Whether a filter class is registered in the filter category
// (CLSID_LegacyAmFilterCategory) under this friendly name, letter case included:
// the registered entries the system device enumerator lists, without the graph
// library's own filters, so that a program that only registers filters needs
// neither the graph nor its renderers.
bool IsFilterRegistered(const std::u16string& friendlyName);

}  // namespace media
