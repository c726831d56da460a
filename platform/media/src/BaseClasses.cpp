// Filters, pins, enumerators, the transform filter and the renderer.
#include <media/BaseClasses.h>
#include <media/FailurePoints.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace media {

namespace {
std::atomic<long> g_liveObjects{0};
}

ComObjectBase::ComObjectBase() { ++g_liveObjects; }
ComObjectBase::~ComObjectBase() { --g_liveObjects; }

// The decremented count is kept in a local before deletion, because refs_ no longer exists once
// delete this has run. The caller gets 0 on the final release.
ULONG ComObjectBase::DoRelease() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Reports how many ComObjectBase objects exist at the moment of the call. The constructor and
// destructor above adjust the shared atomic counter, so objects made and destroyed on different
// threads are still counted.
long ComObjectBase::LiveObjects() { return g_liveObjects; }

// ---------------------------------------------------------------------------
// Enumerators

namespace {

// Enumerates a snapshot of a filter's pins taken when the enumerator is made. It holds a reference
// on the owner and on each listed pin for its whole life, so later pin changes in the filter don't
// show here.
class PinEnumerator final : public IEnumPins, public ComObjectBase {
 public:
  PinEnumerator(IBaseFilter* owner, std::vector<IPin*> pins, size_t pos = 0)
      : owner_(owner), pins_(std::move(pins)), pos_(pos) {
    owner_->AddRef();
    for (IPin* p : pins_) p->AddRef();
  }
  ~PinEnumerator() override {
    for (IPin* p : pins_) p->Release();
    owner_->Release();
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumPins) return GetInterface<IEnumPins>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  // Hands out up to count pins starting at pos_, each with a new reference the caller must
  // release. A null fetched is allowed only when count is 1. Example: with three pins, pos_ 2 and
  // count 2, it gives one pin, sets *fetched to 1 and returns S_FALSE.
  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < pins_.size()) {
      pins[n] = pins_[pos_++];
      pins[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Clamps at the end of the list. With 3 pins and pos_ 1, Skip(1) leaves pos_ at 2 and returns
  // S_OK, while Skip(5) leaves pos_ at 3 and returns S_FALSE.
  HRESULT Skip(ULONG count) override {
    pos_ = std::min(pins_.size(), pos_ + count);
    return pos_ < pins_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone copies the list and the position and takes its own references through the
  // constructor, so it advances independently of this enumerator.
  HRESULT Clone(IEnumPins** clone) override {
    if (!clone) return E_POINTER;
    *clone = new PinEnumerator(owner_, pins_, pos_);
    return S_OK;
  }

 private:
  IBaseFilter* owner_;
  std::vector<IPin*> pins_;
  size_t pos_;
};

// Owns copies of the media types listed when it was made. Unlike PinEnumerator, it holds no
// reference on the pin that created it.
class TypeEnumerator final : public IEnumMediaTypes, public ComObjectBase {
 public:
  TypeEnumerator(std::vector<MediaType> types, size_t pos = 0) : types_(std::move(types)), pos_(pos) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) return GetInterface<IEnumMediaTypes>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  // Each returned entry is a fresh allocation from CreateMediaType, which the caller frees with
  // DeleteMediaType. The loop stops at the first null allocation, and the count reports only the
  // filled entries.
  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && pos_ < types_.size()) {
      types[n] = CreateMediaType(&types_[pos_++].get());
      if (!types[n]) break;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    pos_ = std::min(types_.size(), pos_ + count);
    return pos_ < types_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMediaTypes** clone) override {
    if (!clone) return E_POINTER;
    *clone = new TypeEnumerator(types_, pos_);
    return S_OK;
  }

 private:
  std::vector<MediaType> types_;
  size_t pos_;
};

// A type counts as full only when major type, subtype and format type are all set. Anything less,
// including a null pointer, is handled as a partial type during negotiation.
bool IsFullType(const AM_MEDIA_TYPE* mt) {
  return mt && mt->majortype != GUID_NULL && mt->subtype != GUID_NULL && mt->formattype != GUID_NULL;
}

}  // namespace

// ---------------------------------------------------------------------------
// BasePin

BasePin::BasePin(BaseFilter* filter, const std::u16string& name, PIN_DIRECTION dir)
    : filter_(filter), name_(name), dir_(dir) {}

// Drops the reference on the peer that was taken when the connection was made.
BasePin::~BasePin() {
  if (peer_) peer_->Release();
}

