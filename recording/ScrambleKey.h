// Key-frame scrambling of a recording's video stream: a 4-byte XOR key derived
// from the installation's key base and the decoding password, applied by each
// byte's position within its media object. Scrambling and unscrambling are the
// same operation. Plain C++ so that the recording reader, the data-decoder
// library and the synthesizer share one definition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scramblekey {

using Key = std::array<std::uint8_t, 4>;

// The password lives in an 8-byte field with a terminating zero, so at most 7
// of its bytes take part in the key; longer passwords are cut to 7 bytes.
inline constexpr std::size_t kMaxPasswordBytes = 7;

// Key bytes 0..3 start as the key base's bytes, least significant first; then
// key byte i % 4 is XORed with password byte i (password as system code page
// bytes). An empty password gives the key base itself.
inline Key DeriveKey(std::uint32_t keyBase, std::string_view password) {
  Key key{static_cast<std::uint8_t>(keyBase & 0xFF), static_cast<std::uint8_t>((keyBase >> 8) & 0xFF),
          static_cast<std::uint8_t>((keyBase >> 16) & 0xFF), static_cast<std::uint8_t>((keyBase >> 24) & 0xFF)};
  const std::size_t n = password.size() < kMaxPasswordBytes ? password.size() : kMaxPasswordBytes;
  for (std::size_t i = 0; i < n; ++i) key[i % 4] ^= static_cast<std::uint8_t>(password[i]);
  return key;
}

// XORs `length` bytes that start `offsetInObject` bytes into their media
// object: byte k uses key byte (offsetInObject + k) % 4.
inline void XorBuffer(std::uint8_t* data, std::size_t length, std::uint64_t offsetInObject, const Key& key) {
  std::size_t phase = static_cast<std::size_t>(offsetInObject % 4);
  for (std::size_t k = 0; k < length; ++k) {
    data[k] ^= key[phase];
    phase = (phase + 1) & 3;
  }
}

// The four bytes with which each of the recorder's pictures begins (the Annex B
// start code).
inline constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

// A key of four zero bytes leaves every object unchanged, so a scrambled key
// frame could not be told from a plain one.
inline bool CanScramble(const Key& key) { return (key[0] | key[1] | key[2] | key[3]) != 0; }

// Whether a key-frame object whose first four bytes are head[0..3] is
// scrambled: unscrambled with the key, they are the start code. The object is
// judged by itself, whatever its stream's codec tag: a plain object passes
// unless it begins with the key's own bytes XOR the start code (the recorder's
// plain pictures begin with the start code itself; another writer's with the
// three-byte one, or with no start code at all). Should the key begin 00 00 01,
// a plain object that opens 00 00 01 (key byte 3 XOR 01) is read as the
// recorder's scrambled picture that it cannot be told from. A key that cannot
// scramble finds nothing scrambled.
inline bool KeyFrameScrambled(const std::uint8_t head[4], const Key& key) {
  if (!CanScramble(key)) return false;
  for (int i = 0; i < 4; ++i)
    if ((head[i] ^ key[i]) != kStartCode[i]) return false;
  return true;
}

}  // namespace scramblekey
