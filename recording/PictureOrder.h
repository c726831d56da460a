// Whether a recording stores its pictures in another order than it shows them:
// pictures predicted from later ones (B-frames, as the ffmpeg program's x264
// writes by default, open GOPs among them), told by the pictures themselves,
// whatever the stream's codec tag. A picture is predicted from later ones when
// it begins with a start code and its first slice is an H.264 B slice (Annex B)
// or its first VOP an MPEG-4 B-VOP; other pictures (the recorder's, WMV2,
// MJPEG) are not.
//
//   if (pictureorder::Reordered(path, asfheader::ReadHeader(path))) ...
#pragma once

#include <cstddef>
#include <cstdint>

#include <rtl/System.h>

#include "recording/AsfHeader.h"

namespace pictureorder {

// The first `size` bytes of one picture (from its start).
bool PredictedFromLater(const uint8_t* bytes, size_t size);

// Whether one of the picture stream's first `most` pictures is predicted from
// later ones. Damaged packets are passed over; a file that cannot be read, or
// has no picture stream, gives false.
bool Reordered(const UnicodeString& path, const asfheader::Header& header, int most = 300);

}  // namespace pictureorder
