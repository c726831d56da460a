#include "recording/ScrambleKey.h"

#include <gtest/gtest.h>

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

TEST(ScrambleKey, PlainStartAndUsableKey) {
  const std::uint8_t annexB[] = {0, 0, 0, 1, 0x67};
  const std::uint8_t threeByte[] = {0, 0, 1, 0x67};
  EXPECT_TRUE(scramblekey::StartsPlain(annexB, sizeof annexB));
  EXPECT_FALSE(scramblekey::StartsPlain(threeByte, sizeof threeByte));
  EXPECT_FALSE(scramblekey::StartsPlain(annexB, 3));
  EXPECT_FALSE(scramblekey::CanScramble(Key{0, 0, 0, 0}));
  EXPECT_TRUE(scramblekey::CanScramble(Key{0, 0, 0, 1}));
  EXPECT_FALSE(scramblekey::CanScramble(scramblekey::DeriveKey(0x31333537, "7531")));
}

}  // namespace
