// The filter graph manager: building chains. Intelligent connection tries the
// filters in the graph first, then registered ones by merit.
#include <algorithm>

#include "FilterGraph.h"

namespace media::detail {

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
  if (!out || !in) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  std::vector<CLSID> chain;
  // A fresh chain per call: it records the classes inserted on the path being tried.
  return ConnectVia(out, in, 0, chain);
}

HRESULT FilterGraph::Render(IPin* out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  // Render only builds onto a free output pin.
  if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
  std::vector<CLSID> chain;
  return RenderPin(out, 0, chain);
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
  if (!file) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  IBaseFilter* src = nullptr;
  // The file path doubles as the source filter's name.
  HRESULT hr = AddSourceFilter(file, file, &src);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Attach(src);
  int done = 0, tried = 0;
  // Each free output is rendered on its own, with its own chain.
  for (auto& p : PinsOf(source.Get())) {
    if (DirectionOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
    ++tried;
    std::vector<CLSID> chain;
    if (SUCCEEDED(RenderPin(p.Get(), 0, chain))) ++done;
  }
  // If no output could be rendered, including when the source has no free output, the source is
  // taken out again. Example: two outputs with one rendered give VFW_S_PARTIAL_RENDER.
  if (done == 0) {
    RemoveLocked(source.Get());
    return VFW_E_CANNOT_RENDER;
  }
  return done == tried ? S_OK : VFW_S_PARTIAL_RENDER;
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) {
  if (!file || !filter) return E_POINTER;
  *filter = nullptr;
  // The ASF reader is the source for every file.
  IUnknown* unk = CreateAsfReader();
  if (!unk) return E_OUTOFMEMORY;
  ComPtr<IUnknown> obj = ComPtr<IUnknown>::Attach(unk);
  auto source = obj.As<IFileSourceFilter>(IID_IFileSourceFilter);
  auto base = obj.As<IBaseFilter>(IID_IBaseFilter);
  if (!source || !base) return E_UNEXPECTED;
  // The file is loaded before the filter joins the graph, so a file that fails to load never
  // enters it. On any failure obj releases the reader.
  HRESULT hr = source->Load(file, nullptr);
  if (FAILED(hr)) return hr;
  hr = AddFilter(base.Get(), filterName ? filterName : file);
  if (FAILED(hr)) return hr;
  *filter = base.Detach();
  return S_OK;
}

// Logging is ignored and these calls succeed without doing anything.
HRESULT FilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT FilterGraph::Abort() { return S_OK; }
HRESULT FilterGraph::ShouldOperationContinue() { return S_OK; }

// A candidate that cannot be created or added gives an empty pointer; a clashing name is suffixed
// by AddFilter.
ComPtr<IBaseFilter> FilterGraph::AddCandidate(const CategoryEntry& c) {
  IBaseFilter* f = nullptr;
  if (FAILED(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f))) ||
      !f)
    return {};
  auto filter = ComPtr<IBaseFilter>::Attach(f);
  if (FAILED(AddFilter(filter.Get(), c.friendlyName.c_str()))) return {};
  return filter;
}

