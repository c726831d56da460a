// Building blocks for filters: reference counting, a filter with named pins,
// input and output pins with type negotiation, a transform filter, and a
// renderer that presents samples by the graph clock.
//
// Filter libraries link these too (statically, with their symbols kept inside
// the library); they talk to the graph only through the interfaces of DShow.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <media/DShow.h>

namespace media {

// ---------------------------------------------------------------------------
// Small helpers

// Holds one reference; releases it when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller owns.
  static ComPtr Attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) {
      if (o.p_) o.p_->AddRef();
      Reset();
      p_ = o.p_;
    }
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held, then hands out the slot.
  T** Receive() {
    Reset();
    return &p_;
  }
  // Hands the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  template <class U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(r.Receive()));
    return r;
  }

 private:
  T* p_ = nullptr;
};

// The media type in an owning wrapper.
class MediaType {
 public:
  MediaType();
  MediaType(const AM_MEDIA_TYPE& mt);
  MediaType(const MediaType& o);
  MediaType& operator=(const MediaType& o);
  MediaType& operator=(const AM_MEDIA_TYPE& mt);
  ~MediaType();

  AM_MEDIA_TYPE& get() { return mt_; }
  const AM_MEDIA_TYPE& get() const { return mt_; }
  const AM_MEDIA_TYPE* operator->() const { return &mt_; }
  AM_MEDIA_TYPE* operator->() { return &mt_; }
  void Clear();
  // Replaces the format block with a copy of the given bytes.
  bool SetFormat(const void* data, size_t size);
  // The format block as a VIDEOINFOHEADER / WAVEFORMATEX, or nullptr when it is not one.
  const VIDEOINFOHEADER* VideoInfo() const;
  const WAVEFORMATEX* WaveFormat() const;
  // Same major, sub and format type and the same format bytes.
  bool operator==(const MediaType& o) const;

 private:
  AM_MEDIA_TYPE mt_;
};

// A partial type (null GUIDs are wildcards) matches a full one.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE* partial);

// Copies a UTF-16 name into a fixed array, cut to fit, zero-terminated.
void CopyName(WCHAR* dst, size_t capacity, const std::u16string& name);
// Length-limited UTF-16 comparison helpers.
std::u16string ToU16(LPCWSTR s);

// An uncompressed RGB32 or YUV 4:2:0 video type of the given size.
MediaType MakeVideoType(const GUID& subtype, int width, int height, REFERENCE_TIME avgTimePerFrame);
// A PCM type.
MediaType MakePcmType(int channels, int sampleRate, int bitsPerSample);
// Bytes of one frame of an uncompressed subtype (0 when not uncompressed).
long UncompressedFrameSize(const GUID& subtype, int width, int height);
bool IsUncompressedVideo(const GUID& subtype);

// ---------------------------------------------------------------------------
// Reference counting

class ComObjectBase {
 public:
  ComObjectBase();
  virtual ~ComObjectBase();
  ULONG DoAddRef() { return ++refs_; }
  ULONG DoRelease();
  // Live objects of this module (for DllCanUnloadNow).
  static long LiveObjects();

 protected:
  std::atomic<ULONG> refs_{1};
};

// Implements IUnknown for a class whose QueryInterface logic is QueryInterfaceImpl.
#define MEDIA_COM_IUNKNOWN                                                                           \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceImpl(riid, ppv); } \
  ULONG AddRef() override { return DoAddRef(); }                                                     \
  ULONG Release() override { return DoRelease(); }

// Hands out p as ppv with a reference.
template <class I>
HRESULT GetInterface(I* p, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = p;
  p->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------
// Filters and pins

class BaseFilter;

class BasePin : public IPin {
 public:
  BasePin(BaseFilter* filter, const std::u16string& name, PIN_DIRECTION dir);
  virtual ~BasePin();

  // IUnknown: pins live inside their filter and share its count.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IPin
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // For the filter and derived pins
  const std::u16string& Name() const { return name_; }
  PIN_DIRECTION Direction() const { return dir_; }
  bool IsConnected() const;
  ComPtr<IPin> Peer() const;
  MediaType CurrentType() const;
  void SetCurrentType(const MediaType& mt);
  BaseFilter* Filter() const { return filter_; }

  // S_OK when the pin can take mt.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
  // The pin's preferred types, from 0; S_FALSE past the last.
  virtual HRESULT GetMediaType(int index, MediaType* mt);
  // Called once a connection is made (after the type was agreed).
  virtual HRESULT CompleteConnect(IPin* peer);
  virtual void BreakConnect();
  // Streaming starts (the filter leaves the stopped state) and ends.
  virtual HRESULT Active();
  virtual HRESULT Inactive();

 protected:
  HRESULT TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt);
  HRESULT AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* mt);

  BaseFilter* filter_;
  std::u16string name_;
  PIN_DIRECTION dir_;
  mutable std::mutex pinLock_;
  IPin* peer_ = nullptr;  // referenced
  MediaType mt_;
  REFERENCE_TIME segStart_ = 0;
  REFERENCE_TIME segStop_ = 0;
  double segRate_ = 1.0;
};

