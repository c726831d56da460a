// ASF bytes made by hand, field by field, for the rows of the header readers'
// tests (the recording's and the player's): the header objects with the
// numbers a row chooses, data packets of stream-1 payloads, and a whole file
// of them that may end before the packets its header counts.
//
//   const std::string h = made::HeaderOf({made::FileProperties({.packets = 4}), made::Video(1)});
//   made::FileOf(h, 4, {made::Packet({{1, 0, 60, 60}})});  // one packet of the four
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/asf/AsfLayout.h"

namespace made {

// The GUIDs of the layout (asflayout), and one that names no object.
using Guid = asflayout::Guid;
inline constexpr const Guid& kHeader = asflayout::kHeaderObject;
inline constexpr const Guid& kData = asflayout::kDataObject;
inline constexpr const Guid& kFileProperties = asflayout::kFilePropertiesObject;
inline constexpr const Guid& kStreamProperties = asflayout::kStreamPropertiesObject;
inline constexpr const Guid& kHeaderExtension = asflayout::kHeaderExtensionObject;
inline constexpr const Guid& kExtended = asflayout::kExtendedStreamPropertiesObject;
inline constexpr const Guid& kVideo = asflayout::kVideoMedia;
inline constexpr const Guid& kAudio = asflayout::kAudioMedia;
inline constexpr Guid kOther = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};

// Little-endian fields, appended.
struct Bytes {
  std::string b;
  Bytes& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Bytes& U8(uint64_t v) { return Le(v, 1); }
  Bytes& U16(uint64_t v) { return Le(v, 2); }
  Bytes& U32(uint64_t v) { return Le(v, 4); }
  Bytes& U64(uint64_t v) { return Le(v, 8); }
  Bytes& Id(const Guid& g) {
    b.append(reinterpret_cast<const char*>(g.data()), g.size());
    return *this;
  }
  Bytes& Raw(const std::string& r) {
    b += r;
    return *this;
  }
};

// An object: its GUID, its size (24 + the body's, unless given) and its body.
inline std::string Object(const Guid& guid, const std::string& body, uint64_t size = 0) {
  return Bytes().Id(guid).U64(size ? size : 24 + body.size()).Raw(body).b;
}

struct FileProps {
  uint64_t packets = 40, duration = 20000000, preroll = 0;
  uint32_t flags = 2, least = 3200, most = 3200;
  size_t size = 104;  // the object's, cut or padded to it
};
inline std::string FileProperties(const FileProps& f) {
  Bytes body;
  body.U64(0).U64(0).U64(0);                    // file id, file size
  body.U64(133287858050000000).U64(f.packets);  // creation date, data packets
  body.U64(f.duration).U64(f.duration).U64(f.preroll);
  body.U32(f.flags).U32(f.least).U32(f.most).U32(1000000);
  body.b.resize(f.size - 24, '\0');
  return Object(kFileProperties, body.b);
}

// A video stream's type-specific data: width, height, flags, the format data
// size and a BITMAPINFOHEADER with the fourcc.
inline std::string VideoFormat(const char (&fourcc)[5], uint16_t formatSize = 40) {
  Bytes t;
  t.U32(320).U32(240).U8(2).U16(formatSize);
  t.U32(40).U32(320).U32(240).U16(1).U16(24).Raw(std::string(fourcc, 4)).U32(0).U32(0).U32(0).U32(0).U32(0);
  return t.b;
}
inline std::string StreamProperties(const Guid& kind, int number, const std::string& typeData,
                                    uint32_t typeLength = 0xFFFFFFFF) {
  Bytes body;
  body.Id(kind).Id(kOther).U64(0).U32(typeLength != 0xFFFFFFFF ? typeLength : typeData.size()).U32(0);
  body.U16(static_cast<uint64_t>(number)).U32(0).Raw(typeData);
  return Object(kStreamProperties, body.b);
}
inline std::string Video(int number, const char (&fourcc)[5] = "H264") {
  return StreamProperties(kVideo, number, VideoFormat(fourcc));
}
inline std::string Audio(int number) {
  return StreamProperties(kAudio, number, Bytes().U16(0x161).U16(1).Raw(std::string(14, '\0')).b);
}
// An Extended Stream Properties Object's fixed part (88 bytes, or cut or
// padded to size) for a stream, with its data bitrate and time per frame; its
// other fields differ from both and from each other.
inline constexpr uint32_t kBitrate = 1000000;
inline std::string Extended(int number, uint64_t frameTime, size_t size = 88, uint64_t sizeField = 0,
                            uint32_t bitrate = kBitrate) {
  Bytes body;
  body.U64(11).U64(12).U32(bitrate).U32(3000).U32(14).U32(15).U32(16).U32(17).U32(18).U32(2);
  body.U16(static_cast<uint64_t>(number)).U16(19).U64(frameTime).U16(0).U16(0);
  body.b.resize(size - 24, '\0');
  return Object(kExtended, body.b, sizeField);
}
// A Header Extension Object holding data, whose data size field says dataSize
// (by default the data's).
inline std::string Extension(const std::string& data, uint32_t dataSize = 0xFFFFFFFF) {
  return Object(kHeaderExtension,
                Bytes().Id(kOther).U16(6).U32(dataSize != 0xFFFFFFFF ? dataSize : data.size()).Raw(data).b);
}
// The Header Object around the objects (its size field: the bytes', unless given).
inline std::string HeaderOf(const std::vector<std::string>& objects, uint64_t size = 0) {
  std::string all;
  for (const std::string& o : objects) all += o;
  return Bytes().Id(kHeader).U64(size ? size : 30 + all.size()).U32(objects.size()).U8(1).U8(2).Raw(all).b;
}

// One payload of stream 1 in a made packet: of object `object` (shown at
// 100 ms times its number), `length` bytes at `offset` of its `size`.
struct P {
  int object;
  uint32_t offset, length, size;
};
// A packet of kPacketSize bytes of payloads (many payloads, word lengths, a
// padding length byte), and one that fails the error-correction test.
inline constexpr int kPacketSize = 256;
inline std::string Packet(const std::vector<P>& payloads) {
  Bytes b;
  b.U8(0x82).U8(0).U8(0).U8(0x09).U8(0x5D);
  const size_t paddingAt = b.b.size();
  b.U8(0).U32(0).U16(0).U8(0x80 | payloads.size());
  for (const P& p : payloads) {
    b.U8(0x81).U8(static_cast<uint64_t>(p.object)).U32(p.offset).U8(8).U32(p.size).U32(100 * p.object).U16(p.length);
    b.Raw(std::string(p.length, '\x01'));
  }
  const size_t padding = kPacketSize - b.b.size();
  b.b[paddingAt] = static_cast<char>(padding);
  b.b.resize(kPacketSize, '\0');
  return b.b;
}
inline std::string DamagedPacket() { return std::string(1, '\x92') + Packet({}).substr(1); }

// A file of the header, a Data Object that counts `counted` packets (its size
// is theirs, or 0 for a count whose size a 64-bit field cannot hold), and the
// packets (of kPacketSize), less its last cutShort bytes.
inline std::string FileOf(const std::string& header, uint64_t counted, const std::vector<std::string>& packets,
                          size_t cutShort = 0) {
  const uint64_t size = counted <= (UINT64_MAX - 50) / kPacketSize ? 50 + counted * kPacketSize : 0;
  std::string file = header + Bytes().Id(kData).U64(size).U64(0).U64(0).U64(counted).U16(0x0101).b;
  for (const std::string& p : packets) file += p;
  file.resize(file.size() - cutShort);
  return file;
}

}  // namespace made
