// ASF container writing for the recording synthesizer: header objects, data
// packets of a fixed size and the simple index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/asf/AsfLayout.h"

namespace asfgen {

using Bytes = std::vector<std::uint8_t>;
using Guid = asflayout::Guid;

inline constexpr std::uint32_t kPacketSize = 3200;

// The recorder's fixed places (asflayout) that the readers rely on, and where
// the first payload's data of the first packet starts.
inline constexpr std::uint32_t kVideoExtStreamPropsOffset = asflayout::kRecorderPictureExtendedAt;
inline constexpr std::uint32_t kFirstLineOffset = 1113;

// Packet and payload header sizes of the packets written here.
inline constexpr std::uint32_t kMultiPacketHeader =
    12;  // error correction 3, flags 2, send time 4, duration 2, payload flags 1
inline constexpr std::uint32_t kMultiPayloadHeader =
    17;  // stream, object number, offset 4, replicated length, replicated 8, length 2
inline constexpr std::uint32_t kSinglePacketHeader = 11;
inline constexpr std::uint32_t kSinglePayloadHeader = 15;

// One media object of a stream, in the order it is to be sent.
struct MediaObject {
  std::uint8_t stream = 0;  // 1 video, 2 audio, 3 telemetry
  bool key = false;         // key-frame flag of its payloads
  std::uint32_t ptsMs = 0;  // presentation time
  Bytes data;
  bool whole = false;      // never split over payloads (telemetry lines read from the raw file)
  bool newPacket = false;  // starts a new packet
  bool alone = false;      // has its packets to itself
};

struct VideoFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t timePerFrame = 0;  // 100-ns units
};

struct AudioFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t bytesPerSecond = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 16;
  Bytes extra;
};

struct FileInfo {
  Guid fileId{};
  std::uint64_t creationDate = 0;  // FILETIME, 100-ns units since 1601-01-01
  std::uint64_t playDuration = 0;  // 100-ns units, the preroll included
  std::uint64_t prerollMs = 0;
  VideoFormat video;
  AudioFormat audio;
  bool hasTelemetry = true;
  bool index = false;
};

// Where the packets of one media object ended up (for the index and the tests).
struct PacketSpan {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct Packetized {
  std::vector<Bytes> packets;                // each kPacketSize bytes
  std::vector<PacketSpan> objectPackets;     // per media object, in input order
  std::uint32_t firstPayloadDataOffset = 0;  // offset of the first payload's data in packet 0
};

// Splits the objects into packets: several payloads per packet as a rule, a
// packet of one payload without padding when an object still fills a whole
// packet, one payload with padding when only one payload is left. Telemetry
// (stream 3) and video key frames always go in packets of several payloads: a
// single payload runs to the packet's end, so a reader would take the padding
// for part of the object (the telemetry walk drops such a payload, and the
// unscrambler would XOR the padding).
Packetized Packetize(const std::vector<MediaObject>& objects);

// The whole file: header objects (padded so that the first payload's data of
// the first packet lands at kFirstLineOffset), data object, optional index.
Bytes BuildFile(const FileInfo& info, const std::vector<MediaObject>& objects, const Packetized& packets);

// FILETIME of a calendar time taken as is (no time-zone conversion).
std::uint64_t FileTimeFromCalendar(int year, int month, int day, int hour, int minute, int second);

}  // namespace asfgen
