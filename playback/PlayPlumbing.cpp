// The graph plumbing shared by every graph of the viewer: registered filters by
// friendly name, the windowless renderer, pins by name or by kind, and links by
// pin name.
#include <media/FilterLookup.h>
#include <rtl/Exception.h>
#include <win/Process.h>

#include "playback/PlayControl.h"
#include "playback/PlayNames.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

// Names match whole and case-sensitively.
bool SameName(const UnicodeString& a, const char16_t* b) {
  // The -1 lengths mean both strings run to their terminating null. A null b is compared as an
  // empty name rather than dereferenced.
  return CompareString(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b ? b : u"", -1) == CSTR_EQUAL;
}

// Called only when the lookup returns S_FALSE, its not-registered result. The name is logged in
// its ANSI form.
void LogNotRegistered(const UnicodeString& name) {
  MyLogModule->InfoLog(AnsiString("Filter is not registing : ") + AnsiString(name));
}

// One pin's media types, numbered from 1, as Debug lines.
void DumpMediaTypes(IPin* pin, const char* side) {
  // Writes every media type a pin offers to the debug log, after a failed direct connection. A
  // null pin or a refused enumeration logs nothing.
  IEnumMediaTypes* types = nullptr;
  if (!pin || FAILED(pin->EnumMediaTypes(&types)) || !types) return;
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  int i = 0;
  // Each Next hands over one AM_MEDIA_TYPE that this loop owns. The counter i numbers the lines
  // from 1, so a pin with two types writes six lines, tagged [1] and [2].
  while (types->Next(1, &mt, &got) == S_OK && mt) {
    ++i;
    const struct {
      const char* what;
      const GUID& guid;
    } rows[] = {{"major", mt->majortype}, {"sub", mt->subtype}, {"format", mt->formattype}};
    for (const auto& row : rows)
      MyLogModule->DebugLog(AnsiString(UnicodeString(u"TEST：")) + side + " pin type [" + std::to_string(i) + "] " +
                            row.what + "[" + GuidToString(row.guid) + "][Dummy]");
    // Freeing inside the loop keeps one type alive at a time. Resetting mt keeps the "&& mt" test
    // meaningful on the next pass.
    DeleteMediaType(mt);
    mt = nullptr;
  }
  types->Release();
}

// The major type of the first media type a pin offers (its kind); GUID_NULL
// when it offers none.
GUID FirstMajorType(IPin* pin) {
  // Only the first offered type is inspected. A pin that offers audio first counts as audio even
  // if it also offers video.
  GUID major = GUID_NULL;
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return major;
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  if (types->Next(1, &mt, &got) == S_OK && mt) {
    major = mt->majortype;
    DeleteMediaType(mt);
  }
  types->Release();
  return major;
}

// ConnectedTo succeeds only for a connected pin and then returns an AddRef'd peer. The peer is
// released at once because only the yes/no answer is used.
bool IsConnected(IPin* pin) {
  IPin* peer = nullptr;
  HRESULT hr = pin->ConnectedTo(&peer);
  if (peer) peer->Release();
  return SUCCEEDED(hr);
}

}  // namespace

// Returns 1 only when the add or lookup returns exactly S_OK. An unready drive, S_FALSE, any
// failing HRESULT or a thrown Exception all give 0, and only S_FALSE is logged.
int TPlayControl::AddFilterFromFriendlyName(IGraphBuilder* graph, IBaseFilter** filter, const UnicodeString& name) {
  try {
    if (!IsDriveReady(DriveLetter)) return 0;
    // Without a graph only whether the filter is registered.
    const HRESULT hr = graph ? media::AddFilterByFriendlyName(graph, name.str(), filter)
                             : media::FindFilterByFriendlyName(name.str(), nullptr);
    if (hr == S_FALSE) LogNotRegistered(name);
    return hr == S_OK ? 1 : 0;
  } catch (Exception& ex) {
    LogHandlerFailure("TPlayControl::AddFilterFromFriendlyName", ex);
    return 0;
  }
}

