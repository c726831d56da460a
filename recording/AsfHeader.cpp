#include "recording/AsfHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include <rtl/Classes.h>
#include <rtl/Exception.h>

#include "recording/AsfPacket.h"

namespace asfheader {

namespace {

using Guid = uint8_t[16];
// The GUIDs as stored.
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kCommandMedia = {0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11,
                                0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};

bool Is(const uint8_t* at, const Guid& guid) { return std::memcmp(at, guid, sizeof(Guid)) == 0; }

// Object layouts: offsets from the object's start (its GUID).
constexpr size_t kObjectHeader = 24;
constexpr size_t kFilePropertiesBytes = 104;  // up to the maximum bitrate
constexpr size_t kFileCreation = 48, kFileDataPackets = 56, kFilePlayDuration = 64, kFileSendDuration = 72,
                 kFilePreroll = 80, kFileFlags = 88, kFileMinPacket = 92, kFileMaxPacket = 96;
constexpr size_t kStreamType = 24, kStreamTypeDataLength = 64, kStreamFlags = 72, kStreamTypeData = 78;
// Video type-specific data: width, height, flags, format data size, then the
// BITMAPINFOHEADER (its compression at 16).
constexpr size_t kVideoWidth = 0, kVideoHeight = 4, kVideoFormatSize = 9, kVideoBitmapInfo = 11, kBitmapInfoBytes = 40,
                 kBitmapCompression = 16;
constexpr size_t kExtensionDataSize = 42, kExtensionData = 46;

void ReadStreamProperties(const uint8_t* o, size_t size, Header* h) {
  if (size < kStreamTypeData) return;
  Stream s;
  s.number = asfpacket::ReadLE16(o + kStreamFlags) & 0x7F;
  if (s.number == 0) return;
  for (const Stream& other : h->streams)
    if (other.number == s.number) return;  // a repeated stream keeps its first description
  const size_t typeLength = std::min<size_t>(asfpacket::ReadLE32(o + kStreamTypeDataLength), size - kStreamTypeData);
  const uint8_t* type = o + kStreamTypeData;
  if (Is(o + kStreamType, kVideoMedia)) {
    // A picture stream needs its BITMAPINFOHEADER, as the player does.
    if (typeLength < kVideoBitmapInfo + kBitmapInfoBytes ||
        asfpacket::ReadLE16(type + kVideoFormatSize) < kBitmapInfoBytes)
      return;
    s.kind = StreamKind::Video;
    s.width = asfpacket::ReadLE32(type + kVideoWidth);
    s.height = asfpacket::ReadLE32(type + kVideoHeight);
    s.codec = asfpacket::ReadLE32(type + kVideoBitmapInfo + kBitmapCompression);
  } else if (Is(o + kStreamType, kAudioMedia)) {
    s.kind = StreamKind::Audio;
    if (typeLength >= 2) s.codec = asfpacket::ReadLE16(type);
  } else if (Is(o + kStreamType, kCommandMedia)) {
    s.kind = StreamKind::Command;
  }
  h->streams.push_back(s);
}

// An Extended Stream Properties Object's fixed part and its place in the file.
struct ExtendedAt {
  std::array<uint8_t, kExtendedFixedBytes> fixed;
  uint64_t at;
};

// The Extended Stream Properties Objects of a Header Extension Object's data,
// which lies at dataAt in the file.
void ReadExtension(const uint8_t* data, size_t size, uint64_t dataAt, std::vector<ExtendedAt>* out) {
  for (size_t at = 0; size - at >= kObjectHeader;) {
    const uint64_t objectSize = asfpacket::ReadLE64(data + at + 16);
    if (objectSize < kObjectHeader || objectSize > size - at) return;
    if (Is(data + at, kExtendedStreamProperties) && objectSize >= kExtendedFixedBytes) {
      ExtendedAt e;
      std::memcpy(e.fixed.data(), data + at, kExtendedFixedBytes);
      e.at = dataAt + at;
      out->push_back(e);
    }
    at += static_cast<size_t>(objectSize);
  }
}

}  // namespace

const Stream* Header::Picture() const {
  for (const Stream& s : streams)
    if (s.kind == StreamKind::Video) return &s;
  return nullptr;
}

int Header::VideoStreams() const {
  return static_cast<int>(
      std::count_if(streams.begin(), streams.end(), [](const Stream& s) { return s.kind == StreamKind::Video; }));
}

uint64_t Header::Preroll() const { return asftimes::PrerollCarried(prerollMs); }

uint64_t Header::Length() const { return asftimes::LengthOf(playDuration, prerollMs); }

uint64_t Header::DataEnd() const { return asftimes::DataEnd(headerSize, dataPackets, packetSize, flags); }

int Header::PacketSizeToRead() const {
  return packetSize >= asfpacket::kMinPacketSize && packetSize <= asfpacket::kMaxPacketSize
             ? static_cast<int>(packetSize)
             : asfpacket::kPacketSize;
}

Header ParseHeader(const uint8_t* bytes, size_t size) {
  Header h;
  if (size < kFirstObjectAt || !Is(bytes, kHeaderObject)) return h;
  const uint64_t headerSize = asftimes::HeaderSize(asfpacket::ReadLE64(bytes + 16));
  if (headerSize == 0) return h;
  const size_t end = static_cast<size_t>(std::min<uint64_t>(headerSize, size));
  std::vector<ExtendedAt> extended;
  bool fileProperties = false;
  for (size_t at = kFirstObjectAt; at < end && end - at >= kObjectHeader;) {
    const uint8_t* o = bytes + at;
    const uint64_t objectSize = asfpacket::ReadLE64(o + 16);
    if (objectSize < kObjectHeader || objectSize > end - at) break;
    const size_t n = static_cast<size_t>(objectSize);
    if (Is(o, kFileProperties) && n >= kFilePropertiesBytes && !fileProperties) {
      fileProperties = true;
      const auto bound = [&](size_t field, uint64_t (*take)(uint64_t)) {
        const uint64_t stored = asfpacket::ReadLE64(o + field);
        h.bounded.push_back({at + field, stored, take(stored)});
        return h.bounded.back().taken;
      };
      h.creationDate = asfpacket::ReadLE64(o + kFileCreation);
      h.playDuration = bound(kFilePlayDuration, asftimes::Duration);
      bound(kFileSendDuration, asftimes::Duration);
      h.prerollMs = asfpacket::ReadLE64(o + kFilePreroll);
      bound(kFilePreroll, asftimes::PrerollCarried);
      h.dataPackets = bound(kFileDataPackets, asftimes::DataPackets);
      h.flags = asfpacket::ReadLE32(o + kFileFlags);
      const uint32_t least = asfpacket::ReadLE32(o + kFileMinPacket), most = asfpacket::ReadLE32(o + kFileMaxPacket);
      h.packetSize = least == most ? least : 0;
    } else if (Is(o, kStreamProperties)) {
      ReadStreamProperties(o, n, &h);
    } else if (Is(o, kHeaderExtension) && n >= kExtensionData) {
      const size_t dataSize = std::min<size_t>(asfpacket::ReadLE32(o + kExtensionDataSize), n - kExtensionData);
      ReadExtension(o + kExtensionData, dataSize, at + kExtensionData, &extended);
    }
    at += n;
  }
  if (!fileProperties) return Header();
  for (const ExtendedAt& e : extended) {
    const uint64_t frameTime = asfpacket::ReadLE64(e.fixed.data() + kExtendedFrameTimeAt);
    h.bounded.push_back({e.at + kExtendedFrameTimeAt, frameTime, asftimes::FrameTime(frameTime)});
    const int number = asfpacket::ReadLE16(e.fixed.data() + asftimes::kExtendedStreamNumberAt) & 0x7F;
    for (Stream& s : h.streams)
      if (s.number == number && !s.extended) {
        s.extended = true;
        s.extendedFixed = e.fixed;
        s.frameTime = asftimes::FrameTime(frameTime);
        s.bitrate = asfpacket::ReadLE32(e.fixed.data() + kExtendedBitrateAt);
      }
  }
  h.valid = true;
  h.headerSize = headerSize;
  return h;
}

Header ReadHeader(const ReadAt& read) {
  uint8_t head[kFirstObjectAt];
  if (read(0, head, sizeof head) != static_cast<int>(sizeof head) || !Is(head, kHeaderObject)) return Header();
  const uint64_t headerSize = asftimes::HeaderSize(asfpacket::ReadLE64(head + 16));
  if (headerSize == 0) return Header();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(headerSize, kMostHeaderBytes)));
  const int got = read(0, bytes.data(), static_cast<int>(bytes.size()));
  return got > 0 ? ParseHeader(bytes.data(), static_cast<size_t>(got)) : Header();
}

