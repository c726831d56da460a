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

// Header bytes made by hand: each bound of the reader has a row of its own.
namespace made {

using Guid = uint8_t[16];
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtended = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kVideo = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                         0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kAudio = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                         0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kOther = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                         0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};

// Little-endian fields, appended.
struct Bytes {
  std::string b;
  Bytes& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Bytes& U8(uint64_t v) { return Le(v, 1); }
  Bytes& U16(uint64_t v) { return Le(v, 2); }
  Bytes& U32(uint64_t v) { return Le(v, 4); }
  Bytes& U64(uint64_t v) { return Le(v, 8); }
  Bytes& Id(const Guid& g) {
    b.append(reinterpret_cast<const char*>(g), 16);
    return *this;
  }
  Bytes& Raw(const std::string& r) {
    b += r;
    return *this;
  }
};

// An object: its GUID, its size (24 + the body's, unless given) and its body.
std::string Object(const Guid& guid, const std::string& body, uint64_t size = 0) {
  return Bytes().Id(guid).U64(size ? size : 24 + body.size()).Raw(body).b;
}

struct FileProps {
  uint64_t packets = 40, duration = 20000000, preroll = 0;
  uint32_t flags = 2, least = 3200, most = 3200;
  size_t size = 104;  // the object's, cut or padded to it
};
std::string FileProperties(const FileProps& f) {
  Bytes body;
  body.U64(0).U64(0).U64(0);                    // file id, file size
  body.U64(133287858050000000).U64(f.packets);  // creation date, data packets
  body.U64(f.duration).U64(f.duration).U64(f.preroll);
  body.U32(f.flags).U32(f.least).U32(f.most).U32(1000000);
  body.b.resize(f.size - 24, '\0');
  return Object(kFileProperties, body.b);
}

// A video stream's type-specific data: width, height, flags, the format data
// size and a BITMAPINFOHEADER with the fourcc.
std::string VideoFormat(const char (&fourcc)[5], uint16_t formatSize = 40) {
  Bytes t;
  t.U32(320).U32(240).U8(2).U16(formatSize);
  t.U32(40).U32(320).U32(240).U16(1).U16(24).Raw(std::string(fourcc, 4)).U32(0).U32(0).U32(0).U32(0).U32(0);
  return t.b;
}
std::string StreamProperties(const Guid& kind, int number, const std::string& typeData,
                             uint32_t typeLength = 0xFFFFFFFF) {
  Bytes body;
  body.Id(kind).Id(kOther).U64(0).U32(typeLength != 0xFFFFFFFF ? typeLength : typeData.size()).U32(0);
  body.U16(static_cast<uint64_t>(number)).U32(0).Raw(typeData);
  return Object(kStreamProperties, body.b);
}
std::string Video(int number, const char (&fourcc)[5] = "H264") {
  return StreamProperties(kVideo, number, VideoFormat(fourcc));
}
std::string Audio(int number) {
  return StreamProperties(kAudio, number, Bytes().U16(0x161).U16(1).Raw(std::string(14, '\0')).b);
}
// An Extended Stream Properties Object's fixed part (88 bytes, or cut or
// padded to size) for a stream, with its time per frame.
std::string Extended(int number, uint64_t frameTime, size_t size = 88, uint64_t sizeField = 0) {
  Bytes body;
  body.U64(0).U64(0).U32(1000000).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  body.U16(static_cast<uint64_t>(number)).U16(0).U64(frameTime);
  body.b.resize(size - 24, '\0');
  return Object(kExtended, body.b, sizeField);
}
// A Header Extension Object holding data, whose data size field says dataSize
// (by default the data's).
std::string Extension(const std::string& data, uint32_t dataSize = 0xFFFFFFFF) {
  return Object(kHeaderExtension,
                Bytes().Id(kOther).U16(6).U32(dataSize != 0xFFFFFFFF ? dataSize : data.size()).Raw(data).b);
}
// The Header Object around the objects (its size field: the bytes', unless given).
std::string HeaderOf(const std::vector<std::string>& objects, uint64_t size = 0) {
  std::string all;
  for (const std::string& o : objects) all += o;
  return Bytes().Id(kHeader).U64(size ? size : 30 + all.size()).U32(objects.size()).U8(1).U8(2).Raw(all).b;
}

// What the reader made of a header, in one line.
std::string Said(const asfheader::Header& h) {
  if (!h.valid) return "not valid";
  std::string out = "packets " + std::to_string(h.dataPackets) + " of " + std::to_string(h.packetSize) + ", " +
                    std::to_string(h.playDuration / 10000) + " ms, preroll " + std::to_string(h.prerollMs);
  for (const asfheader::Stream& s : h.streams) {
    out += "; " + std::to_string(s.number) + " ";
    out += s.kind == asfheader::StreamKind::Video   ? "video"
           : s.kind == asfheader::StreamKind::Audio ? "audio"
                                                    : "other";
    if (s.codec) out += " " + std::to_string(s.codec);
    if (s.extended)
      out += " frame " + std::to_string(asftest::U64(std::string(s.extendedFixed.begin(), s.extendedFixed.end()), 76));
  }
  return out;
}

}  // namespace made

