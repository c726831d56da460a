// Entry points of the decoder library "ffdshow.ax".
#include <media/FilterRegistration.h>

#include "../OutsideClasses.h"
#include "Decoders.h"

// Exports these names from the shared library so regsvr32 and the loader can find them by name.
#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Damaged frames are skipped quietly; libavcodec would report each one on stderr.
const bool g_quiet = (av_log_set_level(AV_LOG_FATAL), true);

// Both classes rank 0x100 above MERIT_PREFERRED.
const media::FilterClass kClasses[] = {
    {CLSID_FfdshowVideoDecoder, u"ffdshow Video Decoder", MERIT_PREFERRED + 0x100},
    {CLSID_FfdshowAudioDecoder, u"ffdshow Audio Decoder", MERIT_PREFERRED + 0x100},
};

}  // namespace

FILTER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  media::ClassFactory::Creator creator = nullptr;
  if (clsid == CLSID_FfdshowVideoDecoder)
    creator = &ffdshow::CreateVideoDecoder;
  else if (clsid == CLSID_FfdshowAudioDecoder)
    creator = &ffdshow::CreateAudioDecoder;
  else
    return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new media::ClassFactory(creator);
  // The factory starts with one reference and QueryInterface adds the caller's. Release then drops
  // the creation reference, so the factory is freed if QueryInterface fails.
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// S_FALSE while any class factory lock is still counted.
FILTER_EXPORT HRESULT DllCanUnloadNow() { return media::ClassFactory::Locks() == 0 ? S_OK : S_FALSE; }

FILTER_EXPORT HRESULT DllRegisterServer() {
  // Takes the path from a function in this library, so the registry names the file that is
  // actually loaded.
  std::u16string path = media::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  for (const media::FilterClass& c : kClasses) {
    HRESULT hr = media::RegisterFilterClass(c, path);
    // Stops at the first failure, and any class already registered stays registered.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

FILTER_EXPORT HRESULT DllUnregisterServer() {
  HRESULT result = S_OK;
  for (const media::FilterClass& c : kClasses)
    if (FAILED(media::UnregisterFilterClass(c.clsid))) result = SELFREG_E_CLASS;
  return result;
}
