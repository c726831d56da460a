// ASF container reading: header objects, data packets, payload reassembly into
// media objects, and the key-frame table for seeking (from the simple index or
// a scan of the packets). Every read is bounds-checked; damaged packets are
// skipped. The header is walked as the recording reader walks it
// (asfobjects::Walk, platform/asf): a header that walk does not take is an
// error, a damaged stream object is passed over, a number of the header past
// its bound (asftimes) is taken as absent. Of a file cut short inside its data
// object, the packet cut short is read as far as its bytes go: its payloads
// that lie wholly in them count like a whole packet's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/asf/AsfTimes.h"

namespace media::asf {

// Random-access bytes (a file or memory).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read (fewer at the end).
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  virtual uint64_t Size() = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class FileSource final : public ByteSource {
 public:
  ~FileSource() override;
  // errno-style result: 0 when open.
  int Open(const std::string& path);
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

enum class StreamKind { Video, Audio, Other };

struct StreamInfo {
  int number = 0;
  StreamKind kind = StreamKind::Other;
  bool encrypted = false;
  // Video: the BITMAPINFOHEADER and any codec data after it.
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bitmapInfo;
  // Audio: the WAVEFORMATEX and its codec data.
  std::vector<uint8_t> waveFormat;
  // From the stream's first extended stream properties (0 when absent).
  uint64_t avgTimePerFrame = 0;  // 100-ns units, asftimes::FrameTime
  uint32_t bitrate = 0;
};

struct IndexEntry {
  uint32_t packet = 0;
  uint16_t count = 0;
};

struct FileInfo {
  uint64_t headerSize = 0;
  uint64_t fileSize = 0;
  uint64_t playDuration = 0;  // 100-ns units, preroll included; asftimes::Duration
  uint64_t sendDuration = 0;
  uint64_t prerollMs = 0;
  uint32_t flags = 0;
  uint32_t packetSize = 0;
  uint64_t dataOffset = 0;       // first packet
  uint64_t packetCount = 0;      // whole packets that are present in the file
  uint64_t declaredPackets = 0;  // Total Data Packets of the data object; asftimes::DataPackets
  bool cutShort = false;         // the file ends before its packets do (asfobjects::Header::CutShort)
  // Of a file that ends before its packets do (asftimes::CutShort): the bytes
  // of the packet after the whole ones that the file holds (0: none).
  uint32_t cutPacketBytes = 0;
  std::vector<StreamInfo> streams;
  // The first simple index, and the video stream it indexes: a file holds one
  // simple index per video stream, in the order of their stream numbers. With
  // another count of them (one index for two video streams, as the ffmpeg
  // program writes) which stream an index serves is unknown: 0.
  uint64_t indexInterval = 0;  // 100-ns units; 0 without a simple index
  std::vector<IndexEntry> index;
  int indexStream = 0;
};

enum class ParseError { None, Read, NotAsf, BadHeader, NoData, BadPacketSize, TooLarge };
const char* ErrorText(ParseError e);

// Reads the header, the data object's header and a simple index after it. A
// header that the walk does not take is NotAsf (no Header Object), BadHeader
// or TooLarge (a header size past asftimes::kMostHeaderSize); the player's own
// needs beyond it are BadPacketSize (packet sizes that differ or that it does
// not read) and NoData (no Data Object after the header).
ParseError ParseFile(ByteSource& source, FileInfo* info);

// The packets to read: the whole ones and the one cut short.
inline uint64_t PacketsPresent(const FileInfo& info) { return info.packetCount + (info.cutPacketBytes ? 1 : 0); }
// Packet n into buffer (sized to the packet size, zeros after the bytes the file
// holds): the bytes read, the packet size for a whole packet, 0 when it cannot be read.
uint32_t ReadPacket(ByteSource& source, const FileInfo& info, uint64_t n, std::vector<uint8_t>* buffer);

// One payload of a packet (data points into the packet buffer).
struct Payload {
  int stream = 0;
  bool key = false;
  uint32_t objectNumber = 0;
  uint32_t offset = 0;
  uint32_t objectSize = 0;
  uint32_t ptsMs = 0;
  bool hasObjectInfo = false;  // replicated data held size and time
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Splits one packet into payloads; false for a damaged packet (payloads before
// the damage stay in *out). Compressed payloads come out as whole objects. Of a
// packet cut short, only its first `present` bytes are read: a payload that
// does not lie wholly in them ends it (false), those before it stay.
bool ParsePacket(const uint8_t* packet, uint32_t packetSize, std::vector<Payload>* out, uint32_t present = UINT32_MAX);

struct MediaObject {
  int stream = 0;
  bool key = false;
  uint32_t ptsMs = 0;
  uint64_t packet = 0;  // packet of its first payload
  std::vector<uint8_t> data;
};

// Puts payloads back together into media objects, per stream.
class Assembler {
 public:
  // Calls emit for every completed object.
  void Add(const Payload& p, uint64_t packet, const std::function<void(MediaObject&)>& emit);
  void Reset();
  // Largest object accepted.
  static constexpr uint32_t kMaxObjectSize = 32u << 20;

 private:
  struct Pending {
    int stream = -1;
    bool active = false;
    MediaObject obj;
    uint32_t number = 0;
    uint32_t size = 0;
    uint32_t filled = 0;
  };
  Pending& Slot(int stream);
  std::vector<Pending> slots_;
};

// Sequential reading of media objects from a packet on.
class Reader {
 public:
  Reader(ByteSource& source, const FileInfo& info) : source_(source), info_(info) {}
  void Seek(uint64_t packet);
  // The next completed object; false at the end of the data.
  bool Next(MediaObject* obj);
  uint64_t Packet() const { return packet_; }
  // Packets skipped as damaged so far.
  uint64_t Damaged() const { return damaged_; }

 private:
  ByteSource& source_;
  const FileInfo& info_;
  uint64_t packet_ = 0;
  uint64_t damaged_ = 0;
  Assembler assembler_;
  std::vector<uint8_t> buffer_;
  std::vector<Payload> payloads_;
  std::vector<MediaObject> ready_;
  size_t readyPos_ = 0;
};

struct KeyFrame {
  uint32_t ptsMs = 0;
  uint64_t packet = 0;
};

// Key frames of a stream and the last presentation time seen, from a scan of all packets.
struct ScanResult {
  std::vector<KeyFrame> keys;
  uint32_t lastPtsMs = 0;
  bool anyObject = false;
};
ScanResult ScanKeyFrames(ByteSource& source, const FileInfo& info, int stream);

// The last whole media objects of the file, from its last packets (up to
// maxPackets; asftimes::ScanTail): the video stream's are the pictures, the
// other streams' the others.
using asftimes::TailTimes;
TailTimes ScanTail(ByteSource& source, const FileInfo& info, int videoStream,
                   uint64_t maxPackets = asftimes::kMostTailPackets);

// The length the file plays from the first picture (asftimes::LengthPlayed):
// the header's length, or where the samples of the tail end when the header
// claims more or gives none (its tail read over all packets then, while none
// shows a picture of the video stream).
uint64_t PlayedLength(ByteSource& source, const FileInfo& info, int videoStream, uint64_t frameTime);

// The packet of the stream's key frame at or before targetMs (presentation
// time, preroll included) found through the simple index: the index entry of
// the target's time slot names the key frame at or before the slot's start, so
// the packets from there up to the next entry's are read for a later key frame
// that is still at or before the target. Without an index of that stream, or
// when the index names no packet of the file, nullopt (the caller scans).
std::optional<uint64_t> IndexedKeyFramePacket(ByteSource& source, const FileInfo& info, int stream, uint32_t targetMs);

}  // namespace media::asf