// Builds a VMR-9 in windowless mode and hands back the filter and its windowless control. The
// order is fixed: the filter joins the graph and is switched to windowless before
// IVMRWindowlessControl9 is requested. Logged failures carry a two-digit code for their step.
HRESULT TPlayControl::InitializeWindowlessVMR(IGraphBuilder* graph, IBaseFilter** renderer,
                                              IVMRWindowlessControl9** control, HWND window) {
  // fail only logs, then passes the HRESULT through, so callers see the original error rather than
  // a generic one.
  auto fail = [](const char* code, HRESULT hr) {
    MyLogModule->DebugLog(AnsiString("InitializeWindowlessVMR ErrorCode:") + code);
    return hr;
  };
  try {
    if (!graph) return fail("00", E_POINTER);
    if (!renderer) return fail("01", E_POINTER);
    if (!control) return fail("02", E_POINTER);
    *renderer = nullptr;
    IBaseFilter* vmr = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&vmr));
    if (FAILED(hr)) return fail("09", hr);
    hr = graph->AddFilter(vmr, playnames::VideoRenderer);
    if (FAILED(hr)) {
      vmr->Release();
      return fail("03", hr);
    }
    IVMRFilterConfig9* config = nullptr;
    hr = vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config));
    if (FAILED(hr)) {
      vmr->Release();
      return fail("04", hr);
    }
    // config is released whatever the outcome, because only vmr is needed afterwards.
    hr = config->SetRenderingMode(VMR9Mode_Windowless);
    config->Release();
    if (FAILED(hr)) {
      vmr->Release();
      return fail("05", hr);
    }
    *control = nullptr;
    IVMRWindowlessControl9* wc = nullptr;
    hr = vmr->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&wc));
    // Here the filter is already in the graph and windowless. It is returned in *renderer with
    // *control null and this HRESULT, and no code is logged.
    if (FAILED(hr)) {
      *renderer = vmr;
      return hr;
    }
    // Clipping window, black border, letterbox: the first refusal ends it.
    for (int step = 6; step <= 8; ++step) {
      hr = step == 6   ? wc->SetVideoClippingWindow(window)
           : step == 7 ? wc->SetBorderColor(0)
                       : wc->SetAspectRatioMode(VMR9ARMode_LetterBox);
      if (FAILED(hr)) {
        wc->Release();
        vmr->Release();
        return fail(step == 6 ? "06" : step == 7 ? "07" : "08", hr);
      }
    }
    *renderer = vmr;
    *control = wc;
    return hr;
  } catch (Exception& ex) {
    LogHandlerFailure("TPlayControl::InitializeWindowlessVMR", ex);
    return E_FAIL;
  }
}

// Returns the first pin of the given direction whose name matches through SameName, and the caller
// owns its reference. Pins whose direction cannot be read are skipped. A failing QueryPinInfo
// aborts the search with its HRESULT, and no match gives E_FAIL.
HRESULT TPlayControl::GetPinByName(IBaseFilter* filter, const UnicodeString& name, PIN_DIRECTION direction,
                                   IPin** pin) {
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    if (!filter || !pin) return E_POINTER;
    *pin = nullptr;
    IEnumPins* e = nullptr;
    HRESULT hr = filter->EnumPins(&e);
    if (FAILED(hr)) return hr;
    IPin* p = nullptr;
    ULONG got = 0;
    while (e->Next(1, &p, &got) == S_OK && p) {
      PIN_DIRECTION d;
      if (FAILED(p->QueryDirection(&d)) || d != direction) {
        p->Release();
        continue;
      }
      PIN_INFO info;
      hr = p->QueryPinInfo(&info);
      if (FAILED(hr)) {
        p->Release();
        e->Release();
        return hr;
      }
      // QueryPinInfo AddRefs the owning filter. It is released at once because only the name is
      // used.
      if (info.pFilter) info.pFilter->Release();
      if (SameName(name, info.achName)) {
        e->Release();
        *pin = p;
        return S_OK;
      }
      p->Release();
    }
    e->Release();
    return E_FAIL;
  } catch (Exception& ex) {
    LogHandlerFailure("TPlayControl::GetPinByName", ex);
    return E_FAIL;
  }
}

