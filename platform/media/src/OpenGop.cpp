// Key frames that open an open GOP (see OpenGop.h).
#include "OpenGop.h"

namespace media::detail {

namespace {

// The offset just past the start code (00 00 01, or 00 00 00 01) at or after
// from, or size when there is none.
size_t PastStartCode(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i + 3;
  return size;
}

}  // namespace

bool OpensAnOpenGop(const uint8_t* data, size_t size) {
  if (!data) return false;
  // A picture in start-code form begins with one: a scrambled key frame or
  // another codec's object does not (or not with a NAL unit header).
  size_t at;
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)
    at = 4;
  else if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1)
    at = 3;
  else
    return false;
  while (at < size) {
    const uint8_t header = data[at];
    if (header & 0x80) return false;  // the forbidden bit
    switch (header & 0x1F) {
      case 1: return true;   // a slice of a picture other than an IDR
      case 5: return false;  // an IDR slice
      case 6:                // SEI, sequence and picture parameter sets, access unit delimiter
      case 7:
      case 8:
      case 9: at = PastStartCode(data, size, at + 1); break;
      default: return false;
    }
  }
  return false;
}

}  // namespace media::detail
