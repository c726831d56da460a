#include "recording/ScrambleKey.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using scramblekey::Key;

TEST(ScrambleKey, DerivesFromKeyBaseAndPassword) {
  struct Case {
    const char* password;
    Key key;
  };
  const Case cases[] = {
      {"", {0x71, 0x9E, 0x3C, 0x5A}},  // the key base, least significant byte first
      {"1357", {0x71 ^ '1', 0x9E ^ '3', 0x3C ^ '5', 0x5A ^ '7'}},
      {"12345", {0x71 ^ '1' ^ '5', 0x9E ^ '2', 0x3C ^ '3', 0x5A ^ '4'}},  // the fifth byte goes to key byte 0
      {"1234567", {0x71 ^ '1' ^ '5', 0x9E ^ '2' ^ '6', 0x3C ^ '3' ^ '7', 0x5A ^ '4'}},
      {"123456789", {0x71 ^ '1' ^ '5', 0x9E ^ '2' ^ '6', 0x3C ^ '3' ^ '7', 0x5A ^ '4'}},  // cut to 7 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(scramblekey::DeriveKey(0x5A3C9E71, c.password), c.key) << c.password;
}

TEST(ScrambleKey, XorFollowsTheOffsetInTheObject) {
  const Key key{0x11, 0x22, 0x33, 0x44};
  std::vector<std::uint8_t> whole(1501, 0);
  scramblekey::XorBuffer(whole.data(), whole.size(), 0, key);
  EXPECT_EQ(whole[0], 0x11);
  EXPECT_EQ(whole[1001], 0x22);  // 1001 % 4 == 1
  // The same object in two payloads of 1001 and 500 bytes.
  std::vector<std::uint8_t> parts(1501, 0);
  scramblekey::XorBuffer(parts.data(), 1001, 0, key);
  scramblekey::XorBuffer(parts.data() + 1001, 500, 1001, key);
  EXPECT_EQ(parts, whole);
  // XOR twice gives the bytes back.
  scramblekey::XorBuffer(parts.data(), parts.size(), 0, key);
  EXPECT_EQ(parts, std::vector<std::uint8_t>(1501, 0));
}

// A key frame is scrambled when its first four bytes, unscrambled, are the
// start code; the bytes alone decide, never the codec.
TEST(ScrambleKey, AKeyFrameIsScrambledWhenItUnscramblesToTheStartCode) {
  const Key key{0x30, 0x37, 0x36, 0x35};
  const Key startCodeKey{0x00, 0x00, 0x01, 0x6B};  // scrambles the start code into 00 00 01 6A
  const Key zero{0, 0, 0, 0};
  struct Row {
    const char* name;
    std::array<std::uint8_t, 4> head;
    Key key;
    bool scrambled;
  } rows[] = {
      {"the recorder's plain picture", {0, 0, 0, 1}, key, false},
      {"the recorder's scrambled picture", {0x30, 0x37, 0x36, 0x34}, key, true},
      {"a three-byte start code", {0, 0, 1, 0x67}, key, false},
      {"MJPEG", {0xFF, 0xD8, 0xFF, 0xE0}, key, false},
      {"WMV2", {0x8E, 0x12, 0x40, 0x1C}, key, false},
      {"the key itself", {0x30, 0x37, 0x36, 0x35}, key, false},
      {"key 00 00 01 6B: its scrambled picture", {0, 0, 1, 0x6A}, startCodeKey, true},
      {"key 00 00 01 6B: a plain three-byte start code", {0, 0, 1, 0x67}, startCodeKey, false},
      {"key 00 00 01 6B: the plain four-byte start code", {0, 0, 0, 1}, startCodeKey, false},
      {"a key of zeros scrambles nothing", {0, 0, 0, 1}, zero, false},
  };
  for (const Row& r : rows) EXPECT_EQ(scramblekey::KeyFrameScrambled(r.head.data(), r.key), r.scrambled) << r.name;
  EXPECT_FALSE(scramblekey::CanScramble(Key{0, 0, 0, 0}));
  EXPECT_TRUE(scramblekey::CanScramble(Key{0, 0, 0, 1}));
  EXPECT_FALSE(scramblekey::CanScramble(scramblekey::DeriveKey(0x31333537, "7531")));
}

}  // namespace
