// The header reader: what the headers of the synthesizer's and the ffmpeg
// program's recordings say (streams, codecs, preroll, length, packet size), the
// list's fixed fields, the pictures' rate from their spacing, and the whole
// pictures of a recording cut short; the player's container reader takes the
// same stream fields.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/System.h>

#include "MadeByHand.h"
#include "RecordingTestUtil.h"
#include "asf/AsfParser.h"
#include "platform/asf/AsfLayout.h"
#include "platform/asf/AsfTimes.h"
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

// The streams as the player's container reader takes them from the same
// bytes: number, time per frame and bitrate, in the header's order; empty when
// it refuses them.
struct PlayerStream {
  int number;
  uint64_t frameTime;
  uint32_t bitrate;
  bool operator==(const PlayerStream&) const = default;
};
void PrintTo(const PlayerStream& s, std::ostream* os) {
  *os << "stream " << s.number << ", frame " << s.frameTime << " at " << s.bitrate;
}
std::vector<PlayerStream> PlayerStreams(const std::string& bytes) {
  media::asf::MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  media::asf::FileInfo info;
  std::vector<PlayerStream> out;
  if (media::asf::ParseFile(source, &info) != media::asf::ParseError::None) return out;
  for (const media::asf::StreamInfo& s : info.streams) out.push_back({s.number, s.avgTimePerFrame, s.bitrate});
  return out;
}
// The same of the recording reader's header.
std::vector<PlayerStream> StreamsOf(const asfheader::Header& h) {
  std::vector<PlayerStream> out;
  for (const asfheader::Stream& s : h.streams) out.push_back({s.number, s.frameTime, s.bitrate});
  return out;
}

// Both readers on one file (the header reader: the list's and the AVI
// export's; the player's container reader): both take its header or neither
// does, and where both take it, the same play duration, preroll, streams
// (number, time per frame, bitrate), data packets and answer to whether the
// file is cut short, and the list's fields are the header's.
// What the player's reader made of the file: whether it took the header, and
// whether it plays it at all.
struct Player {
  bool headerTaken = false;
  bool plays = false;
};

Player ExpectBothReadersAlike(const std::string& path) {
  SCOPED_TRACE(path);
  Player player;
  media::asf::FileSource source;
  EXPECT_EQ(source.Open(path), 0);
  media::asf::FileInfo info;
  using media::asf::ParseError;
  const ParseError e = media::asf::ParseFile(source, &info);
  player.headerTaken = e != ParseError::NotAsf && e != ParseError::BadHeader && e != ParseError::TooLarge;
  player.plays = e == ParseError::None;
  const asfheader::Header h = asfheader::ReadHeader(UnicodeString(path));
  EXPECT_EQ(player.headerTaken, h.valid) << media::asf::ErrorText(e);
  if (!player.plays) return player;
  EXPECT_EQ(info.playDuration, h.playDuration);
  EXPECT_EQ(info.prerollMs, h.prerollMs);
  EXPECT_EQ(info.declaredPackets, h.packets);
  EXPECT_EQ(info.cutShort, h.CutShort(source.Size()));
  EXPECT_EQ(info.headerSize, h.headerSize);
  EXPECT_EQ(info.packetSize, h.packetSize);
  EXPECT_EQ(info.streams.size(), h.streams.size());
  for (size_t i = 0; i < info.streams.size() && i < h.streams.size(); ++i) {
    EXPECT_EQ(info.streams[i].number, h.streams[i].number) << i;
    EXPECT_EQ(info.streams[i].avgTimePerFrame, h.streams[i].frameTime) << i;
    EXPECT_EQ(info.streams[i].bitrate, h.streams[i].bitrate) << i;
  }
  // The list's fields are the header's.
  TFileStream file(UnicodeString(path), fmOpenRead | fmShareDenyNone);
  asfheader::ListFields fields;
  EXPECT_TRUE(asfheader::ReadListFields(
      [&](uint64_t at, uint8_t* buffer, int count) { return file.ReadAt(static_cast<long long>(at), buffer, count); },
      source.Size(), &fields));
  EXPECT_EQ(fields.playDuration, h.playDuration);
  EXPECT_EQ(fields.prerollMs, h.prerollMs);
  EXPECT_EQ(fields.dataEnd, h.DataEnd());
  return player;
}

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
    uint64_t frameTime = 0;  // the picture stream's, 100-ns units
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
       true,
       3200,
       666666},
      {"recorder with a preroll",
       MakeRecording(d, "pre.asf", {"--seconds", "2", "--size", "320x240", "--preroll", "3100"}),
       {{1, K::Video, Fourcc("H264")}, {2, K::Audio, kWmaV2}},
       1,
       3100,
       20000000,
       true,
       3200,
       666666},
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
      // The recorder's video stream properties, where the recorder writes them
      // and the AVI export's converter rates are read.
      constexpr size_t at = asflayout::kRecorderPictureExtendedAt;
      EXPECT_EQ(std::memcmp(h.Picture()->extendedFixed.data(), bytes.data() + at, asflayout::kExtendedFixedBytes), 0);
      EXPECT_EQ(h.Picture()->bitrate, asftest::U32(bytes, at + asflayout::kExtendedBitrateAt));
      EXPECT_EQ(h.Picture()->frameTime, asftest::U64(bytes, at + asflayout::kExtendedFrameTimeAt));
      EXPECT_GT(h.Picture()->bitrate, 0u);
    }
    EXPECT_EQ(h.Picture()->frameTime, r.frameTime);
    // The player's reader takes the same stream fields: the picture stream's
    // time per frame and bitrate too.
    EXPECT_EQ(PlayerStreams(bytes), StreamsOf(h));
    EXPECT_TRUE(ExpectBothReadersAlike(r.path).plays);
    // The list reads the same from the file's first bytes.
    asfheader::ListFields fields;
    ASSERT_TRUE(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &fields));
    EXPECT_EQ(fields.creationDate, h.creationDate);
    EXPECT_EQ(fields.playDuration, h.playDuration);
    EXPECT_EQ(asfheader::LengthOf(fields.playDuration, fields.prerollMs), h.Length());
    // The pictures' own rate.
    const asfheader::Pictures pictures = asfheader::ScanPictures(UnicodeString(r.path), h);
    EXPECT_EQ(pictures.whole, 30);
    EXPECT_EQ(pictures.rate, (asfheader::Rate{15, 1}));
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

