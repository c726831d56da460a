// The times and lengths an ASF header gives, read one way by the player's
// container reader and by the recording header reader: the preroll that the
// presentation times carry (one bound for a damaged field), the length from the
// first picture, whether a file ends before its data object does (a recording
// cut short), and where such a recording's samples end. The C++ library only,
// so that both readers may include it.
//
//   asftimes::LengthOf(playDuration, prerollMs);          // 100-ns units
//   asftimes::CutShort(fileSize, asftimes::DataEnd(...));  // then read the tail
//   asftimes::SamplesEnd(length, asftimes::ScanTail(...), ...);  // the length it plays
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace asftimes {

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
inline constexpr uint64_t kDataObjectHeader = 50;
// The File Properties' flags: the packet count is not known (a broadcast).
inline constexpr uint32_t kBroadcastFlag = 1;

// Where the data packets end by the header: its size, the Data Object's header
// and the packets it counts (the File Properties' Data Packets Count or the Data
// Object's Total Data Packets, one number). 0 when that is not known: a
// broadcast, no count, packet sizes that differ (packetSize 0), or no room.
constexpr uint64_t DataEnd(uint64_t headerSize, uint64_t packets, uint32_t packetSize, uint32_t flags) {
  if ((flags & kBroadcastFlag) != 0 || packets == 0 || packetSize == 0) return 0;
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
// when the tail holds no picture.
constexpr int64_t SamplesEnd(int64_t headerLength, const TailTimes& tail, uint64_t prerollMs, int64_t frameTime) {
  if (!tail.pictureFound) return headerLength;
  const int64_t preroll = static_cast<int64_t>(PrerollCarried(prerollMs)) * 10000;
  const int64_t frame = frameTime > 0 ? frameTime : int64_t{tail.pictureStepMs} * 10000;
  const int64_t end =
      std::max(int64_t{tail.lastPictureMs} * 10000 - preroll + frame, int64_t{tail.lastOtherMs} * 10000 - preroll);
  return headerLength > end + std::max(frame, kLengthSlack) ? std::max<int64_t>(end, 0) : headerLength;
}

}  // namespace asftimes
