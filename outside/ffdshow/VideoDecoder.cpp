// "ffdshow Video Decoder": compressed video ("In") to planar I420 ("Out") with
// libavcodec. After a seek the frames before the segment start are decoded but
// only the last of them, the one on show at the start position, goes out.
// Where the codec reorders frames (B-frames), a frame takes the earliest time
// of the samples sent and not yet given out: so the pictures come out at rising
// times whether a file stamps its samples with presentation times or, as the
// ffmpeg program's ASF writer does, with decoding times. A picture the codec
// cannot make whole after a seek still takes its time, and is not shown.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "../OutsideClasses.h"
#include "CodecDecoder.h"
#include "Decoders.h"

namespace ffdshow {

namespace {

using media::ComPtr;
using media::MediaType;

AVCodecID CodecOf(const GUID& subtype) {
  DWORD fourcc = FourCCFromMediaSubtype(subtype);
  if (!fourcc) return AV_CODEC_ID_NONE;
  switch (fourcc) {
    case MAKEFOURCC('H', '2', '6', '4'):
    case MAKEFOURCC('h', '2', '6', '4'):
    case MAKEFOURCC('X', '2', '6', '4'):
    case MAKEFOURCC('x', '2', '6', '4'):
    case MAKEFOURCC('A', 'V', 'C', '1'):
    case MAKEFOURCC('a', 'v', 'c', '1'):
    case MAKEFOURCC('D', 'A', 'V', 'C'):
    case MAKEFOURCC('V', 'S', 'S', 'H'): return AV_CODEC_ID_H264;
    case MAKEFOURCC('M', 'J', 'P', 'G'): return AV_CODEC_ID_MJPEG;
    case MAKEFOURCC('X', 'V', 'I', 'D'):
    case MAKEFOURCC('x', 'v', 'i', 'd'):
    case MAKEFOURCC('D', 'I', 'V', 'X'):
    case MAKEFOURCC('d', 'i', 'v', 'x'):
    case MAKEFOURCC('D', 'X', '5', '0'):
    case MAKEFOURCC('F', 'M', 'P', '4'):
    case MAKEFOURCC('M', 'P', '4', 'V'):
    case MAKEFOURCC('m', 'p', '4', 'v'): return AV_CODEC_ID_MPEG4;
    case MAKEFOURCC('M', 'P', 'G', '2'): return AV_CODEC_ID_MPEG2VIDEO;
    case MAKEFOURCC('W', 'M', 'V', '1'): return AV_CODEC_ID_WMV1;
    case MAKEFOURCC('W', 'M', 'V', '2'): return AV_CODEC_ID_WMV2;
    case MAKEFOURCC('W', 'M', 'V', '3'): return AV_CODEC_ID_WMV3;
    default: return AV_CODEC_ID_NONE;
  }
}

bool InputSize(const MediaType& mt, int* w, int* h) {
  const VIDEOINFOHEADER* vih = mt.VideoInfo();
  if (!vih) return false;
  *w = vih->bmiHeader.biWidth;
  *h = std::abs(vih->bmiHeader.biHeight);
  return *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

// Up to four threads; CORVALEN_DECODER_THREADS (1..16) sets the count, for
// measurements on a given number of cores.
int DecoderThreads() {
  if (const char* env = std::getenv("CORVALEN_DECODER_THREADS")) {
    const int n = std::atoi(env);
    if (n >= 1 && n <= 16) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

class VideoDecoder final : public CodecDecoder {
 public:
  VideoDecoder() : CodecDecoder(CLSID_FfdshowVideoDecoder, u"In", u"Out") {}
  ~VideoDecoder() override {
    Close();
    sws_freeContext(sws_);
  }

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    if (mt.majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecID id = CodecOf(mt.subtype);
    int w, h;
    if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(id) || !InputSize(MediaType(mt), &w, &h))
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT GetOutputType(int index, MediaType* mt) override {
    if (index != 0) return S_FALSE;
    MediaType in = Input()->CurrentType();
    int w, h;
    if (!InputSize(in, &w, &h)) return S_FALSE;
    *mt = media::MakeVideoType(MEDIASUBTYPE_I420, w, h, in.VideoInfo()->AvgTimePerFrame);
    return S_OK;
  }

  HRESULT CheckOutputType(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override {
    MediaType want;
    if (GetOutputType(0, &want) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    MediaType o(out);
    int w1, h1, w2, h2;
    if (out.majortype != MEDIATYPE_Video || out.subtype != MEDIASUBTYPE_I420 || !InputSize(want, &w1, &h1) ||
        !InputSize(o, &w2, &h2) || w1 != w2 || h1 != h2)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT InputTypeChanged(const MediaType& mt) override {
    inType_ = mt;
    Close();  // reopened with the new type on the next sample
    const VIDEOINFOHEADER* vih = mt.VideoInfo();
    frameTime_ = vih ? vih->AvgTimePerFrame : 0;
    int w, h;
    if (Output()->IsConnected() && InputSize(mt, &w, &h)) SetOutputSize(w, h);
    return S_OK;
  }

  HRESULT Drain() override {
    HRESULT hr = DrainCodec();
    if (hr == S_OK) hr = DeliverHeld();
    pending_.clear();
    return hr;
  }

  void Reset() override {
    FlushCodec();
    av_frame_free(&held_);
    pending_.clear();
  }

  void StopStreaming() override { Reset(); }

 private:
  bool Open() override {
    return OpenCodec(CodecOf(inType_->subtype), [this](AVCodecContext* ctx) {
      if (const VIDEOINFOHEADER* vih = inType_.VideoInfo()) {
        ctx->width = vih->bmiHeader.biWidth;
        ctx->height = std::abs(vih->bmiHeader.biHeight);
        ctx->codec_tag = vih->bmiHeader.biCompression;
      }
      size_t extra = inType_->cbFormat > sizeof(VIDEOINFOHEADER) ? inType_->cbFormat - sizeof(VIDEOINFOHEADER) : 0;
      if (extra < (1u << 20)) SetExtradata(inType_->pbFormat + sizeof(VIDEOINFOHEADER), extra);
      ctx->thread_count = DecoderThreads();
      ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      // Pictures that cannot be made whole come out too, marked, so that each
      // takes its sample's time (see OnFrame).
      ctx->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    });
  }

  void OnPacket(IMediaSample* in, AVPacket* packet) override {
    if (in->IsSyncPoint() == S_OK) packet->flags |= AV_PKT_FLAG_KEY;
    if (packet->pts != AV_NOPTS_VALUE) pending_.insert(packet->pts);
  }

  // The frame's time: its own sample's time, or the earliest pending one where
  // the codec reorders. The times used up leave the pending set.
  int64_t FrameTime(const AVFrame* f) {
    int64_t own = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ReorderDelay() > 0 && !pending_.empty()) {
      const int64_t t = *pending_.begin();
      pending_.erase(pending_.begin());
      return t;
    }
    if (own == AV_NOPTS_VALUE) return 0;
    pending_.erase(pending_.begin(), pending_.upper_bound(own));
    return own;
  }

  void Close() {
    av_frame_free(&held_);
    CloseCodec();
  }

  void SetOutputSize(int w, int h) {
    MediaType cur = Output()->CurrentType();
    int cw = 0, ch = 0;
    if (InputSize(cur, &cw, &ch) && cw == w && ch == h) return;
    ChangeOutputType(media::MakeVideoType(MEDIASUBTYPE_I420, w, h, frameTime_));
  }

  // Frames before the segment start are held back: only the last one goes out,
  // just before the first frame at or after the start. A picture the codec
  // could not make whole (one shown before the key frame a seek started at, of
  // an open GOP, whose references lie before it) takes its time and is not
  // shown: the pictures after it keep their own times.
  HRESULT OnFrame(AVFrame* f) override {
    const int64_t t = FrameTime(f);
    if (f->flags & AV_FRAME_FLAG_CORRUPT) return S_OK;
    if (t < 0) {
      av_frame_free(&held_);
      held_ = av_frame_clone(f);
      if (held_) held_->pts = t;
      return S_OK;
    }
    if (t == 0) av_frame_free(&held_);
    HRESULT hr = DeliverHeld();
    if (hr != S_OK) return hr;
    return DeliverFrame(f, t);
  }

  // The held frame carries its time in pts.
  HRESULT DeliverHeld() {
    if (!held_) return S_OK;
    AVFrame* h = held_;
    held_ = nullptr;
    HRESULT hr = DeliverFrame(h, h->pts);
    av_frame_free(&h);
    return hr;
  }

  HRESULT DeliverFrame(AVFrame* f, int64_t start) {
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0) return S_OK;
    SetOutputSize(w, h);
    long size = media::UncompressedFrameSize(MEDIASUBTYPE_I420, w, h);
    IMediaSample* out = CreateMediaSample(size);
    if (!out) return E_OUTOFMEMORY;
    ComPtr<IMediaSample> hold = ComPtr<IMediaSample>::Attach(out);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    uint8_t* planes[4];
    int strides[4];
    av_image_fill_arrays(planes, strides, dst, AV_PIX_FMT_YUV420P, w, h, 1);
    AVPixelFormat fmt = static_cast<AVPixelFormat>(f->format);
    if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
      av_image_copy(planes, strides, const_cast<const uint8_t**>(f->data), f->linesize, AV_PIX_FMT_YUV420P, w, h);
    } else {
      sws_ = sws_getCachedContext(sws_, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!sws_) return S_OK;
      sws_scale(sws_, f->data, f->linesize, 0, h, planes, strides);
    }
    REFERENCE_TIME s = start;
    REFERENCE_TIME e = s + (frameTime_ > 0 ? frameTime_ : 1);
    out->SetTime(&s, &e);
    out->SetSyncPoint(TRUE);
    out->SetActualDataLength(size);
    return DeliverOutput(out);
  }

  MediaType inType_;
  REFERENCE_TIME frameTime_ = 0;
  AVFrame* held_ = nullptr;
  std::multiset<int64_t> pending_;  // times of the samples sent, not yet given to a frame
  SwsContext* sws_ = nullptr;
};

}  // namespace

IUnknown* CreateVideoDecoder() { return static_cast<IBaseFilter*>(new VideoDecoder()); }

}  // namespace ffdshow
