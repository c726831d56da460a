// "ffdshow Video Decoder": compressed video ("In") to planar I420 ("Out") with
// libavcodec. After a seek the frames before the segment start are decoded but
// only the last of them, the one on show at the start position, goes out.
#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "../OutsideClasses.h"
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
    case MAKEFOURCC('V', 'S', 'S', 'H'):
      return AV_CODEC_ID_H264;
    case MAKEFOURCC('M', 'J', 'P', 'G'):
      return AV_CODEC_ID_MJPEG;
    case MAKEFOURCC('X', 'V', 'I', 'D'):
    case MAKEFOURCC('x', 'v', 'i', 'd'):
    case MAKEFOURCC('D', 'I', 'V', 'X'):
    case MAKEFOURCC('d', 'i', 'v', 'x'):
    case MAKEFOURCC('D', 'X', '5', '0'):
    case MAKEFOURCC('F', 'M', 'P', '4'):
    case MAKEFOURCC('M', 'P', '4', 'V'):
    case MAKEFOURCC('m', 'p', '4', 'v'):
      return AV_CODEC_ID_MPEG4;
    case MAKEFOURCC('M', 'P', 'G', '2'):
      return AV_CODEC_ID_MPEG2VIDEO;
    case MAKEFOURCC('W', 'M', 'V', '1'):
      return AV_CODEC_ID_WMV1;
    case MAKEFOURCC('W', 'M', 'V', '2'):
      return AV_CODEC_ID_WMV2;
    case MAKEFOURCC('W', 'M', 'V', '3'):
      return AV_CODEC_ID_WMV3;
    default:
      return AV_CODEC_ID_NONE;
  }
}

bool InputSize(const MediaType& mt, int* w, int* h) {
  const VIDEOINFOHEADER* vih = mt.VideoInfo();
  if (!vih) return false;
  *w = vih->bmiHeader.biWidth;
  *h = std::abs(vih->bmiHeader.biHeight);
  return *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

int DecoderThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

class VideoDecoder final : public media::TransformFilter {
 public:
  VideoDecoder() : TransformFilter(CLSID_FfdshowVideoDecoder, u"In", u"Out") {}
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

  HRESULT Transform(IMediaSample* in) override {
    if (!ctx_ && !Open()) return S_OK;  // undecodable: the frames are dropped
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
    pkt->pts = SUCCEEDED(in->GetTime(&s, &e)) ? s : AV_NOPTS_VALUE;
    if (in->IsSyncPoint() == S_OK) pkt->flags |= AV_PKT_FLAG_KEY;
    int rc = avcodec_send_packet(ctx_, pkt);
    av_packet_free(&pkt);
    if (rc < 0 && rc != AVERROR(EAGAIN)) return S_OK;  // a damaged frame is skipped
    return ReceiveFrames();
  }

  HRESULT Drain() override {
    if (!ctx_) return DeliverHeld();
    avcodec_send_packet(ctx_, nullptr);
    HRESULT hr = ReceiveFrames();
    avcodec_flush_buffers(ctx_);
    if (hr == S_OK) hr = DeliverHeld();
    return hr;
  }

  void Reset() override {
    if (ctx_) avcodec_flush_buffers(ctx_);
    av_frame_free(&held_);
  }

  void StopStreaming() override { Reset(); }

 private:
  bool Open() {
    if (failed_) return false;
    AVCodecID id = CodecOf(inType_->subtype);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
      failed_ = true;
      return false;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return false;
    const VIDEOINFOHEADER* vih = inType_.VideoInfo();
    if (vih) {
      ctx_->width = vih->bmiHeader.biWidth;
      ctx_->height = std::abs(vih->bmiHeader.biHeight);
      ctx_->codec_tag = vih->bmiHeader.biCompression;
    }
    size_t extra = inType_->cbFormat > sizeof(VIDEOINFOHEADER) ? inType_->cbFormat - sizeof(VIDEOINFOHEADER) : 0;
    if (extra > 0 && extra < (1u << 20)) {
      ctx_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (ctx_->extradata) {
        std::memcpy(ctx_->extradata, inType_->pbFormat + sizeof(VIDEOINFOHEADER), extra);
        ctx_->extradata_size = static_cast<int>(extra);
      }
    }
    ctx_->pkt_timebase = AVRational{1, 10000000};
    ctx_->thread_count = DecoderThreads();
    ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
      avcodec_free_context(&ctx_);
      failed_ = true;
      return false;
    }
    frame_ = av_frame_alloc();
    return frame_ != nullptr;
  }

  void Close() {
    av_frame_free(&held_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
    failed_ = false;
  }

  void SetOutputSize(int w, int h) {
    MediaType cur = Output()->CurrentType();
    int cw = 0, ch = 0;
    if (InputSize(cur, &cw, &ch) && cw == w && ch == h) return;
    ChangeOutputType(media::MakeVideoType(MEDIASUBTYPE_I420, w, h, frameTime_));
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

  // Frames before the segment start are held back: only the last one goes out,
  // just before the first frame at or after the start.
  HRESULT OnFrame(AVFrame* f) {
    int64_t t = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (t == AV_NOPTS_VALUE) t = 0;
    if (t < 0) {
      av_frame_free(&held_);
      held_ = av_frame_clone(f);
      return S_OK;
    }
    if (t == 0) av_frame_free(&held_);
    HRESULT hr = DeliverHeld();
    if (hr != S_OK) return hr;
    return DeliverFrame(f, t);
  }

  HRESULT DeliverHeld() {
    if (!held_) return S_OK;
    AVFrame* h = held_;
    held_ = nullptr;
    int64_t t = h->best_effort_timestamp != AV_NOPTS_VALUE ? h->best_effort_timestamp : h->pts;
    HRESULT hr = DeliverFrame(h, t == AV_NOPTS_VALUE ? 0 : t);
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
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* held_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> packet_;
  bool failed_ = false;
};

}  // namespace

IUnknown* CreateVideoDecoder() { return static_cast<IBaseFilter*>(new VideoDecoder()); }

}  // namespace ffdshow
