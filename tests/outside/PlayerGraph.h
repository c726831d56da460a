// The player's graph, built the way the viewer builds it: the outside filters
// found by friendly name in the filter category, the stock filters by class,
// the renderer in windowless mode, and the seven connections by pin name (the
// source's picture and sound pins found by their kind).
#pragma once

#include <string>

#include <media/BaseClasses.h>
#include <media/DShow.h>
#include <win/Windows.h>

#include "../../outside/OutsideClasses.h"

namespace playergraph {

using media::ComPtr;

template <class T>
ComPtr<T> Query(IUnknown* u, REFIID iid) {
  T* p = nullptr;
  if (u) u->QueryInterface(iid, reinterpret_cast<void**>(&p));
  // Attach hands the reference that QueryInterface added to the ComPtr, so a null source or an
  // interface the object lacks both come back as an empty ComPtr.
  return ComPtr<T>::Attach(p);
}

// 1 found (and added when a graph is given), 0 otherwise.
inline int AddFilterFromFriendlyName(IGraphBuilder* graph, IBaseFilter** filter, const std::u16string& name) {
  ICreateDevEnum* devEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devEnum))))
    return 0;
  IEnumMoniker* e = nullptr;
  // CreateClassEnumerator returns S_FALSE with no enumerator when the category is empty, so only
  // S_OK is taken as having one to walk.
  if (devEnum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &e, 0) != S_OK) {
    devEnum->Release();
    return 0;
  }
  int result = 0;
  IMoniker* m = nullptr;
  ULONG got = 0;
  // Monikers come one at a time; the first whose friendly name matches ends the loop, so a later
  // entry with the same name is never looked at.
  while (e->Next(1, &m, &got) == S_OK) {
    IPropertyBag* bag = nullptr;
    bool match = false;
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
      VARIANT v;
      VariantInit(&v);
      // Only a string-typed FriendlyName is compared; with -1 lengths CompareString reads both as
      // null-terminated, and flags 0 make the comparison case-sensitive in the user's locale.
      if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR)
        match = CompareString(LOCALE_USER_DEFAULT, 0, v.bstrVal, -1, name.c_str(), -1) == CSTR_EQUAL;
      // VariantClear frees the BSTR read from the bag, whether it matched or not.
      VariantClear(&v);
      bag->Release();
    }
    if (match) {
      // With no graph the filter is only looked for and *filter is left untouched; with a graph
      // both binding and AddFilter must succeed for 1, and a match that fails either still stops
      // the search with 0.
      if (!graph) {
        result = 1;
      } else if (SUCCEEDED(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter))) &&
                 SUCCEEDED(graph->AddFilter(*filter, name.c_str()))) {
        result = 1;
      }
      // The matching moniker is released here because the break skips the release at the bottom of
      // the loop.
      m->Release();
      break;
    }
    m->Release();
  }
  e->Release();
  devEnum->Release();
  return result;
}

// Returns the first pin of the given direction whose name equals name exactly, or an empty ComPtr
// when none does or the pins can't be enumerated.
inline ComPtr<IPin> PinByName(IBaseFilter* f, const std::u16string& name, PIN_DIRECTION dir) {
  IEnumPins* e = nullptr;
  if (!f || FAILED(f->EnumPins(&e))) return {};
  IPin* p = nullptr;
  ULONG got = 0;
  ComPtr<IPin> found;
  while (e->Next(1, &p, &got) == S_OK) {
    PIN_INFO info;
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    if (d == dir && SUCCEEDED(p->QueryPinInfo(&info))) {
      // QueryPinInfo adds a reference to the owning filter, which is dropped at once since only
      // the name is used.
      if (info.pFilter) info.pFilter->Release();
      if (name == info.achName) {
        // The reference Next gave for this pin passes to found, and the break skips the Release
        // below so it is not dropped twice.
        found = ComPtr<IPin>::Attach(p);
        break;
      }
    }
    p->Release();
  }
  e->Release();
  return found;
}