HRESULT BasePin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) return GetInterface<IPin>(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Pins share their filter's reference count, so holding a pin keeps the whole filter alive and a
// pin is never freed apart from it.
ULONG BasePin::AddRef() { return filter_->AddRef(); }
ULONG BasePin::Release() { return filter_->Release(); }

// Connection state is read and written under pinLock_, so a streaming thread can query it while
// another thread connects or disconnects.
bool BasePin::IsConnected() const {
  std::lock_guard<std::mutex> lk(pinLock_);
  return peer_ != nullptr;
}

// The peer pointer is read under the lock and wrapped in a ComPtr for use after the lock is
// dropped.
ComPtr<IPin> BasePin::Peer() const {
  std::lock_guard<std::mutex> lk(pinLock_);
  return ComPtr<IPin>(peer_);
}

MediaType BasePin::CurrentType() const {
  std::lock_guard<std::mutex> lk(pinLock_);
  return mt_;
}

void BasePin::SetCurrentType(const MediaType& mt) {
  std::lock_guard<std::mutex> lk(pinLock_);
  mt_ = mt;
}

// Default hooks for derived pins: no types are offered, connection steps succeed and activation
// does nothing.
HRESULT BasePin::GetMediaType(int, MediaType*) { return S_FALSE; }
HRESULT BasePin::CompleteConnect(IPin*) { return S_OK; }
void BasePin::BreakConnect() {}
HRESULT BasePin::Active() { return S_OK; }
HRESULT BasePin::Inactive() { return S_OK; }

// Tries one concrete type. It checks the type locally, then records the peer and type before
// asking the receiver, so that CompleteConnect can read the current type. Every step is undone on
// failure.
HRESULT BasePin::TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
  if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  {
    std::lock_guard<std::mutex> lk(pinLock_);
    peer_ = receivePin;
    peer_->AddRef();
    mt_ = mt;
  }
  HRESULT hr = receivePin->ReceiveConnection(this, &mt);
  // If the receiver accepted but CompleteConnect fails, the receiver is told to disconnect, so
  // both ends return to unconnected.
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) return S_OK;
    receivePin->Disconnect();
  }
  std::lock_guard<std::mutex> lk(pinLock_);
  peer_->Release();
  peer_ = nullptr;
  mt_.Clear();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// A full type is tried on its own. Otherwise the partial type works as a filter: up to 64 of this
// pin's own types are tried first, then each type the receiver lists, and the first one that
// connects wins. The error of the last attempt is returned, or VFW_E_NO_ACCEPTABLE_TYPES if
// nothing matched.
HRESULT BasePin::AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  if (IsFullType(mt)) return TryConnect(receivePin, *mt);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  // Our own types first, then the receiver's.
  for (int i = 0; i < 64; ++i) {
    MediaType t;
    if (GetMediaType(i, &t) != S_OK) break;
    if (!MediaTypeMatchesPartial(t.get(), mt)) continue;
    HRESULT hr = TryConnect(receivePin, t.get());
    if (SUCCEEDED(hr)) return hr;
    last = hr;
  }
  IEnumMediaTypes* e = nullptr;
  if (SUCCEEDED(receivePin->EnumMediaTypes(&e)) && e) {
    AM_MEDIA_TYPE* t = nullptr;
    ULONG got = 0;
    // The receiver's types arrive one at a time, and each is freed right after its attempt,
    // whether or not it matched.
    while (e->Next(1, &t, &got) == S_OK && got == 1) {
      HRESULT hr = VFW_E_TYPE_NOT_ACCEPTED;
      if (MediaTypeMatchesPartial(*t, mt)) hr = TryConnect(receivePin, *t);
      DeleteMediaType(t);
      if (SUCCEEDED(hr)) {
        e->Release();
        return hr;
      }
      last = hr;
    }
    e->Release();
  }
  return last;
}

// Only an output pin of a stopped, unconnected filter starts a connection, and only toward a pin
// that reports itself as input. The state and direction checks come before any type work.
HRESULT BasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  if (!receivePin) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  PIN_DIRECTION d;
  if (FAILED(receivePin->QueryDirection(&d)) || d != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return AgreeMediaType(receivePin, mt);
}

