// "DirectSound Audio Renderer": plays PCM by the graph clock. With a sound
// device it writes to ALSA's default output; without one (or with CORVALEN_AUDIO
// set to "null") a null sink takes each buffer when its time comes, so that the
// stream keeps time and the end of the stream arrives when it would be heard.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <alsa/asoundlib.h>

#include <QCoreApplication>

#include <media/FailurePoints.h>

#include "Internal.h"

namespace media::detail {

namespace {

constexpr REFERENCE_TIME kMaxQueued = 10000000;  // 1 s of sound waits at most
constexpr REFERENCE_TIME kDeviceLead = 2000000;  // written 200 ms before its time
constexpr REFERENCE_TIME kLateDrop = 1000000;    // later than 100 ms: dropped

class Sink {
 public:
  virtual ~Sink() = default;
  // Bytes taken (may be fewer than offered when the device buffer is full).
  virtual size_t Write(const uint8_t* data, size_t size) = 0;
  virtual void SetVolume(double linear) = 0;
  virtual void Reset() = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual bool Real() const = 0;
};

class NullSink final : public Sink {
 public:
  size_t Write(const uint8_t*, size_t size) override { return size; }
  void SetVolume(double) override {}
  void Reset() override {}
  void Suspend() override {}
  void Resume() override {}
  bool Real() const override { return false; }
};

// ALSA's default output (through the sound server where ALSA's configuration
// sends it there), opened, written, paused and closed on the one thread that
// owns the sink: whatever the device holds, its client and the client's own
// thread among it, ends in the destructor, never after the sink.
class AlsaSink final : public Sink {
 public:
  AlsaSink(int rate, int channels) : frameBytes_(static_cast<size_t>(channels) * 2) {
    snd_lib_error_set_handler(&QuietAlsa);
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return;
    }
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Half a second of buffer; it plays from the first frame written, not once full.
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(channels),
                           static_cast<unsigned>(rate), 1, 500000) < 0 ||
        snd_pcm_sw_params_current(pcm_, sw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1) < 0 ||
        snd_pcm_sw_params(pcm_, sw) < 0) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
    }
  }
  ~AlsaSink() override {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  bool Ok() const { return pcm_ != nullptr; }
  size_t Write(const uint8_t* data, size_t size) override {
    const size_t frames = size / frameBytes_;
    if (frames == 0) return size;  // no whole frame: nothing to play
    const void* out = data;
    if (volume_ < 1.0) {
      scaled_.resize(frames * frameBytes_ / 2);
      for (size_t i = 0; i < scaled_.size(); ++i) {
        int16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        scaled_[i] = static_cast<int16_t>(std::lround(v * volume_));
      }
      out = scaled_.data();
    }
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, out, frames);
    if (n == -EAGAIN) return 0;  // the buffer is full
    if (n < 0) {
      // Run dry (the stream paused or ended) or suspended: ready again, written next time.
      snd_pcm_recover(pcm_, static_cast<int>(n), 1);
      return 0;
    }
    return static_cast<size_t>(n) * frameBytes_;
  }
  void SetVolume(double linear) override { volume_ = std::clamp(linear, 0.0, 1.0); }
  void Reset() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }
  void Suspend() override {
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return;
    if (snd_pcm_pause(pcm_, 1) < 0) Reset();  // a device that cannot pause drops what it holds
  }
  void Resume() override {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) snd_pcm_pause(pcm_, 0);
  }
  bool Real() const override { return true; }

 private:
  static void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

  snd_pcm_t* pcm_ = nullptr;
  size_t frameBytes_;
  double volume_ = 1.0;
  std::vector<int16_t> scaled_;
};

std::unique_ptr<Sink> OpenSink(int rate, int channels) {
  const char* mode = std::getenv("CORVALEN_AUDIO");
  if ((mode && std::strcmp(mode, "null") == 0) || !QCoreApplication::instance()) return std::make_unique<NullSink>();
  auto sink = std::make_unique<AlsaSink>(rate, channels);
  if (!sink->Ok()) return std::make_unique<NullSink>();
  return sink;
}

struct Chunk {
  REFERENCE_TIME start;
  REFERENCE_TIME end;
  std::vector<uint8_t> pcm;
  size_t offset = 0;
};

class AudioRenderer;

class AudioInputPin final : public BaseInputPin {
 public:
  AudioInputPin(AudioRenderer* r);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT CompleteConnect(IPin*) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  AudioRenderer* r_;
};

class AudioRenderer final : public BaseFilter, public IBasicAudio {
 public:
  AudioRenderer() : BaseFilter(CLSID_DSoundRender), input_(new AudioInputPin(this)) {
    worker_ = std::thread(&AudioRenderer::Work, this);
  }
  ~AudioRenderer() override {
    {
      std::lock_guard<std::mutex> lk(m_);
      quit_ = true;
      cv_.notify_all();
    }
    failpoints::PassHoldPoint(failpoints::HoldPoint::AudioWorkerToldToEnd);
    worker_.join();
  }

