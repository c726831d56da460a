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

// The libav free functions take a pointer to the pointer, so each deleter hands them the address
// of its own copy.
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

// Only negative codes are errors; libav returns zero or a positive count on success.
void Check(int code, const char* what) {
  if (code < 0) throw std::runtime_error(std::string(what) + ": " + AvError(code));
}

// Sends one frame (or the end, with null) and collects what the encoder gives back.
template <class Collect>
void Encode(AVCodecContext* ctx, AVFrame* frame, AVPacket* pkt, Collect collect) {
  Check(avcodec_send_frame(ctx, frame), "encoder refused a frame");
  for (;;) {
    // The loop drains packets until EAGAIN, meaning the encoder wants more input, or EOF, meaning
    // it has given everything back after the null flush frame. collect must copy the bytes,
    // because the packet is unreferenced straight after it runs.
    const int r = avcodec_receive_packet(ctx, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "encoding failed");
    collect(pkt);
    av_packet_unref(pkt);
  }
}

// Tints of the four cameras (U, V).
constexpr int kTint[4][2] = {{150, 118}, {112, 138}, {120, 160}, {96, 122}};

// Solid colours: red, green, blue, yellow (BT.601, limited range).
constexpr Yuv kSolid[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};

// A small fast generator for textures and noise (same seed, same numbers).
struct Rng {
  // An xorshift state with shifts of 13, 17 and 5: the same start value always gives the same
  // sequence.
  std::uint32_t s;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

// A tiling grey texture (asphalt, foliage, clouds): smoothed random values with
// fine grain on top.
constexpr int kTex = 256;
struct Texture {
  std::uint8_t at[kTex][kTex];
  explicit Texture(std::uint32_t seed) {
    Rng r{seed * 2654435761u + 12345u};
    // A 32 x 32 grid of values 0..63, one for each 8 x 8 block. It is static, so every
    // construction overwrites the same shared array.
    static int coarse[kTex / 8][kTex / 8];
    for (auto& row : coarse)
      for (int& v : row) v = static_cast<int>(r.Next() % 64);
    for (int y = 0; y < kTex; ++y)
      for (int x = 0; x < kTex; ++x) {
        // Bilinear blend of the four grid corners around the pixel, wrapping at n so the texture
        // tiles. For example, at x 12 with fy 0: cx 1, fx 4, and the blend is (a*4*8 + b*4*8)/64,
        // the mean of a and b.
        const int cx = x / 8, cy = y / 8, fx = x % 8, fy = y % 8;
        const int n = kTex / 8;
        const int a = coarse[cy][cx], b = coarse[cy][(cx + 1) % n], c = coarse[(cy + 1) % n][cx],
                  d = coarse[(cy + 1) % n][(cx + 1) % n];
        const int smooth = (a * (8 - fx) * (8 - fy) + b * fx * (8 - fy) + c * (8 - fx) * fy + d * fx * fy) / 64;
        // The grain adds 0..23 to a smooth value of at most 63, so texels lie in 0..86. The scene
        // code subtracts 43 to centre them on zero.
        at[y][x] = static_cast<std::uint8_t>(smooth + static_cast<int>(r.Next() % 24));
      }
  }
};

// Sensor noise: a table of small signed values read from a random place per row.
constexpr int kNoise = 1 << 16;
struct NoiseTable {
  // There are 4096 spare entries because a row starts reading anywhere below kNoise and reads one
  // value per pixel. Rows up to 4096 wide therefore stay inside the table.
  std::int8_t at[kNoise + 4096];
  explicit NoiseTable(std::uint32_t seed) {
    Rng r{seed * 0x2545F491u + 7u};
    // Each value is in -4..4.
    for (auto& v : at) v = static_cast<std::int8_t>(static_cast<int>(r.Next() % 9) - 4);
  }
};

std::uint8_t Clip(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A road scene per camera, as a camera sees it: a textured sky and roadside
// that drift, a textured road rushing towards the camera with a dashed centre
// line, the camera's tint and sensor noise; then the stamp.
void DrawPicture(AVFrame* f, const VideoSpec& spec, int frameIndex, const Texture& tex, const NoiseTable& grain) {
  const int w = spec.width, h = spec.height;
  // Clears the frame to black, Y 16 and chroma 128, by going through linesize because a row may be
  // wider than the picture.
  for (int y = 0; y < h; ++y) std::fill_n(f->data[0] + y * f->linesize[0], w, 16);
  for (int y = 0; y < (h + 1) / 2; ++y) {
    std::fill_n(f->data[1] + y * f->linesize[1], (w + 1) / 2, 128);
    std::fill_n(f->data[2] + y * f->linesize[2], (w + 1) / 2, 128);
  }
  if (spec.black) return;
  // The seed mixes in the frame index, so the grain changes from frame to frame yet repeats from
  // run to run.
  Rng noise{spec.seed * 0x9E3779B9u + static_cast<std::uint32_t>(frameIndex) * 0x85EBCA6Bu + 1u};
  // Only cameras 1..spec.cameras are painted; with 2 cameras the lower quarters keep the black
  // fill.
  for (int cam = 1; cam <= spec.cameras; ++cam) {
    const framestamp::Rect q = framestamp::CameraRect(w, h, cam);
    if (spec.solid) {
      const Yuv c = kSolid[cam - 1];
      for (int y = 0; y < q.h; ++y) std::fill_n(f->data[0] + (q.y + y) * f->linesize[0] + q.x, q.w, Clip(c.y));
      // Chroma is at half resolution, so the quarter covers chroma rows q.y/2 up to (q.y + q.h)/2,
      // and half as many columns.
      for (int y = q.y / 2; y < (q.y + q.h) / 2; ++y) {
        std::fill_n(f->data[1] + y * f->linesize[1] + q.x / 2, q.w / 2, Clip(c.u));
        std::fill_n(f->data[2] + y * f->linesize[2] + q.x / 2, q.w / 2, Clip(c.v));
      }
      framestamp::DrawStamp(f->data[0], f->linesize[0], f->data[1], f->data[2], f->linesize[1], w, h, cam, frameIndex);
      continue;
    }
    // The horizon sits at 45% of the quarter's height; a 240-row quarter puts it at row 108.
    const int horizon = q.h * 9 / 20;
    // The shift grows with each frame, faster for higher camera numbers, so no two cameras move
    // alike.
    const int shift = frameIndex * (2 + cam);
    const int drift = frameIndex * cam / 2;  // sideways drift of the scenery
    for (int y = 0; y < q.h; ++y) {
      std::uint8_t* row = f->data[0] + (q.y + y) * f->linesize[0] + q.x;
      if (y < horizon) {
        // The sky fades from 170 at the top to 120 at the horizon, since 170 - 50 * y / horizon
        // reaches 120 as y nears the horizon.
        const int base = 170 - 50 * y / std::max(1, horizon);
        // Masking with kTex - 1 wraps indices, because kTex is a power of two.
        const std::uint8_t* t = tex.at[(y + cam * 37) & (kTex - 1)];
        const std::int8_t* n = grain.at + (noise.Next() & (kNoise - 1));
        for (int x = 0; x < q.w; ++x) row[x] = Clip(base + (t[(x + drift + cam * 61) & (kTex - 1)] - 43) / 2 + n[x]);
        continue;
      }
      const int depth = y - horizon;  // 0 at the horizon
      // The road's base brightness rises from 60 at the horizon towards 90 at the quarter's
      // bottom.
      const int base = 60 + 30 * depth / std::max(1, q.h - horizon);
      // Nearer rows move faster: the road rushes towards the camera.
      const int scroll = shift * (4 + depth / 8);
      // The scale grows by one every 32 rows below the horizon and stretches the texture near the
      // camera; depth 100 gives scale 4.
      const int scale = 1 + depth / 32;
      const std::uint8_t* t = tex.at[((depth * 3 + scroll) / scale) & (kTex - 1)];
      const std::int8_t* n = grain.at + (noise.Next() & (kNoise - 1));
      // The texture column is centred on the quarter's middle: x - q.w/2 is scaled and then
      // shifted to texture column 128.
      for (int x = 0; x < q.w; ++x) row[x] = Clip(base + t[((x - q.w / 2) / scale + 128) & (kTex - 1)] - 43 + n[x]);
      const int half = 1 + depth / 24;
      // Dashes alternate in bands of q.h/8 depth units, and shift * 3 moves the bands along frame
      // by frame.
      const bool dash = ((depth * 4 + shift * 3) / std::max(1, q.h / 8)) % 2 == 0;
      if (dash) std::fill_n(row + q.w / 2 - half, 2 * half, 200);
    }
    for (int y = q.y / 2; y < (q.y + q.h) / 2; ++y) {
      std::uint8_t* u = f->data[1] + y * f->linesize[1] + q.x / 2;
      std::uint8_t* v = f->data[2] + y * f->linesize[2] + q.x / 2;
      // Chroma carries the camera's tint, with half the noise added to U and subtracted from V.
      const std::int8_t* n = grain.at + (noise.Next() & (kNoise - 1));
      for (int x = 0; x < q.w / 2; ++x) {
        u[x] = Clip(kTint[cam - 1][0] + n[x] / 2);
        v[x] = Clip(kTint[cam - 1][1] - n[x] / 2);
      }
    }
    // The stamp is drawn last so it covers the scene; it also resets the chroma under its box to
    // 128.
    framestamp::DrawStamp(f->data[0], f->linesize[0], f->data[1], f->data[2], f->linesize[1], w, h, cam, frameIndex);
  }
}

}  // namespace

// Masking with 3 maps camera 1..4 to index 0..3; a camera of 5 would wrap to red.
Yuv SolidColour(int camera) { return kSolid[(camera - 1) & 3]; }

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
  // At 15 fps and keySeconds 1, the interval is 15; a keySeconds below 1 counts as 1.
  const int keyInterval = spec.fps * std::max(1, spec.keySeconds);
  ctx->gop_size = keyInterval;
  ctx->keyint_min = keyInterval;
  // About the recorder's rate: an average bit rate with a bounded buffer.
  ctx->bit_rate = spec.bitrate;
  // The peak rate is 1.5 times the average and the buffer holds one second of bits; 1,000,000
  // gives a maximum of 1,500,000.
  ctx->rc_max_rate = spec.bitrate * 3 / 2;
  ctx->rc_buffer_size = spec.bitrate;
  // Without B-frames, packets come out in input order, so each packet's pts is its frame index.
  ctx->max_b_frames = 0;
  // One thread: x264 rate control under a bounded buffer gives other bytes run to
  // run when threaded (sliced or frame threads alike).
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", spec.preset.c_str(), 0);
  // repeat-headers=1 puts SPS and PPS before every key frame. scenecut=0 stops x264 from adding
  // key frames of its own, so key frames appear only where they are forced.
  av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0:bframes=0", 0);
  Check(avcodec_open2(ctx.get(), codec, nullptr), "cannot open the H.264 encoder");

  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt) throw std::bad_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = spec.width;
  frame->height = spec.height;
  Check(av_frame_get_buffer(frame.get(), 0), "no memory for a picture");

  const Texture tex(spec.seed);
  // The noise table is 69,632 bytes and goes on the heap, while the 65,536-byte texture stays on
  // the stack.
  const auto grain = std::make_unique<NoiseTable>(spec.seed);
  std::vector<EncodedUnit> out;
  out.reserve(spec.frames);
  auto collect = [&](AVPacket* p) {
    EncodedUnit u;
    u.data.assign(p->data, p->data + p->size);
    u.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    // pts counts 1/fps steps: pts 15 at 15 fps gives 1000 ms.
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
    // The encoder may still hold the previous picture, and av_frame_make_writable then gives the
    // frame fresh buffers before drawing.
    Check(av_frame_make_writable(frame.get()), "picture not writable");
    DrawPicture(frame.get(), spec, i, tex, *grain);
    frame->pts = i;
    // The recorder's GOP: the first frame of every keySeconds-th second is a key frame.
    const bool key = i % keyInterval == 0;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->key_frame = key;
    Encode(ctx.get(), frame.get(), pkt.get(), collect);
  }
  // The null frame flushes the frames held back for lookahead. The check after it requires exactly
  // one packet for each input frame.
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
  // BITEXACT keeps the encoder's output the same from run to run.
  ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  Check(avcodec_open2(ctx.get(), codec, nullptr), "cannot open the WMA v2 encoder");

  EncodedAudio result;
  result.format.formatTag = 0x0161;
  result.format.channels = 1;
  result.format.sampleRate = static_cast<std::uint32_t>(spec.sampleRate);
  // The fixed 32000 bit/s gives 4000 bytes per second. block_align and extradata are read after
  // avcodec_open2, which sets them.
  result.format.bytesPerSecond = static_cast<std::uint32_t>(ctx->bit_rate / 8);
  result.format.blockAlign = static_cast<std::uint16_t>(ctx->block_align);
  result.format.bitsPerSample = 16;
  result.format.extra.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);

  // The encoder consumes exactly frame_size samples per frame, so the loop below steps by it.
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
    // Packet times come from the packet count, not from pts. If frameSize were 2048 at 16000 Hz,
    // packet 3 would get 3 * 2048 * 1000 / 16000 = 384 ms.
    u.ptsMs = static_cast<std::uint32_t>(packetIndex * frameSize * 1000 / spec.sampleRate);
    ++packetIndex;
    result.packets.push_back(std::move(u));
  };

  // A 1 kHz beep of 120 ms at the start of every second, soft and faded.
  const int beep = spec.sampleRate * 120 / 1000;
  // At 16000 Hz the beep lasts 1920 samples and each fade lasts 80.
  const int fade = spec.sampleRate * 5 / 1000;
  for (std::int64_t s0 = 0; s0 < spec.samples; s0 += frameSize) {
    Check(av_frame_make_writable(frame.get()), "audio not writable");
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int k = 0; k < frameSize; ++k) {
      const std::int64_t n = s0 + k;
      const int inSecond = static_cast<int>(n % spec.sampleRate);
      float v = 0;
      // Samples past spec.samples stay zero, which pads the last frame with silence.
      if (!spec.silent && n < spec.samples && inSecond < beep) {
        double env = 0.08;
        // Raised-cosine ramps fade the 0.08 amplitude in over the first fade samples and out over
        // the last.
        if (inSecond < fade) env *= 0.5 - 0.5 * std::cos(3.14159265358979 * inSecond / fade);
        if (beep - inSecond < fade) env *= 0.5 - 0.5 * std::cos(3.14159265358979 * (beep - inSecond) / fade);
        // The sine's phase is taken from the position within the second, so each beep starts at
        // phase zero.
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

// Sets libav's global log level, which affects every later libav call in the process.
void QuietCodecLogs() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace asfgen