// Input side of the handshake. The connector's type is taken as offered, not negotiated. On a
// failed CompleteConnect, BreakConnect runs before the peer is dropped, so derived cleanup can
// still see the peer.
HRESULT BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (!connector || !mt) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  PIN_DIRECTION d;
  if (FAILED(connector->QueryDirection(&d)) || d != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (CheckMediaType(*mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  {
    std::lock_guard<std::mutex> lk(pinLock_);
    peer_ = connector;
    peer_->AddRef();
    mt_ = *mt;
  }
  HRESULT hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    std::lock_guard<std::mutex> lk(pinLock_);
    peer_->Release();
    peer_ = nullptr;
    mt_.Clear();
  }
  return hr;
}

// BreakConnect runs while the peer is still recorded. The peer is then swapped out under the lock
// but released after it, so the release runs with pinLock_ free. An unconnected pin returns
// S_FALSE.
HRESULT BasePin::Disconnect() {
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!IsConnected()) return S_FALSE;
  BreakConnect();
  IPin* old;
  {
    std::lock_guard<std::mutex> lk(pinLock_);
    old = peer_;
    peer_ = nullptr;
    mt_.Clear();
  }
  if (old) old->Release();
  return S_OK;
}

// When unconnected, *pin receives the null peer_ before the error is returned.
HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::mutex> lk(pinLock_);
  *pin = peer_;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

// When unconnected, the output structure is zeroed so it holds no pointers the caller might free.
// Otherwise the caller owns the copy made by CopyMediaType.
HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  std::lock_guard<std::mutex> lk(pinLock_);
  if (!peer_) {
    std::memset(mt, 0, sizeof *mt);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(mt, &mt_.get());
}

// The returned filter carries a new reference that the caller must release.
HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = dir_;
  CopyName(info->achName, MAX_PIN_NAME, name_);
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

// The id is the pin name with its terminator, copied into task memory that the caller frees with
// CoTaskMemFree. FindPin matches against the same name.
HRESULT BasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name_.c_str(), (name_.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

HRESULT BasePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  return CheckMediaType(*mt) == S_OK ? S_OK : S_FALSE;
}

// The list is built once here, from GetMediaType index 0 upward until the first result that isn't
// S_OK, with at most 64 entries. Later type changes don't affect an enumerator already handed out.
HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  std::vector<MediaType> list;
  for (int i = 0; i < 64; ++i) {
    MediaType t;
    if (GetMediaType(i, &t) != S_OK) break;
    list.push_back(t);
  }
  *types = new TypeEnumerator(std::move(list));
  return S_OK;
}

HRESULT BasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT BasePin::EndOfStream() { return S_OK; }
HRESULT BasePin::BeginFlush() { return S_OK; }
HRESULT BasePin::EndFlush() { return S_OK; }

// Stores the segment only. Input pins clear their end-of-stream flag before calling this.
HRESULT BasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segStart_ = start;
  segStop_ = stop;
  segRate_ = rate;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Input and output pins

BaseInputPin::BaseInputPin(BaseFilter* filter, const std::u16string& name) : BasePin(filter, name, PINDIR_INPUT) {}

// Adds IMemInputPin on top of the base pin interfaces. Output pins ask for it in CompleteConnect
// to find where samples go.
HRESULT BaseInputPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface<IMemInputPin>(this, ppv);
  return BasePin::QueryInterface(riid, ppv);
}

HRESULT BaseInputPin::CheckMediaType(const AM_MEDIA_TYPE&) { return S_OK; }

// The checks run in order: while flushing, the sample is dropped with S_FALSE; a stopped filter is
// an error; samples after end of stream are rejected. A type carried by the sample becomes the
// current type once it passes CheckMediaType. Derived pins compare the type before and after this
// call to detect the change.
HRESULT BaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (flushing_) return S_FALSE;
  if (filter_->State() == State_Stopped) return VFW_E_WRONG_STATE;
  if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
  AM_MEDIA_TYPE* smt = nullptr;
  if (sample->GetMediaType(&smt) == S_OK && smt) {
    MediaType t(*smt);
    DeleteMediaType(smt);
    if (CheckMediaType(t.get()) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    SetCurrentType(t);
  }
  return S_OK;
}

// Stops at the first sample not accepted with S_OK and returns that result, and *processed counts
// only the samples before it. Example: 5 samples with flushing begun before the third give
// *processed 2 and S_FALSE.
HRESULT BaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  for (long i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT BaseInputPin::ReceiveCanBlock() { return S_FALSE; }

HRESULT BaseInputPin::BeginFlush() {
  flushing_ = true;
  return S_OK;
}

// End of stream is cleared as well, so the stream can resume with new samples after a flush.
HRESULT BaseInputPin::EndFlush() {
  flushing_ = false;
  endOfStream_ = false;
  return S_OK;
}

HRESULT BaseInputPin::EndOfStream() {
  if (flushing_) return S_FALSE;
  if (filter_->State() == State_Stopped) return VFW_E_WRONG_STATE;
  endOfStream_ = true;
  return S_OK;
}

HRESULT BaseInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  endOfStream_ = false;
  return BasePin::NewSegment(start, stop, rate);
}