class BaseInputPin : public BasePin, public IMemInputPin {
 public:
  BaseInputPin(BaseFilter* filter, const std::u16string& name);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IMemInputPin: checks the state, takes a format change carried by the
  // sample, then hands the sample to the filter.
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  HRESULT ReceiveCanBlock() override;

  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT EndOfStream() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;

  bool IsFlushing() const { return flushing_; }

 protected:
  std::atomic<bool> flushing_{false};
  std::atomic<bool> endOfStream_{false};
};

class BaseOutputPin : public BasePin {
 public:
  BaseOutputPin(BaseFilter* filter, const std::u16string& name);

  HRESULT CompleteConnect(IPin* peer) override;
  void BreakConnect() override;
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;

  // Downstream calls; VFW_E_NOT_CONNECTED when nothing is connected.
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 protected:
  IMemInputPin* input_ = nullptr;  // referenced while connected
};

class BaseFilter : public IBaseFilter, public IAMFilterMiscFlags, public ComObjectBase {
 public:
  BaseFilter(const CLSID& clsid);
  ~BaseFilter() override;

  MEDIA_COM_IUNKNOWN
  virtual HRESULT QueryInterfaceImpl(REFIID riid, void** ppv);

  // IMediaFilter
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT QueryVendorInfo(LPWSTR* info) override;
  // IAMFilterMiscFlags
  ULONG GetMiscFlags() override { return 0; }

  virtual int GetPinCount() = 0;
  virtual BasePin* GetPin(int index) = 0;

  FILTER_STATE State() const { return state_; }
  // The clock's time now (0 without a clock).
  REFERENCE_TIME ClockTime() const;

 protected:
  // Sends an event to the graph's event sink (ignored outside a graph).
  void NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  CLSID clsid_;
  std::mutex filterLock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  std::atomic<REFERENCE_TIME> start_{0};
  IReferenceClock* clock_ = nullptr;  // referenced
  IFilterGraph* graph_ = nullptr;     // not referenced: the graph holds the filter
  IMediaEventSink* sink_ = nullptr;   // not referenced
  std::u16string name_;
};

// ---------------------------------------------------------------------------
// Transform filter: one input, one output, running in the caller's thread.

class TransformFilter : public BaseFilter {
 public:
  TransformFilter(const CLSID& clsid, const std::u16string& inName, const std::u16string& outName);
  ~TransformFilter() override;

  int GetPinCount() override { return 2; }
  BasePin* GetPin(int index) override;

  HRESULT Stop() override;
  HRESULT Pause() override;

  // Derived filters
  virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) = 0;
  virtual HRESULT CheckOutputType(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out);
  // Output types offered for the connected input type, from 0; S_FALSE past the last.
  virtual HRESULT GetOutputType(int index, MediaType* mt) = 0;
  // One input sample: deliver zero or more output samples with Output()->Deliver.
  virtual HRESULT Transform(IMediaSample* in) = 0;
  // The input's type changed (a new connection or a type carried by a sample).
  virtual HRESULT InputTypeChanged(const MediaType& mt) { return S_OK; }
  // Streaming ends: deliver what is held back. Called before EndOfStream goes downstream.
  virtual HRESULT Drain() { return S_OK; }
  // Throw away what is held (flush, stop).
  virtual void Reset() {}
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual void StopStreaming() {}

  BaseInputPin* Input() { return input_.get(); }
  BaseOutputPin* Output() { return output_.get(); }

  // Called by the pins
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  std::mutex& StreamLock() { return streamLock_; }

 protected:
  std::unique_ptr<BaseInputPin> input_;
  std::unique_ptr<BaseOutputPin> output_;
  std::mutex streamLock_;
  bool streaming_ = false;

  // The output takes the type mt when it differs from the current one; the
  // next sample delivered carries it.
  void ChangeOutputType(const MediaType& mt);
  // Delivers a sample downstream, with the output's type after a change.
  HRESULT DeliverOutput(IMediaSample* sample);

 private:
  // A type carried by the next output sample (after an output type change).
  bool sendTypeChange_ = false;
};

