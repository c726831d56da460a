// The objects of an ASF header, walked by one rule for the player's container
// reader and the recording reader, and the facts both take from them: whether
// the header is read at all, the File Properties (the first such object),
// the streams (the first description of each number), the Extended Stream
// Properties (the first of each stream), the play duration, the preroll, the
// data packets (the Data Object's Total Data Packets) and whether a file is
// cut short. Each reader builds what it needs of a stream from the type data
// that the walk hands it.
//
// The walk: the header objects from byte 30 to the header's size (or the end
// of the bytes given), whatever count the Header Object gives; it ends at an
// object smaller than its own 24 bytes or running past the header. A header is
// valid when it has the Header Object's GUID, a size within
// asftimes::HeaderSize's bounds and a whole File Properties Object (104 bytes)
// among its objects. A stream object is taken when it is whole up to its type
// data (its type data within it), has a number (1..127) not taken before, and,
// for a video stream, format data of a BITMAPINFOHEADER at least within its
// type data; any other is passed over, the rest of the header still read. The
// Data Object is read where the bytes reach past its header.
//
//   const asfobjects::Header h = asfobjects::Walk(bytes, size);  // header and Data Object's header
//   asfobjects::Walk(bytes, size, asfobjects::Take::FileOnly);  // no streams: no allocation
//   if (h.valid) ... h.PlayDuration() ... h.CutShort(fileSize) ...
//
// The walk keeps pointers into the bytes: a Header is used while they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/asf/AsfLayout.h"
#include "platform/asf/AsfTimes.h"

namespace asfobjects {

enum class Kind { Video, Audio, Command, Other };

struct StreamObject {
  int number = 0;
  Kind kind = Kind::Other;
  bool encrypted = false;
  const uint8_t* typeData = nullptr;  // typeLength bytes
  size_t typeLength = 0;
  // Video: the format data (a BITMAPINFOHEADER and any codec data after it),
  // formatSize bytes at typeData + asflayout::kVideoFormatAt.
  size_t formatSize = 0;
  const uint8_t* Format() const { return typeData + asflayout::kVideoFormatAt; }
};

// An Extended Stream Properties Object's fixed part (kExtendedFixedBytes) and
// its place in the file.
struct ExtendedObject {
  uint64_t at = 0;
  const uint8_t* fixed = nullptr;
  int Stream() const {
    return asflayout::Le16(fixed + asflayout::kExtendedStreamNumberAt) & asflayout::kStreamNumberMask;
  }
  uint64_t FrameTimeStored() const { return asflayout::Le64(fixed + asflayout::kExtendedFrameTimeAt); }
  // Average Time Per Frame within its bound (asftimes::FrameTime), 100-ns units.
  uint64_t FrameTime() const { return asftimes::FrameTime(FrameTimeStored()); }
  uint32_t Bitrate() const { return asflayout::Le32(fixed + asflayout::kExtendedBitrateAt); }
};

struct Header {
  bool valid = false;
  uint64_t headerSize = 0;                  // where the Data Object begins (asftimes::HeaderSize)
  uint64_t filePropertiesAt = 0;            // the first File Properties Object
  const uint8_t* fileProperties = nullptr;  // its kFilePropertiesBytes
  std::vector<StreamObject> streams;        // in the header's order
  std::vector<ExtendedObject> extended;     // every one, in the header's order
  bool dataObject = false;                  // a Data Object's header stands at headerSize
  uint64_t dataObjectSize = 0;              // as stored
  uint64_t totalPacketsStored = 0;          // its Total Data Packets, as stored

