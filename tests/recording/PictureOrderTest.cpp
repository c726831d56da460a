// Whether a recording stores its pictures out of the order they are shown in:
// told by hand-made picture starts and by the pictures of the recorder's and
// the ffmpeg program's recordings.
#include <gtest/gtest.h>

#include <string>

#include <rtl/System.h>

#include "RecordingTestUtil.h"
#include "recording/AsfHeader.h"
#include "recording/PictureOrder.h"
#include "tools/AsfWalk.h"

namespace {

TEST(PictureOrder, APictureWhoseFirstSliceOrVopIsOfTypeBIsPredictedFromLater) {
  struct Row {
    const char* name;
    std::string bytes;
    bool predicted;
  } rows[] = {
      // H.264: the NAL header, then first_mb_in_slice and slice_type (Exp-Golomb).
      {"IDR slice (I, type 7)", std::string("\0\0\0\x01\x65\x88", 6), false},
      {"P slice", std::string("\0\0\0\x01\x41\xC0", 6), false},
      {"B slice", std::string("\0\0\0\x01\x01\xA0", 6), true},
      {"B slice, type 6", std::string("\0\0\0\x01\x01\x9C", 6), true},
      {"B slice behind parameter sets and a message",
       std::string("\0\0\0\x01\x67\x42\xC0\x1E\0\0\0\x01\x68\xCE\x3C\x80\0\0\x01\x06\x05\x02\x11\x80\0\0\x01\x01\xA0",
                   29),
       true},
      {"B slice whose header holds emulation prevention bytes",
       std::string("\0\0\0\x01\x01\x00\x00\x03\x02\x00\x00\x03\x02\x80", 14), true},
      {"a slice cut before its type", std::string("\0\0\0\x01\x01", 5), false},
      {"three-byte start code, B slice", std::string("\0\0\x01\x01\xA0", 5), true},
      // MPEG-4 part 2: the VOP start code, then vop_coding_type in two bits.
      {"MPEG-4 B-VOP", std::string("\0\0\x01\xB6\x80", 5), true},
      {"MPEG-4 P-VOP", std::string("\0\0\x01\xB6\x40", 5), false},
      {"MPEG-4 VOL header, then an I-VOP", std::string("\0\0\x01\xB0\x01\0\0\x01\xB6\x10", 10), false},
      // No start code at the picture's start: not looked into.
      {"WMV2", std::string("\x8E\x12\0\0\x01\x01\xA0", 7), false},
      {"MJPEG", std::string("\xFF\xD8\xFF\xE0\0\0\x01\x01\xA0", 9), false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(pictureorder::PredictedFromLater(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size()),
              r.predicted)
        << r.name;
}

TEST(PictureOrder, RecordingsWithBFramesAreReordered) {
  LogCapture log;
  const std::string dir = log.app().path();
  auto ffmpeg = [&](const std::string& name, const std::string& options) {
    return MakeFfmpegRecordingWith(dir, name, "-map 0:v " + options);
  };
  struct Row {
    const char* name;
    std::string path;
    bool reordered;
  } rows[] = {
      {"the recorder's", MakeRecording(dir, "recorder.asf", {"--seconds", "2", "--size", "320x240"}), false},
      {"H.264 without B-frames", ffmpeg("x264bf0.asf", "-c:v libx264 -bf 0"), false},
      {"H.264 with B-frames (x264's default)", ffmpeg("x264.asf", "-c:v libx264"), true},
      {"H.264 open GOP", ffmpeg("opengop.asf", "-c:v libx264 -g 10 -x264-params open-gop=1"), true},
      {"MPEG-4 part 2", ffmpeg("mpeg4.asf", "-c:v mpeg4"), false},
      {"MPEG-4 part 2 with B-frames", ffmpeg("mpeg4bf.asf", "-c:v mpeg4 -bf 2"), true},
      {"WMV2", ffmpeg("wmv2.asf", "-c:v wmv2"), false},
      {"MJPEG", ffmpeg("mjpeg.asf", "-c:v mjpeg"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const UnicodeString path(r.path);
    EXPECT_EQ(pictureorder::Reordered(path, asfheader::ReadHeader(path)), r.reordered);
  }
  EXPECT_FALSE(pictureorder::Reordered(UnicodeString(dir + "/missing.asf"), asfheader::Header()));
}

}  // namespace
