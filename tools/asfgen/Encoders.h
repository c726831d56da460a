// Video and audio of a synthetic recording, encoded with libavcodec: an H.264
// mosaic of two or four camera pictures carrying frame stamps, and a WMA v2
// track with a soft beep at the start of every second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AsfFile.h"

namespace asfgen {

struct EncodedUnit {
  Bytes data;
  bool key = false;
  std::uint32_t ptsMs = 0;
};

struct VideoSpec {
  int width = 640;
  int height = 480;
  int fps = 15;
  int frames = 0;
  int cameras = 4;         // 2: cameras 1 and 2 side by side in the upper half
  bool black = false;      // black picture without stamps
  bool solid = false;      // each camera one solid colour (with its stamp)
  int bitrate = 1000000;   // average video bits per second
  int keySeconds = 1;      // a key frame every this many seconds
  std::uint32_t seed = 1;  // sensor noise
  std::string preset = "ultrafast";
};

// The solid colour of a camera (1..4) as Y, U, V.
struct Yuv {
  int y, u, v;
};
Yuv SolidColour(int camera);

// H.264 in Annex B form without B-frames at about spec.bitrate, a key frame on
// the first frame of every keySeconds-th second, SPS and PPS in front of every
// key frame, each key frame starting with the 4-byte start code 00 00 00 01.
// The picture is camera-like: a textured road scene moving towards the camera
// with sensor noise, so that it costs to decode what a camera's picture costs.
std::vector<EncodedUnit> EncodeVideo(const VideoSpec& spec);

struct AudioSpec {
  int sampleRate = 16000;
  std::int64_t samples = 0;
  bool silent = false;
};

struct EncodedAudio {
  AudioFormat format;
  std::vector<EncodedUnit> packets;
};

// WMA v2, mono, 32 kbit/s.
EncodedAudio EncodeAudio(const AudioSpec& spec);

// Keeps the codec libraries to errors only on standard error.
void QuietCodecLogs();

}  // namespace asfgen
