/*
 * Parses the header and payload entries of one ASF data packet held in memory, with every read
 * checked against the packet size. TestErrorCorrection vets the first two bytes. The PayloadReader
 * constructor reads the header's variable-width fields. Each Next call then advances the shared
 * cursor pos_ over one payload entry, and once a field would leave the packet it sets faulty_ and
 * stops for good. KeepWholePayloads uses the reader to trim a truncated packet to the payloads
 * that arrived, then rewrites its payload count and padding.
 */
#include "recording/AsfPacket.h"

#include <algorithm>

namespace asfpacket {

namespace {
// Byte widths indexed by a two-bit length type: type 0 means the field is absent, type 3 a
// four-byte field.
constexpr int kWidth[4] = {0, 1, 2, 4};
}

int TestErrorCorrection(const uint8_t* packet) {
  const uint8_t flags = packet[0];
  // The tests run in this order, so a byte with several faults gets the lowest code; e.g. flags
  // 0x12 gives 12 although bits 0-3 hold 2.
  if (flags & 0x10) return 12;
  if (flags & 0x60) return 13;
  if ((flags & 0x0F) != 2 || packet[1] != 0) return 14;
  return 0;
}

// Reads a little-endian field at pos_, as wide as its length type gives, and steps past it. A
// field that would end past size_ marks the reader faulty and leaves pos_ and value unchanged.
inline bool PayloadReader::Field(int lengthType, uint32_t& value) {
  static constexpr uint32_t kMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFFFF};
  const int w = kWidth[lengthType & 3];
  if (w > size_ - pos_) {
    faulty_ = true;
    return false;
  }
  const uint8_t* q = p_ + pos_;
  // While four bytes remain, one 32-bit read masked to the width serves every width; nearer the
  // end the bytes are read singly. A four-byte field never reaches that fallback because the width
  // check refuses it: with size_ 3200 and pos_ 3198 only widths 0-2 pass.
  if (pos_ <= size_ - 4)
    value = ReadLE32(q) & kMask[lengthType & 3];
  else if (w == 0)
    value = 0;
  else if (w == 1)
    value = q[0];
  else
    value = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8);
  pos_ += w;
  return true;
}

PayloadReader::PayloadReader(const uint8_t* packet, SinglePayload rule, int packetSize)
    : p_(packet), rule_(rule), size_(packetSize) {
  // Bytes 0-2: error correction; 3: length type flags; 4: property flags. The
  // header's widest form is 24 bytes, always inside the packet.
  const uint8_t lengthFlags = packet[3];
  const uint8_t propertyFlags = packet[4];
  multiple_ = (lengthFlags & 0x01) != 0;
  const int sequenceType = (lengthFlags >> 1) & 3;
  const int paddingType = (lengthFlags >> 3) & 3;
  const int packetLengthType = (lengthFlags >> 5) & 3;
  replicatedType_ = propertyFlags & 3;
  offsetType_ = (propertyFlags >> 2) & 3;
  objectNumberType_ = (propertyFlags >> 4) & 3;
  pos_ = 5;
  // The sequence number is read only to step past it.
  uint32_t skipped = 0;
  Field(packetLengthType, packetLength_);
  // A packet length type of 0 means the field is absent, so packetLength_ stays 0 and must not
  // bound the payload.
  hasPacketLength_ = packetLengthType != 0;
  Field(sequenceType, skipped);
  Field(paddingType, padding_);
  pos_ += 4 + 2;  // send time, duration
  if (multiple_) {
    const uint8_t payloadFlags = p_[pos_++];
    // The low six bits count the payloads; the top two give the width of each payload's length
    // field.
    count_ = payloadFlags & 0x3F;
    payloadLengthType_ = (payloadFlags >> 6) & 3;
  } else {
    count_ = 1;
  }
}

