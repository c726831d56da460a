// The numbers an ASF header gives, read one way by the player's container
// reader and by the recording header reader: the bound of each number a reader
// takes from a header (a value past it is a damaged field, taken as absent, as
// a missing one is), the preroll that the presentation times carry, the
// length from the first picture, whether a file ends before its data object
// does (a recording cut short), where such a recording's samples end, and the
// length a recording plays. The C++ library only (and the layout,
// AsfLayout.h), so that both readers may include it.
//
//   asftimes::FrameTime(stored);                          // 0: absent or damaged
//   asftimes::LengthOf(playDuration, prerollMs);          // 100-ns units
//   asftimes::CutShort(fileSize, asftimes::DataEnd(...));  // then read the tail
//   asftimes::LengthPlayed(length, asftimes::ScanTail(...), ...);  // the length it plays
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/asf/AsfLayout.h"

namespace asftimes {

// Each number is bounded where a reader takes it from the header, before any
// sum or product: within these bounds none below can overflow.
//
// The Header Object's size (where the Data Object begins): at least the Header
// Object's own 30 bytes, at most 16 MiB; else 0, and the header is not read.
inline constexpr uint64_t kHeaderObjectBytes = asflayout::kHeaderObjectBytes;
inline constexpr uint64_t kMostHeaderSize = uint64_t{16} << 20;
constexpr uint64_t HeaderSize(uint64_t stored) {
  return stored >= kHeaderObjectBytes && stored <= kMostHeaderSize ? stored : 0;
}
// The play and send durations (100-ns units, the preroll included): no further
// than the presentation times (32-bit, ms) reach; else 0.
inline constexpr uint64_t kMostDuration = (uint64_t{1} << 32) * 10000;
constexpr uint64_t Duration(uint64_t stored) { return stored <= kMostDuration ? stored : 0; }
// A packet count (the File Properties' Data Packets Count, the Data Object's
// Total Data Packets): no more packets than a simple index can name (32-bit
// packet numbers); else 0.
inline constexpr uint64_t kMostDataPackets = uint64_t{1} << 32;
constexpr uint64_t DataPackets(uint64_t stored) { return stored <= kMostDataPackets ? stored : 0; }
// The time a picture stands (Average Time Per Frame, 100-ns units): at most a
// minute; else 0.
inline constexpr uint64_t kMostFrameTime = 600000000;
constexpr uint64_t FrameTime(uint64_t stored) { return stored <= kMostFrameTime ? stored : 0; }

// A preroll over this (ms) is taken for a damaged field, and as 0.
inline constexpr uint64_t kMostPrerollMs = 600000;

// The preroll that the presentation times carry: as stored, 0 when over kMostPrerollMs.
constexpr uint64_t PrerollCarried(uint64_t prerollMs) { return prerollMs <= kMostPrerollMs ? prerollMs : 0; }

// From the first picture: the play duration (100-ns units, the preroll
// included) less the preroll carried; 0 when that leaves nothing.
constexpr uint64_t LengthOf(uint64_t playDuration, uint64_t prerollMs) {
  const uint64_t preroll = PrerollCarried(prerollMs) * 10000;
  return playDuration > preroll ? playDuration - preroll : 0;
}

// The Data Object's header (GUID, size, file id, Total Data Packets, reserved),
// between the header and the first packet.
inline constexpr uint64_t kDataObjectHeader = asflayout::kDataObjectHeaderBytes;
using asflayout::kBroadcastFlag;

// Where the data packets end by the header: its size, the Data Object's header
// and the packets it counts (the File Properties' Data Packets Count or the Data
// Object's Total Data Packets, one number). 0 when that is not known: a
// broadcast, no header size or count, packet sizes that differ (packetSize 0),
// or no room.
constexpr uint64_t DataEnd(uint64_t headerSize, uint64_t packets, uint32_t packetSize, uint32_t flags) {
  if ((flags & kBroadcastFlag) != 0 || headerSize == 0 || packets == 0 || packetSize == 0) return 0;
  constexpr uint64_t kMost = uint64_t{1} << 62;
  if (headerSize > kMost || packets > (kMost - headerSize) / packetSize) return 0;
  return headerSize + kDataObjectHeader + packets * packetSize;
}

// A file of fileSize bytes ends before its packets do: a recording cut short,
// whose length only its last packets tell. Never for an unknown end.
constexpr bool CutShort(uint64_t fileSize, uint64_t dataEnd) { return dataEnd != 0 && fileSize < dataEnd; }

// The tail read to find where the samples end: the last kFirstTailPackets
// packets (the one cut short counted), then four times as many while none of
// them completes a picture, up to kMostTailPackets.
inline constexpr uint64_t kFirstTailPackets = 16;
inline constexpr uint64_t kMostTailPackets = 256;

// What the last packets' whole objects tell: the latest presentation time of
// the picture stream's and of the other streams' objects (0 when none was
// found) and the shortest step between two of the pictures (0 for fewer).
struct TailTimes {
  bool pictureFound = false;
  uint32_t lastPictureMs = 0;
  uint32_t lastOtherMs = 0;  // sound and other streams
  uint32_t pictureStepMs = 0;
};

// The tail's times of a file of `packets` data packets, read by each reader
// its own way: walk(first, take) reads packets [first, packets) and calls
// take(isPicture, ms) for each whole object among them, with its presentation
// time. The window grows as kFirstTailPackets says, up to mostPackets.
template <class Walk>
TailTimes ScanTail(uint64_t packets, uint64_t mostPackets, Walk walk) {
  for (uint64_t window = kFirstTailPackets;; window *= 4) {
    window = std::min({window, mostPackets, packets});
    TailTimes t;
    std::vector<uint32_t> starts;
    walk(packets - window, [&](bool isPicture, uint32_t ms) {
      if (isPicture) {
        starts.push_back(ms);
        t.lastPictureMs = std::max(t.lastPictureMs, ms);
        t.pictureFound = true;
      } else {
        t.lastOtherMs = std::max(t.lastOtherMs, ms);
      }
    });
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i) {
      const uint32_t step = starts[i] - starts[i - 1];
      if (step > 0 && (t.pictureStepMs == 0 || step < t.pictureStepMs)) t.pictureStepMs = step;
    }
    if (t.pictureFound || window >= mostPackets || window >= packets) return t;
  }
}