  MEDIA_COM_IUNKNOWN
  HRESULT QueryInterfaceImpl(REFIID riid, void** ppv) override {
    if (riid == IID_IBasicAudio) return GetInterface<IBasicAudio>(this, ppv);
    return BaseFilter::QueryInterfaceImpl(riid, ppv);
  }
  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  int GetPinCount() override { return 1; }
  BasePin* GetPin(int i) override { return i == 0 ? input_.get() : nullptr; }

  HRESULT Stop() override {
    BaseFilter::Stop();
    std::lock_guard<std::mutex> lk(m_);
    queue_.clear();
    queued_ = 0;
    lastEnd_ = 0;  // the next stream's end is its own
    eos_ = false;
    completeSent_ = false;
    resetDevice_ = true;
    cv_.notify_all();
    return S_OK;
  }
  HRESULT Pause() override {
    FILTER_STATE old = state_;
    HRESULT hr = BaseFilter::Pause();
    std::lock_guard<std::mutex> lk(m_);
    if (old == State_Stopped) {
      eos_ = false;
      completeSent_ = false;
      flushing_ = false;
    }
    cv_.notify_all();
    return hr;
  }
  HRESULT Run(REFERENCE_TIME start) override {
    HRESULT hr = BaseFilter::Run(start);
    std::lock_guard<std::mutex> lk(m_);
    cv_.notify_all();
    return hr;
  }

  // IBasicAudio
  HRESULT put_Volume(long v) override {
    if (v < -10000 || v > 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lk(m_);
    volume_ = v;
    volumeChanged_ = true;
    cv_.notify_all();
    return S_OK;
  }
  HRESULT get_Volume(long* v) override {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> lk(m_);
    *v = volume_;
    return S_OK;
  }
  HRESULT put_Balance(long b) override {
    if (b < -10000 || b > 10000) return E_INVALIDARG;
    std::lock_guard<std::mutex> lk(m_);
    balance_ = b;
    return S_OK;
  }
  HRESULT get_Balance(long* b) override {
    if (!b) return E_POINTER;
    std::lock_guard<std::mutex> lk(m_);
    *b = balance_;
    return S_OK;
  }

  // From the pin
  HRESULT SetFormat(const MediaType& mt) {
    const WAVEFORMATEX* wf = mt.WaveFormat();
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> lk(m_);
    rate_ = static_cast<int>(wf->nSamplesPerSec);
    channels_ = wf->nChannels;
    blockAlign_ = wf->nBlockAlign;
    formatChanged_ = true;
    cv_.notify_all();
    return S_OK;
  }

  HRESULT Receive(IMediaSample* sample) {
    REFERENCE_TIME s = 0, e = 0;
    HRESULT th = sample->GetTime(&s, &e);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long len = sample->GetActualDataLength();
    std::unique_lock<std::mutex> lk(m_);
    if (!data || len <= 0 || blockAlign_ == 0 || rate_ <= 0) return S_OK;
    REFERENCE_TIME dur = static_cast<REFERENCE_TIME>(len / blockAlign_) * 10000000 / rate_;
    if (FAILED(th)) s = lastEnd_;
    e = s + dur;
    if (e <= 0) return S_OK;  // before the segment start
    for (;;) {
      if (flushing_) return S_FALSE;
      if (state_ == State_Stopped) return VFW_E_WRONG_STATE;
      if (queued_ < kMaxQueued) break;
      // Paused, the stream is not held up here: a pause completes when the
      // pictures are cued, and a stream without pictures must still reach its end.
      if (state_ == State_Paused) {
        Pop();
        continue;
      }
      cv_.wait_for(lk, std::chrono::milliseconds(20));
    }
    Chunk c{s, e, std::vector<uint8_t>(data, data + len)};
    queue_.push_back(std::move(c));
    queued_ += dur;
    lastEnd_ = e;
    cv_.notify_all();
    return S_OK;
  }

  HRESULT EndOfStream() {
    std::lock_guard<std::mutex> lk(m_);
    if (flushing_ || state_ == State_Stopped) return S_FALSE;
    eos_ = true;
    cv_.notify_all();
    return S_OK;
  }

  HRESULT BeginFlush() {
    std::lock_guard<std::mutex> lk(m_);
    flushing_ = true;
    queue_.clear();
    queued_ = 0;
    eos_ = false;
    resetDevice_ = true;
    cv_.notify_all();
    return S_OK;
  }

  HRESULT EndFlush() {
    std::lock_guard<std::mutex> lk(m_);
    flushing_ = false;
    completeSent_ = false;
    lastEnd_ = 0;
    cv_.notify_all();
    return S_OK;
  }

 private:
  REFERENCE_TIME StreamTime() const { return ClockTime() - start_; }

  void Work() {
    std::unique_ptr<Sink> sink;
    bool suspended = false;
    std::unique_lock<std::mutex> lk(m_);
    while (!quit_) {
      if (formatChanged_ || (!sink && rate_ > 0)) {
        formatChanged_ = false;
        int rate = rate_, ch = channels_;
        lk.unlock();
        failpoints::PassHoldPoint(failpoints::HoldPoint::AudioSinkOpening);
        sink.reset();
        sink = OpenSink(rate, ch);
        lk.lock();
        volumeChanged_ = true;
        // A quit or change told while the lock was free woke no one: the loop
        // looks at everything again before it waits.
        continue;
      }
      if (sink && volumeChanged_) {
        volumeChanged_ = false;
        sink->SetVolume(volume_ <= -10000 ? 0.0 : std::pow(10.0, volume_ / 2000.0));
      }
      if (sink && resetDevice_) {
        resetDevice_ = false;
        sink->Reset();
      }
      FILTER_STATE st = state_;
      if (st != State_Running) {
        if (sink && !suspended && st == State_Paused) {
          sink->Suspend();
          suspended = true;
        }
        // Nothing to play: every change of state, format, volume or stream
        // wakes the worker.
        failpoints::PassHoldPoint(failpoints::HoldPoint::AudioWorkerIdle);
        cv_.wait(lk);
        continue;
      }
      if (sink && suspended) {
        sink->Resume();
        suspended = false;
      }
      REFERENCE_TIME now = StreamTime();
      // Late buffers are dropped so that sound follows the clock after a pause or seek.
      while (!queue_.empty() && queue_.front().end < now - kLateDrop) Pop();
      if (!queue_.empty()) {
        Chunk& c = queue_.front();
        REFERENCE_TIME lead = (sink && sink->Real()) ? kDeviceLead : 0;
        if (c.start <= now + lead) {
          if (sink) {
            size_t n = sink->Write(c.pcm.data() + c.offset, c.pcm.size() - c.offset);
            c.offset += n;
          } else {
            c.offset = c.pcm.size();
          }
          if (c.offset >= c.pcm.size()) {
            Pop();
            continue;
          }
          cv_.wait_for(lk, std::chrono::milliseconds(10));
          continue;
        }
        auto wait = std::chrono::nanoseconds((c.start - lead - now) * 100);
        cv_.wait_for(lk, std::min<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(20)));
        continue;
      }
      if (eos_ && !completeSent_ && now >= lastEnd_) {
        completeSent_ = true;
        lk.unlock();
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
        lk.lock();
        continue;
      }
      REFERENCE_TIME until = eos_ ? lastEnd_ - now : 200000;
      cv_.wait_for(lk, std::chrono::nanoseconds(std::clamp<REFERENCE_TIME>(until, 10000, 200000) * 100));
    }
  }

