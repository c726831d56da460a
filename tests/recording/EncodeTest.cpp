// The recording unscrambler: key derivation, the key-frame walk on hand-made
// packets, and synthesized recordings unscrambled back to their plain twins.
#include <gtest/gtest.h>

#include <filesystem>

#include <rtl/System.h>

#include "RecordingTestUtil.h"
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
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string first(1001, '\xAA'), second(500, '\x55');
  const std::string plainStart = std::string("\0\0\0\x01", 4) + std::string(200, '\x66');
  const std::string audio(300, '\x77'), delta(100, '\x11'), line = "$SPCNT,1\r\n";
  const std::string src = File({
      MultiPacket({Key(5, first), Payload{2, false, 1, 0, 300, 0, 8, audio}}),
      MultiPacket({Key(5, second, 1001), Key(6, delta, 0, 1, false), asfbuild::Line(line, 0)}),
      MultiPacket({Key(7, plainStart)}),
      MultiPacket({Key(7, std::string(60, '\x33'), 204), Key(8, std::string(40, '\x22'))}),
  });
  const std::string dst = Run(src);
  ASSERT_EQ(dst.size(), src.size());
  std::string expected = src;
  auto replace = [&](const std::string& from, const std::string& to, size_t after) {
    const size_t at = expected.find(from, after);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, from.size(), to);
  };
  replace(first, Xor(first, key, 0), 0);
  replace(second, Xor(second, key, 1001), 0);  // starts with key byte 1
  replace(std::string(40, '\x22'), Xor(std::string(40, '\x22'), key, 0), 0);
  EXPECT_TRUE(dst == expected) << "only the scrambled key-frame objects change; the plain object 7, the delta frame, "
                                  "audio and telemetry stay";
  EXPECT_EQ(static_cast<uint8_t>(dst[src.find(second)]), 0x55 ^ key[1]);
  EXPECT_TRUE(log_.All().empty());
}