// The list's fields of the recorder's header; of bytes that hold no header the
// walk takes, the creation date and play duration at the recorder's fixed
// places, and no preroll; a damaged preroll counts for nothing.
TEST_F(Header, ListFieldsAndTheLength) {
  const std::string rec = ReadFileBytes(MakeRecording(Dir(), "p.asf", {"--seconds", "4", "--preroll", "3100"}));
  // The header and the Data Object's header.
  const std::string head =
      rec.substr(0, asftest::U64(rec, asflayout::kObjectSizeAt) + asflayout::kDataObjectHeaderBytes);
  auto withPreroll = [&](uint64_t ms) {
    std::string b = head;
    std::memcpy(b.data() + asfheader::kPrerollAt, &ms, 8);
    return b;
  };
  std::string noGuid = head;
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
      {"ending inside the File Properties Object: no preroll", head.substr(0, asfheader::kPrerollAt + 8), true, 0,
       71000000},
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
  // Times in whole ms cut off, as other writers store them, and times a few
  // ms off their places (a camera's clock).
  std::vector<uint32_t> cutOff, jittered;
  for (int n = 0; n < 300; ++n) cutOff.push_back(static_cast<uint32_t>(n * 1001 / 30));
  for (int n = 0; n < 150; ++n) jittered.push_back(static_cast<uint32_t>(n * 1000.0 / 15 + 0.5) + (n * 7) % 5);
  struct Row {
    const char* name;
    std::vector<uint32_t> times;
    asfheader::Rate rate;
  } rows[] = {
      {"15 a second", at(15, range(0, 150)), {15, 1}},
      {"30 a second", at(30, range(0, 300)), {30, 1}},
      {"29.97 a second", at(30000.0 / 1001, range(0, 300)), {30000, 1001}},
      {"29.97 a second over 2 s", at(30000.0 / 1001, range(0, 60)), {30000, 1001}},
      {"29.97 a second, times cut off", cutOff, {30000, 1001}},
      {"23.976 a second", at(24000.0 / 1001, range(0, 240)), {24000, 1001}},
      {"12.5 a second", at(12.5, range(0, 100)), {25, 2}},
      {"7.5 a second", at(7.5, range(0, 60)), {15, 2}},
      {"5 a second", at(5, range(0, 20)), {5, 1}},
      {"one every 2 s", at(0.5, range(0, 10)), {1, 2}},
      {"15 a second, a few ms off", jittered, {15, 1}},
      {"60 pictures in 6 s, every third dropped", at(15, everyThirdDropped), {15, 1}},
      {"60 pictures in 6 s, in bursts", at(15, bursts), {15, 1}},
      {"one odd interval is no rate", oddTimes, {15, 1}},
      {"out of order", reordered, {25, 1}},
      {"the same time twice", {0, 0, 67, 133}, {15, 1}},
      {"two pictures", {0, 200}, {5, 1}},
      {"one picture", {500}, {}},
      {"none", {}, {}},
      {"a rate over 240", at(1000, range(0, 50)), {}},
  };
  for (const Row& r : rows) {
    const asfheader::Rate rate = asfheader::RateOfTimes(r.times);
    EXPECT_EQ(rate, r.rate) << r.name << ": " << rate.num << "/" << rate.den;
  }
}