// A header's length that claims at most this much (100-ns units) more than the
// samples hold, or a frame more, is left as it is.
inline constexpr int64_t kLengthSlack = 1000000;

// Where the samples end when the header claims more (a recording cut short, a
// writer that counts further), in 100-ns units from the first picture: the end
// of the tail's last whole picture (its time less the preroll carried, plus one
// frame: frameTime, else the shortest step between the tail's pictures), or the
// start of the last whole object of another stream when that is later. The
// header's length when it is within a frame (at least kLengthSlack) of that, or
// when the tail holds no picture. The header's length and frameTime are as the
// bounds above leave them (kMostDuration, kMostFrameTime).
constexpr int64_t SamplesEnd(int64_t headerLength, const TailTimes& tail, uint64_t prerollMs, int64_t frameTime) {
  if (!tail.pictureFound) return headerLength;
  const int64_t preroll = static_cast<int64_t>(PrerollCarried(prerollMs)) * 10000;
  const int64_t frame = frameTime > 0 ? frameTime : int64_t{tail.pictureStepMs} * 10000;
  const int64_t end =
      std::max(int64_t{tail.lastPictureMs} * 10000 - preroll + frame, int64_t{tail.lastOtherMs} * 10000 - preroll);
  return headerLength > end + std::max(frame, kLengthSlack) ? std::max<int64_t>(end, 0) : headerLength;
}

// The length a recording plays, from the first picture (100-ns units), of the
// header's length (LengthOf; 0: the header gives none, its play duration
// absent or damaged) and the tail's times (ScanTail): where the samples end
// when the header claims more (SamplesEnd) or gives none; the header's when
// the tail holds no picture. A reader reads the tail at least where
// TailTells: of a file cut short, and of one whose header gives no length,
// over all its packets while none shows a picture (TailPackets).
constexpr bool TailTells(uint64_t headerLength, bool cutShort) { return headerLength == 0 || cutShort; }
constexpr uint64_t TailPackets(uint64_t headerLength, uint64_t packets) {
  return headerLength == 0 ? std::max(packets, kMostTailPackets) : kMostTailPackets;
}
constexpr uint64_t LengthPlayed(uint64_t headerLength, const TailTimes& tail, uint64_t prerollMs, uint64_t frameTime) {
  if (!tail.pictureFound) return headerLength;
  const int64_t claimed =
      headerLength == 0 ? INT64_MAX : static_cast<int64_t>(std::min<uint64_t>(headerLength, INT64_MAX));
  const int64_t end = SamplesEnd(claimed, tail, prerollMs, static_cast<int64_t>(FrameTime(frameTime)));
  return static_cast<uint64_t>(std::max<int64_t>(end, 0));
}

}  // namespace asftimes