// Called on the step from stopped to paused, so each run starts with clean flush and end-of-stream
// flags.
HRESULT BaseInputPin::Active() {
  flushing_ = false;
  endOfStream_ = false;
  return S_OK;
}

// Only end of stream is cleared here. A flush in progress stays flagged until EndFlush.
HRESULT BaseInputPin::Inactive() {
  endOfStream_ = false;
  return S_OK;
}

BaseOutputPin::BaseOutputPin(BaseFilter* filter, const std::u16string& name) : BasePin(filter, name, PINDIR_OUTPUT) {}

HRESULT BaseOutputPin::CheckMediaType(const AM_MEDIA_TYPE&) { return S_OK; }

// A peer without IMemInputPin can't take samples, so the connection fails. The pointer keeps the
// reference from QueryInterface until BreakConnect or a later connection replaces it.
HRESULT BaseOutputPin::CompleteConnect(IPin* peer) {
  IMemInputPin* in = nullptr;
  if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&in))) || !in) return E_NOINTERFACE;
  if (input_) input_->Release();
  input_ = in;
  return S_OK;
}

void BaseOutputPin::BreakConnect() {
  if (input_) {
    input_->Release();
    input_ = nullptr;
  }
}

// Samples go straight to the peer's IMemInputPin on the calling thread, so the result is whatever
// the downstream Receive returns.
HRESULT BaseOutputPin::Deliver(IMediaSample* sample) {
  if (!input_) return VFW_E_NOT_CONNECTED;
  return input_->Receive(sample);
}