Header ReadHeader(const UnicodeString& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    return ReadHeader([&](uint64_t at, uint8_t* buffer, int count) {
      return file.ReadAt(static_cast<long long>(at), buffer, count);
    });
  } catch (const Exception&) {
    return Header();
  }
}

bool ReadListFields(const uint8_t* bytes, size_t size, ListFields* out) {
  if (size < static_cast<size_t>(kPlayDurationAt + 8)) return false;
  out->creationDate = asfpacket::ReadLE64(bytes + kCreationDateAt);
  out->playDuration = asftimes::Duration(asfpacket::ReadLE64(bytes + kPlayDurationAt));
  out->prerollMs = 0;
  out->dataEnd = 0;
  if (!Is(bytes + kFirstObjectAt, kFileProperties)) return true;
  if (size >= static_cast<size_t>(kPrerollAt + 8)) out->prerollMs = asfpacket::ReadLE64(bytes + kPrerollAt);
  if (size >= static_cast<size_t>(kListFieldsBytes)) {
    const uint32_t least = asfpacket::ReadLE32(bytes + kMinPacketAt), most = asfpacket::ReadLE32(bytes + kMaxPacketAt);
    out->dataEnd = asftimes::DataEnd(asftimes::HeaderSize(asfpacket::ReadLE64(bytes + 16)),
                                     asftimes::DataPackets(asfpacket::ReadLE64(bytes + kDataPacketsAt)),
                                     least == most ? least : 0, asfpacket::ReadLE32(bytes + kFlagsAt));
  }
  return true;
}