  void Pop() {
    queued_ -= queue_.front().end - queue_.front().start;
    queue_.pop_front();
    cv_.notify_all();
  }

  std::unique_ptr<AudioInputPin> input_;
  std::thread worker_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Chunk> queue_;
  REFERENCE_TIME queued_ = 0;
  REFERENCE_TIME lastEnd_ = 0;
  bool quit_ = false;
  bool flushing_ = false;
  bool eos_ = false;
  bool completeSent_ = false;
  bool resetDevice_ = false;
  bool formatChanged_ = false;
  bool volumeChanged_ = false;
  int rate_ = 0, channels_ = 0, blockAlign_ = 0;
  long volume_ = 0, balance_ = 0;
};

AudioInputPin::AudioInputPin(AudioRenderer* r) : BaseInputPin(r, u"Audio Input pin (rendered)"), r_(r) {}

HRESULT AudioInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  MediaType t(mt);
  const WAVEFORMATEX* wf = t.WaveFormat();
  if (!wf || wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 8 ||
      wf->nSamplesPerSec < 1000 || wf->nSamplesPerSec > 384000 || wf->nBlockAlign != wf->nChannels * 2)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioInputPin::CompleteConnect(IPin*) { return r_->SetFormat(CurrentType()); }

HRESULT AudioInputPin::Receive(IMediaSample* sample) {
  MediaType before = CurrentType();
  HRESULT hr = BaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  MediaType after = CurrentType();
  if (!(after == before)) r_->SetFormat(after);
  return r_->Receive(sample);
}

HRESULT AudioInputPin::EndOfStream() {
  HRESULT hr = BaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  return r_->EndOfStream();
}

HRESULT AudioInputPin::BeginFlush() {
  BaseInputPin::BeginFlush();
  return r_->BeginFlush();
}

HRESULT AudioInputPin::EndFlush() {
  HRESULT hr = r_->EndFlush();
  BaseInputPin::EndFlush();
  return hr;
}

}  // namespace

IUnknown* CreateAudioRenderer() { return static_cast<IBaseFilter*>(new AudioRenderer()); }

}  // namespace media::detail
