// The data-decoder library "Sarnette_01.ax": the filter "Corvalener DataDecoder
// Infinite Pin Tee" passes video from "Input" to "Output1" and undoes the
// recorder's key-frame scrambling on the way: a key frame is unscrambled when
// its own first bytes say it is scrambled (scramblekey::KeyFrameScrambled, the
// unscrambler's rule), whatever the codec tag of its stream; other video passes
// unchanged. The key comes from the key base and decoding password handed to
// "InitSarnette"; until then the video passes unchanged.
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include <media/FilterRegistration.h>

#include <recording/ScrambleKey.h>

#include "../OutsideClasses.h"

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using media::ComPtr;
using media::MediaType;

std::mutex g_keyLock;
std::optional<scramblekey::Key> g_key;

std::optional<scramblekey::Key> CurrentKey() {
  std::lock_guard<std::mutex> lk(g_keyLock);
  return g_key;
}

class DataDecoder final : public media::TransformFilter {
 public:
  DataDecoder() : TransformFilter(CLSID_SarnetteDataDecoder, u"Input", u"Output1") {}

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    return mt.majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetOutputType(int index, MediaType* mt) override {
    if (index != 0) return S_FALSE;
    *mt = Input()->CurrentType();
    return S_OK;
  }
  HRESULT CheckOutputType(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override {
    return MediaType(in) == MediaType(out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The output passes the input's type on. While it stays connected (a new
  // source on the chain) the filter behind must take the new type: video it
  // cannot decode is refused here, not left to show nothing.
  HRESULT InputTypeChanged(const MediaType& mt) override {
    if (Output()->IsConnected()) {
      ComPtr<IPin> peer;
      if (FAILED(Output()->ConnectedTo(peer.Receive())) || peer->QueryAccept(&mt.get()) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (Output()->IsConnected()) ChangeOutputType(mt);
    return S_OK;
  }

  HRESULT Transform(IMediaSample* in) override {
    BYTE* src = nullptr;
    in->GetPointer(&src);
    long len = in->GetActualDataLength();
    if (!src || len < 0) return S_OK;
    IMediaSample* out = CreateMediaSample(len);
    if (!out) return E_OUTOFMEMORY;
    ComPtr<IMediaSample> hold = ComPtr<IMediaSample>::Attach(out);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    if (len) std::memcpy(dst, src, static_cast<size_t>(len));
    out->SetActualDataLength(len);
    if (len >= 4 && in->IsSyncPoint() == S_OK) {
      if (auto key = CurrentKey(); key && scramblekey::KeyFrameScrambled(dst, *key))
        scramblekey::XorBuffer(dst, static_cast<size_t>(len), 0, *key);
    }
    REFERENCE_TIME s, e;
    HRESULT th = in->GetTime(&s, &e);
    if (SUCCEEDED(th)) out->SetTime(&s, &e);
    out->SetSyncPoint(in->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    out->SetPreroll(in->IsPreroll() == S_OK);
    return DeliverOutput(out);
  }
};

IUnknown* CreateDataDecoder() { return static_cast<IBaseFilter*>(new DataDecoder()); }

const media::FilterClass kDataDecoder = {CLSID_SarnetteDataDecoder, u"Corvalener DataDecoder Infinite Pin Tee",
                                         MERIT_DO_NOT_USE};

}  // namespace

// keyBase: the address of the 4-byte key base (its bytes, least significant
// first, are the key's start); password: `length` bytes of the decoding
// password in the system code page (7 at most take part).
FILTER_EXPORT int InitSarnette(const void* keyBase, const char* password, int length) {
  if (!keyBase || length < 0 || (length > 0 && !password)) return -1;
  const uint32_t base = static_cast<uint32_t>(static_cast<const uint8_t*>(keyBase)[0]) |
                        (static_cast<uint32_t>(static_cast<const uint8_t*>(keyBase)[1]) << 8) |
                        (static_cast<uint32_t>(static_cast<const uint8_t*>(keyBase)[2]) << 16) |
                        (static_cast<uint32_t>(static_cast<const uint8_t*>(keyBase)[3]) << 24);
  std::string_view pw = length > 0 ? std::string_view(password, static_cast<size_t>(length)) : std::string_view();
  std::lock_guard<std::mutex> lk(g_keyLock);
  g_key = scramblekey::DeriveKey(base, pw);
  return 0;
}

FILTER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_SarnetteDataDecoder) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new media::ClassFactory(&CreateDataDecoder);
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

FILTER_EXPORT HRESULT DllCanUnloadNow() { return media::ClassFactory::Locks() == 0 ? S_OK : S_FALSE; }

FILTER_EXPORT HRESULT DllRegisterServer() {
  return media::RegisterFilterClass(kDataDecoder,
                                    media::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

FILTER_EXPORT HRESULT DllUnregisterServer() { return media::UnregisterFilterClass(kDataDecoder.clsid); }
