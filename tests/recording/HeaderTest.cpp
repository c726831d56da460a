// The header reader: what the headers of the synthesizer's and the ffmpeg
// program's recordings say (streams, codecs, preroll, length, packet size), the
// list's fixed fields, the pictures' rate from their spacing, and the whole
// pictures of a recording cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <rtl/System.h>

#include "RecordingTestUtil.h"
#include "recording/AsfHeader.h"
#include "tools/AsfWalk.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

constexpr uint32_t Fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t kWmaV2 = 0x161;

// A recording of the ffmpeg program from its test picture (and sound), with
// these options for its streams; the file's path.
std::string Ffmpeg(const std::string& dir, const std::string& name, const std::string& inputs,
                   const std::string& options) {
  const std::string path = dir + "/" + name;
  std::string out;
  EXPECT_EQ(asftest::RunCommand("ffmpeg -hide_banner -loglevel error -y " + inputs + " " + options + " -f asf " +
                                    asftest::Quote(path) + " 2>&1",
                                &out),
            0)
      << out;
  return path;
}
const std::string kPicture = "-f lavfi -i testsrc=size=320x240:rate=15:duration=2";
const std::string kLargePicture = "-f lavfi -i testsrc=size=640x480:rate=15:duration=2";
const std::string kSound = "-f lavfi -i sine=frequency=1000:sample_rate=16000:duration=2";

class Header : public ::testing::Test {
 protected:
  std::string Dir() const { return log_.app().path(); }
  LogCapture log_;
};

TEST_F(Header, StreamsCodecsPrerollAndLengthOfEachWriter) {
  struct Stream {
    int number;
    asfheader::StreamKind kind;
    uint32_t codec;
  };
  struct Row {
    const char* name;
    std::string path;
    std::vector<Stream> streams;  // video and sound, in the header's order
    int picture;                  // the picture stream's number
    uint64_t prerollMs;
    uint64_t length;  // 100-ns units
    bool extended;    // the picture stream has Extended Stream Properties
    uint32_t packetSize = 3200;
  };
  using K = asfheader::StreamKind;
  const std::string d = Dir();
  const Row rows[] = {
      {"recorder",
       MakeRecording(d, "rec.asf", {"--seconds", "2", "--size", "320x240"}),
       {{1, K::Video, Fourcc("H264")}, {2, K::Audio, kWmaV2}},
       1,
       0,
       20000000,
       true},
      {"recorder with a preroll",
       MakeRecording(d, "pre.asf", {"--seconds", "2", "--size", "320x240", "--preroll", "3100"}),
       {{1, K::Video, Fourcc("H264")}, {2, K::Audio, kWmaV2}},
       1,
       3100,
       20000000,
       true},
      {"sound first",
       Ffmpeg(d, "sound.asf", kPicture + " " + kSound,
              "-map 1:a -map 0:v -c:v libx264 -preset ultrafast -bf 0 -c:a wmav2 -b:a 32k"),
       {{1, K::Audio, kWmaV2}, {2, K::Video, Fourcc("H264")}},
       2,
       3100,
       0,
       false},
      {"WMV2", Ffmpeg(d, "wmv2.asf", kPicture, "-c:v wmv2"), {{1, K::Video, Fourcc("WMV2")}}, 1, 3100, 0, false},
      {"MJPEG", Ffmpeg(d, "mjpeg.asf", kPicture, "-c:v mjpeg"), {{1, K::Video, Fourcc("MJPG")}}, 1, 3100, 0, false},
      {"two picture streams, the second larger",
       Ffmpeg(d, "two.asf", kPicture + " " + kLargePicture, "-map 0:v -map 1:v -c:v libx264 -preset ultrafast"),
       {{1, K::Video, Fourcc("H264")}, {2, K::Video, Fourcc("H264")}},
       1,
       3100,
       0,
       false},
      {"packets of 4096 bytes",
       Ffmpeg(d, "4096.asf", kPicture, "-c:v libx264 -preset ultrafast -packet_size 4096"),
       {{1, K::Video, Fourcc("H264")}},
       1,
       3100,
       0,
       false,
       4096},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(r.path));
    ASSERT_TRUE(h.valid);
    const std::string bytes = ReadFileBytes(r.path);
    EXPECT_EQ(h.headerSize, asftest::U64(bytes, 16));
    EXPECT_EQ(h.packetSize, r.packetSize);
    EXPECT_EQ(h.PacketSizeToRead(), static_cast<int>(r.packetSize));
    EXPECT_EQ(h.prerollMs, r.prerollMs);
    EXPECT_EQ(h.Preroll(), r.prerollMs);
    if (r.length != 0) {
      EXPECT_EQ(h.Length(), r.length);
    }
    // Another writer's play duration carries its preroll; the length is the pictures'.
    EXPECT_EQ(h.Length(), h.playDuration - r.prerollMs * 10000);
    EXPECT_NEAR(static_cast<double>(h.Length()), 20000000.0, 1000000.0);
    std::vector<Stream> media;
    for (const asfheader::Stream& s : h.streams)
      if (s.kind != K::Command) media.push_back({s.number, s.kind, s.codec});
    ASSERT_EQ(media.size(), r.streams.size());
    for (size_t i = 0; i < media.size(); ++i) {
      EXPECT_EQ(media[i].number, r.streams[i].number) << i;
      EXPECT_EQ(media[i].kind, r.streams[i].kind) << i;
      EXPECT_EQ(media[i].codec, r.streams[i].codec) << i;
    }
    ASSERT_NE(h.Picture(), nullptr);
    EXPECT_EQ(h.Picture()->number, r.picture);
    EXPECT_EQ(h.Picture()->extended, r.extended);
    if (r.extended) {
      // The recorder's video stream properties, where the recorder writes them.
      EXPECT_EQ(std::memcmp(h.Picture()->extendedFixed.data(), bytes.data() + 310, 88), 0);
    }
    // The list reads the same from the file's first bytes.
    asfheader::ListFields fields;
    ASSERT_TRUE(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &fields));
    EXPECT_EQ(fields.creationDate, h.creationDate);
    EXPECT_EQ(fields.playDuration, h.playDuration);
    EXPECT_EQ(asfheader::LengthOf(fields.playDuration, fields.prerollMs), h.Length());
    // The pictures' own rate.
    const asfheader::Pictures pictures = asfheader::ScanPictures(UnicodeString(r.path), h);
    EXPECT_EQ(pictures.whole, 30);
    EXPECT_EQ(pictures.rate, 15u);
  }
  EXPECT_EQ(asfheader::ReadHeader(UnicodeString(Dir() + "/two.asf")).VideoStreams(), 2);
}

