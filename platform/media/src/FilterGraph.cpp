// The filter graph manager: filters and their names, connections, the filter
// enumerator.
#include <algorithm>
#include <cstdio>

#include <media/FailurePoints.h>

#include "FilterGraph.h"

namespace media::detail {

// QueryPinInfo returns pFilter with a reference already added, so Attach adopts it without another
// AddRef. A failed query yields an empty pointer.
ComPtr<IBaseFilter> PinOwner(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return {};
  return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

// Each pin the enumerator hands out already carries a reference, which Attach adopts. The loop
// stops at the first call that is not S_OK with one pin. A filter whose EnumPins fails gives an
// empty list.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f) {
  std::vector<ComPtr<IPin>> pins;
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e)) || !e) return pins;
  IPin* p = nullptr;
  ULONG got = 0;
  while (e->Next(1, &p, &got) == S_OK && got == 1) pins.push_back(ComPtr<IPin>::Attach(p));
  e->Release();
  return pins;
}

PIN_DIRECTION DirectionOf(IPin* p) {
  // If QueryDirection does not write d, the pin is reported as an input.
  PIN_DIRECTION d = PINDIR_INPUT;
  p->QueryDirection(&d);
  return d;
}

bool IsConnected(IPin* p) {
  IPin* peer = nullptr;
  // ConnectedTo adds a reference to the peer. Only its presence matters here, so the reference is
  // dropped at once.
  if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
    peer->Release();
    return true;
  }
  return false;
}

bool IsRenderer(IBaseFilter* f) {
  IAMFilterMiscFlags* flags = nullptr;
  // A filter without IAMFilterMiscFlags counts as not a renderer.
  if (FAILED(f->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags))) || !flags) return false;
  bool r = (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
  flags->Release();
  return r;
}

bool FedFromSource(IPin* input, int depth) {
  // The depth cap of 2 * kMaxRenderDepth (12 steps upstream) ends the walk on very long or cyclic
  // chains, and the answer is then false.
  if (depth > 2 * kMaxRenderDepth) return false;
  IPin* peer = nullptr;
  if (FAILED(input->ConnectedTo(&peer)) || !peer) return false;
  auto up = PinOwner(peer);
  // The peer's reference can be dropped here because up holds its own reference to the owning
  // filter.
  peer->Release();
  if (!up) return false;
  bool anyInput = false;
  // One fed input is enough. Example: a renderer's input connects to a decoder, whose input
  // connects to a source with only outputs. At depth 1 the source has no inputs, so the source is
  // accepted and true comes back. If the decoder's input is free, ConnectedTo fails there, the
  // decoder did have an input, and the answer is false.
  for (auto& p : PinsOf(up.Get())) {
    if (DirectionOf(p.Get()) != PINDIR_INPUT) continue;
    anyInput = true;
    if (FedFromSource(p.Get(), depth + 1)) return true;
  }
  return !anyInput;  // a filter without inputs is a source
}

bool ReachedByAStream(IBaseFilter* renderer) {
  for (auto& p : PinsOf(renderer))
    if (DirectionOf(p.Get()) == PINDIR_INPUT && FedFromSource(p.Get())) return true;
  return false;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  // The failure point is checked before the lock and before any change, so an armed failure leaves
  // the graph untouched.
  if (HRESULT armed = media::failpoints::AddFilterResult(name); FAILED(armed)) return armed;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  for (auto& e : filters_)
    if (e.filter.Get() == filter) return VFW_E_DUPLICATE_NAME;
  std::u16string base = name && name[0] ? ToU16(name) : u"Filter";
  // Six characters are kept free for a " NNNN" suffix (five characters) and the terminator.
  if (base.size() >= MAX_FILTER_NAME - 6) base.resize(MAX_FILTER_NAME - 6);
  std::u16string unique = base;
  HRESULT result = S_OK;
  // Example: if "Decoder" and "Decoder 0001" are taken, n runs to 2 and the name becomes "Decoder
  // 0002". The call then returns the success code VFW_S_DUPLICATE_NAME instead of S_OK.
  for (int n = 1; NameTaken(unique) && n < 10000; ++n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, " %04d", n);
    unique = base + std::u16string(buf, buf + 5);
    result = VFW_S_DUPLICATE_NAME;
  }
  // The filter is told its graph and name before it is stored. A filter that refuses to join is
  // never listed.
  HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
  if (FAILED(hr)) return hr;
  filter->SetSyncSource(SystemClock());
  filters_.push_back({ComPtr<IBaseFilter>(filter), unique});
  return result;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  // Filters can only be removed while stopped; RemoveLocked does the disconnecting and detaching.
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  return RemoveLocked(filter);
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  std::u16string n = ToU16(name);
  // The match is exact against the stored name, which may carry a " NNNN" suffix that AddFilter
  // appended. The caller receives its own reference.
  for (auto& e : filters_)
    if (e.name == n) {
      *filter = e.filter.Get();
      (*filter)->AddRef();
      return S_OK;
    }
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
  if (!out || !in) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  // Both pins must belong to filters listed in this graph; PinOwner's temporary reference is
  // dropped at the end of the expression.
  if (!InGraph(PinOwner(out).Get()) || !InGraph(PinOwner(in).Get())) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return out->Connect(in, mt);
}

