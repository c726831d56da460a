/*
 * Reads ASF files from a ByteSource and turns their packets into whole media objects. ParseFile
 * walks the header and the objects after the data object into a FileInfo: streams, packet size and
 * count, any cut-short tail, and the first simple index. ReadPacket fetches a packet by number,
 * ParsePacket splits it into payloads, and Assembler joins each stream's fragments into objects;
 * Reader drives these in file order. The key-frame, tail, length and index lookups reuse the same
 * packet reads. Reader::Seek resets the assembler so fragments from before a jump never join
 * objects after it.
 */
#include "AsfParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/asf/AsfHeaderObjects.h"
#include "platform/asf/AsfLayout.h"
#include "platform/asf/AsfTimes.h"

namespace media::asf {

namespace {

// ParseFile accepts packets from 32 bytes up to this bound of 1 MiB.
constexpr uint32_t kMaxPacketSize = 1u << 20;
// Caps the simple index entries, and so the size of their buffer.
constexpr size_t kMaxIndexEntries = 10u << 20;
constexpr int kMaxTopObjects = 64;  // objects looked at after the data object

// Little-endian reads from a bounded buffer.
class Cursor {
 public:
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  // Written as k <= n_ - pos_ so a huge k cannot overflow; pos_ never passes n_.
  bool Has(size_t k) const { return ok_ && k <= n_ - pos_; }
  size_t Pos() const { return pos_; }
  size_t Left() const { return ok_ ? n_ - pos_ : 0; }
  bool Ok() const { return ok_; }
  const uint8_t* Here() const { return p_ + pos_; }
  void Skip(size_t k) {
    if (!Has(k))
      ok_ = false;
    else
      pos_ += k;
  }
  uint64_t Uint(int bytes) {
    if (!Has(static_cast<size_t>(bytes))) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    // Byte i fills bits 8i and up: the bytes 34 12 read as 0x1234.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p_[pos_ + static_cast<size_t>(i)]) << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return v;
  }
  uint8_t U8() { return static_cast<uint8_t>(Uint(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Uint(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Uint(4)); }
  uint64_t U64() { return Uint(8); }
  // A field of length type 0..3 (none, byte, word, dword).
  uint32_t Typed(int type) {
    // Type 2 reads two bytes; type 0 reads nothing, returns 0 and never fails.
    static const int sizes[4] = {0, 1, 2, 4};
    return static_cast<uint32_t>(Uint(sizes[type & 3]));
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A stream of the header's walk as the player takes it: a video stream's
// format data, an audio stream's WAVEFORMATEX (its extra bytes cut to what the
// type data holds; none when the type data is short of its 16 bytes), the
// time per frame and bitrate of its first Extended Stream Properties.
StreamInfo StreamOf(const asfobjects::Header& h, const asfobjects::StreamObject& o) {
  StreamInfo s;
  s.number = o.number;
  s.encrypted = o.encrypted;
  if (o.kind == asfobjects::Kind::Video) {
    s.kind = StreamKind::Video;
    s.width = asflayout::Le32(o.typeData + asflayout::kVideoWidthAt);
    s.height = asflayout::Le32(o.typeData + asflayout::kVideoHeightAt);
    s.bitmapInfo.assign(o.Format(), o.Format() + o.formatSize);
  } else if (o.kind == asfobjects::Kind::Audio) {
    s.kind = StreamKind::Audio;
    // Type data shorter than a WAVEFORMAT leaves waveFormat empty.
    if (o.typeLength >= asflayout::kWaveFormatBytes) {
      constexpr size_t kEx = asflayout::kWaveFormatExBytes, kExtraAt = asflayout::kWaveFormatExtraSizeAt;
      s.waveFormat.assign(o.typeData, o.typeData + o.typeLength);
      // Zero padding up to WAVEFORMATEX size keeps the cbSize read in bounds; a missing cbSize
      // reads as 0.
      if (s.waveFormat.size() < kEx) s.waveFormat.resize(kEx, 0);
      uint16_t cbSize = asflayout::Le16(s.waveFormat.data() + kExtraAt);
      // A cbSize past the bytes present is cut to what is there and written back little-endian:
      // with 4 extra bytes present and cbSize 10, it becomes 4.
      if (kEx + cbSize > s.waveFormat.size()) {
        cbSize = static_cast<uint16_t>(s.waveFormat.size() - kEx);
        s.waveFormat[kExtraAt] = static_cast<uint8_t>(cbSize);
        s.waveFormat[kExtraAt + 1] = static_cast<uint8_t>(cbSize >> 8);
      }
      s.waveFormat.resize(kEx + cbSize);
    }
  }
  // Streams without Extended Stream Properties keep StreamInfo's defaults for time per frame and
  // bitrate.
  if (const asfobjects::ExtendedObject* e = h.ExtendedOf(o.number)) {
    s.avgTimePerFrame = e->FrameTime();
    s.bitrate = e->Bitrate();
  }
  return s;
}

}  // namespace

const char* ErrorText(ParseError e) {
  switch (e) {
    case ParseError::None: return "no error";
    case ParseError::Read: return "the file cannot be read";
    case ParseError::NotAsf: return "not an ASF file";
    case ParseError::BadHeader: return "damaged ASF header";
    case ParseError::NoData: return "no ASF data object";
    case ParseError::BadPacketSize: return "unsupported ASF packet size";
    case ParseError::TooLarge: return "ASF header too large";
  }
  return "unknown error";
}

size_t MemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset >= size_) return 0;
  // Reads stop at the end: an offset at or past it gives 0, a read across it gives the bytes up to
  // it.
  size_t n = std::min<uint64_t>(size, size_ - offset);
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

int FileSource::Open(const std::string& path) {
  // O_NONBLOCK: a pipe that stands where the recording was must not wait for a
  // writer; a regular file reads the same with it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Returns an errno value, 0 on success. On failure the descriptor may stay open; the destructor
  // closes it.
  if (fd_ < 0) return errno;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  // Anything but a regular file is refused with EISDIR.
  if (!S_ISREG(st.st_mode)) return EISDIR;
  size_ = static_cast<uint64_t>(st.st_size);
  return 0;
}

size_t FileSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    // An interrupted read is retried; short reads loop until 0 (end of file) or an error, and the
    // bytes read so far are returned.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

ParseError ParseFile(ByteSource& source, FileInfo* out) {
  FileInfo info;
  info.fileSize = source.Size();
  uint8_t head[asflayout::kHeaderObjectBytes];
  // A file shorter than the header object's own header is not taken as ASF.
  if (source.ReadAt(0, head, sizeof head) != sizeof head) return ParseError::NotAsf;
  if (!asflayout::IsGuid(head, asflayout::kHeaderObject)) return ParseError::NotAsf;
  const uint64_t headerSize = asflayout::Le64(head + asflayout::kObjectSizeAt);
  if (headerSize < asftimes::kHeaderObjectBytes) return ParseError::BadHeader;
  if (asftimes::HeaderSize(headerSize) == 0) return ParseError::TooLarge;
  // The header and the Data Object's header, as far as the file holds them:
  // the header's objects and facts by the walk both readers take.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(asfobjects::BytesToWalk(head, sizeof head), info.fileSize)));
  // The read was capped at the file size, so a truncated header is walked as far as the file
  // reaches.
  if (source.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return ParseError::Read;
  const asfobjects::Header h = asfobjects::Walk(bytes.data(), bytes.size());
  if (!h.valid) return ParseError::BadHeader;
  info.headerSize = h.headerSize;
  info.playDuration = h.PlayDuration();
  info.sendDuration = h.SendDuration();
  info.prerollMs = h.PrerollStored();
  info.flags = h.Flags();
  for (const asfobjects::StreamObject& o : h.streams) info.streams.push_back(StreamOf(h, o));
  // The packet size is checked before the data object's presence, so a file with both faults
  // reports BadPacketSize.
  if (h.PacketSize() == 0 || h.PacketSize() < 32 || h.PacketSize() > kMaxPacketSize) return ParseError::BadPacketSize;
  info.packetSize = h.PacketSize();
  if (!h.dataObject) return ParseError::NoData;

  const uint64_t dataSize = h.dataObjectSize;
  info.declaredPackets = h.DataPackets();
  info.dataOffset = info.headerSize + asflayout::kDataObjectHeaderBytes;
  constexpr uint64_t kDataHeader = asflayout::kDataObjectHeaderBytes;
  // Whole packets the file holds: a 100,000-byte file with data at 1,000 and 3,200-byte packets
  // holds 30.
  uint64_t available = (info.fileSize - info.dataOffset) / info.packetSize;
  // A data object size smaller than its own header (0, say) gives no bound, so the count falls
  // back to what the file holds.
  uint64_t bySize = dataSize >= kDataHeader ? (dataSize - kDataHeader) / info.packetSize : available;
  info.packetCount = std::min(available, bySize);
  // A declared count of 0 means unknown; a declared count only ever lowers the count.
  if (info.declaredPackets && info.declaredPackets < info.packetCount) info.packetCount = info.declaredPackets;
  // A file that ends before its packets do holds the start of the packet after
  // its whole ones.
  info.cutShort = h.CutShort(info.fileSize);
  if (info.cutShort && info.packetCount == available && (dataSize < kDataHeader || available < bySize))
    info.cutPacketBytes = static_cast<uint32_t>(info.fileSize - info.dataOffset - available * info.packetSize);

  // The objects after the data object: the first simple index is read, and
  // all of them are counted.
  using asflayout::kIndexEntriesAt, asflayout::kIndexEntryBytes;
  // The walk after the data starts at the data object's declared end, or, when its size is too
  // small, at the end of the whole packets.
  uint64_t indexAt = info.headerSize + (dataSize >= kDataHeader ? dataSize : kDataHeader + available * info.packetSize);
  int simpleIndexes = 0;
  int objects = 0;
  for (; objects < kMaxTopObjects && indexAt < info.fileSize; ++objects) {
    uint8_t idx[kIndexEntriesAt];
    const size_t got = source.ReadAt(indexAt, idx, sizeof idx);
    if (got < asflayout::kObjectHeaderBytes) break;
    const uint64_t size = asflayout::Le64(idx + asflayout::kObjectSizeAt);
    if (size < asflayout::kObjectHeaderBytes) break;
    // Every simple index is counted; only the first is read, and only if its whole fixed part was
    // read.
    if (asflayout::IsGuid(idx, asflayout::kSimpleIndexObject) && ++simpleIndexes == 1 && got == sizeof idx) {
      const uint64_t interval = asflayout::Le64(idx + asflayout::kIndexIntervalAt);
      const uint32_t count = asflayout::Le32(idx + asflayout::kIndexEntriesCountAt);
      const uint64_t entriesBytes = uint64_t{count} * kIndexEntryBytes;
      // The entries must fit both inside the object's size and inside the file.
      if (interval > 0 && count > 0 && count <= kMaxIndexEntries && size >= kIndexEntriesAt + entriesBytes &&
          indexAt + kIndexEntriesAt + entriesBytes <= info.fileSize) {
        std::vector<uint8_t> entries(static_cast<size_t>(entriesBytes));
        if (source.ReadAt(indexAt + kIndexEntriesAt, entries.data(), entries.size()) == entries.size()) {
          info.indexInterval = interval;
          info.index.resize(count);
          for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = entries.data() + static_cast<size_t>(i) * kIndexEntryBytes;
            // An entry is a 4-byte packet number followed by a 2-byte count.
            info.index[i].packet = asflayout::Le32(entry);
            info.index[i].count = asflayout::Le16(entry + 4);
          }
        }
      }
    }
    // An object reaching past the file ends the walk; the subtraction keeps the comparison from
    // overflowing.
    if (size > info.fileSize - indexAt) break;
    indexAt += size;
  }
  // The first index serves the first video stream when every video stream has one.
  std::vector<int> video;
  for (const StreamInfo& s : info.streams)
    if (s.kind == StreamKind::Video) video.push_back(s.number);
  // The index is tied to a stream only when the walk ended before its cap and the simple indexes
  // match the video streams in number; then it goes to the lowest video stream number.
  if (!info.index.empty() && !video.empty() && objects < kMaxTopObjects &&
      static_cast<size_t>(simpleIndexes) == video.size())
    info.indexStream = *std::min_element(video.begin(), video.end());
  *out = std::move(info);
  return ParseError::None;
}

uint32_t ReadPacket(ByteSource& source, const FileInfo& info, uint64_t n, std::vector<uint8_t>* buffer) {
  // The buffer always ends up packetSize long; whatever was not read is zero-filled.
  buffer->resize(info.packetSize);
  if (n >= PacketsPresent(info)) return 0;
  // Whole packets give packetSize bytes; the one packet past them gives cutPacketBytes; a packet
  // beyond PacketsPresent gives 0.
  const uint32_t want = n < info.packetCount ? info.packetSize : info.cutPacketBytes;
  if (source.ReadAt(info.dataOffset + n * info.packetSize, buffer->data(), want) != want) return 0;
  std::fill(buffer->begin() + want, buffer->end(), uint8_t{0});
  return want;
}

bool ParsePacket(const uint8_t* packet, uint32_t packetSize, std::vector<Payload>* out, uint32_t present) {
  // Reads are bounded by the bytes present, so a cut packet fails where its bytes end. Payloads
  // appended before a failure stay in out.
  Cursor c(packet, std::min(packetSize, present));
  uint8_t first = c.U8();
  uint8_t flags = first;
  // The top bit marks error correction data before the flags byte.
  if (first & 0x80) {
    // Error correction data: length in the low nibble, length type must be 0.
    if ((first & 0x60) != 0) return false;
    c.Skip(first & 0x0F);
    flags = c.U8();
  }
  uint8_t props = c.U8();
  if (!c.Ok()) return false;
  // Flags: bit 0 multiple payloads, bits 1-2 sequence type, 3-4 padding type, 5-6 packet length
  // type.
  bool multiple = (flags & 0x01) != 0;
  uint32_t packetLength = c.Typed((flags >> 5) & 3);
  c.Typed((flags >> 1) & 3);  // sequence
  uint32_t padding = c.Typed((flags >> 3) & 3);
  c.U32();  // send time
  c.U16();  // duration
  if (!c.Ok()) return false;
  // An absent, zero or oversized packet length means the full packet size.
  if (((flags >> 5) & 3) == 0 || packetLength == 0 || packetLength > packetSize) packetLength = packetSize;
  if (padding > packetLength) return false;
  // A 3,200-byte packet with 200 bytes of padding has payloads end at 3,000.
  const size_t end = packetLength - padding;  // payload data ends here
  if (c.Pos() > end) return false;

  const int repType = props & 3, offType = (props >> 2) & 3, numType = (props >> 4) & 3, streamType = (props >> 6) & 3;
  // Only a byte-sized stream number field is accepted.
  if (streamType != 1) return false;

  int count = 1;
  int lenType = 0;
  if (multiple) {
    uint8_t pf = c.U8();
    count = pf & 0x3F;
    lenType = (pf >> 6) & 3;
    // A length type of 0 is read as a word.
    if (lenType == 0) lenType = 2;
  }
  for (int i = 0; i < count; ++i) {
    Payload p;
    uint8_t sn = c.U8();
    // The low seven bits are the stream number; the top bit marks a key frame.
    p.stream = sn & 0x7F;
    p.key = (sn & 0x80) != 0;
    p.objectNumber = c.Typed(numType);
    uint32_t offsetField = c.Typed(offType);
    uint32_t repLen = c.Typed(repType);
    if (!c.Ok() || repLen > c.Left()) return false;
    const uint8_t* rep = c.Here();
    c.Skip(repLen);
    uint32_t len;
    if (multiple) {
      len = c.Typed(lenType);
    } else {
      if (c.Pos() > end) return false;
      // A single payload runs to the end of the payload data.
      len = static_cast<uint32_t>(end - c.Pos());
    }
    if (!c.Ok() || c.Pos() > end || len > end - c.Pos() || !c.Has(len)) return false;
    const uint8_t* data = c.Here();
    c.Skip(len);
    // A replicated data length of 1 marks a compressed payload.
    if (repLen == 1) {
      // Compressed: offset field is the presentation time, sub-payloads are whole objects.
      uint32_t pts = offsetField;
      uint8_t delta = rep[0];
      Cursor sub(data, len);
      uint32_t n = 0;
      while (sub.Left() > 0) {
        uint8_t sl = sub.U8();
        if (!sub.Has(sl)) return false;
        Payload q;
        q.stream = p.stream;
        q.key = p.key;
        q.objectNumber = p.objectNumber + n;
        q.offset = 0;
        q.objectSize = sl;
        // Presentation time 1,000 with delta 40 gives sub-payloads at 1,000, 1,040 and 1,080.
        q.ptsMs = pts + n * delta;
        q.hasObjectInfo = true;
        q.data = sub.Here();
        q.size = sl;
        sub.Skip(sl);
        out->push_back(q);
        ++n;
      }
      continue;
    }
    p.offset = offsetField;
    // Replicated data of 8 bytes or more starts with the object size, then the presentation time
    // in ms; shorter data leaves hasObjectInfo false.
    if (repLen >= 8) {
      Cursor r(rep, repLen);
      p.objectSize = r.U32();
      p.ptsMs = r.U32();
      p.hasObjectInfo = true;
    }
    p.data = data;
    p.size = len;
    out->push_back(p);
  }
  return true;
}

Assembler::Pending& Assembler::Slot(int stream) {
  // One slot per stream, found by a linear search; a stream seen for the first time gets a new
  // one.
  for (Pending& s : slots_)
    if (s.stream == stream) return s;
  slots_.push_back({});
  slots_.back().stream = stream;
  return slots_.back();
}

void Assembler::Reset() { slots_.clear(); }

void Assembler::Add(const Payload& p, uint64_t packet, const std::function<void(MediaObject&)>& emit) {
  // Fragments must come in order, with matching object number and offset; any gap drops the object
  // until the next fragment at offset 0.
  if (p.stream <= 0) return;
  Pending& s = Slot(p.stream);
  if (p.offset == 0) {
    // A new object starts; an unfinished one before it is lost.
    s.active = false;
    // A start needs object info and a size from 1 to kMaxObjectSize, with the first fragment no
    // larger than the object.
    if (!p.hasObjectInfo || p.objectSize == 0 || p.objectSize > kMaxObjectSize || p.size > p.objectSize) return;
    s.active = true;
    s.number = p.objectNumber;
    s.size = p.objectSize;
    s.filled = 0;
    s.obj.stream = p.stream;
    s.obj.key = p.key;
    s.obj.ptsMs = p.ptsMs;
    s.obj.packet = packet;
    s.obj.data.resize(p.objectSize);
  } else if (!s.active || s.number != p.objectNumber || s.filled != p.offset) {
    s.active = false;
    return;
  }
  // Bytes past the object's size are dropped: size 1,000, 900 filled, a 200-byte fragment adds
  // 100.
  uint32_t take = std::min(p.size, s.size - s.filled);
  if (take) std::memcpy(s.obj.data.data() + s.filled, p.data, take);
  s.filled += take;
  if (s.filled == s.size) {
    s.active = false;
    // emit gets the slot's object by reference and may move it away; the next start resizes its
    // data again.
    emit(s.obj);
  }
}

void Reader::Seek(uint64_t packet) {
  // Not bounded here; Next returns false for a packet past the end.
  packet_ = packet;
  assembler_.Reset();
  ready_.clear();
  readyPos_ = 0;
}

bool Reader::Next(MediaObject* obj) {
  // Packets are read until at least one object is ready; a failed read ends the stream for good.
  while (readyPos_ >= ready_.size()) {
    ready_.clear();
    readyPos_ = 0;
    if (packet_ >= PacketsPresent(info_)) return false;
    const uint64_t index = packet_++;
    const uint32_t got = ReadPacket(source_, info_, index, &buffer_);
    if (got == 0) {
      packet_ = PacketsPresent(info_);
      return false;
    }
    payloads_.clear();
    // The packet cut short ends where its bytes do: the payloads before that stay.
    if (!ParsePacket(buffer_.data(), info_.packetSize, &payloads_, got) && got == info_.packetSize) {
      ++damaged_;
      payloads_.clear();  // a damaged packet gives nothing, its objects are lost
      assembler_.Reset();
      continue;
    }
    for (const Payload& p : payloads_)
      assembler_.Add(p, index, [&](MediaObject& o) { ready_.push_back(std::move(o)); });
  }
  *obj = std::move(ready_[readyPos_++]);
  return true;
}

ScanResult ScanKeyFrames(ByteSource& source, const FileInfo& info, int stream) {
  // Only first fragments (offset 0) with object info count. Parse failures are not checked;
  // payloads before a failure are still used.
  ScanResult r;
  std::vector<uint8_t> buffer;
  std::vector<Payload> payloads;
  for (uint64_t i = 0; i < PacketsPresent(info); ++i) {
    const uint32_t got = ReadPacket(source, info, i, &buffer);
    if (got == 0) break;
    payloads.clear();
    ParsePacket(buffer.data(), info.packetSize, &payloads, got);
    for (const Payload& p : payloads) {
      if (!p.hasObjectInfo) continue;
      if (p.stream == stream && p.offset == 0) {
        if (p.key) r.keys.push_back({p.ptsMs, i});
        r.lastPtsMs = std::max(r.lastPtsMs, p.ptsMs);
        r.anyObject = true;
      }
    }
  }
  return r;
}

TailTimes ScanTail(ByteSource& source, const FileInfo& info, int videoStream, uint64_t maxPackets) {
  // Whole objects only (the last one of a file cut short is not, those of
  // the packet cut short that lie wholly in its bytes are), read forward.
  return asftimes::ScanTail(PacketsPresent(info), maxPackets, [&](uint64_t first, auto take) {
    Reader reader(source, info);
    reader.Seek(first);
    MediaObject obj;
    while (reader.Next(&obj)) take(obj.stream == videoStream, obj.ptsMs);
  });
}

uint64_t PlayedLength(ByteSource& source, const FileInfo& info, int videoStream, uint64_t frameTime) {
  const uint64_t length = asftimes::LengthOf(info.playDuration, info.prerollMs);
  // Stream 0 means no video: the length comes from the header alone.
  if (videoStream == 0) return length;
  const TailTimes tail = ScanTail(source, info, videoStream, asftimes::TailPackets(length, PacketsPresent(info)));
  return asftimes::LengthPlayed(length, tail, info.prerollMs, frameTime);
}

std::optional<uint64_t> IndexedKeyFramePacket(ByteSource& source, const FileInfo& info, int stream, uint32_t targetMs) {
  if (info.index.empty() || info.indexInterval == 0 || info.packetSize == 0 || stream != info.indexStream)
    return std::nullopt;
  // The interval is taken in 100-ns units: interval 10,000,000 and target 2,500 ms give 25,000,000
  // / 10,000,000 = slot 2, clamped to the last entry.
  const uint64_t slot =
      std::min<uint64_t>(static_cast<uint64_t>(targetMs) * 10000 / info.indexInterval, info.index.size() - 1);
  const uint64_t first = info.index[slot].packet;
  const uint64_t packets = PacketsPresent(info);
  if (first >= packets) return std::nullopt;
  // The next entry that names another packet bounds the key frames of this slot.
  uint64_t last = packets - 1;
  for (uint64_t i = slot + 1; i < info.index.size(); ++i)
    if (info.index[i].packet != first) {
      last = std::min<uint64_t>(info.index[i].packet, packets - 1);
      break;
    }
  // Falls back to the slot's own packet when no key frame is found at or before the target.
  uint64_t best = first;
  std::vector<uint8_t> buffer;
  std::vector<Payload> payloads;
  // Scans forward, keeping the last packet with a key frame of the stream at or before the target,
  // and stops at the first object past it.
  for (uint64_t p = first; p <= last && p >= first; ++p) {
    const uint32_t got = ReadPacket(source, info, p, &buffer);
    if (got == 0) break;
    payloads.clear();
    ParsePacket(buffer.data(), info.packetSize, &payloads, got);
    bool past = false;
    for (const Payload& pl : payloads) {
      if (!pl.hasObjectInfo || pl.stream != stream || pl.offset != 0) continue;
      if (pl.ptsMs > targetMs) {
        past = true;
        break;
      }
      if (pl.key) best = p;
    }
    if (past) break;
  }
  return best;
}

}  // namespace media::asf
