// Declarations shared inside the media library.
#pragma once

#include <string>
#include <vector>

#include <media/BaseClasses.h>

namespace media::detail {

// The process's one graph clock (monotonic, 100-ns units); a static object.
IReferenceClock* SystemClock();

// The library's own classes.
struct BuiltInClass {
  CLSID clsid;
  const char16_t* friendlyName;  // nullptr: not a filter
  DWORD merit;
  IUnknown* (*create)();
};
const std::vector<BuiltInClass>& BuiltInClasses();

IUnknown* CreateFilterGraph();
IUnknown* CreateDeviceEnumerator();
IUnknown* CreateAsfReader();
IUnknown* CreateAviDecompressor();
IUnknown* CreateColourConverter();
IUnknown* CreateInfTee();
IUnknown* CreateVideoRenderer();
IUnknown* CreateAudioRenderer();

// Class registry keys below HKEY_CLASSES_ROOT.
std::u16string ClassKey(REFCLSID clsid);
std::u16string CategoryInstanceKey(REFCLSID category);

// A new object of create (which returns it holding one reference), asked for
// riid; E_OUTOFMEMORY when create fails or throws.
HRESULT CreateObject(IUnknown* (*create)(), REFIID riid, void** ppv);

}  // namespace media::detail

namespace media::detail {

// A filter class of a registry category (registered ones first, in the
// registry's order, then the library's own filters not registered there).
struct CategoryEntry {
  std::u16string key;  // instance key below HKEY_CLASSES_ROOT ("" for a built-in one)
  std::u16string friendlyName;
  CLSID clsid;
  DWORD merit;
};
std::vector<CategoryEntry> ListCategory(REFCLSID category);
// The registered ones alone (no graph classes needed: part of the core).
std::vector<CategoryEntry> ListRegisteredCategory(REFCLSID category);

}  // namespace media::detail

namespace media::detail {

// Silences the ALSA library's error printing. Its handler is the process's one:
// it is set once, by whichever thread comes first; every user of ALSA in the
// library (the audio renderer's worker, the mixer) calls this before its first
// ALSA call.
void QuietAlsaErrors();

}  // namespace media::detail
