#include "recording/AsfHeader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include <rtl/Classes.h>
#include <rtl/Exception.h>

#include "platform/asf/AsfHeaderObjects.h"
#include "recording/AsfPacket.h"

namespace asfheader {

namespace {

// A stream of the header's walk as the recording reader takes it.
Stream StreamOf(const asfobjects::Header& walk, const asfobjects::StreamObject& o) {
  Stream s;
  s.number = o.number;
  switch (o.kind) {
    case asfobjects::Kind::Video:
      s.kind = StreamKind::Video;
      s.width = asflayout::Le32(o.typeData + asflayout::kVideoWidthAt);
      s.height = asflayout::Le32(o.typeData + asflayout::kVideoHeightAt);
      s.codec = asflayout::Le32(o.Format() + asflayout::kBitmapCompressionAt);
      break;
    case asfobjects::Kind::Audio:
      s.kind = StreamKind::Audio;
      if (o.typeLength >= asflayout::kWaveFormatTagBytes) s.codec = asflayout::Le16(o.typeData);
      break;
    case asfobjects::Kind::Command: s.kind = StreamKind::Command; break;
    case asfobjects::Kind::Other: break;
  }
  if (const asfobjects::ExtendedObject* e = walk.ExtendedOf(o.number)) {
    s.extended = true;
    std::memcpy(s.extendedFixed.data(), e->fixed, kExtendedFixedBytes);
    s.frameTime = e->FrameTime();
    s.bitrate = e->Bitrate();
  }
  return s;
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

uint64_t Header::DataEnd() const { return asftimes::DataEnd(headerSize, packets, packetSize, flags); }

int Header::PacketSizeToRead() const {
  return packetSize >= asfpacket::kMinPacketSize && packetSize <= asfpacket::kMaxPacketSize
             ? static_cast<int>(packetSize)
             : asfpacket::kPacketSize;
}

Header ParseHeader(const uint8_t* bytes, size_t size) {
  Header h;
  const asfobjects::Header walk = asfobjects::Walk(bytes, size);
  if (!walk.valid) return h;
  const auto bound = [&](size_t field, uint64_t (*take)(uint64_t)) {
    const uint64_t stored = walk.Field64(field);
    h.bounded.push_back({walk.filePropertiesAt + field, stored, take(stored)});
    return h.bounded.back().taken;
  };
  h.creationDate = walk.CreationDate();
  h.playDuration = bound(asflayout::kFilePlayDurationAt, asftimes::Duration);
  bound(asflayout::kFileSendDurationAt, asftimes::Duration);
  h.prerollMs = walk.PrerollStored();
  bound(asflayout::kFilePrerollAt, asftimes::PrerollCarried);
  h.dataPackets = bound(asflayout::kFileDataPacketsAt, asftimes::DataPackets);
  h.packets = walk.DataPackets();
  h.flags = walk.Flags();
  h.packetSize = walk.PacketSize();
  for (const asfobjects::StreamObject& o : walk.streams) h.streams.push_back(StreamOf(walk, o));
  for (const asfobjects::ExtendedObject& e : walk.extended)
    h.bounded.push_back({e.at + kExtendedFrameTimeAt, e.FrameTimeStored(), e.FrameTime()});
  h.valid = true;
  h.headerSize = walk.headerSize;
  return h;
}

namespace {

// The first bytes of a file through read, as many as the header and the Data
// Object's header take (at most kMostHeaderBytes): one read of kFirstReadBytes
// into room of its own (a header that fits them, as the recorder's does, costs
// no allocation), a second of the whole where the header runs past them.
class HeaderBytes {
 public:
  explicit HeaderBytes(const ReadAt& read) {
    int got = read(0, first_.data(), kFirstReadBytes);
    if (got <= 0) return;
    data_ = first_.data();
    size_ = static_cast<size_t>(got);
    const uint64_t wanted = std::min<uint64_t>(asfobjects::BytesToWalk(data_, size_), kMostHeaderBytes);
    if (got == kFirstReadBytes && wanted > size_) {
      more_.resize(static_cast<size_t>(wanted));
      got = read(0, more_.data(), static_cast<int>(wanted));
      data_ = more_.data();
      size_ = got > 0 ? static_cast<size_t>(got) : 0;
    }
  }
  HeaderBytes(const HeaderBytes&) = delete;
  HeaderBytes& operator=(const HeaderBytes&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  std::array<uint8_t, kFirstReadBytes> first_;  // left unset: only what is read is read back
  std::vector<uint8_t> more_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

Header ReadHeader(const ReadAt& read) {
  const HeaderBytes bytes(read);
  return ParseHeader(bytes.data(), bytes.size());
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

namespace {

// The list's fields of the header's walk, or of the recorder's fixed places.
bool ListFieldsOf(const asfobjects::Header& h, const uint8_t* bytes, size_t size, ListFields* out) {
  *out = ListFields();
  if (h.valid) {
    out->creationDate = h.CreationDate();
    out->playDuration = h.PlayDuration();
    out->prerollMs = h.PrerollStored();
    out->dataEnd = h.DataEnd();
    return true;
  }
  if (size < static_cast<size_t>(kListLeastBytes)) return false;
  out->creationDate = asflayout::Le64(bytes + kCreationDateAt);
  out->playDuration = asftimes::Duration(asflayout::Le64(bytes + kPlayDurationAt));
  return true;
}

}  // namespace

bool ReadListFields(const uint8_t* bytes, size_t size, ListFields* out) {
  return ListFieldsOf(asfobjects::Walk(bytes, size, asfobjects::Take::FileOnly), bytes, size, out);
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
  span.whole = h.DataEnd() != 0 ? std::min(held, h.packets) : held;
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

// The last whole objects of a file, from its last packets (asftimes::ScanTail,
// over as many as asftimes::TailPackets reads for the header's length).
asftimes::TailTimes ScanTail(const ReadAt& read, const Header& h, uint64_t fileSize, int picture,
                             uint64_t headerLength) {
  const PacketSpan span = PacketsOf(h, fileSize);
  const uint64_t most = asftimes::TailPackets(headerLength, span.Count());
  return asftimes::ScanTail(span.Count(), most, [&](uint64_t first, auto take) {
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

// The length of a header's file (asftimes::LengthPlayed).
uint64_t PlayedLengthOf(const ReadAt& read, const Header& h, uint64_t fileSize, uint64_t headerLength) {
  const Stream* picture = h.Picture();
  if (!h.valid || !picture) return headerLength;
  const asftimes::TailTimes tail = ScanTail(read, h, fileSize, picture->number, headerLength);
  return asftimes::LengthPlayed(headerLength, tail, h.prerollMs, picture->frameTime);
}

}  // namespace

uint64_t PlayedLength(const ReadAt& read, uint64_t fileSize, uint64_t headerLength) {
  return PlayedLengthOf(read, ReadHeader(read), fileSize, headerLength);
}

bool ReadListFields(const ReadAt& read, uint64_t fileSize, ListFields* out) {
  const HeaderBytes bytes(read);
  // The list's fields need no stream: the walk alone, the header as the
  // player takes it only where the samples are read.
  const asfobjects::Header walk = asfobjects::Walk(bytes.data(), bytes.size(), asfobjects::Take::FileOnly);
  if (!ListFieldsOf(walk, bytes.data(), bytes.size(), out)) return false;
  out->length = LengthOf(out->playDuration, out->prerollMs);
  // The recorder's recordings tell their length in the header; one cut short,
  // or whose play duration is absent or damaged, where its samples end.
  if (asftimes::TailTells(out->length, walk.CutShort(fileSize)))
    out->length = PlayedLengthOf(read, ParseHeader(bytes.data(), bytes.size()), fileSize, out->length);
  return true;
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
