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
  int cameras = 4;   // 2: cameras 1 and 2 side by side in the upper half
  bool black = false;  // black picture without stamps
  std::string preset = "ultrafast";
};

// H.264 in Annex B form without B-frames, a key frame every second (the first
// frame of each second), SPS and PPS in front of every key frame, each key frame
// starting with the 4-byte start code 00 00 00 01.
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
