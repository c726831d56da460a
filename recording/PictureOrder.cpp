#include "recording/PictureOrder.h"

#include <algorithm>
#include <vector>

#include "recording/AsfPacket.h"

namespace pictureorder {

namespace {

// The bytes of a picture read for its first slice: past the parameter sets and
// messages in front of a key frame's slice.
constexpr size_t kPictureHead = 4096;

constexpr uint8_t kMpeg4Vop = 0xB6;
constexpr int kMpeg4BVop = 2;
constexpr int kH264Slice = 1, kH264IdrSlice = 5;
constexpr uint32_t kH264BSlice = 1;  // slice_type modulo 5

// Reads unsigned Exp-Golomb codes from a NAL unit's payload, its emulation
// prevention bytes (00 00 03) left out.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t size) : p_(p), size_(size) {}
  bool ReadUe(uint32_t* value) {
    int zeros = 0;
    for (;;) {
      int bit = 0;
      if (!Bit(&bit)) return false;
      if (bit) break;
      if (++zeros > 31) return false;
    }
    uint32_t v = 0;
    for (int i = 0; i < zeros; ++i) {
      int bit = 0;
      if (!Bit(&bit)) return false;
      v = v << 1 | static_cast<uint32_t>(bit);
    }
    *value = (uint32_t{1} << zeros) - 1 + v;
    return true;
  }

 private:
  bool Bit(int* bit) {
    if (bitsLeft_ == 0) {
      if (at_ >= size_) return false;
      if (zeros_ >= 2 && p_[at_] == 3) {
        zeros_ = 0;
        if (++at_ >= size_) return false;
      }
      byte_ = p_[at_++];
      zeros_ = byte_ == 0 ? zeros_ + 1 : 0;
      bitsLeft_ = 8;
    }
    *bit = (byte_ >> --bitsLeft_) & 1;
    return true;
  }
  const uint8_t* p_;
  size_t size_;
  size_t at_ = 0;
  int zeros_ = 0;
  uint8_t byte_ = 0;
  int bitsLeft_ = 0;
};

bool StartCodeAt(const uint8_t* p, size_t size, size_t at) {
  return at + 3 <= size && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
}

}  // namespace

bool PredictedFromLater(const uint8_t* bytes, size_t size) {
  if (!StartCodeAt(bytes, size, 0) && !(size >= 1 && bytes[0] == 0 && StartCodeAt(bytes, size, 1))) return false;
  for (size_t at = 0; at + 4 <= size; ++at) {
    if (!StartCodeAt(bytes, size, at)) continue;
    const uint8_t code = bytes[at + 3];
    const uint8_t* rest = bytes + at + 4;
    const size_t left = size - at - 4;
    if (code == kMpeg4Vop) return left >= 1 && rest[0] >> 6 == kMpeg4BVop;
    const int nalType = code & 0x1F;
    if ((code & 0x80) == 0 && (nalType == kH264Slice || nalType == kH264IdrSlice)) {
      BitReader slice(rest, left);
      uint32_t firstMacroblock = 0, sliceType = 0;
      return slice.ReadUe(&firstMacroblock) && slice.ReadUe(&sliceType) && sliceType % 5 == kH264BSlice;
    }
    at += 2;
  }
  return false;
}

bool Reordered(const UnicodeString& path, const asfheader::Header& header, int most) {
  const asfheader::Stream* picture = header.Picture();
  if (!header.valid || !picture) return false;
  std::vector<uint8_t> head(kPictureHead);
  bool inObject = false, reordered = false;
  uint32_t object = 0;
  size_t got = 0;  // the picture's bytes from its start that arrived
  int judged = 0;
  // The picture under way is judged by what arrived of its start; true when
  // it is predicted from later ones.
  auto judge = [&] {
    ++judged;
    return got > 0 && PredictedFromLater(head.data(), got);
  };
  asfheader::WalkPayloads(path, header, [&](const uint8_t* packet, const asfpacket::Payload& p) {
    if (p.stream != picture->number) return true;
    if (!inObject || p.objectNumber != object) {
      if (inObject && judge()) {
        reordered = true;
        return false;
      }
      if (judged >= most) return false;
      inObject = true;
      object = p.objectNumber;
      got = 0;
    }
    if (p.offset != got || got >= head.size()) return true;
    const size_t n = std::min(static_cast<size_t>(p.length), head.size() - got);
    std::copy_n(packet + p.data, n, head.data() + got);
    got += n;
    return true;
  });
  return reordered || (inObject && judged < most && judge());
}

}  // namespace pictureorder