namespace {

// The data packets a file holds: the whole ones (up to the header's count when
// it gives one) and, of a file that ends before its packets do, the bytes of
// the packet after them.
struct PacketSpan {
  int size = 0;  // the packet size read by
  uint64_t whole = 0;
  int cutBytes = 0;
  uint64_t Count() const { return whole + (cutBytes > 0 ? 1 : 0); }
};

PacketSpan PacketsOf(const Header& h, uint64_t fileSize) {
  PacketSpan span;
  span.size = h.PacketSizeToRead();
  const uint64_t first = h.FirstPacketAt();
  if (fileSize <= first) return span;
  const uint64_t held = (fileSize - first) / static_cast<uint64_t>(span.size);
  span.whole = h.DataEnd() != 0 ? std::min(held, h.dataPackets) : held;
  if (asftimes::CutShort(fileSize, h.DataEnd()) && span.whole == held)
    span.cutBytes = static_cast<int>(fileSize - first - held * static_cast<uint64_t>(span.size));
  return span;
}

// Packets [from, to) of the span, read through read in runs of kRunPackets
// (one read each): visit(packet, present) for each, with the bytes the file
// holds of it (zeros after them). Ends at a read that gives nothing.
constexpr uint64_t kRunPackets = 16;
template <class Visit>
void WalkPackets(const ReadAt& read, const Header& h, const PacketSpan& span, uint64_t from, uint64_t to, Visit visit) {
  const auto size = static_cast<uint64_t>(span.size);
  std::vector<uint8_t> run;
  for (uint64_t n = from; n < to;) {
    const uint64_t count = std::min(kRunPackets, to - n);
    run.assign(static_cast<size_t>(count * size), 0);
    const int got = read(h.FirstPacketAt() + n * size, run.data(), static_cast<int>(run.size()));
    if (got <= 0) return;
    for (uint64_t i = 0; i < count && i * size < static_cast<uint64_t>(got); ++i, ++n) {
      // A whole packet's bytes stop at the packet's end; those of the packet
      // cut short at the file's.
      const uint64_t held = n < span.whole ? size : static_cast<uint64_t>(span.cutBytes);
      const int present = static_cast<int>(std::min({size, held, static_cast<uint64_t>(got) - i * size}));
      if (!visit(run.data() + i * size, present)) return;
    }
    if (static_cast<uint64_t>(got) < run.size()) return;
  }
}

// The payloads of one packet that lie wholly in its first `present` bytes:
// take(payload) for each while it answers true. False for a packet that fails
// its error-correction test (damaged).
template <class Take>
bool TakePayloads(const uint8_t* packet, int size, int present, Take take) {
  if (asfpacket::TestErrorCorrection(packet) != 0) return false;
  asfpacket::PayloadReader payloads(packet, asfpacket::SinglePayload::WithoutPadding, size);
  asfpacket::Payload p;
  while (payloads.Next(p) && p.data + p.length <= present)
    if (!take(p)) break;
  return true;
}

// One stream's objects over its payloads: an object is whole when its
// payloads, from offset 0 on and in order, reach its size.
struct ObjectTrack {
  bool inObject = false;
  uint32_t object = 0, got = 0, size = 0, time = 0;