// Source and copy are named as the file system names them.
TEST_F(Encode, PathsTheCodePageCannotHoldAreOpened) {
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string frame(800, '\xAA');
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
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string frame(100, '\xAA');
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
// unscrambled all the same.
TEST_F(Encode, WhatFollowsADamagedPacketIsUnscrambled) {
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string a(100, '\xAA'), b(100, '\xBB'), c(100, '\xCC');
  const std::string src = File({MultiPacket({Key(1, a)}), MultiPacket({Key(2, b)}, 0x92), MultiPacket({Key(3, c)}),
                                MultiPacket({Key(3, c, 100)})});
  const std::string dst = Run(src, 12);
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_EQ(dst.substr(src.find(a), 100), Xor(a, key, 0));
  EXPECT_EQ(dst.substr(src.find(b), 100), b) << "the damaged packet";
  EXPECT_EQ(dst.substr(src.find(c), 100), Xor(c, key, 0)) << "the next object";
  EXPECT_EQ(dst.substr(src.rfind(c), 100), Xor(c, key, 100)) << "and its second payload";
  EXPECT_EQ(log_.Texts("Debug"), std::vector<std::string>{"CreateEncodeFile:" + Dir() + "/src.asf Error:12"});
}

// A recording cut short (the recorder lost power): its whole packets are
// unscrambled, a part of a packet after them is cut from the copy.
TEST_F(Encode, ARecordingCutShortKeepsItsWholePacketsUnscrambled) {
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  std::vector<std::string> packets;
  std::vector<std::string> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back(std::string(100, static_cast<char>(0xA0 + i)));
    packets.push_back(MultiPacket({Key(static_cast<uint8_t>(i + 1), frames.back())}));
  }
  const std::string whole = File(packets);
  const size_t first = whole.size() - 4 * asfbuild::kPacket;
  struct Row {
    const char* name;
    size_t keep;  // bytes of the file
    int packets;  // whole packets in the copy
  } rows[] = {
      {"in the third packet", first + 2 * asfbuild::kPacket + 1000, 2},
      {"at a packet boundary", first + 3 * asfbuild::kPacket, 3},
      {"in the first packet", first + 10, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string dst = Run(whole.substr(0, r.keep), 2);
    ASSERT_EQ(dst.size(), first + static_cast<size_t>(r.packets) * asfbuild::kPacket);
    for (int i = 0; i < r.packets; ++i)
      EXPECT_EQ(dst.substr(whole.find(frames[static_cast<size_t>(i)]), 100),
                Xor(frames[static_cast<size_t>(i)], key, 0))
          << i;
    EXPECT_EQ(log_.Texts("Debug").back(), "CreateEncodeFile:" + Dir() + "/src.asf Error:2");
  }
}

// Only the picture stream is unscrambled, and only in the recorder's codec: the
// ffmpeg program's WMV2 and MJPEG recordings (whose key frames do not begin
// with a start code) and one with its sound as stream 1 (sound payloads are key
// frames) are copied unchanged.
TEST_F(Encode, OnlyAnH264PictureStreamIsUnscrambled) {
  auto ffmpeg = [&](const std::string& name, const std::string& options) {
    const std::string path = Dir() + "/" + name;
    std::string out;
    EXPECT_EQ(asftest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                  "testsrc=size=320x240:rate=15:duration=2 -f lavfi -i "
                                  "sine=frequency=1000:sample_rate=16000:duration=2 " +
                                      options + " -f asf " + asftest::Quote(path) + " 2>&1",
                                  &out),
              0)
        << out;
    return path;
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
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TAsfFileEncode encode;
    EXPECT_EQ(encode.CreateEncodeFile(UnicodeString(r.path), UnicodeString(Dir() + "/copy.asf")), 0);
    EXPECT_TRUE(ReadFileBytes(Dir() + "/copy.asf") == ReadFileBytes(r.path)) << "the copy is the recording";
  }
  // A scrambled picture stream 2 in the header of the recording with sound
  // first: stream 2 is unscrambled, the sound in stream 1 is not.
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string real = ReadFileBytes(rows[2].path);
  const uint64_t headerSize = asftest::U64(real, 16);
  const std::string frame(300, '\xAA'), sound(300, '\x77');
  std::string src = real.substr(0, static_cast<size_t>(headerSize + 40));
  const uint64_t two = 2;
  src.append(reinterpret_cast<const char*>(&two), 8);
  src += real.substr(static_cast<size_t>(headerSize + 48), 2);
  src += MultiPacket({Key(1, sound, 0, 1), Key(2, frame, 0, 2)}) + MultiPacket({Key(3, frame, 0, 2)});
  const std::string dst = Run(src);
  ASSERT_EQ(dst.size(), src.size());
  EXPECT_EQ(dst.substr(src.find(sound), 300), sound);
  EXPECT_EQ(dst.substr(src.find(frame), 300), Xor(frame, key, 0));
  EXPECT_EQ(dst.substr(src.rfind(frame), 300), Xor(frame, key, 0));
}

TEST_F(Encode, FaultyPacketIsLeftFromItsFaultOn) {
  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, "4444");
  const std::string frame(100, '\xAA');
  std::string packet = MultiPacket({Key(1, frame), Key(1, frame, 100)});
  packet[13] = static_cast<char>(0x83);  // three payloads: the third runs past the end
  packet.replace(14 + 2 * (1 + 1 + 4 + 1 + 8 + 2 + 100), 9, std::string("\x81\x01\0\0\0\0\0\xFF\xFF", 9));
  const std::string src = File({packet, MultiPacket({Key(1, frame, 200)})});
  const std::string dst = Run(src);
  EXPECT_EQ(dst.substr(src.find(frame), 100), Xor(frame, key, 0));
  EXPECT_EQ(dst.substr(src.find(frame) + 100 + 17, 100), Xor(frame, key, 100));
  EXPECT_EQ(dst.substr(src.rfind(frame), 100), Xor(frame, key, 200)) << "the walk goes on";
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
