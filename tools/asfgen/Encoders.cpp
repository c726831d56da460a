#include "Encoders.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "FrameStamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace asfgen {
namespace {

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

void Check(int code, const char* what) {
  if (code < 0) throw std::runtime_error(std::string(what) + ": " + AvError(code));
}

// Sends one frame (or the end, with null) and collects what the encoder gives back.
template <class Collect>
void Encode(AVCodecContext* ctx, AVFrame* frame, AVPacket* pkt, Collect collect) {
  Check(avcodec_send_frame(ctx, frame), "encoder refused a frame");
  for (;;) {
    const int r = avcodec_receive_packet(ctx, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "encoding failed");
    collect(pkt);
    av_packet_unref(pkt);
  }
}

// Tints of the four cameras (U, V).
constexpr int kTint[4][2] = {{150, 118}, {112, 138}, {120, 160}, {96, 122}};

// A road scene per camera: sky, a road with a moving dashed centre line, and the
// camera's tint; then the stamp.
void DrawPicture(AVFrame* f, const VideoSpec& spec, int frameIndex) {
  const int w = spec.width, h = spec.height;
  for (int y = 0; y < h; ++y) std::fill_n(f->data[0] + y * f->linesize[0], w, 16);
  for (int y = 0; y < (h + 1) / 2; ++y) {
    std::fill_n(f->data[1] + y * f->linesize[1], (w + 1) / 2, 128);
    std::fill_n(f->data[2] + y * f->linesize[2], (w + 1) / 2, 128);
  }
  if (spec.black) return;
  for (int cam = 1; cam <= spec.cameras; ++cam) {
    const framestamp::Rect q = framestamp::CameraRect(w, h, cam);
    const int horizon = q.h * 9 / 20;
    const int shift = frameIndex * (2 + cam);
    for (int y = 0; y < q.h; ++y) {
      std::uint8_t* row = f->data[0] + (q.y + y) * f->linesize[0] + q.x;
      if (y < horizon) {
        std::fill_n(row, q.w, static_cast<std::uint8_t>(170 - 50 * y / std::max(1, horizon)));
        continue;
      }
      const int depth = y - horizon;  // 0 at the horizon
      std::fill_n(row, q.w, static_cast<std::uint8_t>(60 + 30 * depth / std::max(1, q.h - horizon)));
      const int half = 1 + depth / 24;
      const bool dash = ((depth * 4 + shift * 3) / std::max(1, q.h / 8)) % 2 == 0;
      if (dash) std::fill_n(row + q.w / 2 - half, 2 * half, 200);
    }
    for (int y = q.y / 2; y < (q.y + q.h) / 2; ++y) {
      std::fill_n(f->data[1] + y * f->linesize[1] + q.x / 2, q.w / 2, kTint[cam - 1][0]);
      std::fill_n(f->data[2] + y * f->linesize[2] + q.x / 2, q.w / 2, kTint[cam - 1][1]);
    }
    framestamp::DrawStamp(f->data[0], f->linesize[0], f->data[1], f->data[2], f->linesize[1], w, h, cam, frameIndex);
  }
}

}  // namespace