// A period as a rate: whole, 1000/1001 of a whole one, or in thousandths, as
// closely as the period is known.
TEST_F(Header, RateOfAPeriod) {
  struct Row {
    const char* name;
    double period, tolerance;
    asfheader::Rate rate;
  } rows[] = {
      {"the recorder's 15 (666666)", 666666, 1.0 / 666666, {15, 1}},
      {"a hair slower than 15 (666667)", 666667, 1.0 / 666667, {15, 1}},
      {"29.97 (333667)", 333667, 1.0 / 333667, {30000, 1001}},
      {"29.97 (333666)", 333666, 1.0 / 333666, {30000, 1001}},
      {"30 (333333)", 333333, 1.0 / 333333, {30, 1}},
      {"59.94", 166833, 1.0 / 166833, {60000, 1001}},
      {"12.5", 800000, 1.0 / 800000, {25, 2}},
      {"67 ms known to half a ms: 15", 670000, 5000.0 / 670000, {15, 1}},
      {"a minute", 600000000, 1e-6, {1, 60}},
      {"over a minute", 600000001, 1e-6, {}},
      {"240 a second", 41667, 1.0 / 41667, {240, 1}},
      {"over 240 a second", 40000, 1.0 / 40000, {}},
      {"none", 0, 0, {}},
  };
  for (const Row& r : rows) {
    const asfheader::Rate rate = asfheader::RateOfPeriod(r.period, r.tolerance);
    EXPECT_EQ(rate, r.rate) << r.name << ": " << rate.num << "/" << rate.den;
  }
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
    EXPECT_EQ(pictures.rate, (asfheader::Rate{15, 1}));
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

// Header bytes made by hand (MadeByHand.h): each bound of the reader has a row
// of its own. What the reader made of a header, in one line.
std::string Said(const asfheader::Header& h) {
  if (!h.valid) return "not valid";
  std::string out = "packets " + std::to_string(h.dataPackets) + " of " + std::to_string(h.packetSize) + ", flags " +
                    std::to_string(h.flags) + ", " + std::to_string(h.playDuration / 10000) + " ms, preroll " +
                    std::to_string(h.prerollMs);
  for (const asfheader::Stream& s : h.streams) {
    out += "; " + std::to_string(s.number) + " ";
    out += s.kind == asfheader::StreamKind::Video   ? "video"
           : s.kind == asfheader::StreamKind::Audio ? "audio"
                                                    : "other";
    if (s.codec) out += " " + std::to_string(s.codec);
    if (s.extended) out += " frame " + std::to_string(s.frameTime) + " at " + std::to_string(s.bitrate);
  }
  return out;
}

TEST_F(Header, EachBoundOfAHeaderMadeByHand) {
  using namespace made;
  const std::string fp = FileProperties({});
  const std::string h264 = " " + std::to_string(Fourcc("H264"));
  const std::string plain = "packets 40 of 3200, flags 2, 2000 ms, preroll 0";
  const std::string at = " at " + std::to_string(kBitrate);
  auto withFrameTime = [&](uint64_t frameTime) { return HeaderOf({fp, Video(1), Extension(Extended(1, frameTime))}); };
  // An object after a Header Object's size, and bytes given that end inside one.
  const std::string pastSize = HeaderOf({fp, Video(1)}, 30 + fp.size());
  const std::string twoStreams = HeaderOf({fp, Video(1), Audio(2)});
  // An object of 16 bytes, less than its own header: a walk that took it would
  // go on at its size field into a run of 24 bytes and then find stream 1.
  const std::string tooSmall = Bytes().Id(kOther).U64(16).U64(0).U64(24).b;
  // A stream object cut short of its type data (77 bytes) before another object.
  std::string cutStream = Audio(2).substr(0, 77);
  cutStream.replace(16, 8, Bytes().U64(77).b);
  // A video stream whose format block says 51 bytes and holds 41.
  std::string shortBlock = StreamProperties(kVideo, 1, VideoFormat("H264").substr(0, 41), 51);
  // A header extension of 45 bytes (short of its data), its data size's last
  // byte the next one's: a reader that took it would find the extended object.
  std::string shortExtension = Extension("").substr(0, 45);
  shortExtension.replace(16, 8, Bytes().U64(45).b);
  shortExtension.replace(42, 3, Bytes().U8(89).U16(0).b);
  const std::string afterShort = std::string(1, '\0') + Extended(1, 500000);
  // An extended object whose size reaches 12 bytes past its extension's data,
  // whose size field says it holds them.
  const std::string reaching = Extension(Extended(1, 500000, 88, 100), 100) + Object(kOther, std::string(24, '\0'));
  const struct Row {
    const char* name;
    std::string bytes;
    size_t size;  // of the bytes given; 0: all
    std::string said;
  } rows[] = {
      {"a File Properties Object, a video and an audio stream", twoStreams, 0,
       plain + "; 1 video" + h264 + "; 2 audio 353"},
      {"the last object ends at the header's end", HeaderOf({fp, Video(1)}), 0, plain + "; 1 video" + h264},
      {"an object past the header's size is not read", pastSize + Video(2), 0, plain},
      {"bytes given that end inside an object", twoStreams, twoStreams.size() - 1, plain + "; 1 video" + h264},
      {"an object smaller than its own header ends the walk", HeaderOf({fp, tooSmall, Video(1)}), 0, plain},
      {"no File Properties Object", HeaderOf({Video(1), Audio(2)}), 0, "not valid"},
      {"a File Properties Object short of its bitrate", HeaderOf({FileProperties({.size = 100}), Video(1)}), 0,
       "not valid"},
      {"two File Properties Objects: the first counts",
       HeaderOf({fp, FileProperties({.packets = 9, .duration = 90000000, .preroll = 5000, .least = 4096, .most = 4096}),
                 Video(1)}),
       0, plain + "; 1 video" + h264},
      {"differing minimum and maximum packet sizes", HeaderOf({FileProperties({.least = 3200, .most = 4096})}), 0,
       "packets 40 of 0, flags 2, 2000 ms, preroll 0"},
      {"a stream object short of its type data", HeaderOf({fp, cutStream, Video(1)}), 0, plain + "; 1 video" + h264},
      {"stream number 0 is none", HeaderOf({fp, Video(0), Audio(2)}), 0, plain + "; 2 audio 353"},
      {"a repeated stream keeps its first description", HeaderOf({fp, Video(1), Video(1, "MJPG")}), 0,
       plain + "; 1 video" + h264},
      {"a format block that claims more than its object", HeaderOf({fp, shortBlock, Audio(2)}), 0,
       plain + "; 2 audio 353"},
      {"a short format block", HeaderOf({fp, StreamProperties(kVideo, 1, VideoFormat("H264").substr(0, 50)), Audio(2)}),
       0, plain + "; 2 audio 353"},
      {"a format data size of 39", HeaderOf({fp, StreamProperties(kVideo, 1, VideoFormat("H264", 39)), Audio(2)}), 0,
       plain + "; 2 audio 353"},
      {"an audio format of one byte has no codec", HeaderOf({fp, StreamProperties(kAudio, 2, "\x61"), Video(1)}), 0,
       plain + "; 2 audio; 1 video" + h264},
      {"an extension ending exactly at its end", HeaderOf({fp, Video(1), Extension(Extended(1, 500000))}), 0,
       plain + "; 1 video" + h264 + " frame 500000" + at},
      {"an extension short of its data size", HeaderOf({fp, Video(1), shortExtension}) + afterShort, 0,
       plain + "; 1 video" + h264},
      {"an extended object past its extension's data", HeaderOf({fp, Video(1), reaching}), 0,
       plain + "; 1 video" + h264},
      {"an extended object short of its fixed part", HeaderOf({fp, Video(1), Extension(Extended(1, 500000, 87))}), 0,
       plain + "; 1 video" + h264},
      {"an extended object smaller than its own header ends the extension",
       HeaderOf({fp, Video(1), Extension(tooSmall + Extended(1, 500000))}), 0, plain + "; 1 video" + h264},
      {"two extended objects for one stream: the first counts",
       HeaderOf({fp, Video(1), Extension(Extended(1, 500000) + Extended(1, 666666))}), 0,
       plain + "; 1 video" + h264 + " frame 500000" + at},
      // Each number past its bound is none, as a missing one.
      {"a frame time at its bound", withFrameTime(asftimes::kMostFrameTime), 0,
       plain + "; 1 video" + h264 + " frame 600000000" + at},
      {"a frame time past its bound is none", withFrameTime(asftimes::kMostFrameTime + 1), 0,
       plain + "; 1 video" + h264 + " frame 0" + at},
      {"a frame time of 2^62 is none", withFrameTime(uint64_t{1} << 62), 0,
       plain + "; 1 video" + h264 + " frame 0" + at},
      {"a frame time of 2^63 - 1 is none", withFrameTime(INT64_MAX), 0, plain + "; 1 video" + h264 + " frame 0" + at},
      {"a play duration at its bound", HeaderOf({FileProperties({.duration = asftimes::kMostDuration})}), 0,
       "packets 40 of 3200, flags 2, 4294967296 ms, preroll 0"},
      {"a play duration past its bound is none", HeaderOf({FileProperties({.duration = asftimes::kMostDuration + 1})}),
       0, "packets 40 of 3200, flags 2, 0 ms, preroll 0"},
      {"a packet count at its bound", HeaderOf({FileProperties({.packets = uint64_t{1} << 32})}), 0,
       "packets 4294967296 of 3200, flags 2, 2000 ms, preroll 0"},
      {"a packet count of 2^63 is none", HeaderOf({FileProperties({.packets = uint64_t{1} << 63})}), 0,
       "packets 0 of 3200, flags 2, 2000 ms, preroll 0"},
      {"a preroll of 2^64 - 1 is kept as stored", HeaderOf({FileProperties({.preroll = UINT64_MAX})}), 0,
       "packets 40 of 3200, flags 2, 2000 ms, preroll 18446744073709551615"},
      {"a broadcast's flags", HeaderOf({FileProperties({.flags = 1})}), 0,
       "packets 40 of 3200, flags 1, 2000 ms, preroll 0"},
      {"a header size of 16 MiB", HeaderOf({fp, Video(1)}, asftimes::kMostHeaderSize), 0, plain + "; 1 video" + h264},
      {"a header size past 16 MiB is not valid", HeaderOf({fp, Video(1)}, asftimes::kMostHeaderSize + 1), 0,
       "not valid"},
      {"a header size of 2^64 - 1 is not valid", HeaderOf({fp, Video(1)}, UINT64_MAX), 0, "not valid"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const asfheader::Header h =
        asfheader::ParseHeader(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.size ? r.size : r.bytes.size());
    EXPECT_EQ(Said(h), r.said);
    // The player's reader takes the same header (before a Data Object), or
    // refuses it as the header reader does.
    const std::string file = FileOf(r.bytes.substr(0, r.size ? r.size : r.bytes.size()), 0, {});
    if (const std::vector<PlayerStream> player = PlayerStreams(file); h.valid && !player.empty()) {
      EXPECT_EQ(player, StreamsOf(h));
    }
    WriteFileBytes(Dir() + "/bound.asf", file);
    ExpectBothReadersAlike(Dir() + "/bound.asf");
  }
}

// The list's fields of headers made by hand, with the Data Object's header
// after them: where the data packets end is the Data Object's count's, and
// none where the bytes end before the Data Object's header, or a number is
// past its bound.
TEST_F(Header, ListFieldsOfFirstBytesMadeByHand) {
  using namespace made;
  const std::string header = HeaderOf({FileProperties({.packets = 40, .preroll = 3100})});
  const std::string whole = FileOf(header, 40, {});
  const uint64_t dataEnd = header.size() + 50 + 40 * 3200;
  struct Row {
    const char* name;
    std::string bytes;
    uint64_t preroll, dataEnd;
    uint64_t duration = 20000000;
  } rows[] = {
      {"every field", whole, 3100, dataEnd},
      {"short of the Data Object's header by a byte", whole.substr(0, whole.size() - 1), 3100, 0},
      {"up to the File Properties' end", header, 3100, 0},
      {"short of it by a byte: the fixed places", header.substr(0, header.size() - 1), 0, 0},
      {"differing packet sizes", FileOf(HeaderOf({FileProperties({.least = 3200, .most = 4096})}), 40, {}), 0, 0},
      {"a broadcast", FileOf(HeaderOf({FileProperties({.flags = 1})}), 40, {}), 0, 0},
      {"no packet count", FileOf(HeaderOf({FileProperties({.packets = 0})}), 0, {}), 0, 0},
      {"the Data Object's count, not the File Properties'", FileOf(HeaderOf({FileProperties({.packets = 40})}), 8, {}),
       0, header.size() + 50 + 8 * 3200},
      // Each number past its bound is none, as a missing one.
      {"a packet count at its bound", FileOf(HeaderOf({FileProperties({})}), uint64_t{1} << 32, {}), 0,
       header.size() + 50 + (uint64_t{1} << 32) * 3200},
      {"a packet count past its bound is none", FileOf(HeaderOf({FileProperties({})}), (uint64_t{1} << 32) + 1, {}), 0,
       0},
      {"a packet count of 2^63 is none", FileOf(HeaderOf({FileProperties({})}), uint64_t{1} << 63, {}), 0, 0},
      {"a header size past its bound is none",
       FileOf(HeaderOf({FileProperties({})}, asftimes::kMostHeaderSize + 1), 40, {}), 0, 0},
      {"a play duration past its bound is none",
       FileOf(HeaderOf({FileProperties({.duration = asftimes::kMostDuration + 1})}), 40, {}), 0, dataEnd, 0},
      {"a play duration of 2^64 - 1 is none", FileOf(HeaderOf({FileProperties({.duration = UINT64_MAX})}), 40, {}), 0,
       dataEnd, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    asfheader::ListFields f;
    ASSERT_TRUE(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), &f));
    EXPECT_EQ(f.playDuration, r.duration);
    EXPECT_EQ(f.prerollMs, r.preroll);
    EXPECT_EQ(f.dataEnd, r.dataEnd);
  }
}

// The whole pictures of packets made by hand (kPacketSize bytes each): a
// payload's place in its object decides, and the walk stops at the most asked.
TEST_F(Header, WholePicturesOfPacketsMadeByHand) {
  using namespace made;
  const struct Row {
    const char* name;
    std::vector<std::string> packets;
    uint64_t counted;  // the header's packet count
    size_t cutShort;   // bytes the file lacks at its end
    int whole;
    int most = 300;
  } rows[] = {
      {"an object in three payloads", {Packet({{1, 0, 60, 180}, {1, 60, 60, 180}, {1, 120, 60, 180}})}, 1, 0, 1},
      {"a repeated first payload",
       {Packet({{1, 0, 30, 90}, {1, 30, 30, 90}, {1, 0, 30, 90}, {1, 60, 30, 90}})},
       1,
       0,
       1},
      {"a payload of the next object before the first ends", {Packet({{1, 0, 60, 180}, {2, 60, 120, 180}})}, 1, 0, 0},
      {"a gap in an object", {Packet({{1, 0, 60, 180}, {1, 120, 120, 180}})}, 1, 0, 0},
      {"a payload after its object was whole", {Packet({{1, 0, 60, 60}, {1, 60, 60, 60}})}, 1, 0, 1},
      {"an object across a damaged packet",
       {Packet({{1, 0, 100, 200}}), DamagedPacket(), Packet({{1, 100, 100, 200}})},
       3,
       0,
       0},
      {"a packet after the header's count", {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}})}, 1, 0, 1},
      // The second packet's payload data ends at 90 (13 bytes of packet header,
      // 17 of payload header, 60 of data).
      {"cut right after a picture's last byte",
       {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}})},
       2,
       kPacketSize - 90,
       2},
      {"cut a byte short of it", {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}})}, 2, kPacketSize - 89, 1},
      {"three pictures, two asked", {Packet({{1, 0, 60, 60}, {2, 0, 60, 60}}), Packet({{3, 0, 60, 60}})}, 2, 0, 2, 2},
      {"three pictures, three asked", {Packet({{1, 0, 60, 60}, {2, 0, 60, 60}}), Packet({{3, 0, 60, 60}})}, 2, 0, 3, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string header =
        HeaderOf({FileProperties({.packets = r.counted, .least = kPacketSize, .most = kPacketSize}), Video(1)});
    WriteFileBytes(Dir() + "/made.asf", FileOf(header, r.counted, r.packets, r.cutShort));
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(Dir() + "/made.asf"));
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(asfheader::ScanPictures(UnicodeString(Dir() + "/made.asf"), h, r.most).whole, r.whole);
    ExpectBothReadersAlike(Dir() + "/made.asf");
  }
}

