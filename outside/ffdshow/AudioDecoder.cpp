// "ffdshow Audio Decoder": compressed audio ("In") to 16-bit PCM ("Out") with
// libavcodec and libswresample. Sound before the segment start is dropped.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "../OutsideClasses.h"
#include "Decoders.h"

namespace ffdshow {

namespace {

using media::ComPtr;
using media::MediaType;

AVCodecID CodecOf(WORD tag, WORD bits) {
  switch (tag) {
    case 0x0001: return bits == 8 ? AV_CODEC_ID_PCM_U8 : bits == 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S16LE;
    case 0x0002: return AV_CODEC_ID_ADPCM_MS;
    case 0x0003: return bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
    case 0x0006: return AV_CODEC_ID_PCM_ALAW;
    case 0x0007: return AV_CODEC_ID_PCM_MULAW;
    case 0x0011: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case 0x0050: return AV_CODEC_ID_MP2;
    case 0x0055: return AV_CODEC_ID_MP3;
    case 0x00FF:
    case 0x1610:
    case 0x706D: return AV_CODEC_ID_AAC;
    case 0x0160: return AV_CODEC_ID_WMAV1;
    case 0x0161: return AV_CODEC_ID_WMAV2;
    case 0x2000: return AV_CODEC_ID_AC3;
    default: return AV_CODEC_ID_NONE;
  }
}

class AudioDecoder final : public media::TransformFilter {
 public:
  AudioDecoder() : TransformFilter(CLSID_FfdshowAudioDecoder, u"In", u"Out") {}
  ~AudioDecoder() override { Close(); }

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    if (mt.majortype != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
    MediaType t(mt);
    const WAVEFORMATEX* wf = t.WaveFormat();
    if (!wf || wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec < 1000 || wf->nSamplesPerSec > 384000)
      return VFW_E_TYPE_NOT_ACCEPTED;
    if (FourCCFromMediaSubtype(mt.subtype) != wf->wFormatTag) return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecID id = CodecOf(wf->wFormatTag, wf->wBitsPerSample);
    if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(id)) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT GetOutputType(int index, MediaType* mt) override {
    if (index != 0) return S_FALSE;
    MediaType in = Input()->CurrentType();
    const WAVEFORMATEX* wf = in.WaveFormat();
    if (!wf) return S_FALSE;
    *mt = media::MakePcmType(wf->nChannels, static_cast<int>(wf->nSamplesPerSec), 16);
    return S_OK;
  }

  HRESULT InputTypeChanged(const MediaType& mt) override {
    inType_ = mt;
    Close();
    if (Output()->IsConnected()) {
      MediaType out;
      if (GetOutputType(0, &out) == S_OK) ChangeOutputType(out);
    }
    return S_OK;
  }

