// What a recording's ASF header says, read by one reader for the player, the
// list and the AVI export: the File Properties Object (creation date, play
// duration, preroll, packet count and size), the streams in the header's order
// (number, kind, codec, and what an Extended Stream Properties Object adds),
// the pictures' own rate, from the spacing of the picture stream's times, and
// the length a recording cut short plays. The bounds of the header's numbers,
// the preroll's, the length and the test of a file cut short are the player's
// own (asftimes, in the container reader's AsfTimes.h): a number past its
// bound is taken as absent (0), as a missing field is.
//
//   const asfheader::Header h = asfheader::ReadHeader(path);
//   if (const asfheader::Stream* picture = h.Picture()) ... picture->codec ...
//   h.Length();                        // from the first picture: play duration less the preroll
//   asfheader::ScanPictures(path, h);  // whole pictures, and their rate
//
// The picture stream is the first video stream of the header, the one the
// player shows, whatever its number. Every read stays inside the bytes read; a
// header that cannot be read, or that has no File Properties Object, is not
// valid (Header::valid false, nothing else set). Of a file that ends before its
// packets do, the packet cut short is read as far as the file goes: a payload
// that lies wholly in its bytes counts like one of a whole packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <rtl/System.h>

#include "platform/media/src/asf/AsfTimes.h"
#include "recording/AsfPacket.h"

namespace asfheader {

// The fixed part of an Extended Stream Properties Object (asftimes): Data
// Bitrate (32-bit, bit/s) at 40, the stream number at 72, Average Time Per
// Frame (64-bit, 100 ns) at 76.
using asftimes::kExtendedBitrateAt;
using asftimes::kExtendedFixedBytes;
using asftimes::kExtendedFrameTimeAt;

// The File Properties Object as the recorder places it, first behind the
// Header Object's 30 bytes: its creation date at 78, data packets count at 86,
// play duration at 94, preroll at 110, flags at 118 and minimum and maximum
// packet size at 122 and 126 of the file.
inline constexpr int kFirstObjectAt = 30;
inline constexpr int kCreationDateAt = kFirstObjectAt + 48;
inline constexpr int kDataPacketsAt = kFirstObjectAt + 56;
inline constexpr int kPlayDurationAt = kFirstObjectAt + 64;
inline constexpr int kPrerollAt = kFirstObjectAt + 80;
inline constexpr int kFlagsAt = kFirstObjectAt + 88;
inline constexpr int kMinPacketAt = kFirstObjectAt + 92;
inline constexpr int kMaxPacketAt = kFirstObjectAt + 96;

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
  uint32_t flags = 0;         // the File Properties' flags
  uint32_t packetSize = 0;    // the data packets' size (minimum = maximum); 0 when they differ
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
  // The data packets' offset, and the size to read them by: the header's when
  // it names one from asfpacket::kMinPacketSize to kMaxPacketSize, else the
  // recorder's 3200.
  uint64_t FirstPacketAt() const { return headerSize + 50; }
  int PacketSizeToRead() const;
};

// The header in the first `size` bytes of a file (bytes past them unread); not
// valid for a header size out of asftimes::HeaderSize's bounds.
Header ParseHeader(const uint8_t* bytes, size_t size);
// The header of the file at path (at most its first kMostHeaderBytes); not
// valid when the file cannot be read.
inline constexpr int kMostHeaderBytes = 1 << 20;
Header ReadHeader(const UnicodeString& path);

// The list's header fields from a file's first bytes, at the recorder's fixed
// places (no object test but for the preroll and the data's end): the creation
// date and play duration (asftimes::Duration) need kPlayDurationAt + 8 bytes;
// where the first object is the File Properties Object, the preroll is read
// when the bytes reach past it (else 0), and where the data packets end
// (Header::DataEnd, of the bounded header size and count) when all
// kListFieldsBytes are there (else 0, not known).
inline constexpr int kListFieldsBytes = kMaxPacketAt + 4;
struct ListFields {
  uint64_t creationDate = 0;
  uint64_t playDuration = 0;
  uint64_t prerollMs = 0;
  uint64_t dataEnd = 0;
};
bool ReadListFields(const uint8_t* bytes, size_t size, ListFields* out);
// The list's length of those fields: as Header::Length.
using asftimes::LengthOf;

// Reads up to count bytes at offset of one file: the bytes read (fewer at its
// end), or -1.
using ReadAt = std::function<int(uint64_t offset, uint8_t* buffer, int count)>;
// The header of a file read through read (as ReadHeader).
Header ReadHeader(const ReadAt& read);
// The length a recording of fileSize bytes plays, from the first picture, when
// it ends before its packets do (asftimes::CutShort): where its last packets'
// samples end (asftimes::SamplesEnd of the header's length); headerLength when
// they tell nothing (no picture among them, a header that cannot be read).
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