TEST_F(Header, HeadersThatSayNothing) {
  const std::string whole = ReadFileBytes(MakeRecording(Dir(), "rec.asf", {"--seconds", "1", "--size", "320x240"}));
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"empty", ""},
      {"cut inside the Header Object's 30 bytes", whole.substr(0, 29)},
      {"cut before the File Properties Object ends", whole.substr(0, 100)},
      {"no Header Object GUID", std::string(16, '\0') + whole.substr(16, 2000)},
      {"a header object size of 0", whole.substr(0, 16) + std::string(8, '\0') + whole.substr(24, 2000)},
      {"an object size past the header", whole.substr(0, 46) + std::string(8, '\xFF') + whole.substr(54, 2000)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFileBytes(Dir() + "/x.asf", r.bytes);
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(Dir() + "/x.asf"));
    EXPECT_FALSE(h.valid);
    EXPECT_TRUE(h.streams.empty());
    EXPECT_EQ(h.Picture(), nullptr);
    EXPECT_EQ(asfheader::ScanPictures(UnicodeString(Dir() + "/x.asf"), h).whole, 0);
  }
  EXPECT_FALSE(asfheader::ReadHeader(UnicodeString(Dir() + "/missing.asf")).valid);
}

// The list's fields at the recorder's fixed places; the preroll only where the
// File Properties Object stands, and a damaged preroll counts for nothing.
TEST_F(Header, ListFieldsAndTheLength) {
  const std::string rec = ReadFileBytes(MakeRecording(Dir(), "p.asf", {"--seconds", "4", "--preroll", "3100"}));
  auto withPreroll = [&](uint64_t ms) {
    std::string b = rec.substr(0, asfheader::kListFieldsBytes);
    std::memcpy(b.data() + asfheader::kPrerollAt, &ms, 8);
    return b;
  };
  std::string noGuid = rec.substr(0, asfheader::kListFieldsBytes);
  noGuid[30] ^= 1;
  struct Row {
    const char* name;
    std::string bytes;
    bool read;
    uint64_t preroll;
    uint64_t length;
  } rows[] = {
      {"a preroll of 3.1 s", withPreroll(3100), true, 3100, 40000000},
      {"no preroll", withPreroll(0), true, 0, 71000000},
      {"ten minutes at most", withPreroll(600000), true, 600000, 0},
      {"over ten minutes: damaged, 0", withPreroll(600001), true, 600001, 71000000},
      {"no File Properties GUID: no preroll", noGuid, true, 0, 71000000},
      {"only up to the play duration", rec.substr(0, 102), true, 0, 71000000},
      {"short of the play duration", rec.substr(0, 101), false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    asfheader::ListFields f;
    ASSERT_EQ(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), &f), r.read);
    if (!r.read) continue;
    EXPECT_EQ(f.playDuration, 71000000u);
    EXPECT_EQ(f.creationDate, asftest::U64(rec, 78));
    EXPECT_EQ(f.prerollMs, r.preroll);
    EXPECT_EQ(asfheader::LengthOf(f.playDuration, f.prerollMs), r.length);
  }
}