// Each call consumes one payload entry: stream byte, object number, offset, replicated data length
// and data, then (with multiple payloads) a length field. payload.data is the data's offset in the
// packet, not a pointer.
bool PayloadReader::Next(Payload& payload) {
  if (faulty_ || index_ >= count_) return false;
  if (pos_ >= size_) {
    faulty_ = true;
    return false;
  }
  const uint8_t streamByte = p_[pos_++];
  payload.stream = streamByte & 0x7F;
  payload.keyFrame = (streamByte & 0x80) != 0;
  uint32_t replicated = 0;
  if (!Field(objectNumberType_, payload.objectNumber) || !Field(offsetType_, payload.offset) ||
      !Field(replicatedType_, replicated))
    return false;
  // Replicated data is checked against the bytes left before it is skipped, so pos_ never passes
  // size_.
  if (replicated > static_cast<uint32_t>(size_ - pos_)) {
    faulty_ = true;
    return false;
  }
  // Object size and presentation time come only from replicated data of 8 bytes or more, taken
  // from its first eight bytes.
  if (replicated >= 8) {
    payload.objectSize = ReadLE32(p_ + pos_);
    payload.presentationTime = ReadLE32(p_ + pos_ + 4);
  } else {
    payload.objectSize = 0;
    payload.presentationTime = 0;
  }
  pos_ += static_cast<int>(replicated);
  uint32_t length = 0;
  if (multiple_) {
    if (!Field(payloadLengthType_, length)) return false;
    if (length > static_cast<uint32_t>(size_ - pos_)) {
      faulty_ = true;
      return false;
    }
  } else {
    // A single payload runs to the packet end. WithoutPadding first cuts the end to the packet
    // length, but only when that lies between pos_ and size_, and then drops padding_ if it fits.
    // E.g. size 3200, data at 20, packet length 3000, padding 100: end 3000, then 2900, length
    // 2880.
    uint32_t end = static_cast<uint32_t>(size_);
    if (rule_ == SinglePayload::WithoutPadding) {
      if (hasPacketLength_ && packetLength_ > static_cast<uint32_t>(pos_) && packetLength_ < end) end = packetLength_;
      if (padding_ <= end - static_cast<uint32_t>(pos_)) end -= padding_;
    }
    length = end - static_cast<uint32_t>(pos_);
  }
  payload.data = pos_;
  payload.length = static_cast<int>(length);
  pos_ += static_cast<int>(length);
  ++index_;
  return true;
}

int KeepWholePayloads(uint8_t* packet, int present, int packetSize) {
  if (present < 5 || present >= packetSize || TestErrorCorrection(packet) != 0) return 0;
  const uint8_t lengthFlags = packet[3];
  const int packetLengthType = (lengthFlags >> 5) & 3, sequenceType = (lengthFlags >> 1) & 3,
            paddingType = (lengthFlags >> 3) & 3;
  // Field offsets follow from the length types. flagsAt is the payload flags byte of a
  // multiple-payload packet (the stream byte of a single one), and it must have arrived.
  const int paddingAt = 5 + kWidth[packetLengthType] + kWidth[sequenceType];
  const int flagsAt = paddingAt + kWidth[paddingType] + 6;
  if (present <= flagsAt) return 0;
  // Bytes past present are zeroed, so the reader sees zeros rather than stale data where nothing
  // arrived.
  std::fill(packet + present, packet + packetSize, uint8_t{0});
  if ((lengthFlags & 0x01) == 0) {
    // A single payload: whole when its data (without the padding) arrived.
    PayloadReader single(packet, SinglePayload::WithoutPadding, packetSize);
    Payload p;
    return single.Next(p) && p.data + p.length <= present ? 1 : 0;
  }
  PayloadReader payloads(packet, SinglePayload::ToPacketEnd, packetSize);
  Payload p;
  int kept = 0, end = 0;
  // Stops at the first payload that does not end inside present, or when the reader turns faulty;
  // payloads from there on are dropped.
  while (payloads.Next(p) && p.data + p.length <= present) {
    ++kept;
    end = p.data + p.length;
  }
  if (kept == 0) return 0;
  // The count bits take the kept count, while the top two bits, the payload length type, are kept.
  packet[flagsAt] = static_cast<uint8_t>((packet[flagsAt] & 0xC0) | kept);
  std::fill(packet + end, packet + packetSize, uint8_t{0});
  uint32_t length = static_cast<uint32_t>(packetSize);
  if (packetLengthType != 0) {
    length = packetLengthType == 1 ? packet[5] : packetLengthType == 2 ? ReadLE16(packet + 5) : ReadLE32(packet + 5);
    if (length > static_cast<uint32_t>(packetSize)) length = static_cast<uint32_t>(packetSize);
  }
  // Padding is the span from the last kept payload to the packet length (the header's, clamped to
  // packetSize, or else packetSize). E.g. packetSize 3200, no length field, end 2500: padding 700.
  // That value is written into a two- or four-byte padding field, but not a one-byte one, whose
  // largest value is 255.
  const uint32_t padding = length > static_cast<uint32_t>(end) ? length - static_cast<uint32_t>(end) : 0;
  static constexpr uint32_t kMost[4] = {0, 0xFF, 0xFFFF, 0xFFFFFFFF};
  if (paddingType != 0 && padding <= kMost[paddingType])
    for (int i = 0; i < kWidth[paddingType]; ++i) packet[paddingAt + i] = static_cast<uint8_t>(padding >> (8 * i));
  return kept;
}

}  // namespace asfpacket
