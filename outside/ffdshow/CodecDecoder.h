// What the library's decoders share: a libavcodec context opened on the first
// sample of an input type, samples sent to it as padded packets, and the frames
// it gives back handed to the decoder one at a time.
#pragma once

#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <media/BaseClasses.h>

namespace ffdshow {

class CodecDecoder : public media::TransformFilter {
 public:
  using TransformFilter::TransformFilter;
  ~CodecDecoder() override { CloseCodec(); }

  // Sends the sample's bytes to the codec (opening it first) and hands out the
  // frames that come back. An undecodable type or a damaged frame is dropped.
  HRESULT Transform(IMediaSample* in) override;

 protected:
  // Opens the codec for the input type; false when it cannot be.
  virtual bool Open() = 0;
  // One decoded frame.
  virtual HRESULT OnFrame(AVFrame* frame) = 0;
  // A packet made from a sample, its start time already set, before it is sent.
  virtual void OnPacket(IMediaSample* in, AVPacket* packet) {}

  // Opens the decoder of id, set up by configure; a type no decoder takes (or
  // that libavcodec refuses) is not tried again until CloseCodec.
  bool OpenCodec(AVCodecID id, const std::function<void(AVCodecContext*)>& configure);
  // A copy of the codec's extra data (nothing for size 0).
  void SetExtradata(const BYTE* data, size_t size);
  void CloseCodec();
  // Sends the end of the stream and hands out the frames still held, then
  // readies the codec for more.
  HRESULT DrainCodec();
  void FlushCodec() {
    if (ctx_) avcodec_flush_buffers(ctx_);
  }
  // Frames the codec holds back to put them in presentation order (0 without
  // reordering).
  int ReorderDelay() const { return ctx_ ? ctx_->has_b_frames : 0; }

 private:
  HRESULT ReceiveFrames();

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<uint8_t> packet_;
  bool failed_ = false;
};

}  // namespace ffdshow