TEST_F(Header, RateOfThePicturesSpacing) {
  // Times in whole ms as writers store them.
  auto at = [](double fps, std::vector<int> frames) {
    std::vector<uint32_t> t;
    for (int n : frames) t.push_back(static_cast<uint32_t>(n * 1000.0 / fps + 0.5));
    return t;
  };
  auto range = [](int from, int to) {
    std::vector<int> v;
    for (int n = from; n < to; ++n) v.push_back(n);
    return v;
  };
  std::vector<int> everyThirdDropped, bursts, oneOdd;
  for (int n = 0; n < 90; ++n) {
    if (n % 3 != 1) everyThirdDropped.push_back(n);
    if (n % 9 < 6) bursts.push_back(n);
  }
  std::vector<uint32_t> oddTimes = at(15, range(0, 60));
  oddTimes.push_back(oddTimes[30] + 3);  // one picture 3 ms after another
  std::vector<uint32_t> reordered = at(25, range(0, 50));
  std::swap(reordered[3], reordered[4]);  // stored out of order, as B-frames are
  std::swap(reordered[10], reordered[12]);
  struct Row {
    const char* name;
    std::vector<uint32_t> times;
    uint32_t rate;
  } rows[] = {
      {"15 a second", at(15, range(0, 150)), 15},
      {"30 a second", at(30, range(0, 300)), 30},
      {"29.97 a second", at(30000.0 / 1001, range(0, 300)), 30},
      {"5 a second", at(5, range(0, 20)), 5},
      {"60 pictures in 6 s, every third dropped", at(15, everyThirdDropped), 15},
      {"60 pictures in 6 s, in bursts", at(15, bursts), 15},
      {"one odd interval is no rate", oddTimes, 15},
      {"out of order", reordered, 25},
      {"the same time twice", {0, 0, 67, 133}, 15},
      {"two pictures", {0, 200}, 5},
      {"one picture", {500}, 0},
      {"none", {}, 0},
      {"a rate over 240", at(1000, range(0, 50)), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(asfheader::RateOfTimes(r.times), r.rate) << r.name;
}

// A recording cut short has the pictures whose bytes all arrived, those of its
// last, short packet included; a damaged packet loses only its own.
TEST_F(Header, WholePicturesOfARecordingCutShortOrDamaged) {
  const std::string path = MakeRecording(Dir(), "rec.asf", {"--seconds", "4", "--size", "320x240"});
  const std::string bytes = ReadFileBytes(path);
  const asfheader::Header h = asfheader::ReadHeader(UnicodeString(path));
  const asftest::Walk walk = asftest::WalkAsf(bytes);
  ASSERT_TRUE(walk.error.empty()) << walk.error;
  // The pictures whose last payload lies before `end`.
  auto wholeBefore = [&](size_t end) {
    int n = 0;
    for (const asftest::Payload& p : walk.payloads) {
      const uint32_t length = p.length - (p.single ? p.padding : 0);
      if (p.stream == 1 && p.dataPos + length <= end && p.offset + length == p.objectSize) ++n;
    }
    return n;
  };
  // The end of the last picture but a few that ends inside its packet.
  size_t insidePacket = 0;
  for (const asftest::Payload& p : walk.payloads) {
    const uint32_t length = p.length - (p.single ? p.padding : 0);
    const size_t end = p.dataPos + length;
    if (p.stream == 1 && p.offset + length == p.objectSize && (end - walk.firstPacket) % 3200 != 0 &&
        p.packet + 8 < walk.totalPackets)
      insidePacket = end;
  }
  ASSERT_NE(insidePacket, 0u);
  const size_t packetBytes = bytes.size() - walk.firstPacket;
  const struct {
    const char* name;
    size_t cut;
  } cuts[] = {
      {"at 30 %", walk.firstPacket + packetBytes * 3 / 10},      {"at 50 %", walk.firstPacket + packetBytes / 2},
      {"at 60 %", walk.firstPacket + packetBytes * 6 / 10},      {"at 99 %", walk.firstPacket + packetBytes * 99 / 100},
      {"right after a picture inside its packet", insidePacket}, {"a byte short of it", insidePacket - 1},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Dir() + "/cut.asf", bytes.substr(0, c.cut));
    const asfheader::Pictures pictures = asfheader::ScanPictures(UnicodeString(Dir() + "/cut.asf"), h);
    EXPECT_EQ(pictures.whole, wholeBefore(c.cut));
    EXPECT_GT(pictures.whole, 0);
    EXPECT_EQ(pictures.rate, 15u);
  }
  EXPECT_EQ(wholeBefore(insidePacket), wholeBefore(insidePacket - 1) + 1);
  EXPECT_GT(wholeBefore(insidePacket), wholeBefore(walk.firstPacket + (insidePacket - walk.firstPacket) / 3200 * 3200))
      << "a picture of the short packet";
  // Packet 20 damaged: the pictures with a payload in it are lost, no other.
  std::string damaged = bytes;
  const size_t at = walk.firstPacket + 20 * 3200;
  damaged[at] = static_cast<char>(0x92);
  WriteFileBytes(Dir() + "/damaged.asf", damaged);
  std::vector<int> lost;
  for (const asftest::Payload& p : walk.payloads)
    if (p.stream == 1 && p.packet == 20 && (lost.empty() || lost.back() != p.objectNumber))
      lost.push_back(p.objectNumber);
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(asfheader::ScanPictures(UnicodeString(Dir() + "/damaged.asf"), h, 1000).whole,
            60 - static_cast<int>(lost.size()));
}

}  // namespace