std::vector<EncodedUnit> EncodeVideo(const VideoSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw std::runtime_error("libavcodec has no libx264 encoder");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw std::bad_alloc();
  ctx->width = spec.width;
  ctx->height = spec.height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = AVRational{1, spec.fps};
  ctx->framerate = AVRational{spec.fps, 1};
  ctx->gop_size = spec.fps;
  ctx->keyint_min = spec.fps;
  ctx->max_b_frames = 0;
  ctx->thread_count = 4;  // fixed, so that the output does not depend on the machine
  av_opt_set(ctx->priv_data, "preset", spec.preset.c_str(), 0);
  av_opt_set(ctx->priv_data, "crf", "23", 0);
  av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0:bframes=0", 0);
  Check(avcodec_open2(ctx.get(), codec, nullptr), "cannot open the H.264 encoder");

  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt) throw std::bad_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = spec.width;
  frame->height = spec.height;
  Check(av_frame_get_buffer(frame.get(), 0), "no memory for a picture");

  std::vector<EncodedUnit> out;
  out.reserve(spec.frames);
  auto collect = [&](AVPacket* p) {
    EncodedUnit u;
    u.data.assign(p->data, p->data + p->size);
    u.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    u.ptsMs = static_cast<std::uint32_t>(p->pts * 1000 / spec.fps);
    if (u.key) {
      // A key frame is told from a scrambled one by its leading 00 00 00 01.
      if (u.data.size() >= 3 && u.data[0] == 0 && u.data[1] == 0 && u.data[2] == 1) u.data.insert(u.data.begin(), 0);
      if (u.data.size() < 5 || u.data[0] != 0 || u.data[1] != 0 || u.data[2] != 0 || u.data[3] != 1)
        throw std::runtime_error("key frame without a leading start code");
    }
    out.push_back(std::move(u));
  };
  for (int i = 0; i < spec.frames; ++i) {
    Check(av_frame_make_writable(frame.get()), "picture not writable");
    DrawPicture(frame.get(), spec, i);
    frame->pts = i;
    // The recorder's GOP: the first frame of every second is a key frame.
    frame->pict_type = (i % spec.fps == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->key_frame = i % spec.fps == 0;
    Encode(ctx.get(), frame.get(), pkt.get(), collect);
  }
  Encode(ctx.get(), nullptr, pkt.get(), collect);
  if (static_cast<int>(out.size()) != spec.frames) throw std::runtime_error("the encoder lost frames");
  return out;
}

EncodedAudio EncodeAudio(const AudioSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  if (!codec) throw std::runtime_error("libavcodec has no WMA v2 encoder");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw std::bad_alloc();
  ctx->sample_rate = spec.sampleRate;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->bit_rate = 32000;
  ctx->time_base = AVRational{1, spec.sampleRate};
  ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  Check(avcodec_open2(ctx.get(), codec, nullptr), "cannot open the WMA v2 encoder");

  EncodedAudio result;
  result.format.formatTag = 0x0161;
  result.format.channels = 1;
  result.format.sampleRate = static_cast<std::uint32_t>(spec.sampleRate);
  result.format.bytesPerSecond = static_cast<std::uint32_t>(ctx->bit_rate / 8);
  result.format.blockAlign = static_cast<std::uint16_t>(ctx->block_align);
  result.format.bitsPerSample = 16;
  result.format.extra.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);

  const int frameSize = ctx->frame_size;
  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt) throw std::bad_alloc();
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = frameSize;
  frame->sample_rate = spec.sampleRate;
  Check(av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout), "channel layout");
  Check(av_frame_get_buffer(frame.get(), 0), "no memory for audio");

  std::int64_t packetIndex = 0;
  auto collect = [&](AVPacket* p) {
    EncodedUnit u;
    u.data.assign(p->data, p->data + p->size);
    u.key = true;
    u.ptsMs = static_cast<std::uint32_t>(packetIndex * frameSize * 1000 / spec.sampleRate);
    ++packetIndex;
    result.packets.push_back(std::move(u));
  };

  // A 1 kHz beep of 120 ms at the start of every second, soft and faded.
  const int beep = spec.sampleRate * 120 / 1000;
  const int fade = spec.sampleRate * 5 / 1000;
  for (std::int64_t s0 = 0; s0 < spec.samples; s0 += frameSize) {
    Check(av_frame_make_writable(frame.get()), "audio not writable");
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int k = 0; k < frameSize; ++k) {
      const std::int64_t n = s0 + k;
      const int inSecond = static_cast<int>(n % spec.sampleRate);
      float v = 0;
      if (!spec.silent && n < spec.samples && inSecond < beep) {
        double env = 0.08;
        if (inSecond < fade) env *= 0.5 - 0.5 * std::cos(3.14159265358979 * inSecond / fade);
        if (beep - inSecond < fade) env *= 0.5 - 0.5 * std::cos(3.14159265358979 * (beep - inSecond) / fade);
        v = static_cast<float>(env * std::sin(2 * 3.14159265358979 * 1000.0 * inSecond / spec.sampleRate));
      }
      samples[k] = v;
    }
    frame->pts = s0;
    Encode(ctx.get(), frame.get(), pkt.get(), collect);
  }
  Encode(ctx.get(), nullptr, pkt.get(), collect);
  return result;
}

void QuietCodecLogs() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace asfgen