// The length a recording made by hand plays when its file ends before the
// packets its header counts, and the list's length of it: where the last whole
// picture of its last packets ends (its time less the preroll carried, and a
// frame: the header's frame time, else the shortest step between the
// pictures), never more than the header's length. A header number past its
// bound is none: a frame time, a preroll, a packet count (the file is then not
// known to be cut short), a play duration.
TEST_F(Header, TheLengthARecordingCutShortPlaysOfPacketsMadeByHand) {
  using namespace made;
  // Pictures 1, 2 and 3 (100, 200 and 300 ms), the third over two packets.
  const std::vector<std::string> three = {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}}), Packet({{3, 0, 60, 120}}),
                                          Packet({{3, 60, 60, 120}})};
  // The same with a damaged packet inside the third.
  const std::vector<std::string> broken = {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}}),
                                           Packet({{3, 0, 60, 120}}), DamagedPacket(), Packet({{3, 60, 60, 120}})};
  constexpr uint64_t kMs = 10000;
  struct Row {
    const char* name;
    std::vector<std::string> packets;
    FileProps props;     // the header counts 8 packets of kPacketSize
    uint64_t frameTime;  // of the Extended Stream Properties
    uint64_t headerLength;
    bool cutShort;  // as the list finds it
    uint64_t played;
    uint64_t counted = 8;  // the Data Object's packet count
  };
  const uint64_t kLong = 2000 * kMs;  // the header's play duration
  const Row rows[] = {
      {"the header's frame time", three, {.packets = 8}, 50 * kMs, kLong, true, 350 * kMs},
      {"no frame time: the step between pictures", three, {.packets = 8}, 0, kLong, true, 400 * kMs},
      {"an object across a damaged packet is lost", broken, {.packets = 8}, 50 * kMs, kLong, true, 250 * kMs},
      {"a frame time of 2^62 is none", three, {.packets = 8}, uint64_t{1} << 62, kLong, true, 400 * kMs},
      {"a frame time of 2^63 - 1 is none", three, {.packets = 8}, INT64_MAX, kLong, true, 400 * kMs},
      {"a preroll of 100 ms", three, {.packets = 8, .preroll = 100}, 50 * kMs, kLong - 100 * kMs, true, 250 * kMs},
      {"a preroll of 2^64 - 1 counts for nothing",
       three,
       {.packets = 8, .preroll = UINT64_MAX},
       50 * kMs,
       kLong,
       true,
       350 * kMs},
      {"a packet count of 2^63 is none: not known to be cut short",
       three,
       {.packets = uint64_t{1} << 63},
       50 * kMs,
       kLong,
       false,
       kLong,
       uint64_t{1} << 63},
      // No length in the header: where the samples end, as the player plays it.
      {"a play duration past its bound is none: the samples' end",
       three,
       {.packets = 8, .duration = asftimes::kMostDuration + 1},
       50 * kMs,
       0,
       true,
       350 * kMs},
      {"no play duration, not cut short: the samples' end",
       three,
       {.packets = 4, .duration = 0},
       50 * kMs,
       0,
       false,
       350 * kMs,
       4},
      {"a header's length within the slack is kept",
       three,
       {.packets = 8, .duration = 450 * kMs},
       50 * kMs,
       450 * kMs,
       true,
       450 * kMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FileProps props = r.props;
    props.least = props.most = kPacketSize;
    const std::string header = HeaderOf({FileProperties(props), Video(1), Extension(Extended(1, r.frameTime))});
    const std::string file = FileOf(header, r.counted, r.packets);
    const std::string path = Dir() + "/cut.asf";
    WriteFileBytes(path, file);
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(path));
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.Length(), r.headerLength);
    const asfheader::ReadAt read = [&](uint64_t at, uint8_t* buffer, int count) {
      const std::string bytes = at < file.size() ? file.substr(at, static_cast<size_t>(count)) : "";
      std::memcpy(buffer, bytes.data(), bytes.size());
      return static_cast<int>(bytes.size());
    };
    // The list takes its fields from the first bytes, and reads the tail of a
    // recording cut short.
    asfheader::ListFields fields;
    ASSERT_TRUE(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &fields));
    EXPECT_EQ(asfheader::LengthOf(fields.playDuration, fields.prerollMs), r.headerLength);
    EXPECT_EQ(asftimes::CutShort(file.size(), fields.dataEnd), r.cutShort);
    ASSERT_TRUE(asfheader::ReadListFields(read, file.size(), &fields));
    EXPECT_EQ(fields.length, r.played);
    if (r.headerLength > 0) {
      EXPECT_LE(fields.length, r.headerLength);
    }
    ExpectBothReadersAlike(path);
  }
}

