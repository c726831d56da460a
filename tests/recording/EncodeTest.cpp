// The recording unscrambler: key derivation, the key-frame walk on hand-made
// packets, and synthesized recordings unscrambled back to their plain twins.
#include <gtest/gtest.h>

#include <filesystem>

#include <rtl/System.h>

#include "MadeByHand.h"
#include "RecordingTestUtil.h"
#include "platform/asf/AsfTimes.h"
#include "recording/AsfFileEncode.h"
#include "tools/AsfWalk.h"

using asfbuild::File;
using asfbuild::MultiPacket;
using asfbuild::Payload;
using asfbuild::RawPacket;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The test installation (tests/app/AppFixture): key base 0x01020304, default
// decoding password "4444".
constexpr uint32_t kKeyBase = 0x01020304;

class Encode : public ::testing::Test {
 protected:
  std::string Dir() const { return log_.app().path(); }
  void SetPassword(const std::string& line) { WriteFileBytes(log_.app().icon("view"), "[SYSTEM]\r\n" + line + "\r\n"); }
  // Unscrambles `source` bytes into a copy; the copy's bytes.
  std::string Run(const std::string& bytes, int expected = 0) {
    WriteFileBytes(Dir() + "/src.asf", bytes);
    TAsfFileEncode encode;
    EXPECT_EQ(encode.CreateEncodeFile(UnicodeString(Dir() + "/src.asf"), UnicodeString(Dir() + "/dst.asf")), expected);
    EXPECT_FALSE(encode.m_Stream) << "the copy is closed";
    EXPECT_EQ(ReadFileBytes(Dir() + "/src.asf"), bytes) << "the source is only read";
    return ReadFileBytes(Dir() + "/dst.asf");
  }
  LogCapture log_;
};

Payload Key(uint8_t object, const std::string& data, uint32_t offset = 0, int stream = 1, bool key = true) {
  Payload p;
  p.stream = stream;
  p.key = key;
  p.objectNumber = object;
  p.offset = offset;
  p.objectSize = 1501;
  p.data = data;
  return p;
}

std::string Xor(std::string data, const scramblekey::Key& key, uint64_t offset) {
  scramblekey::XorBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size(), offset, key);
  return data;
}

// A plain picture of `size` bytes as the recorder writes them: the start code,
// then `fill`.
std::string Picture(size_t size, char fill) { return std::string("\0\0\0\x01", 4) + std::string(size - 4, fill); }

// The key of the test installation's default decoding password.
scramblekey::Key DefaultKey() { return scramblekey::DeriveKey(kKeyBase, "4444"); }

}  // namespace

