// Helpers of the recording tests: a captured log, hand-made ASF files with
// chosen packets, and recordings written by asfgen and by the ffmpeg program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppFixture.h"

class TMyLogModule;

// An application folder with a logger of its own as the program's logger.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const AppFolder& app() const { return app_; }
  // The texts of the lines written at a level ("Debug", "Info", "Error"), in order.
  std::vector<std::string> Texts(const std::string& level) const;
  // Every line's text, whatever the level.
  std::vector<std::string> All() const;
  bool HasError(const std::string& text) const;
  bool HasDebug(const std::string& text) const;

 private:
  AppFolder app_;
  std::unique_ptr<TMyLogModule> log_;
};

namespace asfbuild {

inline constexpr int kPacket = 3200;

// One payload of a hand-made packet.
struct Payload {
  int stream = 3;
  bool key = false;
  uint8_t objectNumber = 0;
  uint32_t offset = 0;       // offset into the media object
  uint32_t objectSize = 0;   // replicated data bytes 0-3
  uint32_t pts = 0;          // replicated data bytes 4-7
  int replicatedLength = 8;  // below 8: that many zero bytes
  std::string data;
};

// A packet of several payloads (payload lengths as words, padding length as a
// word, property flags 0x5D) padded with zeros to 3200 bytes.
std::string MultiPacket(const std::vector<Payload>& payloads, uint8_t ecFlags = 0x82, uint8_t ec1 = 0);
// A packet of one payload; `padding` zero bytes at its end, given in the
// padding length field (a word), or not given when writePadding is false.
std::string SinglePacket(const Payload& payload, uint32_t padding, bool writePadding = true);
// Bytes laid out from the start of a packet, the rest zeros.
std::string RawPacket(const std::string& bytes);

// Header Object (its size at 16, `headerSize` bytes), Data Object header with
// Total Data Packets, then the packets back to back.
std::string File(const std::vector<std::string>& packets, uint64_t totalPackets, uint32_t headerSize = 130);
inline std::string File(const std::vector<std::string>& packets) { return File(packets, packets.size()); }

// A telemetry line as one stream-3 payload (object size = line size).
Payload Line(const std::string& text, uint32_t pts, uint8_t objectNumber = 0);

}  // namespace asfbuild

// Runs asfgen with the arguments (plus --quiet) into dir/name; the file's path.
std::string MakeRecording(const std::string& dir, const std::string& name, std::vector<std::string> args);
// Writes a recording with the ffmpeg program: test video and audio, no stream 3.
std::string MakeFfmpegRecording(const std::string& dir, const std::string& name, double seconds);
// Writes 2 seconds of the ffmpeg program's test picture (input 0, 320 x 240 at
// 15 a second) and a tone (input 1) into dir/name with the options given
// (streams, codecs); the file's path.
std::string MakeFfmpegRecordingWith(const std::string& dir, const std::string& name, const std::string& options);
