// What a recording's ASF header says, read by one reader for the player, the
// list and the AVI export: the File Properties Object (creation date, play
// duration, preroll, packet size), the data packets, the streams in the
// header's order (number, kind, codec, and what an Extended Stream Properties
// Object adds), the pictures' own rate, from the spacing of the picture
// stream's times, and the length a recording cut short plays. The header is
// walked, and each fact taken, by the rule the player's container reader
// takes too (asfobjects::Walk, platform/asf): the first File Properties
// Object, the first description of each stream, the first Extended Stream
// Properties of each, the Data Object's packet count; the bounds of the
// header's numbers, the preroll's, the length and the test of a file cut short
// are asftimes': a number past its bound is taken as absent (0), as a missing
// field is.
//
//   const asfheader::Header h = asfheader::ReadHeader(path);
//   if (const asfheader::Stream* picture = h.Picture()) ... picture->codec ...
//   h.Length();                        // from the first picture: play duration less the preroll
//   asfheader::ScanPictures(path, h);  // whole pictures, and their rate
//
// The picture stream is the first video stream of the header, the one the
// player shows, whatever its number. Every read stays inside the bytes read; a
// header that cannot be read, or that the walk does not take (no File
// Properties Object among its objects), is not valid (Header::valid false,
// nothing else set). Of a file that ends before its packets do, the packet
// cut short is read as far as the file goes: a payload that lies wholly in its
// bytes counts like one of a whole packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <rtl/System.h>

#include "platform/asf/AsfLayout.h"
#include "platform/asf/AsfTimes.h"
#include "recording/AsfPacket.h"

namespace asfheader {

// The fixed part of an Extended Stream Properties Object (asflayout): Data
// Bitrate (32-bit, bit/s) at 40, the stream number at 72, Average Time Per
// Frame (64-bit, 100 ns) at 76.
inline constexpr int kExtendedBitrateAt = asflayout::kExtendedBitrateAt;
inline constexpr int kExtendedFixedBytes = asflayout::kExtendedFixedBytes;
inline constexpr int kExtendedFrameTimeAt = asflayout::kExtendedFrameTimeAt;

// The recorder's File Properties Object, first behind the Header Object's 30
// bytes: its creation date at 78 and play duration at 94 of the file, where the
// list reads them of a header that cannot be walked.
inline constexpr int kCreationDateAt = asflayout::kRecorderCreationDateAt;
inline constexpr int kPlayDurationAt = asflayout::kRecorderPlayDurationAt;
inline constexpr int kPrerollAt = asflayout::kRecorderFilePropertiesAt + asflayout::kFilePrerollAt;

enum class StreamKind { Video, Audio, Command, Other };

struct Stream {
  int number = 0;  // 1..127
  StreamKind kind = StreamKind::Other;
  uint32_t codec = 0;  // video: the fourcc of its BITMAPINFOHEADER; audio: the format tag
  uint32_t width = 0, height = 0;
  bool extended = false;                                     // an Extended Stream Properties Object names it
  std::array<uint8_t, kExtendedFixedBytes> extendedFixed{};  // its fixed part as stored
  // Of that object: the time a picture stands (asftimes::FrameTime, 100-ns
  // units) and the data bitrate (bit/s); 0 when absent.
  uint64_t frameTime = 0;
  uint32_t bitrate = 0;
};

struct Header {
  bool valid = false;
  uint64_t headerSize = 0;    // where the Data Object begins (asftimes::HeaderSize)
  uint64_t creationDate = 0;  // FILETIME
  uint64_t playDuration = 0;  // 100-ns units, the preroll included (asftimes::Duration)
  uint64_t prerollMs = 0;     // as stored
  uint64_t dataPackets = 0;   // the File Properties' Data Packets Count (asftimes::DataPackets)
  // The data packets (asfobjects::Header::DataPackets): the Data Object's Total
  // Data Packets, within its bound; 0 when unknown (the bytes read end before
  // the Data Object's header, or none stands there).
  uint64_t packets = 0;
  uint32_t flags = 0;       // the File Properties' flags
  uint32_t packetSize = 0;  // the data packets' size (minimum = maximum); 0 when they differ
  std::vector<Stream> streams;
  // The numbers that the player takes within their bounds (asftimes): the File
  // Properties' data packets count, play and send durations and preroll, and
  // every Extended Stream Properties' time per frame, each with its place in
  // the file, as stored and as taken (0 for a damaged one, past its bound).
  struct Bounded {
    uint64_t at = 0;  // 8 bytes, little-endian
    uint64_t stored = 0, taken = 0;
  };
  std::vector<Bounded> bounded;