// Returns the name of the first pin of the given direction whose first offered type has majorType.
// It returns an empty string when the drive is not ready, the filter is null or no pin qualifies.
// The IsEmpty test ends the walk at the first match, and a match whose QueryPinInfo fails is
// passed over.
UnicodeString TPlayControl::GetPinNameByMajorType(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType) {
  if (!IsDriveReady(DriveLetter) || !filter) return UnicodeString();
  IEnumPins* e = nullptr;
  if (FAILED(filter->EnumPins(&e)) || !e) return UnicodeString();
  UnicodeString name;
  IPin* p = nullptr;
  ULONG got = 0;
  while (name.IsEmpty() && e->Next(1, &p, &got) == S_OK && p) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == direction && FirstMajorType(p) == majorType) {
      PIN_INFO info;
      if (SUCCEEDED(p->QueryPinInfo(&info))) {
        if (info.pFilter) info.pFilter->Release();
        name = UnicodeString(info.achName);
      }
    }
    p->Release();
  }
  e->Release();
  return name;
}

// Links source's named output pin straight to destination's named input pin, using mediaType as
// given. A pin that is connected on one side only is disconnected first, so that the direct link
// can be made.
HRESULT ConnectFiltersByName(IGraphBuilder* graph, IBaseFilter* source, const UnicodeString& outName,
                             IBaseFilter* destination, const UnicodeString& inName, const AM_MEDIA_TYPE* mediaType) {
  if (!IsDriveReady(DriveLetter)) return E_FAIL;
  const UnicodeString code = u"ConnectFiltersByName ErrorCode：";
  if (!graph || !source || !destination) {
    MyLogModule->ErrorLog(AnsiString(code + u"00"));
    return E_POINTER;
  }
  IPin* out = nullptr;
  // Called through the class, so GetPinByName is a static member. It repeats the drive check and
  // checks its own pointers.
  HRESULT hr = TPlayControl::GetPinByName(source, outName, PINDIR_OUTPUT, &out);
  if (FAILED(hr)) {
    MyLogModule->ErrorLog(AnsiString(code + u"01"));
    return hr;
  }
  IPin* in = nullptr;
  hr = TPlayControl::GetPinByName(destination, inName, PINDIR_INPUT, &in);
  if (FAILED(hr)) {
    out->Release();
    MyLogModule->ErrorLog(AnsiString(code + u"02"));
    return hr;
  }
  bool outConnected = IsConnected(out);
  bool inConnected = IsConnected(in);
  // Two connected pins count as success without checking that they are joined to each other, and
  // the graph is left as it is.
  if (outConnected && inConnected) {
    out->Release();
    in->Release();
    return S_OK;
  }
  // Disconnect failures are only logged. ConnectDirect is still tried, and its HRESULT is what the
  // caller gets.
  if (inConnected && FAILED(graph->Disconnect(in)))
    MyLogModule->ErrorLog(AnsiString(code + u"03。[" + inName + u"] disconnect failure."));
  if (outConnected && FAILED(graph->Disconnect(out)))
    MyLogModule->ErrorLog(AnsiString(code + u"04。 [" + outName + u"] disconnect failure."));
  hr = graph->ConnectDirect(out, in, mediaType);
  if (FAILED(hr)) {
    MyLogModule->ErrorLog(AnsiString(code + u"05。[" + outName + u"] and [" + inName + u"] connect failure."));
    // On a failed connection, both pins' offered types go to the debug log to show what could not
    // be negotiated.
    DumpMediaTypes(out, "Output");
    DumpMediaTypes(in, "Input");
  }
  // Both pins are released on every path once both were found.
  out->Release();
  in->Release();
  return hr;
}
