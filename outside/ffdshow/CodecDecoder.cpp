/*
 * Runs one libavcodec decoder inside a transform filter. Transform first asks the subclass to Open
 * the codec, then copies each sample into a padded buffer and sends it. ReceiveFrames then pulls
 * every ready frame into the single reused frame_ and passes each to OnFrame. failed_ keeps a
 * refused codec from being retried until CloseCodec. DrainCodec ends the stream and then flushes
 * the codec so decoding can start again.
 */
#include "CodecDecoder.h"

#include <cstring>

namespace ffdshow {

bool CodecDecoder::OpenCodec(AVCodecID id, const std::function<void(AVCodecContext*)>& configure) {
  if (failed_) return false;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    failed_ = true;
    return false;
  }
  ctx_ = avcodec_alloc_context3(codec);
  // A failed allocation leaves failed_ unset, so the next sample tries again.
  if (!ctx_) return false;
  configure(ctx_);
  // Set after configure so 100-ns REFERENCE_TIME sample starts pass through as pts unchanged.
  ctx_->pkt_timebase = AVRational{1, 10000000};
  if (avcodec_open2(ctx_, codec, nullptr) < 0) {
    avcodec_free_context(&ctx_);
    failed_ = true;
    return false;
  }
  frame_ = av_frame_alloc();
  return frame_ != nullptr;
}

void CodecDecoder::SetExtradata(const BYTE* data, size_t size) {
  if (size == 0) return;
  ctx_->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (ctx_->extradata) {
    std::memcpy(ctx_->extradata, data, size);
    ctx_->extradata_size = static_cast<int>(size);
  }
}

void CodecDecoder::CloseCodec() {
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
  failed_ = false;
}

HRESULT CodecDecoder::Transform(IMediaSample* in) {
  if (!ctx_ && !Open()) return S_OK;  // undecodable: the frames are dropped
  BYTE* data = nullptr;
  in->GetPointer(&data);
  long len = in->GetActualDataLength();
  if (!data || len <= 0) return S_OK;
  // packet_ is reused, and resize leaves old bytes in place, so the padding is zeroed explicitly
  // below.
  packet_.resize(static_cast<size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(packet_.data(), data, static_cast<size_t>(len));
  std::memset(packet_.data() + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return E_OUTOFMEMORY;
  pkt->data = packet_.data();
  pkt->size = static_cast<int>(len);
  REFERENCE_TIME s = 0, e = 0;
  if (SUCCEEDED(in->GetTime(&s, &e))) pkt->pts = s;
  OnPacket(in, pkt);
  int rc = avcodec_send_packet(ctx_, pkt);
  av_packet_free(&pkt);
  if (rc < 0 && rc != AVERROR(EAGAIN)) return S_OK;  // a damaged frame is skipped
  return ReceiveFrames();
}

HRESULT CodecDecoder::DrainCodec() {
  if (!ctx_) return S_OK;
  avcodec_send_packet(ctx_, nullptr);
  HRESULT hr = ReceiveFrames();
  // After the null packet the codec accepts no input until it is flushed.
  avcodec_flush_buffers(ctx_);
  return hr;
}

HRESULT CodecDecoder::ReceiveFrames() {
  for (;;) {
    int rc = avcodec_receive_frame(ctx_, frame_);
    if (rc < 0) return S_OK;
    HRESULT hr = OnFrame(frame_);
    av_frame_unref(frame_);
    // Any result other than S_OK stops the loop, and the codec keeps the remaining frames.
    if (hr != S_OK) return hr;
  }
}

}  // namespace ffdshow
