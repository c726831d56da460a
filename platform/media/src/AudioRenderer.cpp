// "DirectSound Audio Renderer": plays PCM by the graph clock. With a sound
// device it writes to ALSA's default output; without one (or with CORVALEN_AUDIO
// set to "null") a null sink takes each buffer when its time comes, so that the
// stream keeps time and the end of the stream arrives when it would be heard.
//
// The worker thread owns the output. It takes what it needs under the
// renderer's lock (the chunk to write, the commands of Stop, Pause and Run, the
// volume) and calls the output with the lock free: a device that stalls holds
// up the worker alone, never Stop, Pause, Receive or the volume, nor the graph
// and the window that call them. A device error beyond a run-dry closes the
// device; the stream goes on by the clock as with no device, and the device is
// opened again at the first write a second later.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <alsa/asoundlib.h>

#include <QCoreApplication>

#include <media/FailurePoints.h>
#include <win/Handles.h>

#include "Internal.h"

namespace media::detail {

namespace {

using failpoints::SoundCall;

constexpr REFERENCE_TIME kMaxQueued = 10000000;  // 1 s of sound waits at most
constexpr REFERENCE_TIME kDeviceLead = 2000000;  // written 200 ms before its time
constexpr REFERENCE_TIME kLateDrop = 1000000;    // later than 100 ms: dropped
constexpr auto kReopenAfter = std::chrono::seconds(1);

// A sound output. Every call but Real answers 0 (a write: the
// bytes taken, 0 when the device buffer is full) or a negative ALSA error.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual long Write(const uint8_t* data, size_t size) = 0;
  // Ready again after a run-dry (-EPIPE) or a suspend (-ESTRPIPE); a device
  // still suspended answers 0 and is tried again at the next write.
  virtual int Recover(int error) = 0;
  // Drops what the device holds and makes it ready for the next write.
  virtual int Drop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual bool Real() const = 0;
};

class NullSink final : public Sink {
 public:
  long Write(const uint8_t*, size_t size) override { return static_cast<long>(size); }
  int Recover(int) override { return 0; }
  int Drop() override { return 0; }
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  bool Real() const override { return false; }
};

// ALSA's default output (through the sound server where ALSA's configuration
// sends it there), opened, written, paused and closed on the one thread that
// owns the sink: whatever the device holds, its client and the client's own
// thread among it, ends in the destructor, never after the sink. Nothing here
// waits: the device is opened non-blocking.
class AlsaSink final : public Sink {
 public:
  AlsaSink(int rate, int channels) : frameBytes_(static_cast<size_t>(channels) * 2) {
    QuietAlsaErrors();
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
  long Write(const uint8_t* data, size_t size) override {
    const size_t frames = size / frameBytes_;
    if (frames == 0) return static_cast<long>(size);  // no whole frame: nothing to play
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, frames);
    if (n == -EAGAIN) return 0;  // the buffer is full
    if (n < 0) return static_cast<long>(n);
    return static_cast<long>(static_cast<size_t>(n) * frameBytes_);
  }
  int Recover(int error) override {
    if (error == -ESTRPIPE) {
      int r = snd_pcm_resume(pcm_);
      if (r == 0 || r == -EAGAIN) return 0;  // resumed, or not yet
    }
    return snd_pcm_prepare(pcm_);
  }
  int Drop() override {
    int r = snd_pcm_drop(pcm_);
    return r < 0 ? r : snd_pcm_prepare(pcm_);
  }
  int Pause() override {
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return 0;
    if (snd_pcm_pause(pcm_, 1) < 0) return Drop();  // a device that cannot pause drops what it holds
    return 0;
  }
  int Resume() override {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) return snd_pcm_pause(pcm_, 0);
    return 0;
  }
  bool Real() const override { return true; }

 private:
  snd_pcm_t* pcm_ = nullptr;
  size_t frameBytes_;
};

// The output for a format: the null sink where asked for or where there is no
// application, else the device; null when the device does not open.
std::unique_ptr<Sink> OpenSink(int rate, int channels) {
  if (failpoints::SoundCallResult(SoundCall::Open) < 0) return nullptr;
  const char* mode = std::getenv("CORVALEN_AUDIO");
  if ((mode && std::strcmp(mode, "null") == 0) || !QCoreApplication::instance()) return std::make_unique<NullSink>();
  auto sink = std::make_unique<AlsaSink>(rate, channels);
  if (!sink->Ok()) return nullptr;
  return sink;
}