  uint64_t Field64(size_t at) const { return asflayout::Le64(fileProperties + at); }
  uint32_t Field32(size_t at) const { return asflayout::Le32(fileProperties + at); }
  uint64_t CreationDate() const { return Field64(asflayout::kFileCreationDateAt); }
  // The play and send durations within their bound (100-ns units, the preroll included).
  uint64_t PlayDuration() const { return asftimes::Duration(Field64(asflayout::kFilePlayDurationAt)); }
  uint64_t SendDuration() const { return asftimes::Duration(Field64(asflayout::kFileSendDurationAt)); }
  // The preroll as stored (ms), and as the times carry it.
  uint64_t PrerollStored() const { return Field64(asflayout::kFilePrerollAt); }
  uint64_t Preroll() const { return asftimes::PrerollCarried(PrerollStored()); }
  uint32_t Flags() const { return Field32(asflayout::kFileFlagsAt); }
  uint32_t MinPacketSize() const { return Field32(asflayout::kFileMinPacketAt); }
  uint32_t MaxPacketSize() const { return Field32(asflayout::kFileMaxPacketAt); }
  // The data packets' size: the minimum, when it is the maximum too; else 0.
  uint32_t PacketSize() const { return MinPacketSize() == MaxPacketSize() ? MinPacketSize() : 0; }
  // The data packets: the Data Object's Total Data Packets within its bound
  // (asftimes::DataPackets), as the packet walk ends by it; 0 when unknown
  // (no Data Object in the bytes, or a damaged count).
  uint64_t DataPackets() const { return dataObject ? asftimes::DataPackets(totalPacketsStored) : 0; }
  // Where the data packets end by the header (asftimes::DataEnd); 0 unknown
  // (a header that is not valid too).
  uint64_t DataEnd() const { return valid ? asftimes::DataEnd(headerSize, DataPackets(), PacketSize(), Flags()) : 0; }
  // A file of fileSize bytes ends before its packets do (asftimes::CutShort).
  bool CutShort(uint64_t fileSize) const { return asftimes::CutShort(fileSize, DataEnd()); }
  // The length from the first picture (asftimes::LengthOf).
  uint64_t Length() const { return asftimes::LengthOf(PlayDuration(), PrerollStored()); }
  // A stream's first Extended Stream Properties Object; null when it has none.
  const ExtendedObject* ExtendedOf(int number) const {
    for (const ExtendedObject& e : extended)
      if (e.Stream() == number) return &e;
    return nullptr;
  }
};

namespace detail {

inline void TakeStream(const uint8_t* o, size_t n, Header* h) {
  using namespace asflayout;
  if (n < kStreamTypeDataAt) return;
  const uint32_t typeLength = Le32(o + kStreamTypeDataLengthAt);
  if (typeLength > n - kStreamTypeDataAt) return;  // type data past its object
  StreamObject s;
  const uint16_t flags = Le16(o + kStreamFlagsAt);
  s.number = flags & kStreamNumberMask;
  s.encrypted = (flags & kStreamEncrypted) != 0;
  if (s.number == 0) return;
  for (const StreamObject& other : h->streams)
    if (other.number == s.number) return;  // a repeated stream keeps its first description
  s.typeData = o + kStreamTypeDataAt;
  s.typeLength = typeLength;
  if (IsGuid(o + kStreamTypeAt, kVideoMedia)) {
    if (typeLength < kVideoFormatAt + kBitmapInfoBytes) return;
    s.formatSize = Le16(s.typeData + kVideoFormatSizeAt);
    if (s.formatSize < kBitmapInfoBytes || s.formatSize > typeLength - kVideoFormatAt) return;
    s.kind = Kind::Video;
  } else if (IsGuid(o + kStreamTypeAt, kAudioMedia)) {
    s.kind = Kind::Audio;
  } else if (IsGuid(o + kStreamTypeAt, kCommandMedia)) {
    s.kind = Kind::Command;
  }
  h->streams.push_back(s);
}

// The Extended Stream Properties Objects of a Header Extension Object's data
// (size bytes, at dataAt in the file).
inline void TakeExtension(const uint8_t* data, size_t size, uint64_t dataAt, Header* h) {
  using namespace asflayout;
  for (size_t at = 0; size - at >= kObjectHeaderBytes;) {
    const uint64_t objectSize = Le64(data + at + kObjectSizeAt);
    if (objectSize < kObjectHeaderBytes || objectSize > size - at) return;
    if (IsGuid(data + at, kExtendedStreamPropertiesObject) && objectSize >= kExtendedFixedBytes)
      h->extended.push_back({dataAt + at, data + at});
    at += static_cast<size_t>(objectSize);
  }
}

}  // namespace detail

// What a walk takes of the header's objects: every one, or only the File
// Properties and the Data Object (the streams and their Extended Stream
// Properties passed over, as a reader that needs none of them, the list's,
// takes them; every other fact is the same).
enum class Take { Everything, FileOnly };

// The header in the first `size` bytes of a file (and the Data Object's header
// after it, when they hold it); bytes past them are not read.
inline Header Walk(const uint8_t* bytes, size_t size, Take take = Take::Everything) {
  using namespace asflayout;
  Header h;
  if (size < kHeaderObjectBytes || !IsGuid(bytes, kHeaderObject)) return h;
  const uint64_t headerSize = asftimes::HeaderSize(Le64(bytes + kObjectSizeAt));
  if (headerSize == 0) return h;
  const size_t end = static_cast<size_t>(std::min<uint64_t>(headerSize, size));
  for (size_t at = kHeaderObjectBytes; end - at >= kObjectHeaderBytes;) {
    const uint8_t* o = bytes + at;
    const uint64_t objectSize = Le64(o + kObjectSizeAt);
    if (objectSize < kObjectHeaderBytes || objectSize > end - at) break;
    const size_t n = static_cast<size_t>(objectSize);
    if (IsGuid(o, kFilePropertiesObject)) {
      if (n >= kFilePropertiesBytes && !h.fileProperties) {
        h.fileProperties = o;
        h.filePropertiesAt = at;
      }
    } else if (take == Take::FileOnly) {
      // no stream is taken
    } else if (IsGuid(o, kStreamPropertiesObject)) {
      detail::TakeStream(o, n, &h);
    } else if (IsGuid(o, kHeaderExtensionObject) && n >= kExtensionDataAt) {
      const size_t dataSize = std::min<size_t>(Le32(o + kExtensionDataSizeAt), n - kExtensionDataAt);
      detail::TakeExtension(o + kExtensionDataAt, dataSize, at + kExtensionDataAt, &h);
    }
    at += n;
  }
  if (!h.fileProperties) return Header();
  h.valid = true;
  h.headerSize = headerSize;
  if (size >= headerSize && size - headerSize >= kDataObjectHeaderBytes && IsGuid(bytes + headerSize, kDataObject)) {
    h.dataObject = true;
    h.dataObjectSize = Le64(bytes + headerSize + kObjectSizeAt);
    h.totalPacketsStored = Le64(bytes + headerSize + kDataTotalPacketsAt);
  }
  return h;
}

// How many bytes from a file's start Walk needs: the header and the Data
// Object's header after it, by the header size that the first `size` bytes
// give (at least the Header Object's 30); 0 when they give none (no Header
// Object, a size out of its bounds).
inline uint64_t BytesToWalk(const uint8_t* bytes, size_t size) {
  using namespace asflayout;
  if (size < kHeaderObjectBytes || !IsGuid(bytes, kHeaderObject)) return 0;
  const uint64_t headerSize = asftimes::HeaderSize(Le64(bytes + kObjectSizeAt));
  return headerSize == 0 ? 0 : headerSize + kDataObjectHeaderBytes;
}

}  // namespace asfobjects
