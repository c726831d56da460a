// The header rules both readers share (AsfTimes.h): each number's bound, where
// the data packets end by the header, the shortest step between the tail's
// pictures and where the samples of a recording cut short end. Each row sits
// at a bound or one past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/asf/AsfTimes.h"

namespace {

using namespace asftimes;

// A rule returns the value it is given when that value is within its bound and 0 when it is not.
// So 0 marks a refused value, and every row sits at a bound or one unit past it.
TEST(AsfTimes, EachNumberAtItsBoundOrPastIt) {
  struct Row {
    const char* name;
    uint64_t (*rule)(uint64_t);
    uint64_t stored, taken;
  };
  const Row rows[] = {
      {"a header size short of the Header Object", HeaderSize, 29, 0},
      {"a header size of the Header Object alone", HeaderSize, 30, 30},
      {"a header size of 16 MiB", HeaderSize, 16u << 20, 16u << 20},
      {"a header size a byte past 16 MiB", HeaderSize, (16u << 20) + 1, 0},
      {"a header size of 2^64 - 1", HeaderSize, UINT64_MAX, 0},
      {"a duration of 2^32 ms", Duration, (uint64_t{1} << 32) * 10000, (uint64_t{1} << 32) * 10000},
      {"a duration past 2^32 ms", Duration, (uint64_t{1} << 32) * 10000 + 1, 0},
      {"a duration of 2^64 - 1", Duration, UINT64_MAX, 0},
      {"2^32 packets", DataPackets, uint64_t{1} << 32, uint64_t{1} << 32},
      {"a packet more", DataPackets, (uint64_t{1} << 32) + 1, 0},
      {"2^63 packets", DataPackets, uint64_t{1} << 63, 0},
      {"a frame time of a minute", FrameTime, 600000000, 600000000},
      {"a frame time past a minute", FrameTime, 600000001, 0},
      {"a frame time of 2^62", FrameTime, uint64_t{1} << 62, 0},
      {"a frame time of 2^63 - 1", FrameTime, INT64_MAX, 0},
      {"a preroll of ten minutes", PrerollCarried, 600000, 600000},
      {"a preroll past ten minutes", PrerollCarried, 600001, 0},
      {"a preroll of 2^64 - 1", PrerollCarried, UINT64_MAX, 0},
  };
  // Each row names itself, so a failing row is told apart from the others in the one loop.
  for (const Row& r : rows) EXPECT_EQ(r.rule(r.stored), r.taken) << r.name;
}

TEST(AsfTimes, WhereTheDataPacketsEnd) {
  // The data may end at most at 2^62 bytes past the file's start before the 50 are added: a header
  // of 2^20 bytes and (2^62 >> 20) - 1 packets of 2^20 bytes fill exactly 2^62, so that row ends
  // at kMost + 50, while one packet more or one byte more of header gives 0.
  constexpr uint64_t kMost = uint64_t{1} << 62;
  struct Row {
    const char* name;
    uint64_t headerSize, packets;
    uint32_t packetSize, flags;
    uint64_t end;
  };
  // A recording's end is the header size, then 50 bytes, then every packet: 130 + 50 + 40 x 3200 =
  // 128180. Flags of 3 give 0 where 2 give an end, and a zero header size, packet count or packet
  // size gives 0 too.
  const Row rows[] = {
      {"a recording's", 130, 40, 3200, 2, 130 + 50 + 40 * 3200},
      {"a broadcast", 130, 40, 3200, 3, 0},
      {"no header size", 0, 40, 3200, 2, 0},
      {"no packet count", 130, 0, 3200, 2, 0},
      {"packet sizes that differ", 130, 40, 0, 2, 0},
      {"packets up to 2^62 bytes with the header", 1 << 20, (kMost >> 20) - 1, 1 << 20, 0, kMost + 50},
      {"a packet more", 1 << 20, kMost >> 20, 1 << 20, 0, 0},
      {"a byte more of header", (1 << 20) + 1, (kMost >> 20) - 1, 1 << 20, 0, 0},
      {"a header of 2^62 bytes and no room", kMost, 1, 64, 0, 0},
      {"a header past 2^62 bytes", kMost + 1, 1, 64, 0, 0},
      {"2^32 packets of 2^32 - 1 bytes", 30, uint64_t{1} << 32, UINT32_MAX, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(DataEnd(r.headerSize, r.packets, r.packetSize, r.flags), r.end) << r.name;
}

// The tail's times of whole objects given in this order ((is a picture, ms)):
// one walk over all of them.
TailTimes TailOf(const std::vector<std::pair<bool, uint32_t>>& objects) {
  // The walk is asked from 0, and each pair is handed to take in the order given.
  return ScanTail(1, 1, [&](uint64_t first, auto take) {
    EXPECT_EQ(first, 0u);
    for (const auto& [picture, ms] : objects) take(picture, ms);
  });
}

// The step is the shortest gap between distinct picture times taken in time order. Stored as 200,
// 0, 100, the times still give 100, and a time seen twice gives no step of 0. With one picture the
// step is 0.
TEST(AsfTimes, TheShortestStepBetweenTheTailsPictures) {
  struct Row {
    const char* name;
    std::vector<std::pair<bool, uint32_t>> objects;
    uint32_t step, lastPicture, lastOther;
  };
  const Row rows[] = {
      {"regular steps", {{true, 0}, {true, 100}, {true, 200}}, 100, 200, 0},
      {"a shorter step after longer ones", {{true, 0}, {true, 100}, {true, 150}}, 50, 150, 0},
      {"a step of 1 ms", {{true, 10}, {true, 11}, {true, 50}}, 1, 50, 0},
      {"a time twice is no step", {{true, 0}, {true, 40}, {true, 40}}, 40, 40, 0},
      {"a time twice first", {{true, 40}, {true, 40}, {true, 80}}, 40, 80, 0},
      {"stored out of order", {{true, 200}, {true, 0}, {true, 100}}, 100, 200, 0},
      {"other streams' objects are no pictures", {{true, 0}, {false, 50}, {true, 100}, {false, 170}}, 100, 100, 170},
      {"one picture", {{true, 5}}, 0, 5, 0},
  };
  // SCOPED_TRACE attaches the row's name to every expectation in this row.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TailTimes t = TailOf(r.objects);
    EXPECT_TRUE(t.pictureFound);
    EXPECT_EQ(t.pictureStepMs, r.step);
    EXPECT_EQ(t.lastPictureMs, r.lastPicture);
    EXPECT_EQ(t.lastOtherMs, r.lastOther);
  }
  // A tail with only other streams' objects reports no picture found.
  EXPECT_FALSE(TailOf({{false, 100}}).pictureFound);
}

TEST(AsfTimes, WhereTheSamplesOfARecordingCutShortEnd) {
  constexpr int64_t kMs = 10000;
  // The fields run: picture found, last picture ms, last other ms, step ms. The 900 ms of
  // noPicture is never used, since without a picture the header's length stands.
  const TailTimes noPicture{false, 0, 900, 0};
  const TailTimes pictures{true, 300, 0, 100};  // the last at 300 ms, 100 ms apart
  const TailTimes soundLater{true, 300, 700, 100};
  struct Row {
    const char* name;
    int64_t headerLength;
    TailTimes tail;
    uint64_t prerollMs;
    int64_t frameTime;
    int64_t end;
  };
  // Times are in 100 ns units. The samples end at the last picture plus a frame, 300 + 50 = 350
  // ms. Without a frame time the step takes its place, 300 + 100 = 400 ms. A later object of
  // another stream, at 700 ms, wins over both. A carried preroll is taken off, 350 - 100 = 250 ms,
  // and an end below the preroll becomes 0.
  const Row rows[] = {
      {"no picture in the tail: the header's", 5000 * kMs, noPicture, 0, 0, 5000 * kMs},
      {"the last picture and a frame", 5000 * kMs, pictures, 0, 50 * kMs, 350 * kMs},
      {"no frame time: the step", 5000 * kMs, pictures, 0, 0, 400 * kMs},
      {"another stream's later object", 5000 * kMs, soundLater, 0, 50 * kMs, 700 * kMs},
      {"a preroll carried", 5000 * kMs, pictures, 100, 50 * kMs, 250 * kMs},
      {"a preroll past its bound counts for nothing", 5000 * kMs, pictures, UINT64_MAX, 50 * kMs, 350 * kMs},
      {"an end before the preroll: 0", 5000 * kMs, pictures, 1000, 50 * kMs, 0},
      // The header's length within a frame, at least kLengthSlack, is kept.
      {"the slack past the end is kept", 350 * kMs + kLengthSlack, pictures, 0, 50 * kMs, 350 * kMs + kLengthSlack},
      {"a unit more is replaced", 350 * kMs + kLengthSlack + 1, pictures, 0, 50 * kMs, 350 * kMs},
      {"a frame past the end, longer than the slack, is kept", 500 * kMs + 2 * kLengthSlack, pictures, 0,
       2 * kLengthSlack, 500 * kMs + 2 * kLengthSlack},
      {"a unit more than that frame is replaced", 500 * kMs + 2 * kLengthSlack + 1, pictures, 0, 2 * kLengthSlack,
       500 * kMs},
      {"a header's length short of the samples is kept", 200 * kMs, pictures, 0, 50 * kMs, 200 * kMs},
  };
  for (const Row& r : rows) EXPECT_EQ(SamplesEnd(r.headerLength, r.tail, r.prerollMs, r.frameTime), r.end) << r.name;
}

// The length a recording plays: the header's, where the samples end when it
// claims more or gives none (0), the header's when the tail holds no picture;
// the tail is read over all packets only for a header without a length.
TEST(AsfTimes, TheLengthARecordingPlays) {
  constexpr uint64_t kMs = 10000;
  const TailTimes noPicture{false, 0, 900, 0};
  const TailTimes pictures{true, 300, 0, 100};
  struct Row {
    const char* name;
    uint64_t headerLength;
    TailTimes tail;
    uint64_t frameTime;
    uint64_t length;
  };
  // LengthPlayed takes the header's length when the samples bear it out, and where the samples end
  // when the header claims more or gives 0. A frame time past kMostFrameTime counts as none, so
  // the step is used: 400 ms. With no picture in the tail, the header's length is kept, even
  // UINT64_MAX.
  const Row rows[] = {
      {"the header's, borne out by the samples", 350 * kMs, pictures, 50 * kMs, 350 * kMs},
      {"where the samples end when the header claims more", 5000 * kMs, pictures, 50 * kMs, 350 * kMs},
      {"where the samples end when the header gives none", 0, pictures, 50 * kMs, 350 * kMs},
      {"none and no frame time: the step", 0, pictures, 0, 400 * kMs},
      {"a frame time past its bound is none", 0, pictures, kMostFrameTime + 1, 400 * kMs},
      {"none and no picture in the tail: none", 0, noPicture, 50 * kMs, 0},
      {"the header's when the tail holds no picture", 5000 * kMs, noPicture, 50 * kMs, 5000 * kMs},
      {"a header's length beyond the signed range, no picture", UINT64_MAX, noPicture, 0, UINT64_MAX},
      {"a header's length beyond the signed range", UINT64_MAX, pictures, 50 * kMs, 350 * kMs},
  };
  // Every row passes a preroll of 0.
  for (const Row& r : rows) EXPECT_EQ(LengthPlayed(r.headerLength, r.tail, 0, r.frameTime), r.length) << r.name;
  // The tail is read when the header gives no length, and also when the flag is set; a length with
  // the flag clear needs no tail.
  EXPECT_TRUE(TailTells(0, false));
  EXPECT_TRUE(TailTells(5000 * kMs, true));
  EXPECT_FALSE(TailTells(5000 * kMs, false));
  // Only a header with no length reads all 100000 packets. Every other case shown here reads
  // kMostTailPackets, even a count of 10.
  EXPECT_EQ(TailPackets(0, 100000), 100000u);
  EXPECT_EQ(TailPackets(0, 10), kMostTailPackets);
  EXPECT_EQ(TailPackets(5000 * kMs, 100000), kMostTailPackets);
}

}  // namespace
