// One ASF data packet as the recording readers parse it: the error-correction
// tests, the packet header and its payloads. Every access stays inside the
// packet (3200 bytes, as the recorder writes them, unless the reader is given
// the size a header names), whatever its lengths say; a packet whose fields or
// payloads would reach past its end is reported as faulty.
#pragma once

#include <cstdint>

namespace asfpacket {

inline constexpr int kPacketSize = 3200;
// The packet sizes a reader takes from a header; the smallest holds the widest
// packet header.
inline constexpr int kMinPacketSize = 64;
inline constexpr int kMaxPacketSize = 1 << 20;
// Logged (never returned) for a packet whose fields or payloads leave its bounds.
inline constexpr int kBoundsError = 15;

// The packet's first two bytes: 0 when they pass, else 12 (flags bit 4 set),
// 13 (bit 5 or 6 set) or 14 (not 2 in bits 0-3, or byte 1 not 0).
int TestErrorCorrection(const uint8_t* packet);

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ReadLE64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadLE32(p)) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}

struct Payload {
  int stream = 0;             // bits 0-6 of the stream number byte
  bool keyFrame = false;      // bit 7
  uint32_t objectNumber = 0;  // 0 when the field is absent
  uint32_t offset = 0;        // offset into the media object (0 when the field is absent)
  uint32_t objectSize = 0;    // from the replicated data; 0 when it is shorter than 8 bytes
  uint32_t presentationTime = 0;
  int data = 0;    // offset of the payload data in the packet
  int length = 0;  // bytes of payload data
};

// How long the only payload of a single-payload packet is.
enum class SinglePayload {
  ToPacketEnd,     // every byte to the packet's end, padding included
  WithoutPadding,  // up to the packet length (when given), less the padding length
};

// Walks the payloads of one packet (that passed TestErrorCorrection) of
// packetSize bytes (kMinPacketSize to kMaxPacketSize).
class PayloadReader {
 public:
  PayloadReader(const uint8_t* packet, SinglePayload rule, int packetSize = kPacketSize);
  // The next payload; false when none is left or the packet is faulty.
  bool Next(Payload& payload);
  // A field or payload of the packet reaches past its end; the payloads before
  // it were handed out, the rest of the packet is not read.
  bool Faulty() const { return faulty_; }
  int PayloadCount() const { return count_; }

 private:
  bool Field(int lengthType, uint32_t& value);
  const uint8_t* p_;
  SinglePayload rule_;
  int size_;
  int pos_ = 0;
  int count_ = 0;
  int index_ = 0;
  bool multiple_ = false;
  int payloadLengthType_ = 0;
  int objectNumberType_ = 0;
  int offsetType_ = 0;
  int replicatedType_ = 0;
  uint32_t packetLength_ = 0;
  bool hasPacketLength_ = false;
  uint32_t padding_ = 0;
  bool faulty_ = false;
};

// Makes a whole packet of one of which only the first `present` bytes arrived
// (the last packet of a recording cut short): its payload count is cut to the
// payloads that lie wholly in those bytes, the bytes after them are zeroed
// and, where the packet has the field, counted as its padding; a single
// payload is kept when all of it but its padding arrived. The number of
// payloads kept; 0 when the packet's header did not arrive whole, it fails
// TestErrorCorrection or no payload arrived whole.
int KeepWholePayloads(uint8_t* packet, int present, int packetSize = kPacketSize);

}  // namespace asfpacket