// Reconnecting is not supported.
HRESULT FilterGraph::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  // Only the given pin is told to disconnect; its peer keeps its side until it is disconnected
  // too.
  return pin->Disconnect();
}

HRESULT FilterGraph::SetDefaultSyncSource() {
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  // Every listed filter is set to the system clock, the same clock AddFilter assigns.
  for (auto& e : filters_) e.filter->SetSyncSource(SystemClock());
  return S_OK;
}

// A linear scan over filters_; callers hold ctl_.
bool FilterGraph::NameTaken(const std::u16string& n) const {
  for (auto& e : filters_)
    if (e.name == n) return true;
  return false;
}

bool FilterGraph::InGraph(IBaseFilter* f) const {
  if (!f) return false;
  for (auto& e : filters_)
    if (e.filter.Get() == f) return true;
  return false;
}

HRESULT FilterGraph::RemoveLocked(IBaseFilter* filter) {
  // The caller holds ctl_.
  auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.Get() == filter; });
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  // keep holds a reference so the filter stays alive after erase drops the list's reference, while
  // SetSyncSource and JoinFilterGraph are still called on it.
  ComPtr<IBaseFilter> keep = it->filter;
  for (auto& p : PinsOf(filter)) {
    IPin* peer = nullptr;
    if (SUCCEEDED(p->ConnectedTo(&peer)) && peer) {
      // Each connection is broken on both sides, peer first, so no pin in the graph is left
      // pointing at the removed filter.
      peer->Disconnect();
      peer->Release();
    }
    p->Disconnect();
  }
  filters_.erase(it);
  filter->SetSyncSource(nullptr);
  filter->JoinFilterGraph(nullptr, nullptr);
  return S_OK;
}

namespace {

// Holds a snapshot of the filter list with its own references, so adding or removing filters later
// does not change what an existing enumerator returns.
class FilterEnumerator final : public IEnumFilters, public ComObjectBase {
 public:
  FilterEnumerator(std::vector<ComPtr<IBaseFilter>> list, size_t pos = 0) : list_(std::move(list)), pos_(pos) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumFilters) return GetInterface<IEnumFilters>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }
  HRESULT Next(ULONG count, IBaseFilter** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    // Asking for more than one filter requires a place to report how many came back.
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < list_.size()) {
      // Each returned filter gets its own reference for the caller. Example: with 3 filters and
      // pos_ at 2, Next(2) returns one filter, sets fetched to 1 and gives S_FALSE.
      out[n] = list_[pos_++].Get();
      out[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Skipping clamps at the end. Example: with 3 filters and pos_ at 1, Skip(2) sets pos_ to 3
    // and returns S_FALSE, since no filter remains.
    pos_ = std::min(list_.size(), pos_ + count);
    return pos_ < list_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFilters** clone) override {
    if (!clone) return E_POINTER;
    *clone = new FilterEnumerator(list_, pos_);
    return S_OK;
  }

 private:
  std::vector<ComPtr<IBaseFilter>> list_;
  size_t pos_;
};

}  // namespace

HRESULT FilterGraph::EnumFilters(IEnumFilters** out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lk(ctl_);
  std::vector<ComPtr<IBaseFilter>> list;
  // The list is copied under the lock, so the enumerator never touches filters_ afterwards.
  for (auto& e : filters_) list.push_back(e.filter);
  *out = new FilterEnumerator(std::move(list));
  return S_OK;
}

// The cast selects the IGraphBuilder base among the several IUnknown-derived bases, so the
// returned IUnknown pointer is unambiguous.
IUnknown* CreateFilterGraph() { return static_cast<IGraphBuilder*>(new FilterGraph()); }

}  // namespace media::detail
