// "ffdshow Audio Decoder": compressed audio ("In") to 16-bit PCM ("Out") with
// libavcodec and libswresample. Sound before the segment start is dropped.
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "../OutsideClasses.h"
#include "CodecDecoder.h"
#include "Decoders.h"

namespace ffdshow {

namespace {

using media::ComPtr;
using media::MediaType;

// Maps a WAVE format tag to a libavcodec decoder, using the bit depth where one tag covers several
// sample sizes. For example, tag 1 with 24 bits gives signed 24-bit PCM, and any width other than
// 8 or 24 gives 16-bit. Unknown tags give AV_CODEC_ID_NONE, which CheckInputType refuses.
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

class AudioDecoder final : public CodecDecoder {
 public:
  AudioDecoder() : CodecDecoder(CLSID_FfdshowAudioDecoder, u"In", u"Out") {}
  ~AudioDecoder() override { Close(); }

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    if (mt.majortype != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
    MediaType t(mt);
    const WAVEFORMATEX* wf = t.WaveFormat();
    if (!wf || wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec < 1000 || wf->nSamplesPerSec > 384000)
      return VFW_E_TYPE_NOT_ACCEPTED;
    // The subtype's FOURCC must equal the format tag, so the subtype and the format block name the
    // same codec.
    if (FourCCFromMediaSubtype(mt.subtype) != wf->wFormatTag) return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecID id = CodecOf(wf->wFormatTag, wf->wBitsPerSample);
    // The type is accepted only if the mapped decoder is also present in the linked libavcodec.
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
    // inType_ is stored before Close because Open reads it. Closing drops the codec and resampler,
    // so both are rebuilt for the new type.
    Close();
    if (Output()->IsConnected()) {
      MediaType out;
      if (GetOutputType(0, &out) == S_OK) ChangeOutputType(out);
    }
    return S_OK;
  }

  HRESULT Drain() override { return DrainCodec(); }

  void Reset() override {
    FlushCodec();
    next_ = AV_NOPTS_VALUE;
  }

  void StopStreaming() override { Reset(); }

 private:
  bool Open() override {
    const WAVEFORMATEX* wf = inType_.WaveFormat();
    if (!wf) return false;
    return OpenCodec(CodecOf(wf->wFormatTag, wf->wBitsPerSample), [&](AVCodecContext* ctx) {
      ctx->sample_rate = static_cast<int>(wf->nSamplesPerSec);
      av_channel_layout_default(&ctx->ch_layout, wf->nChannels);
      ctx->block_align = wf->nBlockAlign;
      ctx->bit_rate = static_cast<int64_t>(wf->nAvgBytesPerSec) * 8;
      ctx->bits_per_coded_sample = wf->wBitsPerSample;
      // The codec's extra data follows the WAVEFORMATEX. Its length is capped both by cbSize and
      // by the bytes the format block actually holds.
      SetExtradata(inType_->pbFormat + sizeof(WAVEFORMATEX),
                   std::min<size_t>(wf->cbSize, inType_->cbFormat - sizeof(WAVEFORMATEX)));
      // channels_ and rate_ are set with the codec they describe. The resampler's output layout
      // and the sample times depend on them.
      channels_ = wf->nChannels;
      rate_ = static_cast<int>(wf->nSamplesPerSec);
    });
  }

  // The sound's running time restarts at a discontinuity.
  void OnPacket(IMediaSample* in, AVPacket* packet) override {
    // Outside a discontinuity, next_ keeps running from the previous frame's end, so frames
    // without their own time follow on.
    if (packet->pts != AV_NOPTS_VALUE && (in->IsDiscontinuity() == S_OK || next_ == AV_NOPTS_VALUE))
      next_ = packet->pts;
  }

  void Close() {
    CloseCodec();
    swr_free(&swr_);
  }

  HRESULT OnFrame(AVFrame* f) override {
    if (f->nb_samples <= 0 || f->sample_rate <= 0) return S_OK;
    int64_t start = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : next_;
    if (start == AV_NOPTS_VALUE) start = 0;
    // Times are in 100 ns units. For example, 1024 samples at 48000 Hz last 1024*10000000/48000 =
    // 213333 units.
    int64_t end = start + static_cast<int64_t>(f->nb_samples) * 10000000 / f->sample_rate;
    next_ = end;
    // A frame ending at or before zero is dropped. A frame straddling zero is kept whole.
    if (end <= 0) return S_OK;  // before the segment start

    // The resampler is built from the first frame's layout, format and rate. If setup fails, that
    // frame is dropped and setup is tried again on the next one.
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
    // Room for the most samples the resampler may give, including any it buffered: samples times
    // channels times 2 bytes.
    long bytes = static_cast<long>(maxOut) * channels_ * 2;
    IMediaSample* out = CreateMediaSample(bytes);
    if (!out) return E_OUTOFMEMORY;
    // Attach takes over the reference from CreateMediaSample, so the sample is released on every
    // return path.
    ComPtr<IMediaSample> hold = ComPtr<IMediaSample>::Attach(out);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    uint8_t* outPlanes[1] = {dst};
    int got = swr_convert(swr_, outPlanes, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0) return S_OK;
    out->SetActualDataLength(static_cast<long>(got) * channels_ * 2);
    // The end time uses the converted sample count at the output rate, since resampling can hold
    // samples back.
    REFERENCE_TIME s = start, e = start + static_cast<int64_t>(got) * 10000000 / rate_;
    out->SetTime(&s, &e);
    out->SetSyncPoint(TRUE);
    return DeliverOutput(out);
  }

  MediaType inType_;
  SwrContext* swr_ = nullptr;
  int64_t next_ = AV_NOPTS_VALUE;
  int channels_ = 0, rate_ = 0;
};

}  // namespace

IUnknown* CreateAudioDecoder() { return static_cast<IBaseFilter*>(new AudioDecoder()); }

}  // namespace ffdshow