  // The first video stream; null when there is none.
  const Stream* Picture() const;
  int VideoStreams() const;
  // The preroll that the times carry (asftimes::PrerollCarried).
  uint64_t Preroll() const;
  // From the first picture (asftimes::LengthOf): the play duration less the
  // preroll (0 when that leaves nothing), 100-ns units.
  uint64_t Length() const;
  // Where the data packets end by the header (asftimes::DataEnd); 0 unknown.
  uint64_t DataEnd() const;
  // A file of fileSize bytes ends before its packets do (asftimes::CutShort).
  bool CutShort(uint64_t fileSize) const { return asftimes::CutShort(fileSize, DataEnd()); }
  // The data packets' offset, and the size to read them by: the header's when
  // it names one from asfpacket::kMinPacketSize to kMaxPacketSize, else the
  // recorder's 3200.
  uint64_t FirstPacketAt() const { return headerSize + asflayout::kDataObjectHeaderBytes; }
  int PacketSizeToRead() const;
};

// The header in the first `size` bytes of a file (bytes past them unread),
// the Data Object's packet count when they reach past its header; not valid
// for a header that the walk does not take (asfobjects::Walk).
Header ParseHeader(const uint8_t* bytes, size_t size);
// The header of the file at path (its header and the Data Object's header);
// not valid when the file cannot be read.
inline constexpr int kMostHeaderBytes = static_cast<int>(asftimes::kMostHeaderSize + asflayout::kDataObjectHeaderBytes);
Header ReadHeader(const UnicodeString& path);

// The list's fields of a recording: its creation date and play duration, the
// preroll and where its data packets end, from the header where it can be
// walked (ParseHeader); of first bytes that hold no header the walk takes (cut
// inside it, or no ASF header), the creation date and play duration at the
// recorder's fixed places (kCreationDateAt, kPlayDurationAt: they need
// kListLeastBytes), the rest 0. False for fewer bytes. The length shown (from
// the file, ReadListFields below) is the header's (LengthOf) where the header
// tells it; where it does not (a recording cut short, a play duration absent
// or damaged: asftimes::TailTells) where its samples end (PlayedLength).
inline constexpr int kListLeastBytes = kPlayDurationAt + 8;
struct ListFields {
  uint64_t creationDate = 0;
  uint64_t playDuration = 0;
  uint64_t prerollMs = 0;
  uint64_t dataEnd = 0;
  uint64_t length = 0;  // filled by ReadListFields of a file only
};
bool ReadListFields(const uint8_t* bytes, size_t size, ListFields* out);
// The list's length of the header's fields: as Header::Length.
using asftimes::LengthOf;

// Reads up to count bytes at offset of one file: the bytes read (fewer at its
// end), or -1.
using ReadAt = std::function<int(uint64_t offset, uint8_t* buffer, int count)>;
// The header of a file read through read (as ReadHeader): one read of its
// first kFirstReadBytes, a second of the rest of a header that runs past them.
inline constexpr int kFirstReadBytes = 1536;
Header ReadHeader(const ReadAt& read);
// The list's fields of a file of fileSize bytes read through read (as of its
// first bytes, above), and the length it shows: false when it holds fewer than
// kListLeastBytes.
bool ReadListFields(const ReadAt& read, uint64_t fileSize, ListFields* out);
// The length a recording of fileSize bytes plays, from the first picture
// (asftimes::LengthPlayed): where its last packets' samples end when the
// header's length (headerLength; 0: none, and then its packets are read back
// while none shows a picture) claims more; headerLength when they tell
// nothing (no picture among them, a header that cannot be read).
uint64_t PlayedLength(const ReadAt& read, uint64_t fileSize, uint64_t headerLength);

// The data packets' payloads from the first packet on, in file order:
// take(packet, payload) for each payload that lies wholly in the bytes the file
// holds of its packet (the packet cut short included), while take answers
// true. A packet that fails asfpacket::TestErrorCorrection gives none; damaged()
// is called for it. The walk ends at the end of the packets (the header's count)
// or of the file; a file that cannot be opened gives nothing.
using TakePayload = std::function<bool(const uint8_t* packet, const asfpacket::Payload& payload)>;
void WalkPayloads(const UnicodeString& path, const Header& header, const TakePayload& take,
                  const std::function<void()>& damaged = {});

// A rate of pictures a second, num / den in lowest terms (den 1 for a whole
// rate); {0, 1} when it cannot be told.
struct Rate {
  uint32_t num = 0, den = 1;
  bool Known() const { return num != 0; }
  bool operator==(const Rate&) const = default;
};

// The pictures' period (100-ns units) and the share of itself that it may be
// off; period 0 when it cannot be told.
struct Spacing {
  double period = 0;
  double tolerance = 0;
};

// The picture stream's first pictures, walked from the first data packet:
// how many arrived whole (at most `most`), the spacing of their times
// (SpacingOfTimes) and its rate (RateOfTimes). Damaged packets are passed
// over; the walk ends at the end of the packets (the header's count) or of the
// file, the packet cut short included.
struct Pictures {
  int whole = 0;
  Spacing spacing;
  Rate rate;
};
Pictures ScanPictures(const UnicodeString& path, const Header& header, int most = 300);

// The spacing of pictures at these times (ms, any order): the shortest regular
// interval between them (the shortest that, within an eighth of itself, at
// least two intervals and a tenth of all share), gaps of dropped pictures
// counted as whole periods. Where every time lies within a quarter period of
// its place on it, the period is the span of the times over the periods it
// holds, off by twice the farthest place (at least a millisecond) over the
// span; otherwise (pictures not evenly spaced) the mean of the regular
// intervals, off by up to a hundredth. Nothing for fewer than two distinct
// times.
Spacing SpacingOfTimes(std::vector<uint32_t> timesMs);
// The rate of a period known to within a share `tolerance` of itself: the
// nearest whole rate when it lies that close, else the nearest of the rates
// n x 1000 / 1001 (30000/1001, 24000/1001) when that does, else the fraction
// of the smallest denominator that does (25/2 for 12.5, 1/60 for a minute).
// Unknown for a period of more than a minute (asftimes::kMostFrameTime) or a
// rate over kMostRate.
inline constexpr uint32_t kMostRate = 240;
Rate RateOfPeriod(double period, double tolerance);
// RateOfPeriod of the pictures' spacing (SpacingOfTimes).
Rate RateOfTimes(std::vector<uint32_t> timesMs);

}  // namespace asfheader