// ---------------------------------------------------------------------------
// Renderer: one input pin; presents each sample at its start time on the
// graph clock. Paused from stopped or after a flush, it shows the first sample
// and holds it. Paused while running, it holds the stream at the stream time of
// the pause: samples due by then that it was late for are presented at once,
// so that the picture on show is the last one at or before that time, and the
// first sample after it is held. The pause is complete when its picture is on
// show or the end of the stream arrived. At the end of the stream while
// running it sends EC_COMPLETE once.

// Answered by a BaseRenderer with itself (one reference), for the graph.
constexpr IID IID_BaseRenderer = MakeGuid("87A468CD-E341-4A3B-956C-A7FCBAE24FC8");

class BaseRenderer : public BaseFilter {
 public:
  BaseRenderer(const CLSID& clsid, const std::u16string& pinName);
  ~BaseRenderer() override;

  HRESULT QueryInterfaceImpl(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  BasePin* GetPin(int index) override;
  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
  // Paused while running: moves the time held on to streamTime when that is
  // later (the graph's position, read after its renderers paused).
  void HoldAt(REFERENCE_TIME streamTime);

  // Derived renderers
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
  virtual HRESULT SetMediaType(const MediaType& mt) { return S_OK; }
  // Present one sample (called with no lock held).
  virtual void DoRenderSample(IMediaSample* sample) = 0;
  // The end of the stream was reached while running (before EC_COMPLETE).
  virtual void OnEndOfStream() {}

  // Called by the pin
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  BaseInputPin* Input() { return input_.get(); }

 protected:
  std::unique_ptr<BaseInputPin> input_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool flushing_ = false;
  bool cued_ = false;  // paused with a sample on show or at the end
  bool eos_ = false;   // end of stream received
  bool completeSent_ = false;
  // Paused while running: the stream time held (none when paused from stopped
  // or after a flush, whose picture is the first sample).
  std::optional<REFERENCE_TIME> heldAt_;
};

// ---------------------------------------------------------------------------
// Source filter: output pins with fixed types and one streaming thread that
// pushes samples downstream. Seeking while paused or running flushes the
// stream and starts it again at the new position; times on the samples are
// relative to that position (negative before it).

class SourceOutputPin : public BaseOutputPin {
 public:
  SourceOutputPin(BaseFilter* filter, const std::u16string& name, std::vector<MediaType> types);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT GetMediaType(int index, MediaType* mt) override;

 private:
  std::vector<MediaType> types_;
};

class SourceFilter : public BaseFilter, public IMediaSeeking {
 public:
  explicit SourceFilter(const CLSID& clsid);
  ~SourceFilter() override;

  MEDIA_COM_IUNKNOWN
  HRESULT QueryInterfaceImpl(REFIID riid, void** ppv) override;
  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  BasePin* GetPin(int index) override;

  HRESULT Stop() override;
  HRESULT Pause() override;

  // IMediaSeeking (positions in 100-ns units)
  HRESULT GetCapabilities(DWORD* caps) override;
  HRESULT CheckCapabilities(DWORD* caps) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

 protected:
  // The streaming thread's work: push samples for [start, stop] with
  // Deliver; return when done or when ShouldStop(). End of stream is sent after.
  virtual void StreamLoop(LONGLONG start, LONGLONG stop) = 0;
  bool ShouldStop() const { return stopFlag_; }
  // Delivers to output pin `index` if connected; a failure (flushing, stopped,
  // rejected) asks the loop to end.
  HRESULT Deliver(int index, IMediaSample* sample);
  bool PinConnected(int index);

  void AddPin(const std::u16string& name, std::vector<MediaType> types);
  void SetDuration(LONGLONG duration);
  // Ends the streaming thread; a derived source calls it first in its destructor,
  // while what the thread uses still exists.
  void EndStreaming() { StopThread(false); }

 private:
  void StartThread();
  void StopThread(bool flush);
  void ThreadMain(LONGLONG start, LONGLONG stop);

  std::vector<std::unique_ptr<SourceOutputPin>> pins_;
  std::mutex seekLock_;
  std::thread thread_;
  std::atomic<bool> stopFlag_{false};
  LONGLONG duration_ = 0;
  LONGLONG start_ = 0;
  LONGLONG stop_ = 0;
};

}  // namespace media