// The name of the source's first output pin of that kind (its first offered
// type's major type), as the viewer finds its picture and sound pins: the
// reader numbers them in the order of the streams in the file.
inline std::u16string PinNameOfKind(IBaseFilter* f, REFGUID majorType) {
  IEnumPins* e = nullptr;
  if (!f || FAILED(f->EnumPins(&e))) return {};
  std::u16string name;
  IPin* p = nullptr;
  ULONG got = 0;
  // The loop ends at the first pin that yields a name; an empty result means no output pin's first
  // offered type had that major type.
  while (name.empty() && e->Next(1, &p, &got) == S_OK) {
    PIN_DIRECTION d;
    IEnumMediaTypes* types = nullptr;
    AM_MEDIA_TYPE* mt = nullptr;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_OUTPUT && SUCCEEDED(p->EnumMediaTypes(&types))) {
      if (types->Next(1, &mt, &got) == S_OK && mt) {
        PIN_INFO info;
        if (mt->majortype == majorType && SUCCEEDED(p->QueryPinInfo(&info))) {
          if (info.pFilter) info.pFilter->Release();
          name = info.achName;
        }
        // DeleteMediaType frees the type block the enumerator allocated, also when it did not
        // match.
        DeleteMediaType(mt);
      }
      types->Release();
    }
    p->Release();
  }
  e->Release();
  return name;
}

// Links the named output of src straight to the named input of dst with no filters put between and
// no preset media type; E_POINTER for a null argument, E_FAIL when either pin is not found.
inline HRESULT ConnectFiltersByName(IGraphBuilder* g, IBaseFilter* src, const std::u16string& out, IBaseFilter* dst,
                                    const std::u16string& in) {
  if (!g || !src || !dst) return E_POINTER;
  auto po = PinByName(src, out, PINDIR_OUTPUT);
  auto pi = PinByName(dst, in, PINDIR_INPUT);
  if (!po || !pi) return E_FAIL;
  IPin* peer = nullptr;
  // ConnectedTo succeeds only when the pin has a peer; the peer reference is dropped at once
  // because only the yes or no is kept.
  bool oc = SUCCEEDED(po->ConnectedTo(&peer));
  if (peer) peer->Release();
  peer = nullptr;
  bool ic = SUCCEEDED(pi->ConnectedTo(&peer));
  if (peer) peer->Release();
  // Both pins already linked counts as done, so when Open runs again for a new recording the links
  // among the filters kept in the graph are left as they are.
  if (oc && ic) return S_OK;
  // A pin linked on one side only is freed first, since ConnectDirect fails on a pin that already
  // has a peer.
  if (ic) g->Disconnect(pi.Get());
  if (oc) g->Disconnect(po.Get());
  return g->ConnectDirect(po.Get(), pi.Get(), nullptr);
}

// One graph with its filters and control interfaces; Build must run before Open or Seek, which use
// graph, control and seeking without checking them.
struct Player {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> videoDecoder, audioDecoder, dataDecoder, audioRenderer, infTee, aviDec, colour, vmr, source;
  ComPtr<IVMRWindowlessControl9> windowless;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaEventEx> events;
  ComPtr<IBasicAudio> audio;