TEST_F(Encode, KeyComesFromTheKeyBaseAndTheDecodingPassword) {
  struct Case {
    const char* name;
    std::string ini;  // "" for no settings file
    scramblekey::Key expected;
  };
  const Case cases[] = {
      {"default password 4444", "", {0x04 ^ '4', 0x03 ^ '4', 0x02 ^ '4', 0x01 ^ '4'}},
      {"settings file without the key", "OTHER=1", {0x04 ^ '4', 0x03 ^ '4', 0x02 ^ '4', 0x01 ^ '4'}},
      {"empty password: the key base itself", "ASF_DECODE_PASS=", {0x04, 0x03, 0x02, 0x01}},
      {"five bytes: first and fifth into byte 0",
       "ASF_DECODE_PASS=abcde",
       {static_cast<uint8_t>(0x04 ^ 'a' ^ 'e'), 0x03 ^ 'b', 0x02 ^ 'c', 0x01 ^ 'd'}},
      {"more than seven bytes are cut to seven",
       "ASF_DECODE_PASS=123456789",
       {0x04 ^ '1' ^ '5', 0x03 ^ '2' ^ '6', 0x02 ^ '3' ^ '7', 0x01 ^ '4'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log_.app().icon("view"));
    if (!c.ini.empty()) SetPassword(c.ini);
    TAsfFileEncode encode;
    EXPECT_EQ(encode.m_Key, c.expected);
    EXPECT_EQ(encode.m_PacketSize, 0);
  }
  EXPECT_TRUE(log_.All().empty()) << "the password is never logged";
}

TEST_F(Encode, KeyFramePayloadsAreUnscrambledByTheirOffsetInTheObject) {
  const scramblekey::Key key = DefaultKey();
  const std::string five = Picture(1501, '\xAA'), eight = Picture(40, '\x22');
  const std::string first = Xor(five, key, 0).substr(0, 1001), second = Xor(five, key, 0).substr(1001);
  const std::string plainStart = Picture(204, '\x66');
  const std::string audio(300, '\x77'), delta(100, '\x11'), line = "$SPCNT,1\r\n";
  const std::string src = File({
      MultiPacket({Key(5, first), Payload{2, false, 1, 0, 300, 0, 8, audio}}),
      MultiPacket({Key(5, second, 1001), Key(6, delta, 0, 1, false), asfbuild::Line(line, 0)}),
      MultiPacket({Key(7, plainStart)}),
      MultiPacket({Key(7, std::string(60, '\x33'), 204), Key(8, Xor(eight, key, 0))}),
  });
  const std::string dst = Run(src);
  ASSERT_EQ(dst.size(), src.size());
  std::string expected = src;
  auto replace = [&](const std::string& from, const std::string& to, size_t after) {
    const size_t at = expected.find(from, after);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, from.size(), to);
  };
  replace(first, five.substr(0, 1001), 0);
  replace(second, five.substr(1001), 0);  // starts with key byte 1
  replace(Xor(eight, key, 0), eight, 0);
  EXPECT_TRUE(dst == expected) << "only the scrambled key-frame objects change; the plain object 7, the delta frame, "
                                  "audio and telemetry stay";
  EXPECT_EQ(dst[src.find(second)], '\xAA');
  EXPECT_TRUE(log_.All().empty());
}