HRESULT FilterGraph::RenderOutputs(IBaseFilter* f, int depth, std::vector<CLSID>& chain) {
  int outputs = 0, done = 0;
  for (auto& p : PinsOf(f)) {
    if (DirectionOf(p.Get()) != PINDIR_OUTPUT || IsConnected(p.Get())) continue;
    ++outputs;
    if (SUCCEEDED(RenderPin(p.Get(), depth, chain))) ++done;
  }
  // A filter with no free output ends the chain and counts as rendered. Otherwise at least one
  // output must render. Example: two outputs with none rendered give VFW_E_CANNOT_RENDER.
  if (outputs == 0) return S_OK;  // a renderer
  return done > 0 ? S_OK : VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::RenderPin(IPin* out, int depth, std::vector<CLSID>& chain) {
  // The depth rises by one for each filter inserted below the original pin, which bounds how long
  // a chain can grow.
  if (depth > kMaxRenderDepth) return VFW_E_CANNOT_RENDER;
  auto owner = PinOwner(out);
  // Free input pins of filters already in the graph.
  std::vector<ComPtr<IBaseFilter>> present;
  // The filters are copied first because RenderOutputs adds and removes filters, which would
  // invalidate iterators over filters_.
  for (auto& e : filters_) present.push_back(e.filter);
  for (auto& f : present) {
    // A filter is not connected to itself.
    if (f.Get() == owner.Get()) continue;
    for (auto& in : PinsOf(f.Get())) {
      if (DirectionOf(in.Get()) != PINDIR_INPUT || IsConnected(in.Get())) continue;
      if (FAILED(out->Connect(in.Get(), nullptr))) continue;
      if (SUCCEEDED(RenderOutputs(f.Get(), depth + 1, chain))) return S_OK;
      // If nothing downstream renders, both sides are disconnected so the free input can be
      // offered to the next try.
      in->Disconnect();
      out->Disconnect();
    }
  }
  // Registered filters by merit.
  std::vector<CategoryEntry> candidates = ListCategory(CLSID_LegacyAmFilterCategory);
  // Higher merit comes first; the stable sort keeps registry order among equal merits.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CategoryEntry& a, const CategoryEntry& b) { return a.merit > b.merit; });
  for (const CategoryEntry& c : candidates) {
    // Do-not-use entries are skipped, and so is the ASF reader, which is a source with no input to
    // take this stream.
    if (c.merit <= MERIT_DO_NOT_USE || c.clsid == CLSID_WMAsfReader) continue;
    // A class already inserted on the current path is not inserted again, which stops loops such
    // as two converters feeding each other.
    if (std::find(chain.begin(), chain.end(), c.clsid) != chain.end()) continue;
    auto f = AddCandidate(c);
    if (!f) continue;
    bool connected = false;
    for (auto& in : PinsOf(f.Get())) {
      if (DirectionOf(in.Get()) != PINDIR_INPUT) continue;
      if (SUCCEEDED(out->Connect(in.Get(), nullptr))) {
        connected = true;
        break;
      }
    }
    if (connected) {
      chain.push_back(c.clsid);
      HRESULT hr = RenderOutputs(f.Get(), depth + 1, chain);
      // The class leaves the chain once its subtree is done, so sibling branches may use it again.
      chain.pop_back();
      if (SUCCEEDED(hr)) return S_OK;
    }
    // A candidate that did not lead to a rendered chain is removed, which also disconnects it from
    // out.
    RemoveLocked(f.Get());
  }
  return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain) {
  // A direct connection is tried first, at every depth.
  if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
  // Example: out → A → B → in uses depths 0, 1 and 2; at kMaxRenderDepth only a direct connection
  // is tried.
  if (depth >= kMaxRenderDepth) return VFW_E_CANNOT_CONNECT;
  std::vector<CategoryEntry> candidates = ListCategory(CLSID_LegacyAmFilterCategory);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CategoryEntry& a, const CategoryEntry& b) { return a.merit > b.merit; });
  for (const CategoryEntry& c : candidates) {
    if (c.merit <= MERIT_DO_NOT_USE || c.clsid == CLSID_WMAsfReader) continue;
    if (std::find(chain.begin(), chain.end(), c.clsid) != chain.end()) continue;
    auto f = AddCandidate(c);
    if (!f) continue;
    bool ok = false;
    for (auto& fin : PinsOf(f.Get())) {
      if (DirectionOf(fin.Get()) != PINDIR_INPUT || FAILED(out->Connect(fin.Get(), nullptr))) continue;
      chain.push_back(c.clsid);
      for (auto& fout : PinsOf(f.Get())) {
        if (DirectionOf(fout.Get()) != PINDIR_OUTPUT || IsConnected(fout.Get())) continue;
        // Each free output of the candidate is tried as the new starting pin toward the same
        // target input.
        if (SUCCEEDED(ConnectVia(fout.Get(), in, depth + 1, chain))) {
          ok = true;
          break;
        }
      }
      chain.pop_back();
      // Only the first input that accepts out is explored; if none of its outputs reaches in, the
      // candidate is removed.
      break;
    }
    if (ok) return S_OK;
    RemoveLocked(f.Get());
  }
  return VFW_E_CANNOT_CONNECT;
}

}  // namespace media::detail