  // Builds the graph without a source; false when a step fails.
  bool Build(HWND clippingWindow) {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(graph.Receive()))))
      return false;
    // The two decoders are looked up by friendly name in the filter category; either missing makes
    // Build fail.
    if (!AddFilterFromFriendlyName(graph.Get(), videoDecoder.Receive(), u"ffdshow Video Decoder")) return false;
    if (!AddFilterFromFriendlyName(graph.Get(), audioDecoder.Receive(), u"ffdshow Audio Decoder")) return false;
    // make creates a filter by class and adds it under a display name, giving false if either step
    // fails.
    auto make = [&](REFCLSID clsid, ComPtr<IBaseFilter>& f, const char16_t* name) {
      return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        reinterpret_cast<void**>(f.Receive()))) &&
             SUCCEEDED(graph->AddFilter(f.Get(), name));
    };
    if (!make(CLSID_DSoundRender, audioRenderer, u"DirectSound Audio Renderer")) return false;
    if (!make(CLSID_InfTee, infTee, u"Infinite Pin Tee Filter")) return false;
    if (!make(CLSID_AVIDec, aviDec, u"AVI Decompressor")) return false;
    if (!make(CLSID_Colour, colour, u"Colour space convertor")) return false;
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(vmr.Receive()))) ||
        FAILED(graph->AddFilter(vmr.Get(), u"Video Mixing Renderer 9")))
      return false;
    auto config = Query<IVMRFilterConfig9>(vmr.Get(), IID_IVMRFilterConfig9);
    // The rendering mode is set here, before Open connects the renderer's input pin, which the
    // mode change requires.
    if (!config || FAILED(config->SetRenderingMode(VMR9Mode_Windowless))) return false;
    windowless = Query<IVMRWindowlessControl9>(vmr.Get(), IID_IVMRWindowlessControl9);
    if (!windowless) return false;
    // A null window skips the clipping call instead of failing Build.
    if (clippingWindow && FAILED(windowless->SetVideoClippingWindow(clippingWindow))) return false;
    windowless->SetBorderColor(0);
    windowless->SetAspectRatioMode(VMR9ARMode_LetterBox);
    control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    seeking = Query<IMediaSeeking>(graph.Get(), IID_IMediaSeeking);
    events = Query<IMediaEventEx>(graph.Get(), IID_IMediaEventEx);
    audio = Query<IBasicAudio>(graph.Get(), IID_IBasicAudio);
    // put_Volume takes hundredths of a decibel from -10000 up to 0, so 0 is full volume.
    if (audio) audio->put_Volume(0);
    // The data decoder is looked up last, and Build's result is whether it was found and added.
    return AddFilterFromFriendlyName(graph.Get(), dataDecoder.Receive(), u"Corvalener DataDecoder Infinite Pin Tee");
  }

  // Puts a recording in (replacing the previous one) and makes the seven links.
  HRESULT Open(const std::u16string& path) {
    // Only the previous recording's reader is stopped and removed; the other filters and their
    // links stay in the graph.
    if (source) {
      control->Stop();
      graph->RemoveFilter(source.Get());
      source.Reset();
    }
    // AddSourceFilter lets the graph choose the reader for the file and adds it under the given
    // name.
    HRESULT hr = graph->AddSourceFilter(path.c_str(), u"ASF Reader", source.Receive());
    if (FAILED(hr)) return hr;
    struct Link {
      IBaseFilter* from;
      const char16_t* out;
      IBaseFilter* to;
      const char16_t* in;
    };
    // The picture pin's name is held in a string that outlives the Link table, whose out pointer
    // points into it.
    const std::u16string picturePin = PinNameOfKind(source.Get(), MEDIATYPE_Video);
    const Link video[] = {
        {source.Get(), picturePin.c_str(), dataDecoder.Get(), u"Input"},
        {dataDecoder.Get(), u"Output1", videoDecoder.Get(), u"In"},
        {videoDecoder.Get(), u"Out", aviDec.Get(), u"XForm In"},
        {aviDec.Get(), u"XForm Out", colour.Get(), u"Input"},
        {colour.Get(), u"XForm Out", vmr.Get(), u"VMR Input0"},
    };
    // The first failing video link ends Open with its HRESULT; links made before it stay in place.
    for (const Link& l : video) {
      hr = ConnectFiltersByName(graph.Get(), l.from, l.out, l.to, l.in);
      if (FAILED(hr)) return hr;
    }
    // The sound links' results are ignored, so a recording without a sound pin still opens with
    // its picture.
    ConnectFiltersByName(graph.Get(), source.Get(), PinNameOfKind(source.Get(), MEDIATYPE_Audio), audioDecoder.Get(),
                         u"In");
    ConnectFiltersByName(graph.Get(), audioDecoder.Get(), u"Out", audioRenderer.Get(), u"Audio Input pin (rendered)");
    return S_OK;
  }

  // t is in 100-ns units under the graph's default time format; the stop position is left
  // unchanged.
  HRESULT Seek(LONGLONG t) {
    return seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }

  // The packed DIB on show, or empty.
  std::string CurrentImage() {
    BYTE* dib = nullptr;
    // Only S_OK with a buffer counts; anything else gives an empty string.
    if (!windowless || windowless->GetCurrentImage(&dib) != S_OK || !dib) return {};
    BITMAPINFOHEADER bih;
    // The header is copied out because the returned buffer need not be aligned for
    // BITMAPINFOHEADER.
    std::memcpy(&bih, dib, sizeof bih);
    // The length assumes 32 bits a pixel and no colour table: for 640 by 480 it is 40 + 640*480*4
    // = 1228840 bytes.
    std::string bytes(reinterpret_cast<char*>(dib), sizeof bih + static_cast<size_t>(bih.biWidth) * bih.biHeight * 4);
    // The renderer allocates the buffer in task memory, so it is freed here once copied.
    CoTaskMemFree(dib);
    return bytes;
  }

  void Free() {
    // The graph is stopped and notices are sent to no window before the reset below releases every
    // member.
    if (control) control->Stop();
    if (events) events->SetNotifyWindow(0, 0, 0);
    *this = Player();
  }
};

}  // namespace playergraph
