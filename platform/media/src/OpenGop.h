// Key frames that open an open GOP. An H.264 key frame that is not an IDR
// picture (a recovery point, as x264's open GOP writes) may be followed in the
// file by pictures that are shown before it and refer to the pictures before
// it: decoded from that key frame they cannot be had, so a seek to them starts
// at the key frame before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media::detail {

// Whether data, a whole key-frame object, is an H.264 picture in start-code
// form whose first slice is not an IDR slice. Anything else (an IDR, another
// codec, a scrambled key frame) is not: seeking starts at it as always.
bool OpensAnOpenGop(const uint8_t* data, size_t size);

// H.264 pictures shown before the key frame they follow are at most this many
// (the codec's bound on reordering).
constexpr int kMaxLeadingPictures = 16;

}  // namespace media::detail