void CloseSink(std::unique_ptr<Sink>& sink) {
  if (!sink) return;
  failpoints::SoundCallResult(SoundCall::Close);
  sink.reset();
}

// A call to the output (not a write), the test's answer first.
int CallSink(Sink& sink, SoundCall call) {
  if (int r = failpoints::SoundCallResult(call); r < 0) return r;
  switch (call) {
    case SoundCall::Drop: return sink.Drop();
    case SoundCall::Pause: return sink.Pause();
    case SoundCall::Resume: return sink.Resume();
    default: return 0;
  }
}

// The linear factor of a volume in hundredths of a decibel (-10000 silent, 0 full).
double Gain(long volume) { return volume <= -10000 ? 0.0 : std::pow(10.0, static_cast<double>(volume) / 2000.0); }

// 16-bit samples scaled by gain (below 1) in place.
void Scale(std::vector<uint8_t>& pcm, double gain) {
  if (gain >= 1.0) return;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, pcm.data() + i, 2);
    v = static_cast<int16_t>(std::lround(v * gain));
    std::memcpy(pcm.data() + i, &v, 2);
  }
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
    DropStream();
    lastEnd_ = 0;  // the next stream's end is its own
    completeSent_ = false;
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
        TakeFront();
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
    DropStream();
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

  // Stop and flush (the lock held): what waits is thrown away, the chunk the
  // worker writes with it, and the device is told to drop what it holds.
  void DropStream() {
    queue_.clear();
    queued_ = 0;
    ++generation_;
    eos_ = false;
    dropDevice_ = true;
    cv_.notify_all();
  }

  // The first chunk waiting, taken out of the queue (the lock held).
  Chunk TakeFront() {
    Chunk c = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= c.end - c.start;
    cv_.notify_all();
    return c;
  }

  // The worker's own: the output and what it is writing. Touched by the worker
  // alone, with or without the lock.
  struct Output {
    std::unique_ptr<Sink> sink;
    bool paused = false;    // told to pause and not resumed since
    bool lost = false;      // the device failed: none until it opens again
    bool reported = false;  // the loss was logged (once until a write goes through)
    bool ranDry = false;    // the last write ran dry and nothing was taken since
    std::chrono::steady_clock::time_point reopenAt;
    std::optional<Chunk> chunk;  // being written
    uint64_t generation = 0;     // of the stream the chunk is from
    std::vector<uint8_t> bytes;  // of the write, the volume applied
  };

  // The device failed (the lock free): it is closed; the stream goes on by the
  // clock and the device is opened again at the first write a second later.
  static void Lose(Output& out) {
    CloseSink(out.sink);
    out.lost = true;
    out.paused = false;
    out.ranDry = false;
    out.reopenAt = std::chrono::steady_clock::now() + kReopenAfter;
    if (!out.reported) {
      out.reported = true;
      OutputDebugStringA("DirectSound Audio Renderer: the sound device failed; it is opened again in a second");
    }
  }

  // One write of the chunk (the lock free): the bytes taken, 0 when none were.
  static size_t Write(Output& out) {
    long n = failpoints::SoundCallResult(SoundCall::Write, out.bytes.data(), out.bytes.size());
    if (n >= 0) n = out.sink->Write(out.bytes.data(), out.bytes.size());
    if (n > 0) {
      out.ranDry = false;
      out.reported = false;
      return static_cast<size_t>(n);
    }
    if (n == 0 || n == -EINTR) return 0;
    // A run-dry (the stream paused or came late) or a suspended device: made
    // ready, written again next time. A device that runs dry again with nothing
    // taken since has failed.
    if ((n == -EPIPE && !out.ranDry) || n == -ESTRPIPE) {
      out.ranDry = n == -EPIPE;
      int r = failpoints::SoundCallResult(SoundCall::Recover);
      if (r >= 0) r = out.sink->Recover(static_cast<int>(n));
      if (r >= 0) return 0;
    }
    Lose(out);
    return 0;
  }

  void Work() {
    Output out;
    std::unique_lock<std::mutex> lk(m_);
    while (!quit_) {
      if (out.chunk && out.generation != generation_) out.chunk.reset();  // stopped or flushed
      if (formatChanged_) {
        formatChanged_ = false;
        const int rate = rate_, channels = channels_;
        lk.unlock();
        failpoints::PassHoldPoint(failpoints::HoldPoint::AudioSinkOpening);
        CloseSink(out.sink);
        out.sink = OpenSink(rate, channels);  // none: the stream is played by the clock
        out.paused = out.ranDry = false;
        // A device lost before is still looked for; one that never opened is not.
        if (out.lost && !out.sink)
          out.reopenAt = std::chrono::steady_clock::now() + kReopenAfter;
        else
          out.lost = false;
        lk.lock();
        // A quit or change told while the lock was free woke no one: the loop
        // looks at everything again before it waits.
        continue;
      }
      if (dropDevice_) {
        dropDevice_ = false;
        if (!out.sink) continue;
        lk.unlock();
        if (CallSink(*out.sink, SoundCall::Drop) < 0) Lose(out);
        out.paused = false;
        lk.lock();
        continue;
      }
      const FILTER_STATE st = state_;
      if (st == State_Paused && out.sink && !out.paused) {
        out.paused = true;
        lk.unlock();
        if (CallSink(*out.sink, SoundCall::Pause) < 0) Lose(out);
        lk.lock();
        continue;
      }
      if (st != State_Running) {
        // Nothing to play: every change of state, format or stream wakes the worker.
        failpoints::PassHoldPoint(failpoints::HoldPoint::AudioWorkerIdle);
        cv_.wait(lk);
        continue;
      }
      if (out.paused) {
        out.paused = false;
        if (!out.sink) continue;
        lk.unlock();
        if (CallSink(*out.sink, SoundCall::Resume) < 0) Lose(out);
        lk.lock();
        continue;
      }
      const REFERENCE_TIME now = StreamTime();
      // Late buffers are dropped so that sound follows the clock after a pause or seek.
      if (out.chunk && out.chunk->end < now - kLateDrop) out.chunk.reset();
      while (!queue_.empty() && queue_.front().end < now - kLateDrop) TakeFront();
      if (!out.chunk && !queue_.empty()) {
        const REFERENCE_TIME lead = (out.sink && out.sink->Real()) ? kDeviceLead : 0;
        const REFERENCE_TIME start = queue_.front().start;
        if (start > now + lead) {
          auto wait = std::chrono::nanoseconds((start - lead - now) * 100);
          cv_.wait_for(lk, std::min<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(20)));
          continue;
        }
        out.chunk = TakeFront();
        out.generation = generation_;
      }
      if (out.chunk) {
        if (!out.sink && out.lost && std::chrono::steady_clock::now() >= out.reopenAt) {
          const int rate = rate_, channels = channels_;
          lk.unlock();
          failpoints::PassHoldPoint(failpoints::HoldPoint::AudioSinkOpening);
          out.sink = OpenSink(rate, channels);
          if (out.sink)
            out.lost = false;
          else
            out.reopenAt = std::chrono::steady_clock::now() + kReopenAfter;
          lk.lock();
          continue;
        }
        if (!out.sink) {
          out.chunk.reset();  // no device: played by the clock, as it is due
          continue;
        }
        const double gain = Gain(volume_);
        lk.unlock();
        out.bytes.assign(out.chunk->pcm.begin() + static_cast<std::ptrdiff_t>(out.chunk->offset), out.chunk->pcm.end());
        Scale(out.bytes, gain);
        const size_t n = Write(out);
        lk.lock();
        if (out.generation != generation_) continue;  // stopped or flushed meanwhile
        if (n > 0) {
          out.chunk->offset += n;
          if (out.chunk->offset >= out.chunk->pcm.size()) out.chunk.reset();
          continue;
        }
        // The device buffer is full (or the device just went): written again shortly.
        if (out.sink) cv_.wait_for(lk, std::chrono::milliseconds(10));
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
    lk.unlock();
    CloseSink(out.sink);
  }

  std::unique_ptr<AudioInputPin> input_;
  std::thread worker_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Chunk> queue_;
  REFERENCE_TIME queued_ = 0;
  REFERENCE_TIME lastEnd_ = 0;
  uint64_t generation_ = 0;  // counts the streams thrown away (stop, flush)
  bool quit_ = false;
  bool flushing_ = false;
  bool eos_ = false;
  bool completeSent_ = false;
  bool dropDevice_ = false;
  bool formatChanged_ = false;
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