// Stream control calls go to the peer's IPin rather than to its IMemInputPin.
HRESULT BaseOutputPin::DeliverEndOfStream() {
  ComPtr<IPin> p = Peer();
  return p ? p->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT BaseOutputPin::DeliverBeginFlush() {
  ComPtr<IPin> p = Peer();
  return p ? p->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT BaseOutputPin::DeliverEndFlush() {
  ComPtr<IPin> p = Peer();
  return p ? p->EndFlush() : VFW_E_NOT_CONNECTED;
}

// Records the segment on this pin as well before forwarding it downstream.
HRESULT BaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  BasePin::NewSegment(start, stop, rate);
  ComPtr<IPin> p = Peer();
  return p ? p->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---------------------------------------------------------------------------
// BaseFilter

BaseFilter::BaseFilter(const CLSID& clsid) : clsid_(clsid) {}

// Releases the reference taken in SetSyncSource.
BaseFilter::~BaseFilter() {
  if (clock_) clock_->Release();
}

// IMediaFilter is answered with the IBaseFilter pointer. IAMFilterMiscFlags is exposed only when
// GetMiscFlags reports a nonzero value.
HRESULT BaseFilter::QueryInterfaceImpl(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter || riid == IID_IMediaFilter)
    return GetInterface<IBaseFilter>(this, ppv);
  if (riid == IID_IAMFilterMiscFlags && GetMiscFlags() != 0) return GetInterface<IAMFilterMiscFlags>(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// Pins are deactivated under filterLock_, and only on a real change of state, so stopping a
// stopped filter does nothing.
HRESULT BaseFilter::Stop() {
  std::lock_guard<std::mutex> lk(filterLock_);
  if (state_ != State_Stopped) {
    state_ = State_Stopped;
    for (int i = 0; i < GetPinCount(); ++i)
      if (BasePin* p = GetPin(i)) p->Inactive();
  }
  return S_OK;
}

// Coming from stopped, each connected pin is activated first. If one fails, its error is returned
// and state_ is left unchanged.
HRESULT BaseFilter::Pause() {
  std::lock_guard<std::mutex> lk(filterLock_);
  if (state_ == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      BasePin* p = GetPin(i);
      if (p && p->IsConnected()) {
        HRESULT hr = p->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  state_ = State_Paused;
  return S_OK;
}

// A stopped filter goes through Pause first so its pins are activated. Pause is called before
// filterLock_ is taken because it locks the same non-recursive mutex. start is the reference time
// that stream time zero maps to.
HRESULT BaseFilter::Run(REFERENCE_TIME start) {
  if (state_ == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  std::lock_guard<std::mutex> lk(filterLock_);
  start_ = start;
  state_ = State_Running;
  return S_OK;
}

// The timeout is not used here because base filter transitions finish within the call.
// BaseRenderer overrides this method to wait for a cue.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

// The new clock is referenced before the old one is released, so setting the same clock again
// never drops its count to zero in between.
HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard<std::mutex> lk(filterLock_);
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::mutex> lk(filterLock_);
  *clock = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

// Returns 0 when no clock is set, or when GetTime leaves t untouched.
REFERENCE_TIME BaseFilter::ClockTime() const {
  REFERENCE_TIME t = 0;
  if (clock_) clock_->GetTime(&t);
  return t;
}

// Null slots from GetPin are skipped. The enumerator takes its own references.
HRESULT BaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  std::vector<IPin*> list;
  for (int i = 0; i < GetPinCount(); ++i)
    if (BasePin* p = GetPin(i)) list.push_back(p);
  *pins = new PinEnumerator(this, std::move(list));
  return S_OK;
}

// Compares the id with each pin name, the string QueryId hands out. The first match wins and is
// returned with a new reference.
HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  std::u16string want = ToU16(id);
  for (int i = 0; i < GetPinCount(); ++i) {
    BasePin* p = GetPin(i);
    if (p && p->Name() == want) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

// The graph is returned with a new reference, while the filter itself keeps only a plain pointer
// to it.
HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> lk(filterLock_);
  CopyName(info->achName, MAX_FILTER_NAME, name_);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

// A null graph means leaving the graph: the name and event sink are cleared. The sink's reference
// is dropped at once, so sink_ holds no reference of its own.
HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<std::mutex> lk(filterLock_);
  graph_ = graph;
  name_ = graph ? ToU16(name) : std::u16string();
  sink_ = nullptr;
  if (graph) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
      sink_ = sink;
      sink->Release();  // the graph outlives its membership
    }
  }
  return S_OK;
}

HRESULT BaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// The sink is copied under filterLock_ and called outside it, so a handler that calls back into
// the filter doesn't block on the lock.
void BaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink;
  {
    std::lock_guard<std::mutex> lk(filterLock_);
    sink = sink_;
  }
  if (sink) sink->Notify(code, param1, param2);
}

// ---------------------------------------------------------------------------
// TransformFilter

namespace {

// Input pin that hands type checks, connection completion and stream calls to the TransformFilter
// that owns it.
class TransformInputPin final : public BaseInputPin {
 public:
  TransformInputPin(TransformFilter* f, const std::u16string& name) : BaseInputPin(f, name), tf_(f) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return tf_->CheckInputType(mt); }
  // Runs after the base pin has recorded the type, so the filter sees the negotiated input type.
  HRESULT CompleteConnect(IPin* peer) override {
    MediaType mt = CurrentType();
    return tf_->InputTypeChanged(mt);
  }
  // The whole sample path runs under the filter's stream lock, which orders it against Stop, Drain
  // and Reset. A type carried by the sample is passed to InputTypeChanged before the sample is
  // transformed.
  HRESULT Receive(IMediaSample* sample) override {
    std::lock_guard<std::mutex> lk(tf_->StreamLock());
    MediaType before = CurrentType();
    HRESULT hr = BaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    MediaType after = CurrentType();
    if (!(after == before)) {
      hr = tf_->InputTypeChanged(after);
      if (FAILED(hr)) return hr;
    }
    return tf_->Receive(sample);
  }
  HRESULT EndOfStream() override {
    HRESULT hr = BaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    return tf_->EndOfStream();
  }
  // The pin is marked flushing before the flush goes downstream, so samples arriving meanwhile are
  // dropped.
  HRESULT BeginFlush() override {
    BaseInputPin::BeginFlush();
    return tf_->BeginFlush();
  }
  // The filter resets and forwards the end of flush while the pin still reports flushing. Only
  // after that does the pin accept samples again.
  HRESULT EndFlush() override {
    HRESULT hr = tf_->EndFlush();
    BaseInputPin::EndFlush();
    return hr;
  }
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    BaseInputPin::NewSegment(start, stop, rate);
    return tf_->NewSegment(start, stop, rate);
  }

 private:
  TransformFilter* tf_;
};

// Output types depend on the input. With the input unconnected, the pin offers no types and
// rejects every check.
class TransformOutputPin final : public BaseOutputPin {
 public:
  TransformOutputPin(TransformFilter* f, const std::u16string& name) : BaseOutputPin(f, name), tf_(f) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    if (!tf_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
    MediaType in = tf_->Input()->CurrentType();
    return tf_->CheckOutputType(in.get(), mt);
  }
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (!tf_->Input()->IsConnected()) return S_FALSE;
    return tf_->GetOutputType(index, mt);
  }

 private:
  TransformFilter* tf_;
};

}  // namespace