// The headers on which the two readers once parted, and a plain one, each over
// pictures at 100, 200 and 300 ms (the third over two packets) of a header of
// 2 s: both readers take each alike (ExpectBothReadersAlike), by one rule for
// each fact.
TEST_F(Header, BothReadersTakeTheHeadersTheyOncePartedOnAlike) {
  using namespace made;
  constexpr uint64_t kMs = 10000;
  const std::vector<std::string> three = {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}}), Packet({{3, 0, 60, 120}}),
                                          Packet({{3, 60, 60, 120}})};
  const FileProps props{.packets = 4, .least = kPacketSize, .most = kPacketSize};
  const std::string fp = FileProperties(props);
  const std::string extended = Extension(Extended(1, 50 * kMs));
  // A header that counts one object of the four it holds.
  std::string counted = HeaderOf({fp, Video(1), Audio(2), extended});
  counted[asflayout::kHeaderObjectCountAt] = 1;
  FileProps other = props;
  other.duration = 30000 * kMs;
  FileProps sixty = props;
  sixty.duration = 60000 * kMs;
  FileProps broadcast = props;
  broadcast.flags = 1;
  FileProps forty = props;
  forty.packets = 40;
  // An object after the streams whose size runs past the header.
  const std::string broken = Bytes().Id(kOther).U64(1 << 20).b;
  struct Row {
    const char* name;
    std::string header;
    uint64_t counted;  // the Data Object's packet count
    uint64_t duration;
    size_t streams;
    bool cutShort;
    uint64_t length;  // as the list shows it
    size_t cutBytes = 0;
  };
  const Row rows[] = {
      {"two File Properties Objects: the first counts",
       HeaderOf({FileProperties(sixty), FileProperties(other), Video(1), extended}), 4, 60000 * kMs, 1, false,
       60000 * kMs},
      {"a header that counts fewer objects than it holds", counted, 4, 2000 * kMs, 2, false, 2000 * kMs},
      {"the Data Object counts the packets, not the File Properties",
       HeaderOf({FileProperties(forty), Video(1), extended}), 4, 2000 * kMs, 1, false, 2000 * kMs},
      {"and a file short of the Data Object's count is cut short",
       HeaderOf({FileProperties(props), Video(1), extended}), 8, 2000 * kMs, 1, true, 350 * kMs},
      {"a format size past its type data passes the stream over",
       HeaderOf({fp, StreamProperties(kVideo, 4, VideoFormat("H264", 60)), Video(1), Audio(2), extended}), 4,
       2000 * kMs, 2, false, 2000 * kMs},
      {"a broken object after the streams ends the walk", HeaderOf({fp, Video(1), extended, broken}), 4, 2000 * kMs, 1,
       false, 2000 * kMs},
      {"a broadcast is never cut short", HeaderOf({FileProperties(broadcast), Video(1), extended}), 8, 2000 * kMs, 1,
       false, 2000 * kMs},
      {"a plain one", HeaderOf({fp, Video(1), Audio(2), extended}), 4, 2000 * kMs, 2, false, 2000 * kMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = Dir() + "/parted.asf";
    const std::string file = FileOf(r.header, r.counted, three);
    WriteFileBytes(path, file);
    const Player player = ExpectBothReadersAlike(path);
    EXPECT_TRUE(player.plays);
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(path));
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.playDuration, r.duration);
    EXPECT_EQ(h.streams.size(), r.streams);
    EXPECT_EQ(h.CutShort(file.size()), r.cutShort);
    ASSERT_NE(h.Picture(), nullptr);
    EXPECT_EQ(h.Picture()->frameTime, 50 * kMs);
    const asfheader::ReadAt read = [&](uint64_t at, uint8_t* buffer, int count) {
      const std::string bytes = at < file.size() ? file.substr(at, static_cast<size_t>(count)) : "";
      std::memcpy(buffer, bytes.data(), bytes.size());
      return static_cast<int>(bytes.size());
    };
    asfheader::ListFields fields;
    ASSERT_TRUE(asfheader::ReadListFields(read, file.size(), &fields));
    EXPECT_EQ(fields.length, r.length);
  }
}

