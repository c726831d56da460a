/*
 * Turns media objects into ASF file bytes in two steps. Packetize splits the objects into packets
 * of exactly kPacketSize bytes, choosing a single-payload or multi-payload layout for each, and
 * records which packets each object spans. BuildFile then writes the header object, the data
 * object holding those packets and, optionally, a simple index over video key frames. Writer
 * appends little-endian fields to a caller's vector, and PacketBuilder reads the objects and
 * per-stream object numbers that Packetize computes. Packetize must run first, because BuildFile
 * pads the header from the packets' first payload data offset.
 */
#include "AsfFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace asfgen {
namespace {

// Object and type identifiers of the published ASF format (asflayout).
using asflayout::kAudioMedia, asflayout::kCommandMedia, asflayout::kVideoMedia, asflayout::kNoErrorCorrection;
constexpr const Guid& kHeaderObject = asflayout::kHeaderObject;
constexpr const Guid& kDataObject = asflayout::kDataObject;
constexpr const Guid& kSimpleIndexObject = asflayout::kSimpleIndexObject;
constexpr const Guid& kFilePropertiesObject = asflayout::kFilePropertiesObject;
constexpr const Guid& kStreamPropertiesObject = asflayout::kStreamPropertiesObject;
constexpr const Guid& kHeaderExtensionObject = asflayout::kHeaderExtensionObject;
constexpr const Guid& kHeaderExtensionReserved = asflayout::kHeaderExtensionReserved;
constexpr const Guid& kExtStreamPropertiesObject = asflayout::kExtendedStreamPropertiesObject;
constexpr const Guid& kStreamBitratePropertiesObject = asflayout::kStreamBitratePropertiesObject;
constexpr const Guid& kPaddingObject = asflayout::kPaddingObject;

constexpr std::uint8_t kPropertyFlags = 0x5D;  // replicated length byte, offset dword, object number byte, stream byte
// Object data that fits in one single-payload packet; a piece this long fills the packet with no
// padding.
constexpr std::uint32_t kSingleCapacity = kPacketSize - kSinglePacketHeader - kSinglePayloadHeader;
constexpr std::uint32_t kMinSplit = 64;  // smaller tails go to the next packet instead of being split

// Appends to a vector it only refers to, so that vector must outlive the Writer; the width methods
// keep only the low bytes of their argument.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void U8(std::uint64_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint64_t v) { Le(v, 2); }
  void U32(std::uint64_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void Id(const Guid& g) { out_.insert(out_.end(), g.begin(), g.end()); }
  void Raw(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
  void Raw(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  std::size_t Size() const { return out_.size(); }

 private:
  // Least significant byte first, so U16(0x1234) appends 0x34 then 0x12.
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Bytes& out_;
};

// An object: its identifier, a 64-bit size covering the 24-byte head, then the body.
Bytes Object(const Guid& id, const Bytes& body) {
  Bytes out;
  Writer w(out);
  w.Id(id);
  w.U64(24 + body.size());
  w.Raw(body);
  return out;
}

Bytes PaddingObject(std::size_t totalSize) {
  // totalSize counts the 24-byte head as well, so the body is totalSize - 24 zeros; no object can
  // be smaller than 24 bytes.
  if (totalSize < 24) throw std::logic_error("padding object too small");
  return Object(kPaddingObject, Bytes(totalSize - 24, 0));
}

// One piece of a media object: its index in the object list, its byte offset inside that object's
// data, and its length.
struct Payload {
  std::size_t object = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Padding length field for p spare bytes: absent, a byte or a word; the field
// itself takes its bytes from the spare ones.
void PaddingField(std::uint32_t spare, std::uint8_t& typeBits, std::uint32_t& fieldSize, std::uint32_t& padding) {
  // For example, 100 spare bytes give a byte field and 99 zeros, and 300 give a word field and 298
  // zeros; typeBits is later shifted into bits 3–4 of the length flags.
  if (spare == 0) {
    typeBits = 0, fieldSize = 0, padding = 0;
  } else if (spare <= 256) {
    typeBits = 1, fieldSize = 1, padding = spare - 1;
  } else {
    typeBits = 2, fieldSize = 2, padding = spare - 2;
  }
}

// Builds packets of exactly kPacketSize bytes; it holds references to Packetize's vectors and must
// not outlive them.
class PacketBuilder {
 public:
  PacketBuilder(const std::vector<MediaObject>& objects, const std::vector<std::uint8_t>& numbers)
      : objects_(objects), numbers_(numbers) {}

  // Everything not taken by the packet head, the payload heads and the data becomes padding; low
  // bit 0x01 in the length flags marks the multi-payload layout.
  Bytes Multi(const std::vector<Payload>& payloads) const {
    std::uint32_t used = kMultiPacketHeader;
    for (const Payload& p : payloads) used += kMultiPayloadHeader + p.length;
    std::uint8_t typeBits;
    std::uint32_t fieldSize, padding;
    PaddingField(kPacketSize - used, typeBits, fieldSize, padding);
    Bytes out;
    out.reserve(kPacketSize);
    Writer w(out);
    Head(w, static_cast<std::uint8_t>(0x01 | (typeBits << 3)), fieldSize, padding, SendTime(payloads));
    // Packetize caps a packet at 63 payloads, which keeps the count inside the low six bits.
    w.U8(payloads.size() | 0x80);  // payload length fields are words
    for (const Payload& p : payloads) {
      PayloadHead(w, p);
      w.U16(p.length);
      w.Raw(objects_[p.object].data.data() + p.offset, p.length);
    }
    w.Zeros(padding);
    Check(out);
    return out;
  }

  // Has no payload length field, and its send time is the object's own time; p.length must not
  // exceed kSingleCapacity.
  Bytes Single(const Payload& p) const {
    std::uint8_t typeBits;
    std::uint32_t fieldSize, padding;
    PaddingField(kSingleCapacity - p.length, typeBits, fieldSize, padding);
    Bytes out;
    out.reserve(kPacketSize);
    Writer w(out);
    Head(w, static_cast<std::uint8_t>(typeBits << 3), fieldSize, padding, objects_[p.object].ptsMs);
    PayloadHead(w, p);
    w.Raw(objects_[p.object].data.data() + p.offset, p.length);
    w.Zeros(padding);
    Check(out);
    return out;
  }

 private:
  // Earliest time of the payloads' objects; Multi is only called with at least one payload.
  std::uint32_t SendTime(const std::vector<Payload>& payloads) const {
    std::uint32_t t = UINT32_MAX;
    for (const Payload& p : payloads) t = std::min(t, objects_[p.object].ptsMs);
    return t;
  }

  // The head takes a padding length field only when fieldSize is 1 or 2, which is why the header
  // size constants leave that field out.
  static void Head(Writer& w, std::uint8_t lengthFlags, std::uint32_t fieldSize, std::uint32_t padding,
                   std::uint32_t sendTime) {
    w.U8(0x82);  // error correction data present: 2 bytes, both 0
    w.U8(0);
    w.U8(0);
    w.U8(lengthFlags);
    w.U8(kPropertyFlags);
    if (fieldSize == 1) w.U8(padding);
    if (fieldSize == 2) w.U16(padding);
    w.U32(sendTime);
    w.U16(0);  // duration
  }

  // Stream byte with 0x80 for a key object, object number, offset within the object, then 8
  // replicated bytes: the whole object's size and its time.
  void PayloadHead(Writer& w, const Payload& p) const {
    const MediaObject& o = objects_[p.object];
    w.U8(o.stream | (o.key ? 0x80 : 0));
    w.U8(numbers_[p.object]);
    w.U32(p.offset);
    w.U8(8);
    w.U32(o.data.size());
    w.U32(o.ptsMs);
  }

  static void Check(const Bytes& packet) {
    if (packet.size() != kPacketSize) throw std::logic_error("packet size mismatch");
  }

  const std::vector<MediaObject>& objects_;
  const std::vector<std::uint8_t>& numbers_;
};

}  // namespace

// Object numbers count up per stream and wrap through the uint8 cast, so the 257th object of a
// stream gets 0 again.
Packetized Packetize(const std::vector<MediaObject>& objects) {
  std::vector<std::uint8_t> numbers(objects.size());
  std::uint32_t counters[128] = {};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const MediaObject& o = objects[i];
    if (o.stream == 0 || o.stream > 127) throw std::invalid_argument("bad stream number");
    if (o.data.empty()) throw std::invalid_argument("empty media object");
    numbers[i] = static_cast<std::uint8_t>(counters[o.stream]++);
  }

  Packetized result;
  result.objectPackets.resize(objects.size());
  PacketBuilder builder(objects, numbers);
  std::vector<Payload> current;
  // Bytes already taken in the packet being filled in current, head included.
  std::uint32_t used = kMultiPacketHeader;

  // The first call for an object sets its first packet, and later calls widen the count; with
  // first 4 and a note at packet 6 the count becomes 3.
  auto note = [&](std::size_t object, std::uint32_t packet) {
    PacketSpan& span = result.objectPackets[object];
    if (span.count == 0) span.first = packet;
    span.count = packet - span.first + 1;
  };
  // A lone payload goes into the single layout, except for stream 3 and for stream 1 key objects,
  // which always use the multi layout.
  auto flush = [&] {
    if (current.empty()) return;
    const MediaObject& only = objects[current.front().object];
    if (current.size() == 1 && only.stream != 3 && !(only.stream == 1 && only.key))
      result.packets.push_back(builder.Single(current.front()));
    else
      result.packets.push_back(builder.Multi(current));
    current.clear();
    used = kMultiPacketHeader;
  };

  for (std::size_t i = 0; i < objects.size(); ++i) {
    const MediaObject& o = objects[i];
    const auto size = static_cast<std::uint32_t>(o.data.size());
    // newPacket and alone objects never share a packet with the objects before them.
    if (o.newPacket || o.alone) flush();
    // An unsplittable object must fit beside one payload head in an empty multi-payload packet,
    // which also guarantees the flush below ends the loop.
    if (o.whole && size > kPacketSize - kMultiPacketHeader - kMultiPayloadHeader)
      throw std::invalid_argument("unsplittable object larger than a packet");
    std::uint32_t pos = 0;
    while (pos < size) {
      const std::uint32_t remaining = size - pos;
      // With nothing pending, full single packets are cut straight off: an object of 3 ×
      // kSingleCapacity + 10 bytes gives three such packets, and its 10-byte tail goes into
      // current.
      if (current.empty() && !o.whole && remaining >= kSingleCapacity) {
        note(i, static_cast<std::uint32_t>(result.packets.size()));
        result.packets.push_back(builder.Single(Payload{i, pos, kSingleCapacity}));
        pos += kSingleCapacity;
        continue;
      }
      // Closes the packet at the payload cap, then retries the same piece in a new packet.
      if (current.size() == 63) {
        flush();
        continue;
      }
      // Signed, because less than one payload head may be left, which makes room negative.
      const std::int64_t room = static_cast<std::int64_t>(kPacketSize) - used - kMultiPayloadHeader;
      if (room >= remaining) {
        note(i, static_cast<std::uint32_t>(result.packets.size()));
        current.push_back(Payload{i, pos, remaining});
        used += kMultiPayloadHeader + remaining;
        pos = size;
      } else if (o.whole || room < kMinSplit) {
        flush();
      } else {
        const auto take = static_cast<std::uint32_t>(room);
        note(i, static_cast<std::uint32_t>(result.packets.size()));
        current.push_back(Payload{i, pos, take});
        used += kMultiPayloadHeader + take;
        pos += take;
        flush();
      }
    }
    // alone objects also close their last packet, so nothing follows them in it.
    if (o.alone) flush();
  }
  flush();

  // Byte 3 of packet 0 is the length flags byte written by Head: bit 0 selects the layout and bits
  // 3–4 the padding field size.
  if (!result.packets.empty()) {
    // Where the first payload's data starts in packet 0.
    const Bytes& p = result.packets.front();
    const bool multi = p[3] & 0x01;
    const std::uint32_t paddingField = ((p[3] >> 3) & 3) == 0 ? 0 : ((p[3] >> 3) & 3) == 1 ? 1 : 2;
    result.firstPayloadDataOffset = multi ? kMultiPacketHeader + paddingField + kMultiPayloadHeader
                                          : kSinglePacketHeader + paddingField + kSinglePayloadHeader;
  }
  return result;
}

// Returns 100-nanosecond units since 1601-01-01, with no range checks on its arguments.
std::uint64_t FileTimeFromCalendar(int year, int month, int day, int hour, int minute, int second) {
  // Days since 1970-01-01 of a proleptic Gregorian date.
  auto days = [](long y, long m, long d) {
    // Counting years from March puts the leap day at the end of the year; days(1970, 1, 1) traces
    // to 719468 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  const long d = days(year, month, day) - days(1601, 1, 1);
  const std::uint64_t secs = static_cast<std::uint64_t>(d) * 86400 + hour * 3600 + minute * 60 + second;
  return secs * 10000000ULL;
}

// Durations are in 100-nanosecond units, and the send duration is the play duration minus the
// preroll, floored at zero.
Bytes BuildFile(const FileInfo& info, const std::vector<MediaObject>& objects, const Packetized& packets) {
  const std::uint64_t packetCount = packets.packets.size();
  // For example, 10 s of play (100,000,000) with 3000 ms of preroll (30,000,000) gives 70,000,000,
  // that is 7 s.
  const std::uint64_t sendDuration = info.playDuration - std::min(info.playDuration, info.prerollMs * 10000);
  // Falls back to one second so the bitrates never divide by zero.
  const double seconds = sendDuration > 0 ? sendDuration / 1e7 : 1.0;

  // Indexed by stream number 1–3; streams above 3 are ignored.
  std::uint64_t streamBytes[4] = {};
  std::uint32_t maxObject[4] = {};
  for (const MediaObject& o : objects) {
    if (o.stream > 3) continue;
    streamBytes[o.stream] += o.data.size();
    maxObject[o.stream] = std::max<std::uint32_t>(maxObject[o.stream], static_cast<std::uint32_t>(o.data.size()));
  }
  // Bits per second over the send duration: 700,000 bytes in 7 s give 800,000.
  auto bitrate = [&](int stream) { return static_cast<std::uint32_t>(streamBytes[stream] * 8 / seconds); };
  // An audio stream is declared when stream 2 has data or the audio format tag is set.
  const bool hasAudio = streamBytes[2] > 0 || info.audio.formatTag != 0;
  const bool hasTelemetry = info.hasTelemetry;
  const std::uint32_t totalBitrate = static_cast<std::uint32_t>(packetCount * kPacketSize * 8 / seconds);

  // Extended stream properties of one stream (88 bytes, no names or payload extensions).
  auto extStreamProps = [&](int stream, std::uint32_t rate, std::uint64_t timePerFrame, std::uint32_t flags) {
    Bytes body;
    Writer w(body);
    w.U64(0);  // start time
    w.U64(0);  // end time
    w.U32(rate);
    w.U32(3000);  // buffer size, ms
    w.U32(0);     // initial buffer fullness
    w.U32(rate);
    w.U32(3000);
    w.U32(0);
    w.U32(maxObject[stream]);
    w.U32(flags);
    w.U16(stream);
    w.U16(0);  // language index
    w.U64(timePerFrame);
    w.U16(0);  // stream name count
    w.U16(0);  // payload extension systems
    return Object(kExtStreamPropertiesObject, body);
  };
  auto streamProps = [&](const Guid& type, int stream, const Bytes& typeData) {
    Bytes body;
    Writer w(body);
    w.Id(type);
    w.Id(kNoErrorCorrection);
    w.U64(0);  // time offset
    w.U32(typeData.size());
    w.U32(0);  // error correction data length
    w.U16(stream);
    w.U32(0);
    w.Raw(typeData);
    return Object(kStreamPropertiesObject, body);
  };

  std::vector<Bytes> parts;

  Bytes fileProps;
  {
    Writer w(fileProps);
    w.Id(info.fileId);
    // Left at zero until the whole file exists; the end of BuildFile writes it in place.
    w.U64(0);  // file size, patched below
    w.U64(info.creationDate);
    w.U64(packetCount);
    w.U64(info.playDuration);
    w.U64(sendDuration);
    w.U64(info.prerollMs);
    w.U32(0x02);  // seekable
    w.U32(kPacketSize);
    w.U32(kPacketSize);
    w.U32(totalBitrate);
  }
  parts.push_back(Object(kFilePropertiesObject, fileProps));

  // Header extension: padding first, so that the video stream's extended
  // properties start at kVideoExtStreamPropsOffset.
  {
    Bytes inner;
    const std::size_t extStart = asflayout::kHeaderObjectBytes + parts[0].size();
    const std::size_t innerStart = extStart + asflayout::kExtensionDataAt;
    // Fills the distance from the start of the extension data to the fixed video offset;
    // PaddingObject throws if that is under 24 bytes.
    const Bytes pad = PaddingObject(kVideoExtStreamPropsOffset - innerStart);
    inner.insert(inner.end(), pad.begin(), pad.end());
    Bytes e1 = extStreamProps(1, bitrate(1), info.video.timePerFrame, 0x02);
    inner.insert(inner.end(), e1.begin(), e1.end());
    if (hasAudio) {
      Bytes e2 = extStreamProps(2, bitrate(2), 0, 0x02);
      inner.insert(inner.end(), e2.begin(), e2.end());
    }
    if (hasTelemetry) {
      Bytes e3 = extStreamProps(3, bitrate(3), 0, 0x01);
      inner.insert(inner.end(), e3.begin(), e3.end());
    }
    Bytes body;
    Writer w(body);
    w.Id(kHeaderExtensionReserved);
    w.U16(6);
    w.U32(inner.size());
    w.Raw(inner);
    parts.push_back(Object(kHeaderExtensionObject, body));
  }

  {
    // Width, height, a flags byte and the 40-byte size of the bitmap header that follows, which
    // carries an H264 code and an image size of width × height × 3.
    Bytes t;
    Writer w(t);
    w.U32(info.video.width);
    w.U32(info.video.height);
    w.U8(2);
    w.U16(40);
    // BITMAPINFOHEADER
    w.U32(40);
    w.U32(info.video.width);
    w.U32(info.video.height);
    w.U16(1);
    w.U16(24);
    w.Raw(reinterpret_cast<const std::uint8_t*>("H264"), 4);
    w.U32(info.video.width * info.video.height * 3);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    parts.push_back(streamProps(kVideoMedia, 1, t));
  }
  if (hasAudio) {
    Bytes t;
    Writer w(t);
    // WAVEFORMATEX
    w.U16(info.audio.formatTag);
    w.U16(info.audio.channels);
    w.U32(info.audio.sampleRate);
    w.U32(info.audio.bytesPerSecond);
    w.U16(info.audio.blockAlign);
    w.U16(info.audio.bitsPerSample);
    w.U16(info.audio.extra.size());
    w.Raw(info.audio.extra);
    parts.push_back(streamProps(kAudioMedia, 2, t));
  }
  if (hasTelemetry) parts.push_back(streamProps(kCommandMedia, 3, Bytes{}));

  {
    Bytes body;
    Writer w(body);
    // A count, then a stream number and bitrate for each declared stream in stream order.
    const int n = 1 + (hasAudio ? 1 : 0) + (hasTelemetry ? 1 : 0);
    w.U16(n);
    for (int s = 1; s <= 3; ++s) {
      if ((s == 2 && !hasAudio) || (s == 3 && !hasTelemetry)) continue;
      w.U16(s);
      w.U32(bitrate(s));
    }
    parts.push_back(Object(kStreamBitratePropertiesObject, body));
  }

  // Pad the header so that the first payload's data of packet 0 starts at the
  // fixed offset where the identity line is read.
  std::size_t headerSize = asflayout::kHeaderObjectBytes;
  for (const Bytes& p : parts) headerSize += p.size();
  // The header size that puts packet 0's first payload data at kFirstLineOffset; a gap under 24
  // bytes cannot hold a padding object, so it fails like an overflow.
  const std::size_t target = kFirstLineOffset - asflayout::kDataObjectHeaderBytes - packets.firstPayloadDataOffset;
  if (headerSize > target || (headerSize < target && target - headerSize < 24))
    throw std::logic_error("header does not fit its fixed size");
  if (headerSize < target) parts.push_back(PaddingObject(target - headerSize));

  Bytes out;
  Writer w(out);
  w.Id(kHeaderObject);
  // Equals the padded header size, because the padding object added above closes the gap exactly.
  w.U64(target);
  w.U32(parts.size());
  w.U8(1);
  w.U8(2);
  for (const Bytes& p : parts) w.Raw(p);

  w.Id(kDataObject);
  // Covers its own head plus every packet, each exactly kPacketSize bytes.
  w.U64(asflayout::kDataObjectHeaderBytes + packetCount * kPacketSize);
  w.Id(info.fileId);
  w.U64(packetCount);
  w.U8(1);
  w.U8(1);
  for (const Bytes& p : packets.packets) w.Raw(p);

  // One entry per second, from time 0: a 10.5 s play duration gives 11 entries.
  if (info.index) {
    constexpr std::uint64_t kInterval = 10000000;  // one second
    const std::uint64_t entries = info.playDuration / kInterval + 1;
    std::vector<std::pair<std::uint32_t, PacketSpan>> keys;  // key frames of the video stream
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i].stream == 1 && objects[i].key) keys.emplace_back(objects[i].ptsMs, packets.objectPackets[i]);
    std::vector<PacketSpan> spans;
    std::uint32_t maxCount = 0;
    std::size_t k = 0;
    for (std::uint64_t e = 0; e < entries; ++e) {
      // The last key frame at or before the entry's time (the first one before any).
      while (k + 1 < keys.size() && keys[k + 1].first <= e * 1000) ++k;
      // Each entry points at the packets of the last video key frame at or before the entry's
      // time; keys are taken in object order, so they must have non-decreasing times, and without
      // key frames every span is empty.
      const PacketSpan span = keys.empty() ? PacketSpan{} : keys[k].second;
      spans.push_back(span);
      maxCount = std::max(maxCount, span.count);
    }
    w.Id(kSimpleIndexObject);
    w.U64(asflayout::kIndexEntriesAt + asflayout::kIndexEntryBytes * spans.size());
    w.Id(info.fileId);
    w.U64(kInterval);
    w.U32(maxCount);
    w.U32(spans.size());
    for (const PacketSpan& s : spans) {
      w.U32(s.first);
      // The count is written as 16 bits.
      w.U16(s.count);
    }
  }

  // File size in the file properties.
  const std::uint64_t fileSize = out.size();
  // The file size field sits at a fixed position; its 8 bytes are written least significant first
  // over the earlier zeros.
  constexpr std::size_t kFileSizeAt = asflayout::kRecorderFilePropertiesAt + asflayout::kFileSizeAt;
  for (int i = 0; i < 8; ++i) out[kFileSizeAt + i] = static_cast<std::uint8_t>(fileSize >> (8 * i));
  return out;
}

}  // namespace asfgen