// Both pins are created here and owned by the filter. GetPin maps index 0 to the input pin and
// index 1 to the output pin.
TransformFilter::TransformFilter(const CLSID& clsid, const std::u16string& inName, const std::u16string& outName)
    : BaseFilter(clsid), input_(new TransformInputPin(this, inName)), output_(new TransformOutputPin(this, outName)) {}

TransformFilter::~TransformFilter() = default;

BasePin* TransformFilter::GetPin(int index) {
  if (index == 0) return input_.get();
  if (index == 1) return output_.get();
  return nullptr;
}

// By default, an output type is accepted if its major type, subtype and format type equal one of
// the first 64 types from GetOutputType. Format blocks are not compared, and the input type is not
// looked at.
HRESULT TransformFilter::CheckOutputType(const AM_MEDIA_TYPE&, const AM_MEDIA_TYPE& out) {
  for (int i = 0; i < 64; ++i) {
    MediaType t;
    if (GetOutputType(i, &t) != S_OK) break;
    if (t.get().majortype == out.majortype && t.get().subtype == out.subtype && t.get().formattype == out.formattype)
      return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Setting a type equal to the current one does nothing. Otherwise the next delivered sample
// carries the new type.
void TransformFilter::ChangeOutputType(const MediaType& mt) {
  if (output_->CurrentType() == mt) return;
  output_->SetCurrentType(mt);
  sendTypeChange_ = true;
}

// The pending type is attached only to the first sample delivered after the change.
HRESULT TransformFilter::DeliverOutput(IMediaSample* sample) {
  if (sendTypeChange_) {
    MediaType t = output_->CurrentType();
    sample->SetMediaType(&t.get());
    sendTypeChange_ = false;
  }
  return output_->Deliver(sample);
}

// The base stop runs first, so new samples see the stopped state. Taking the stream lock then
// waits for any sample in progress before Reset and StopStreaming run.
HRESULT TransformFilter::Stop() {
  BaseFilter::Stop();
  std::lock_guard<std::mutex> lk(streamLock_);
  Reset();
  if (streaming_) {
    StopStreaming();
    streaming_ = false;
  }
  return S_OK;
}

// Streaming starts only on the step out of stopped, and only with the input connected. If
// StartStreaming fails, the error is returned before the base Pause runs.
HRESULT TransformFilter::Pause() {
  if (state_ == State_Stopped) {
    std::lock_guard<std::mutex> lk(streamLock_);
    if (!streaming_ && input_->IsConnected()) {
      HRESULT hr = StartStreaming();
      if (FAILED(hr)) return hr;
      streaming_ = true;
    }
  }
  return BaseFilter::Pause();
}

// Checked again because the pin's flushing flag is set outside the stream lock and may change
// after the pin's own check.
HRESULT TransformFilter::Receive(IMediaSample* sample) {
  if (input_->IsFlushing()) return S_FALSE;
  return Transform(sample);
}

// Drain runs under the stream lock before end of stream goes downstream, so anything it delivers
// comes first.
HRESULT TransformFilter::EndOfStream() {
  {
    std::lock_guard<std::mutex> lk(streamLock_);
    Drain();
  }
  return output_->DeliverEndOfStream();
}

HRESULT TransformFilter::BeginFlush() { return output_->DeliverBeginFlush(); }

// Reset runs under the stream lock before the end of flush is forwarded, so no sample is
// mid-transform while state is cleared.
HRESULT TransformFilter::EndFlush() {
  {
    std::lock_guard<std::mutex> lk(streamLock_);
    Reset();
  }
  return output_->DeliverEndFlush();
}

HRESULT TransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return output_->DeliverNewSegment(start, stop, rate);
}

// ---------------------------------------------------------------------------
// BaseRenderer

namespace {

// Input pin that hands checks, type changes and stream calls to its renderer. Timing is controlled
// by the renderer's lock_, not by a stream lock.
class RendererInputPin final : public BaseInputPin {
 public:
  RendererInputPin(BaseRenderer* f, const std::u16string& name) : BaseInputPin(f, name), r_(f) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return r_->CheckMediaType(mt); }
  // Gives the renderer the type recorded for the new connection.
  HRESULT CompleteConnect(IPin*) override { return r_->SetMediaType(CurrentType()); }
  HRESULT Receive(IMediaSample* sample) override {
    MediaType before = CurrentType();
    HRESULT hr = BaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    MediaType after = CurrentType();
    if (!(after == before)) {
      hr = r_->SetMediaType(after);
      if (FAILED(hr)) return hr;
    }
    return r_->Receive(sample);
  }
  // The renderer's Receive waits for the clock or for a run, so delivering threads are told it can
  // block.
  HRESULT ReceiveCanBlock() override { return S_OK; }
  HRESULT EndOfStream() override {
    HRESULT hr = BaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    return r_->EndOfStream();
  }
  HRESULT BeginFlush() override {
    BaseInputPin::BeginFlush();
    return r_->BeginFlush();
  }
  HRESULT EndFlush() override {
    HRESULT hr = r_->EndFlush();
    BaseInputPin::EndFlush();
    return hr;
  }

 private:
  BaseRenderer* r_;
};

}  // namespace