// The recordings made by hand of the player's table (tests/media,
// AsfReaderTest: header numbers past their bounds, Extended Stream Properties
// that count or do not), through both readers.
TEST_F(Header, BothReadersTakeThePlayersTableAlike) {
  using namespace made;
  constexpr uint64_t kMs = 10000;
  std::vector<std::string> packets = {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}}), Packet({{3, 0, 60, 120}}),
                                      Packet({{3, 60, 60, 120}}), Packet({{4, 0, 60, 60}})};
  struct Row {
    const char* name;
    FileProps props;
    std::string extension;
    uint64_t counted;
    uint64_t headerSize = 0;
    bool plays = true;
  };
  const auto one = [](uint64_t frameTime, size_t size = 88) { return Extension(Extended(1, frameTime, size)); };
  const Row rows[] = {
      {"the header's frame time", {.packets = 8}, one(50 * kMs), 8},
      {"a frame time of 2^62", {.packets = 8}, one(uint64_t{1} << 62), 8},
      {"a frame time of 2^63 - 1", {.packets = 8}, one(INT64_MAX), 8},
      {"a preroll of 2^64 - 1", {.packets = 8, .preroll = UINT64_MAX}, one(50 * kMs), 8},
      {"a packet count of 2^63", {.packets = uint64_t{1} << 63}, one(50 * kMs), uint64_t{1} << 63},
      {"a header size of 2^64 - 1", {.packets = 8}, one(50 * kMs), 8, UINT64_MAX, false},
      {"an Extended Stream Properties Object of 87 bytes", {.packets = 8}, one(50 * kMs, 87), 8},
      {"two Extended Stream Properties Objects for one stream",
       {.packets = 8},
       Extension(Extended(1, 50 * kMs) + Extended(1, 80 * kMs)),
       8},
      {"a packet count at its bound", {.packets = 8}, one(50 * kMs), uint64_t{1} << 32},
      {"a packet count past its bound", {.packets = 8}, one(50 * kMs), (uint64_t{1} << 32) + 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FileProps props = r.props;
    props.least = props.most = kPacketSize;
    const std::string header = HeaderOf({FileProperties(props), Video(1), r.extension}, r.headerSize);
    // The fifth packet cut right after its picture's last byte.
    WriteFileBytes(Dir() + "/table.asf", FileOf(header, r.counted, packets, kPacketSize - 90));
    EXPECT_EQ(ExpectBothReadersAlike(Dir() + "/table.asf").plays, r.plays);
  }
}

}  // namespace