TEST_F(Header, EachBoundOfAHeaderMadeByHand) {
  using namespace made;
  const std::string fp = FileProperties({});
  const std::string h264 = " " + std::to_string(Fourcc("H264"));
  const std::string plain = "packets 40 of 3200, 2000 ms, preroll 0";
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
       "packets 40 of 0, 2000 ms, preroll 0"},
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
       plain + "; 1 video" + h264 + " frame 500000"},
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
       plain + "; 1 video" + h264 + " frame 500000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const asfheader::Header h =
        asfheader::ParseHeader(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.size ? r.size : r.bytes.size());
    EXPECT_EQ(Said(h), r.said);
  }
}

// The list's fields where the first bytes end short of each.
TEST_F(Header, ListFieldsOfFirstBytesMadeByHand) {
  using namespace made;
  const std::string whole = HeaderOf({FileProperties({.packets = 40, .preroll = 3100})});
  const uint64_t dataEnd = whole.size() + 50 + 40 * 3200;
  struct Row {
    const char* name;
    std::string bytes;
    uint64_t preroll, dataEnd;
  } rows[] = {
      {"every field", whole.substr(0, asfheader::kListFieldsBytes), 3100, dataEnd},
      {"short of the maximum packet size by a byte", whole.substr(0, asfheader::kListFieldsBytes - 1), 3100, 0},
      {"short of the preroll by a byte", whole.substr(0, asfheader::kPrerollAt + 7), 0, 0},
      {"differing packet sizes", HeaderOf({FileProperties({.least = 3200, .most = 4096})}), 0, 0},
      {"a broadcast", HeaderOf({FileProperties({.flags = 1})}), 0, 0},
      {"no packet count", HeaderOf({FileProperties({.packets = 0})}), 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    asfheader::ListFields f;
    ASSERT_TRUE(asfheader::ReadListFields(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), &f));
    EXPECT_EQ(f.playDuration, 20000000u);
    EXPECT_EQ(f.prerollMs, r.preroll);
    EXPECT_EQ(f.dataEnd, r.dataEnd);
  }
}

// The whole pictures of packets made by hand (256 bytes each): a payload's
// place in its object decides.
TEST_F(Header, WholePicturesOfPacketsMadeByHand) {
  using namespace made;
  struct P {
    int object;
    uint32_t offset, length, size;
  };
  constexpr int kSize = 256;
  // One packet of payloads of stream 1 (many payloads, word lengths, padding).
  auto packet = [](const std::vector<P>& payloads) {
    Bytes b;
    b.U8(0x82).U8(0).U8(0).U8(0x09).U8(0x5D);
    const size_t paddingAt = b.b.size();
    b.U8(0).U32(0).U16(0).U8(0x80 | payloads.size());
    for (const P& p : payloads) {
      b.U8(0x81).U8(static_cast<uint64_t>(p.object)).U32(p.offset).U8(8).U32(p.size).U32(100 * p.object).U16(p.length);
      b.Raw(std::string(p.length, '\x01'));
    }
    const size_t padding = kSize - b.b.size();
    b.b[paddingAt] = static_cast<char>(padding);
    b.b.resize(kSize, '\0');
    return b.b;
  };
  const std::string damaged = std::string(1, '\x92') + packet({}).substr(1);
  const struct Row {
    const char* name;
    std::vector<std::string> packets;
    uint64_t counted;  // the header's packet count
    size_t cutShort;   // bytes the file lacks at its end
    int whole;
  } rows[] = {
      {"an object in three payloads", {packet({{1, 0, 60, 180}, {1, 60, 60, 180}, {1, 120, 60, 180}})}, 1, 0, 1},
      {"a repeated first payload",
       {packet({{1, 0, 30, 90}, {1, 30, 30, 90}, {1, 0, 30, 90}, {1, 60, 30, 90}})},
       1,
       0,
       1},
      {"a payload of the next object before the first ends", {packet({{1, 0, 60, 180}, {2, 60, 120, 180}})}, 1, 0, 0},
      {"a gap in an object", {packet({{1, 0, 60, 180}, {1, 120, 120, 180}})}, 1, 0, 0},
      {"a payload after its object was whole", {packet({{1, 0, 60, 60}, {1, 60, 60, 60}})}, 1, 0, 1},
      {"an object across a damaged packet",
       {packet({{1, 0, 100, 200}}), damaged, packet({{1, 100, 100, 200}})},
       3,
       0,
       0},
      {"a packet after the header's count", {packet({{1, 0, 60, 60}}), packet({{2, 0, 60, 60}})}, 1, 0, 1},
      // The second packet's payload data ends at 90 (13 bytes of packet header,
      // 17 of payload header, 60 of data).
      {"cut right after a picture's last byte", {packet({{1, 0, 60, 60}}), packet({{2, 0, 60, 60}})}, 2, kSize - 90, 2},
      {"cut a byte short of it", {packet({{1, 0, 60, 60}}), packet({{2, 0, 60, 60}})}, 2, kSize - 89, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string header =
        HeaderOf({FileProperties({.packets = r.counted, .least = kSize, .most = kSize}), Video(1)});
    std::string file =
        header + Bytes().Id(kData).U64(50 + r.counted * kSize).U64(0).U64(0).U64(r.counted).U16(0x0101).b;
    for (const std::string& p : r.packets) file += p;
    file.resize(file.size() - r.cutShort);
    WriteFileBytes(Dir() + "/made.asf", file);
    const asfheader::Header h = asfheader::ReadHeader(UnicodeString(Dir() + "/made.asf"));
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(asfheader::ScanPictures(UnicodeString(Dir() + "/made.asf"), h).whole, r.whole);
  }
}

}  // namespace