BaseRenderer::BaseRenderer(const CLSID& clsid, const std::u16string& pinName)
    : BaseFilter(clsid), input_(new RendererInputPin(this, pinName)) {}

BaseRenderer::~BaseRenderer() = default;

// IID_BaseRenderer returns the object pointer itself, with a reference added. A null ppv falls
// through to the base, which returns E_POINTER.
HRESULT BaseRenderer::QueryInterfaceImpl(REFIID riid, void** ppv) {
  if (ppv && riid == IID_BaseRenderer) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return BaseFilter::QueryInterfaceImpl(riid, ppv);
}

// A renderer has a single pin, at index 0.
BasePin* BaseRenderer::GetPin(int index) { return index == 0 ? input_.get() : nullptr; }

// After the base stop, cue, end-of-stream and hold state are cleared and waiters are woken. A
// Receive blocked on the clock or on a cue then sees the stopped state and returns.
HRESULT BaseRenderer::Stop() {
  BaseFilter::Stop();
  std::lock_guard<std::mutex> lk(lock_);
  cued_ = false;
  eos_ = false;
  completeSent_ = false;
  heldAt_.reset();
  cv_.notify_all();
  return S_OK;
}

HRESULT BaseRenderer::Pause() {
  // The state changes under the lock, where the streaming thread decides to
  // present on the clock: what it presented was due by the time read here.
  std::lock_guard<std::mutex> lk(lock_);
  // The old state is read inside lock_, and filterLock_ is taken inside it by BaseFilter::Pause.
  FILTER_STATE old = state_;
  HRESULT hr = BaseFilter::Pause();
  if (FAILED(hr)) return hr;
  // From stopped, a renderer with nothing connected is cued at once, since no sample will arrive
  // to complete the pause.
  if (old == State_Stopped) {
    cued_ = !input_->IsConnected();
    eos_ = false;
    completeSent_ = false;
    flushing_ = false;
    heldAt_.reset();
  } else if (old == State_Running) {
    heldAt_ = ClockTime() - start_;
    cued_ = eos_ || !input_->IsConnected();
  }
  cv_.notify_all();
  return S_OK;
}

// Only moves the hold point forward, and only while paused from running. Moving it from 500 to 800
// makes a waiting sample at 700 due, so it is presented. A sample at 900 cues the pause again.
void BaseRenderer::HoldAt(REFERENCE_TIME streamTime) {
  std::lock_guard<std::mutex> lk(lock_);
  if (state_ != State_Paused || !heldAt_ || streamTime <= *heldAt_) return;
  heldAt_ = streamTime;
  // The sample held as the first after the earlier time is looked at again.
  cued_ = eos_ || !input_->IsConnected();
  cv_.notify_all();
}