// An object is judged by its first four bytes whichever payloads hold them: a
// first payload of one to three bytes at the end of a packet decides nothing
// alone, whether the object is scrambled or plain, and the bytes of the object
// before (of the other kind, whose fourth byte differs) count for nothing.
TEST_F(Encode, AnObjectIsJudgedByItsFirstFourBytesAcrossPayloadsAndPackets) {
  const scramblekey::Key key = DefaultKey();
  const std::string picture = Picture(401, '\x5A'), other = Picture(300, '\x3C');
  struct Row {
    const char* name;
    std::vector<size_t> cuts;  // where the object's payloads begin, after the first
    bool scrambled;
    bool beforeScrambled;  // the object before it
  } rows[] = {
      {"1 byte first, scrambled", {1}, true, true},
      {"1 byte first, plain", {1}, false, false},
      {"2 bytes first, scrambled", {2}, true, true},
      {"2 bytes first, plain", {2}, false, false},
      {"3 bytes first, scrambled", {3}, true, true},
      {"3 bytes first, plain", {3}, false, false},
      {"1 and 2 bytes, scrambled", {1, 3}, true, true},
      {"1 and 2 bytes, plain", {1, 3}, false, false},
      {"4 bytes first, scrambled", {4}, true, true},
      {"4 bytes first, plain", {4}, false, false},
      {"3 bytes first, scrambled, after a plain one", {3}, true, false},
      {"3 bytes first, plain, after a scrambled one", {3}, false, true},
      {"1 and 2 bytes, scrambled, after a plain one", {1, 3}, true, false},
      {"1 byte first, scrambled, after a plain one", {1}, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<size_t> starts = {0};
    starts.insert(starts.end(), r.cuts.begin(), r.cuts.end());
    starts.push_back(picture.size());
    // Each payload of the object is the last of its packet; the first shares
    // its packet with the object before.
    auto file = [&](const std::string& before, const std::string& object) {
      std::vector<std::string> packets;
      for (size_t i = 0; i + 1 < starts.size(); ++i) {
        std::vector<Payload> payloads;
        if (i == 0) payloads.push_back(Key(1, before));
        payloads.push_back(
            Key(2, object.substr(starts[i], starts[i + 1] - starts[i]), static_cast<uint32_t>(starts[i])));
        packets.push_back(MultiPacket(payloads));
      }
      return File(packets);
    };
    const std::string src =
        file(r.beforeScrambled ? Xor(other, key, 0) : other, r.scrambled ? Xor(picture, key, 0) : picture);
    EXPECT_TRUE(Run(src) == file(other, picture)) << "the plain pictures";
  }
  EXPECT_TRUE(log_.All().empty());
}

// The copy's preroll is the one the player takes: a field past its bound is
// written 0 wherever the File Properties Object lies; one within it stays.
TEST_F(Encode, ACopyCarriesThePrerollThePlayerTakes) {
  struct Row {
    const char* name;
    uint64_t stored, copied;
  } rows[] = {
      {"none", 0, 0},
      {"3.1 s", 3100, 3100},
      {"at its bound", 600000, 600000},
      {"a millisecond past its bound", 600001, 0},
      {"700 s", 700000, 0},
      {"past 32 bits", (uint64_t{1} << 32) + 3100, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string video = made::Video(1);
    const std::string header = made::HeaderOf({video, made::FileProperties({.packets = 1, .preroll = r.stored})});
    const std::string data =
        made::Bytes().Id(made::kData).U64(50 + asfbuild::kPacket).U64(0).U64(0).U64(1).U16(0x0101).b;
    const std::string src = header + data + MultiPacket({Key(1, Picture(40, '\x21'))});
    const size_t prerollAt = 30 + video.size() + 80;
    std::string expected = src;
    expected.replace(prerollAt, 8, made::Bytes().U64(r.copied).b);
    EXPECT_TRUE(Run(src) == expected);
  }
  EXPECT_TRUE(log_.All().empty());
}

// Every number that the player takes within a bound is carried as it takes
// it: a damaged one (past its bound) is written 0 wherever its object lies,
// one within its bound stays; the scrambled key frame is unscrambled all the
// same, also when the Data Object's Total Data Packets is damaged (the packets
// the Data Object and the file hold are walked).
TEST_F(Encode, ACopyCarriesEveryNumberThePlayerBounds) {
  const scramblekey::Key key = DefaultKey();
  const std::string video = made::Video(1);
  const std::string extension = made::Extension(made::Extended(1, 666666) + made::Extended(2, 666666));
  const std::string header = made::HeaderOf({video, extension, made::FileProperties({.packets = 1})});
  const size_t extendedAt = 30 + video.size() + 46, fileAt = 30 + video.size() + extension.size();
  const size_t dataAt = header.size();
  auto file = [&](const std::string& picture) {
    return header + made::Bytes().Id(made::kData).U64(50 + asfbuild::kPacket).U64(0).U64(0).U64(1).U16(0x0101).b +
           MultiPacket({Key(1, picture)});
  };
  const std::string src = file(Xor(Picture(40, '\x21'), key, 0)), plain = file(Picture(40, '\x21'));
  const uint64_t most = asftimes::kMostDuration;
  struct Row {
    const char* name;
    size_t at;
    uint64_t stored, copied;
  } rows[] = {
      {"play duration 2^62", fileAt + 64, uint64_t{1} << 62, 0},
      {"play duration 2^63", fileAt + 64, uint64_t{1} << 63, 0},
      {"play duration 2^64-1", fileAt + 64, UINT64_MAX, 0},
      {"play duration at its bound", fileAt + 64, most, most},
      {"play duration past its bound", fileAt + 64, most + 1, 0},
      {"send duration 2^63", fileAt + 72, uint64_t{1} << 63, 0},
      {"send duration at its bound", fileAt + 72, most, most},
      {"data packets count past its bound", fileAt + 56, asftimes::kMostDataPackets + 1, 0},
      {"data packets count at its bound", fileAt + 56, asftimes::kMostDataPackets, asftimes::kMostDataPackets},
      {"preroll past its bound", fileAt + 80, asftimes::kMostPrerollMs + 1, 0},
      {"the picture's time per frame past its bound", extendedAt + 76, asftimes::kMostFrameTime + 1, 0},
      {"the picture's time per frame at its bound", extendedAt + 76, asftimes::kMostFrameTime,
       asftimes::kMostFrameTime},
      {"another stream's time per frame 2^63", extendedAt + 88 + 76, uint64_t{1} << 63, 0},
      {"Total Data Packets 2^63", dataAt + 40, uint64_t{1} << 63, 0},
      {"Total Data Packets 2^64-1", dataAt + 40, UINT64_MAX, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string damaged = src, expected = plain;
    damaged.replace(r.at, 8, made::Bytes().U64(r.stored).b);
    expected.replace(r.at, 8, made::Bytes().U64(r.copied).b);
    EXPECT_TRUE(Run(damaged) == expected);
  }
  EXPECT_TRUE(log_.All().empty());
}

// Source and copy are named as the file system names them.
TEST_F(Encode, PathsTheCodePageCannotHoldAreOpened) {
  const scramblekey::Key key = DefaultKey();
  const std::string frame = Xor(Picture(800, '\xAA'), key, 0);
  const std::string src = File({MultiPacket({Key(1, frame)})});
  const std::string folder = Dir() + "/jos\xC3\xA9";
  std::filesystem::create_directories(folder);
  WriteFileBytes(folder + "/caf\xC3\xA9.asf", src);
  TAsfFileEncode encode;
  EXPECT_EQ(encode.CreateEncodeFile(UnicodeString(folder + "/caf\xC3\xA9.asf"),
                                    UnicodeString(folder + "/copy\xE3\x80\x9C.asf")),
            0);
  const std::string dst = ReadFileBytes(folder + "/copy\xE3\x80\x9C.asf");
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_NE(dst.find(Xor(frame, key, 0)), std::string::npos) << "the copy is unscrambled";
}

TEST_F(Encode, TotalZeroCopiesWithoutReadingAPacket) {
  const std::string src = File({RawPacket("\x92garbage")}, 0);
  EXPECT_EQ(Run(src), src);
  EXPECT_TRUE(log_.All().empty());
}

TEST_F(Encode, PacketErrorsAreReportedAndTheFailingPacketIsLeft) {
  const scramblekey::Key key = DefaultKey();
  const std::string frame = Xor(Picture(100, '\xAA'), key, 0);
  for (const auto& [flags, code] : {std::pair{0x92, 12}, std::pair{0xA2, 13}, std::pair{0x81, 14}}) {
    SCOPED_TRACE(code);
    const std::string src =
        File({MultiPacket({Key(1, frame)}), MultiPacket({Key(2, frame)}, static_cast<uint8_t>(flags))});
    const std::string dst = Run(src, code);
    EXPECT_EQ(dst.substr(src.find(frame), 100), Xor(frame, key, 0)) << "the first packet was rewritten";
    EXPECT_EQ(dst.substr(src.rfind(frame), 100), frame) << "the failing packet was not";
    EXPECT_EQ(log_.Texts("Debug").back(), "CreateEncodeFile:" + Dir() + "/src.asf Error:" + std::to_string(code));
  }
}

// A damaged packet in the middle stays as it is, and what follows it is
// unscrambled all the same, the rest of an object whose payload the damage
// took by the key bytes of its own place in the object.
TEST_F(Encode, WhatFollowsADamagedPacketIsUnscrambled) {
  const scramblekey::Key key = DefaultKey();
  const std::string a = Picture(303, '\xAA'), b = Picture(100, '\xBB'), c = Picture(200, '\xCC');
  const std::string sa = Xor(a, key, 0), sb = Xor(b, key, 0), sc = Xor(c, key, 0);
  const std::string src =
      File({MultiPacket({Key(1, sa.substr(0, 101))}), MultiPacket({Key(1, sa.substr(101, 101), 101), Key(2, sb)}, 0x92),
            MultiPacket({Key(1, sa.substr(202), 202), Key(3, sc.substr(0, 100))}),
            MultiPacket({Key(3, sc.substr(100), 100)})});
  const std::string dst = Run(src, 12);
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_EQ(dst.substr(src.find(sa.substr(0, 101)), 101), a.substr(0, 101));
  EXPECT_EQ(dst.substr(src.find(sb), 100), sb) << "the damaged packet";
  EXPECT_EQ(dst.substr(src.find(sa.substr(101, 101)), 101), sa.substr(101, 101)) << "the damaged packet";
  EXPECT_EQ(dst.substr(src.find(sa.substr(202)), 101), a.substr(202)) << "the rest of the object after the damage";
  EXPECT_EQ(dst.substr(src.find(sc.substr(0, 100)), 100), c.substr(0, 100)) << "the next object";
  EXPECT_EQ(dst.substr(src.find(sc.substr(100)), 100), c.substr(100)) << "and its second payload";
  EXPECT_EQ(log_.Texts("Debug"), std::vector<std::string>{"CreateEncodeFile:" + Dir() + "/src.asf Error:12"});
}

// A packet that cannot be read inside the walk (the file ends earlier than it
// did when the walk began, or the system fails the read) is a failure, not
// the end of a recording cut short: the export fails the row.
TEST_F(Encode, AReadFailureInsideTheWalkIsAFailure) {
  class FailingReads : public TMemoryStream {
   public:
    explicit FailingReads(long long from) : from_(from) {}
    int Read(void* buffer, int count) override {
      if (Position() + count > from_) {
        SetLastOSError(ERROR_READ_FAULT);
        return 0;
      }
      return TMemoryStream::Read(buffer, count);
    }

   private:
    long long from_;
  };
  const scramblekey::Key key = DefaultKey();
  std::vector<std::string> packets;
  for (int i = 0; i < 4; ++i)
    packets.push_back(MultiPacket({Key(static_cast<uint8_t>(i), Xor(Picture(100, 'p'), key, 0))}));
  const std::string src = File(packets);
  const size_t first = src.size() - 4 * asfbuild::kPacket;
  for (const int failing : {0, 2, 3}) {
    SCOPED_TRACE(failing);
    auto stream = std::make_unique<FailingReads>(static_cast<long long>(first) + failing * asfbuild::kPacket);
    stream->WriteBuffer(src.data(), static_cast<int>(src.size()));
    stream->SetPosition(0);
    TAsfFileEncode encode;
    EXPECT_EQ(encode.EncodeStream(std::move(stream), AnsiString("src.asf")), ASF_FILE_ERROR);
    EXPECT_FALSE(encode.m_Stream) << "closed";
    ASSERT_FALSE(log_.Texts("Error").empty());
    EXPECT_EQ(log_.Texts("Error").back().rfind("TAsfFileEncode::Read ERROR:", 0), 0u) << log_.Texts("Error").back();
  }
}

// A recording cut short (the recorder lost power): its whole packets are
// unscrambled; a part of a packet after them becomes a packet of the whole
// payloads it holds (the rest padding), unscrambled too, or goes from the copy
// when it holds none.
TEST_F(Encode, ARecordingCutShortKeepsItsWholePayloadsUnscrambled) {
  const scramblekey::Key key = DefaultKey();
  // Packet i holds picture i and then picture 10 + i.
  std::vector<std::string> packets, plainPackets, pictures;
  for (int i = 0; i < 4; ++i) {
    const std::string a = Picture(100, static_cast<char>(0xA0 + i)), b = Picture(700, static_cast<char>(0xB0 + i));
    pictures.push_back(a);
    pictures.push_back(b);
    packets.push_back(
        MultiPacket({Key(static_cast<uint8_t>(i), Xor(a, key, 0)), Key(static_cast<uint8_t>(10 + i), Xor(b, key, 0))}));
    plainPackets.push_back(MultiPacket({Key(static_cast<uint8_t>(i), a), Key(static_cast<uint8_t>(10 + i), b)}));
  }
  const std::string whole = File(packets);
  const size_t first = whole.size() - 4 * asfbuild::kPacket;
  const size_t secondEnds = 14 + 2 * 17 + 100 + 700;  // the end of a packet's second payload
  struct Row {
    const char* name;
    size_t keep;       // bytes of the file
    int packets;       // whole packets in the copy
    int lastPayloads;  // payloads of the last packet made whole (0: none)
  } rows[] = {
      {"in the third packet's first payload", first + 2 * asfbuild::kPacket + 100, 2, 0},
      {"in the third packet's second payload", first + 2 * asfbuild::kPacket + 500, 2, 1},
      {"at the third packet's second payload's end", first + 2 * asfbuild::kPacket + secondEnds, 2, 2},
      {"in the third packet's padding", first + 2 * asfbuild::kPacket + 3000, 2, 2},
      {"at a packet boundary", first + 3 * asfbuild::kPacket, 3, 0},
      {"in the first packet's header", first + 10, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string dst = Run(whole.substr(0, r.keep), 2);
    std::vector<std::string> expected(plainPackets.begin(), plainPackets.begin() + r.packets);
    if (r.lastPayloads == 1)
      expected.push_back(
          MultiPacket({Key(static_cast<uint8_t>(r.packets), pictures[static_cast<size_t>(2 * r.packets)])}));
    if (r.lastPayloads == 2) expected.push_back(plainPackets[static_cast<size_t>(r.packets)]);
    const std::string header = whole.substr(0, first);
    EXPECT_TRUE(dst == header +
                           [&] {
                             std::string bytes;
                             for (const std::string& p : expected) bytes += p;
                             return bytes;
                           }())
        << "size " << dst.size();
    EXPECT_EQ(log_.Texts("Debug").back(), "CreateEncodeFile:" + Dir() + "/src.asf Error:2");
  }
}

// A plain recording's copy is the recording, whatever its codec: the ffmpeg
// program's WMV2 and MJPEG recordings (whose key frames do not begin with a
// start code), its H.264 ones (three-byte start codes, B-frames, open GOPs,
// a key frame a picture, MPEG-4 part 2), one with its sound as stream 1 (sound
// payloads are key frames) and one of 4096-byte packets. Only the picture
// stream is unscrambled.
TEST_F(Encode, APlainRecordingOfAnyCodecIsCopiedAsItIs) {
  auto ffmpeg = [&](const std::string& name, const std::string& options) {
    return MakeFfmpegRecordingWith(Dir(), name, options);
  };
  struct Row {
    const char* name;
    std::string path;
  } rows[] = {
      {"WMV2", ffmpeg("wmv2.asf", "-map 0:v -c:v wmv2")},
      {"MJPEG", ffmpeg("mjpeg.asf", "-map 0:v -c:v mjpeg")},
      {"sound first", ffmpeg("sound.asf", "-map 1:a -map 0:v -c:v libx264 -preset ultrafast -c:a wmav2 -b:a 32k")},
      {"packets of 4096 bytes", ffmpeg("4096.asf",
                                       "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a wmav2 "
                                       "-packet_size 4096")},
      {"H.264 with B-frames", ffmpeg("bframes.asf", "-map 0:v -c:v libx264 -preset veryfast -bf 3")},
      {"H.264 open GOP", ffmpeg("opengop.asf", "-map 0:v -c:v libx264 -preset veryfast -g 10 -x264-params open-gop=1")},
      {"H.264 a key frame a picture", ffmpeg("intra.asf", "-map 0:v -c:v libx264 -preset ultrafast -g 1")},
      {"MPEG-4 part 2", ffmpeg("mpeg4.asf", "-map 0:v -c:v mpeg4 -bf 2")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TAsfFileEncode encode;
    EXPECT_EQ(encode.CreateEncodeFile(UnicodeString(r.path), UnicodeString(Dir() + "/copy.asf")), 0);
    EXPECT_TRUE(ReadFileBytes(Dir() + "/copy.asf") == ReadFileBytes(r.path)) << "the copy is the recording";
  }
  // A scrambled picture stream 2 in the header of the recording with sound
  // first: stream 2 is unscrambled, stream 1 (sound) is not, even where its
  // bytes would unscramble to a start code.
  const scramblekey::Key key = DefaultKey();
  const std::string real = ReadFileBytes(rows[2].path);
  const uint64_t headerSize = asftest::U64(real, 16);
  const std::string picture = Picture(300, '\xAA'), frame = Xor(picture, key, 0);
  const std::string sound = Xor(Picture(300, '\x77'), key, 0);
  std::string src = real.substr(0, static_cast<size_t>(headerSize + 40));
  const uint64_t two = 2;
  src.append(reinterpret_cast<const char*>(&two), 8);
  src += real.substr(static_cast<size_t>(headerSize + 48), 2);
  src += MultiPacket({Key(1, sound, 0, 1), Key(2, frame, 0, 2)}) + MultiPacket({Key(3, frame, 0, 2)});
  const std::string dst = Run(src);
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_EQ(dst.substr(src.find(sound), 300), sound);
  EXPECT_EQ(dst.substr(src.find(frame), 300), picture);
  EXPECT_EQ(dst.substr(src.rfind(frame), 300), picture);
}

// The recorder's scrambled recording is unscrambled whatever codec tag its
// header gives the pictures: the tags the picture decoder takes for H.264 and
// one it does not know.
TEST_F(Encode, TheRecordersScrambledRecordingIsUnscrambledWhateverItsTag) {
  const std::string plain =
      ReadFileBytes(MakeRecording(Dir(), "plain.asf", {"--seconds", "2", "--size", "320x240", "--keyint", "1"}));
  // Scrambled as the recorder scrambles: every key-frame object of the
  // pictures XORed whole (made here from the plain recording, so that the two
  // hold the same pictures).
  std::string scrambled = plain;
  for (const asftest::Payload& p : asftest::WalkAsf(plain).payloads)
    if (p.stream == 1 && p.key)
      scramblekey::XorBuffer(reinterpret_cast<uint8_t*>(scrambled.data() + p.dataPos),
                             p.length - (p.single ? p.padding : 0), p.offset, DefaultKey());
  // The header with the tag in place of the recorder's.
  auto tagged = [](std::string bytes, const char* tag) {
    const size_t headerSize = static_cast<size_t>(asftest::U64(bytes, 16));
    int replaced = 0;
    for (size_t at = bytes.find("H264"); at < headerSize; at = bytes.find("H264", at + 4), ++replaced)
      bytes.replace(at, 4, tag);
    EXPECT_GT(replaced, 0);
    return bytes;
  };
  for (const char* tag : {"H264", "DAVC", "VSSH", "QX7Z"}) {
    SCOPED_TRACE(tag);
    const std::string src = tagged(scrambled, tag);
    ASSERT_NE(src, tagged(plain, tag));
    EXPECT_TRUE(Run(src) == tagged(plain, tag)) << "the plain recording";
    EXPECT_TRUE(Run(tagged(plain, tag)) == tagged(plain, tag)) << "a plain recording stays";
  }
  EXPECT_TRUE(log_.All().empty()) << ::testing::PrintToString(log_.All());
}

TEST_F(Encode, FaultyPacketIsLeftFromItsFaultOn) {
  const scramblekey::Key key = DefaultKey();
  const std::string picture = Picture(300, '\xAA'), frame = Xor(picture, key, 0);
  std::string packet = MultiPacket({Key(1, frame.substr(0, 100)), Key(1, frame.substr(100, 100), 100)});
  packet[13] = static_cast<char>(0x83);  // three payloads: the third runs past the end
  packet.replace(14 + 2 * (1 + 1 + 4 + 1 + 8 + 2 + 100), 9, std::string("\x81\x01\0\0\0\0\0\xFF\xFF", 9));
  const std::string src = File({packet, MultiPacket({Key(1, frame.substr(200), 200)})});
  const std::string dst = Run(src);
  EXPECT_EQ(dst.substr(src.find(frame.substr(0, 100)), 100), picture.substr(0, 100));
  EXPECT_EQ(dst.substr(src.find(frame.substr(100, 100)), 100), picture.substr(100, 100));
  EXPECT_EQ(dst.substr(src.find(frame.substr(200)), 100), picture.substr(200)) << "the walk goes on";
  EXPECT_EQ(log_.Texts("Debug"), std::vector<std::string>{"CreateEncodeFile:" + Dir() + "/src.asf Error:15"});
}

TEST_F(Encode, FailedCopyGivesOneAndNeverWalksAnOlderFile) {
  TAsfFileEncode encode;
  // The destination's folder does not exist.
  EXPECT_EQ(encode.CreateEncodeFile(AnsiString(Dir() + "/none.asf"), AnsiString(Dir() + "/no/such/dst.asf")), 1);
  WriteFileBytes(Dir() + "/src.asf", File({MultiPacket({Key(1, std::string(10, 'x'))})}));
  EXPECT_EQ(encode.CreateEncodeFile(AnsiString(Dir() + "/src.asf"), AnsiString(Dir() + "/no/such/dst.asf")), 1);
  // An older copy under the destination's name stays as it is when the source is missing.
  const std::string old = File({MultiPacket({Key(1, std::string(10, 'o'))})});
  WriteFileBytes(Dir() + "/dst.asf", old);
  EXPECT_EQ(encode.CreateEncodeFile(AnsiString(Dir() + "/missing.asf"), AnsiString(Dir() + "/dst.asf")), 1);
  EXPECT_EQ(ReadFileBytes(Dir() + "/dst.asf"), old);
  const auto errors = log_.Texts("Error");
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : errors) EXPECT_EQ(e.rfind("TAsfFileEncode::Open ERROR:", 0), 0u) << e;
}

TEST_F(Encode, ScrambledRecordingUnscramblesToItsPlainTwin) {
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> password;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"installation's default password", "", {"--password", "4444"}, {}},
      {"password from the settings file", "ASF_DECODE_PASS=90210", {"--password", "90210"}, {}},
      {"two cameras, index", "ASF_DECODE_PASS=7", {"--password", "7"}, {"--cameras", "2", "--index"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log_.app().icon("view"));
    if (!c.ini.empty()) SetPassword(c.ini);
    std::vector<std::string> args = {"--seconds", "5"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::string plain = MakeRecording(Dir(), "plain.asf", args);
    args.insert(args.end(), {"--scramble", "--key-base", "0x01020304"});
    args.insert(args.end(), c.password.begin(), c.password.end());
    const std::string scrambled = MakeRecording(Dir(), "scrambled.asf", args);
    ASSERT_NE(ReadFileBytes(plain), ReadFileBytes(scrambled));
    TAsfFileEncode encode;
    EXPECT_EQ(encode.CreateEncodeFile(AnsiString(scrambled), AnsiString(Dir() + "/copy.asf")), 0);
    EXPECT_TRUE(ReadFileBytes(Dir() + "/copy.asf") == ReadFileBytes(plain)) << "byte-identical to the plain recording";
    // A plain recording is copied unchanged, over the previous copy.
    EXPECT_EQ(encode.CreateEncodeFile(AnsiString(plain), AnsiString(Dir() + "/copy.asf")), 0);
    EXPECT_TRUE(ReadFileBytes(Dir() + "/copy.asf") == ReadFileBytes(plain));
  }
  EXPECT_TRUE(log_.All().empty()) << ::testing::PrintToString(log_.All());
}