  HRESULT Transform(IMediaSample* in) override {
    if (!ctx_ && !Open()) return S_OK;
    BYTE* data = nullptr;
    in->GetPointer(&data);
    long len = in->GetActualDataLength();
    if (!data || len <= 0) return S_OK;
    packet_.resize(static_cast<size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(packet_.data(), data, static_cast<size_t>(len));
    std::memset(packet_.data() + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return E_OUTOFMEMORY;
    pkt->data = packet_.data();
    pkt->size = static_cast<int>(len);
    REFERENCE_TIME s = 0, e = 0;
    if (SUCCEEDED(in->GetTime(&s, &e))) {
      pkt->pts = s;
      if (in->IsDiscontinuity() == S_OK || next_ == AV_NOPTS_VALUE) next_ = s;
    }
    int rc = avcodec_send_packet(ctx_, pkt);
    av_packet_free(&pkt);
    if (rc < 0 && rc != AVERROR(EAGAIN)) return S_OK;
    return ReceiveFrames();
  }

  HRESULT Drain() override {
    if (!ctx_) return S_OK;
    avcodec_send_packet(ctx_, nullptr);
    HRESULT hr = ReceiveFrames();
    avcodec_flush_buffers(ctx_);
    return hr;
  }

  void Reset() override {
    if (ctx_) avcodec_flush_buffers(ctx_);
    next_ = AV_NOPTS_VALUE;
  }

  void StopStreaming() override { Reset(); }

 private:
  bool Open() {
    if (failed_) return false;
    const WAVEFORMATEX* wf = inType_.WaveFormat();
    if (!wf) return false;
    const AVCodec* codec = avcodec_find_decoder(CodecOf(wf->wFormatTag, wf->wBitsPerSample));
    if (!codec) {
      failed_ = true;
      return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return false;
    ctx_->sample_rate = static_cast<int>(wf->nSamplesPerSec);
    av_channel_layout_default(&ctx_->ch_layout, wf->nChannels);
    ctx_->block_align = wf->nBlockAlign;
    ctx_->bit_rate = static_cast<int64_t>(wf->nAvgBytesPerSec) * 8;
    ctx_->bits_per_coded_sample = wf->wBitsPerSample;
    size_t extra = std::min<size_t>(wf->cbSize, inType_->cbFormat - sizeof(WAVEFORMATEX));
    if (extra > 0) {
      ctx_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (ctx_->extradata) {
        std::memcpy(ctx_->extradata, inType_->pbFormat + sizeof(WAVEFORMATEX), extra);
        ctx_->extradata_size = static_cast<int>(extra);
      }
    }
    ctx_->pkt_timebase = AVRational{1, 10000000};
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      avcodec_free_context(&ctx_);
      failed_ = true;
      return false;
    }
    frame_ = av_frame_alloc();
    channels_ = wf->nChannels;
    rate_ = static_cast<int>(wf->nSamplesPerSec);
    return frame_ != nullptr;
  }

  void Close() {
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
    swr_free(&swr_);
    failed_ = false;
  }

  HRESULT ReceiveFrames() {
    for (;;) {
      int rc = avcodec_receive_frame(ctx_, frame_);
      if (rc < 0) return S_OK;
      HRESULT hr = OnFrame(frame_);
      av_frame_unref(frame_);
      if (hr != S_OK) return hr;
    }
  }

  HRESULT OnFrame(AVFrame* f) {
    if (f->nb_samples <= 0 || f->sample_rate <= 0) return S_OK;
    int64_t start = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : next_;
    if (start == AV_NOPTS_VALUE) start = 0;
    int64_t end = start + static_cast<int64_t>(f->nb_samples) * 10000000 / f->sample_rate;
    next_ = end;
    if (end <= 0) return S_OK;  // before the segment start

    if (!swr_) {
      AVChannelLayout outLayout;
      av_channel_layout_default(&outLayout, channels_);
      if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, rate_, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr_) < 0) {
        swr_free(&swr_);
        return S_OK;
      }
    }
    int maxOut = swr_get_out_samples(swr_, f->nb_samples);
    if (maxOut <= 0) return S_OK;
    long bytes = static_cast<long>(maxOut) * channels_ * 2;
    IMediaSample* out = CreateMediaSample(bytes);
    if (!out) return E_OUTOFMEMORY;
    ComPtr<IMediaSample> hold = ComPtr<IMediaSample>::Attach(out);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    uint8_t* outPlanes[1] = {dst};
    int got = swr_convert(swr_, outPlanes, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0) return S_OK;
    out->SetActualDataLength(static_cast<long>(got) * channels_ * 2);
    REFERENCE_TIME s = start, e = start + static_cast<int64_t>(got) * 10000000 / rate_;
    out->SetTime(&s, &e);
    out->SetSyncPoint(TRUE);
    return DeliverOutput(out);
  }

  MediaType inType_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  std::vector<uint8_t> packet_;
  int64_t next_ = AV_NOPTS_VALUE;
  int channels_ = 0, rate_ = 0;
  bool failed_ = false;
};

}  // namespace

IUnknown* CreateAudioDecoder() { return static_cast<IBaseFilter*>(new AudioDecoder()); }

}  // namespace ffdshow