// Dropping the hold and waking waiters puts held samples back on clock timing. An end of stream
// received while paused is reported here as EC_COMPLETE, once, outside lock_.
HRESULT BaseRenderer::Run(REFERENCE_TIME start) {
  if (state_ == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = BaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  std::unique_lock<std::mutex> lk(lock_);
  heldAt_.reset();
  cv_.notify_all();
  if (eos_ && !completeSent_) {
    completeSent_ = true;
    lk.unlock();
    OnEndOfStream();
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
  return S_OK;
}

// Paused but not cued means no sample has yet completed the pause. The call waits up to msTimeout
// for a cue or a state change, and returns VFW_S_STATE_INTERMEDIATE if neither happens. Running
// and stopped states return at once.
HRESULT BaseRenderer::GetState(DWORD msTimeout, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  std::unique_lock<std::mutex> lk(lock_);
  *state = state_;
  if (state_ != State_Paused || cued_) return S_OK;
  failpoints::PassHoldPoint(failpoints::HoldPoint::RendererCueWait);
  cv_.wait_for(lk, std::chrono::milliseconds(msTimeout), [&] { return cued_ || state_ != State_Paused; });
  *state = state_;
  return (state_ == State_Paused && !cued_) ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// The time is read before the lock is taken. A sample whose GetTime fails is untimed and is
// presented without waiting for the clock.
HRESULT BaseRenderer::Receive(IMediaSample* sample) {
  REFERENCE_TIME s = 0, e = 0;
  bool timed = SUCCEEDED(sample->GetTime(&s, &e));
  std::unique_lock<std::mutex> lk(lock_);
  bool shown = false;  // presented as the picture of a pause
  for (;;) {
    if (flushing_) return S_FALSE;
    FILTER_STATE st = state_;
    if (st == State_Stopped) return VFW_E_WRONG_STATE;
    if (st == State_Paused && heldAt_) {
      // Paused while running: a sample due by then is presented now (the
      // renderer was late for it) and the next may be too; the first one
      // after it completes the pause and waits for the run.
      if (shown) return S_OK;
      // An untimed sample, or one at or before heldAt_, was due before the pause and is presented
      // at once, outside lock_.
      if (!timed || s <= *heldAt_) {
        lk.unlock();
        DoRenderSample(sample);
        return S_OK;
      }
      // The first sample after heldAt_ completes the pause. It then waits until Run, Stop, a flush
      // or a later HoldAt wakes it.
      if (!cued_) {
        cued_ = true;
        cv_.notify_all();
      }
      cv_.wait(lk);
      continue;
    }
    if (st == State_Paused) {
      // Paused from stopped: the first sample is presented once as the still picture, which cues
      // the pause. Later it waits, and on Run it returns without a second presentation because
      // shown is set.
      if (!cued_ && !shown) {
        lk.unlock();
        DoRenderSample(sample);
        lk.lock();
        shown = true;
        cued_ = true;
        cv_.notify_all();
        continue;
      }
      cv_.wait(lk);
      continue;
    }
    // Running
    if (shown) return S_OK;
    // The due time is start_ plus the sample start. For example, start_ 1000 and s 400 make the
    // sample due at clock 1400.
    REFERENCE_TIME now = ClockTime();
    REFERENCE_TIME due = start_ + s;
    if (!timed || now >= due) {
      lk.unlock();
      DoRenderSample(sample);
      return S_OK;
    }
    // Reference time counts 100 ns units, hence the factor: 300 units left becomes a 30000 ns
    // wait. The loop rechecks all state after any wake, so a pause, stop or flush during the wait
    // takes effect.
    cv_.wait_for(lk, std::chrono::nanoseconds((due - now) * 100));
    if (ClockTime() >= due) {
      lk.unlock();
      failpoints::PassHoldPoint(failpoints::HoldPoint::RendererSampleDue);
      lk.lock();
    }
  }
}

// Marks the stream ended and cued, so a pending pause completes. EC_COMPLETE is sent once per
// stream, here when running or later from Run. completeSent_ stays set until Stop, a pause from
// stopped or EndFlush clears it.
HRESULT BaseRenderer::EndOfStream() {
  std::unique_lock<std::mutex> lk(lock_);
  if (flushing_ || state_ == State_Stopped) return S_FALSE;
  eos_ = true;
  cued_ = true;
  cv_.notify_all();
  if (state_ == State_Running && !completeSent_) {
    completeSent_ = true;
    lk.unlock();
    OnEndOfStream();
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
  return S_OK;
}

// Wakes every waiting Receive so it returns S_FALSE. Cue and hold state are kept until EndFlush.
HRESULT BaseRenderer::BeginFlush() {
  std::lock_guard<std::mutex> lk(lock_);
  flushing_ = true;
  eos_ = false;
  cv_.notify_all();
  return S_OK;
}

// Resets everything a new stream needs, including the hold. A paused renderer then presents the
// next sample as a still picture to cue the pause again.
HRESULT BaseRenderer::EndFlush() {
  std::lock_guard<std::mutex> lk(lock_);
  flushing_ = false;
  eos_ = false;
  completeSent_ = false;
  cued_ = false;
  heldAt_.reset();
  cv_.notify_all();
  return S_OK;
}

}  // namespace media