  // Takes the stream's next payload: whether it completes an object (of time
  // `time`); *started when it begins one.
  bool Take(const asfpacket::Payload& p, bool* started) {
    *started = false;
    if (p.offset == 0) {
      if (inObject && p.objectNumber == object) return false;  // a repeated first payload
      *started = true;
      inObject = true;
      object = p.objectNumber;
      size = p.objectSize;
      time = p.presentationTime;
      got = 0;
    } else if (!inObject || p.objectNumber != object || p.offset != got) {
      inObject = false;  // a payload of an object whose start was lost
      return false;
    }
    got += static_cast<uint32_t>(p.length);
    if (got < size) return false;
    inObject = false;
    return true;
  }
};

// The last whole objects of a file, from its last packets (asftimes::ScanTail).
asftimes::TailTimes ScanTail(const ReadAt& read, const Header& h, uint64_t fileSize, int picture) {
  const PacketSpan span = PacketsOf(h, fileSize);
  return asftimes::ScanTail(span.Count(), asftimes::kMostTailPackets, [&](uint64_t first, auto take) {
    std::vector<std::pair<int, ObjectTrack>> tracks;
    WalkPackets(read, h, span, first, span.Count(), [&](const uint8_t* packet, int present) {
      const bool intact = TakePayloads(packet, span.size, present, [&](const asfpacket::Payload& p) {
        auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& s) { return s.first == p.stream; });
        if (it == tracks.end()) it = tracks.insert(tracks.end(), {p.stream, ObjectTrack()});
        bool started = false;
        if (it->second.Take(p, &started)) take(p.stream == picture, it->second.time);
        return true;
      });
      if (!intact) tracks.clear();  // what it held of any object is lost
      return true;
    });
  });
}

}  // namespace

uint64_t PlayedLength(const ReadAt& read, uint64_t fileSize, uint64_t headerLength) {
  const Header h = ReadHeader(read);
  const Stream* picture = h.Picture();
  if (!h.valid || !picture) return headerLength;
  const asftimes::TailTimes tail = ScanTail(read, h, fileSize, picture->number);
  if (!tail.pictureFound) return headerLength;  // as it is, beyond SamplesEnd's signed range too
  const int64_t end = asftimes::SamplesEnd(static_cast<int64_t>(std::min<uint64_t>(headerLength, INT64_MAX)), tail,
                                           h.prerollMs, static_cast<int64_t>(picture->frameTime));
  return static_cast<uint64_t>(std::max<int64_t>(end, 0));
}

void WalkPayloads(const UnicodeString& path, const Header& header, const TakePayload& take,
                  const std::function<void()>& damaged) {
  if (!header.valid) return;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    const ReadAt read = [&](uint64_t at, uint8_t* buffer, int count) {
      return file.ReadAt(static_cast<long long>(at), buffer, count);
    };
    const PacketSpan span = PacketsOf(header, static_cast<uint64_t>(file.SizeAtOpen()));
    bool more = true;
    WalkPackets(read, header, span, 0, span.Count(), [&](const uint8_t* packet, int present) {
      const bool intact =
          TakePayloads(packet, span.size, present, [&](const asfpacket::Payload& p) { return more = take(packet, p); });
      if (!intact && damaged) damaged();
      return more;
    });
  } catch (const Exception&) {
  }
}

Pictures ScanPictures(const UnicodeString& path, const Header& header, int most) {
  Pictures result;
  const Stream* picture = header.Picture();
  if (!header.valid || !picture) return result;
  std::vector<uint32_t> times;
  ObjectTrack track;
  WalkPayloads(
      path, header,
      [&](const uint8_t*, const asfpacket::Payload& p) {
        if (p.stream != picture->number) return true;
        bool started = false;
        if (track.Take(p, &started)) ++result.whole;
        if (started) times.push_back(p.presentationTime);
        return result.whole < most;
      },
      [&] { track.inObject = false; });  // what a damaged packet held of an object is lost
  result.spacing = SpacingOfTimes(std::move(times));
  result.rate = RateOfPeriod(result.spacing.period, result.spacing.tolerance);
  return result;
}

