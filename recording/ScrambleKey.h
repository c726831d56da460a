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

// A key-frame object that begins with the Annex B start code 00 00 00 01 is
// stored plain; anything else is scrambled.
inline bool StartsPlain(const std::uint8_t* data, std::size_t length) {
  return length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

// Whether a key-frame object that begins with these bytes is scrambled. The
// recorder's plain frames open with the four-byte start code; other writers'
// may open with the three-byte one (00 00 01), which is plain too unless the
// key turns it into the four-byte code, as it does for the recorder's own
// frames scrambled with a key that begins 00 00 01.
inline bool KeyFrameScrambled(const std::uint8_t* data, std::size_t length, const Key& key) {
  if (StartsPlain(data, length)) return false;
  if (length < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1) return true;
  std::uint8_t head[4] = {data[0], data[1], data[2], data[3]};
  XorBuffer(head, sizeof head, 0, key);
  return StartsPlain(head, sizeof head);
}

// A key of four zero bytes leaves every object unchanged, so a scrambled key
// frame could not be told from a plain one.
inline bool CanScramble(const Key& key) { return (key[0] | key[1] | key[2] | key[3]) != 0; }

// The recorder scrambles only the H.264 pictures it writes: a picture stream in
// another codec is never unscrambled.
inline bool CodecMayBeScrambled(std::uint32_t fourcc) {
  constexpr auto cc = [](char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
  };
  for (const std::uint32_t h264 : {cc('H', '2', '6', '4'), cc('h', '2', '6', '4'), cc('X', '2', '6', '4'),
                                   cc('x', '2', '6', '4'), cc('A', 'V', 'C', '1'), cc('a', 'v', 'c', '1')})
    if (fourcc == h264) return true;
  return false;
}

}  // namespace scramblekey