Spacing SpacingOfTimes(std::vector<uint32_t> timesMs) {
  std::sort(timesMs.begin(), timesMs.end());
  timesMs.erase(std::unique(timesMs.begin(), timesMs.end()), timesMs.end());
  if (timesMs.size() < 2) return {};
  std::vector<uint32_t> intervals;
  for (size_t i = 1; i < timesMs.size(); ++i) intervals.push_back(timesMs[i] - timesMs[i - 1]);
  std::sort(intervals.begin(), intervals.end());
  const size_t n = intervals.size();
  const size_t least = std::min<size_t>(2, n);
  for (size_t first = 0; first < n;) {
    const uint32_t shortest = intervals[first];
    const uint32_t reach = shortest + std::max<uint32_t>(1, shortest / 8);
    size_t last = first;
    uint64_t sum = 0;
    while (last < n && intervals[last] <= reach) sum += intervals[last++];
    const size_t count = last - first;
    if (count >= least && count * 10 >= n) {
      // The mean of the regular intervals, then each time's place on it: the
      // span over the periods it holds, when every time lies on its place.
      const double mean = static_cast<double>(sum) / static_cast<double>(count);
      const double span = static_cast<double>(timesMs.back() - timesMs.front());
      const double period = span / std::max(1.0, std::round(span / mean));
      double off = 0;  // the farthest a time lies from its place
      for (uint32_t t : timesMs) {
        const double at = static_cast<double>(t - timesMs.front());
        off = std::max(off, std::abs(at - std::round(at / period) * period));
      }
      constexpr double kUneven = 0.01;
      if (off > period / 4) return {mean * 10000, kUneven};
      return {period * 10000, std::max(1.0, 2 * off) / span};
    }
    // Not regular: the next longer interval is tried.
    while (first < n && intervals[first] == shortest) ++first;
  }
  return {};
}

namespace {

// The fraction of the smallest denominator from lo to hi (0 < lo <= hi), by
// continued fractions; unknown when its terms pass 32 bits.
Rate Simplest(double lo, double hi, int depth = 0) {
  const double whole = std::ceil(lo);
  if (whole <= hi) return whole <= UINT32_MAX ? Rate{static_cast<uint32_t>(whole), 1} : Rate{};
  constexpr int kMostTerms = 32;
  const double below = std::floor(lo);
  if (depth >= kMostTerms) return {};
  // lo and hi share their whole part: it, and the rest's reciprocal.
  const Rate rest = Simplest(1 / (hi - below), 1 / (lo - below), depth + 1);
  const uint64_t num = static_cast<uint64_t>(below) * rest.num + rest.den;
  if (!rest.Known() || num > UINT32_MAX) return {};
  return {static_cast<uint32_t>(num), rest.num};
}

}  // namespace

Rate RateOfPeriod(double period, double tolerance) {
  if (!(period > 0) || period > static_cast<double>(asftimes::kMostFrameTime) || !(tolerance >= 0 && tolerance < 1))
    return {};
  const double rate = 1e7 / period;
  if (rate > 2.0 * kMostRate) return {};
  const auto near = [&](double candidate) { return std::abs(candidate - rate) <= rate * tolerance; };
  const auto told = [&]() -> Rate {
    const double whole = std::round(rate);
    if (whole >= 1 && near(whole)) return {static_cast<uint32_t>(whole), 1};
    // The rates of the colour television systems, 1000/1001 of a whole one.
    const double slowed = std::round(rate * 1.001);
    if (slowed >= 1 && near(slowed * 1000 / 1001)) {
      const uint64_t num = static_cast<uint64_t>(slowed) * 1000, g = std::gcd(num, uint64_t{1001});
      return {static_cast<uint32_t>(num / g), static_cast<uint32_t>(1001 / g)};
    }
    return Simplest(rate * (1 - tolerance), rate * (1 + tolerance));
  }();
  return uint64_t{told.num} <= uint64_t{kMostRate} * told.den ? told : Rate{};
}

Rate RateOfTimes(std::vector<uint32_t> timesMs) {
  const Spacing s = SpacingOfTimes(std::move(timesMs));
  return RateOfPeriod(s.period, s.tolerance);
}

}  // namespace asfheader
