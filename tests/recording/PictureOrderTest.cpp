// Whether a recording stores its pictures out of the order they are shown in:
// told by hand-made picture starts and by the pictures of the recorder's and
// the ffmpeg program's recordings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rtl/System.h>

#include "MadeByHand.h"
#include "RecordingTestUtil.h"
#include "recording/AsfHeader.h"
#include "recording/PictureOrder.h"
#include "tools/AsfWalk.h"

namespace {

// A picture's bytes: an MPEG-4 VOP of type B (predicted from later pictures) or P.
const std::string kB("\0\0\x01\xB6\x80", 5), kP("\0\0\x01\xB6\x40", 5);

// A payload of picture `object` of `size` bytes: `data` at `offset`.
asfbuild::Payload Part(uint8_t object, uint32_t offset, const std::string& data, uint32_t size) {
  asfbuild::Payload p;
  p.stream = 1;
  p.key = offset == 0;
  p.objectNumber = object;
  p.offset = offset;
  p.objectSize = size;
  p.pts = 100u * object;
  p.data = data;
  return p;
}
// Pictures 1, 2, ..., each whole in one payload, in one packet.
std::vector<asfbuild::Payload> Whole(const std::vector<std::string>& pictures) {
  std::vector<asfbuild::Payload> payloads;
  for (size_t i = 0; i < pictures.size(); ++i)
    payloads.push_back(Part(static_cast<uint8_t>(i + 1), 0, pictures[i], static_cast<uint32_t>(pictures[i].size())));
  return payloads;
}

// A recording of one picture stream (stream 1) whose packets hold these payloads.
std::string MadeRecording(const std::vector<std::vector<asfbuild::Payload>>& packets) {
  const std::string header = made::HeaderOf({made::FileProperties({.packets = packets.size()}), made::Video(1)});
  std::string file = header + made::Bytes()
                                  .Id(made::kData)
                                  .U64(50 + packets.size() * asfbuild::kPacket)
                                  .U64(0)
                                  .U64(0)
                                  .U64(packets.size())
                                  .U16(0x0101)
                                  .b;
  for (const auto& payloads : packets) file += asfbuild::MultiPacket(payloads);
  return file;
}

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

// Only the first `most` pictures are judged, the last of them too, however
// the walk ends; a picture's start is taken from its payloads that continue it
// where it stands (a repeated or a gapped one is passed over), up to its
// 4096th byte.
TEST(PictureOrder, TheFirstPicturesAreJudgedByTheStartTheirPayloadsContinue) {
  LogCapture log;
  const std::string dir = log.app().path();
  // A picture of 4101 bytes: an access unit delimiter, filler without a start
  // code, then a B-VOP whose type is its 4096th byte.
  std::string late = std::string("\0\0\0\x01\x09\xF0", 6) + std::string(4085, '\xFF') + kB + std::string(5, '\xFF');
  const uint32_t lateSize = static_cast<uint32_t>(late.size());
  struct Row {
    const char* name;
    std::vector<std::vector<asfbuild::Payload>> packets;
    int most;
    bool reordered;
  } rows[] = {
      {"a B picture first", {Whole({kB, kP, kP})}, 1, true},
      {"a B picture after the first `most`, one after it", {Whole({kP, kP, kB, kP})}, 2, false},
      {"a B picture the last of the first `most`, one after it", {Whole({kP, kP, kB, kP})}, 3, true},
      {"a B picture after the first `most`, the last", {Whole({kP, kP, kB})}, 2, false},
      {"a B picture the last of the first `most`, the last", {Whole({kP, kB})}, 2, true},
      {"a B picture the only one", {Whole({kB})}, 1, true},
      {"a picture's first payload repeated",
       {{Part(1, 0, kB.substr(0, 4), 5), Part(1, 0, kB.substr(0, 4), 5), Part(1, 4, kB.substr(4), 5)}},
       300,
       true},
      {"a payload after a gap in the picture",
       {{Part(1, 0, kB.substr(0, 4), 6), Part(1, 5, kB.substr(4), 6)}},
       300,
       false},
      {"the 4096th byte in a payload of its own",
       {{Part(1, 0, late.substr(0, 2048), lateSize)},
        {Part(1, 2048, late.substr(2048, 2047), lateSize), Part(1, 4095, late.substr(4095), lateSize)}},
       300,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir + "/made.asf";
    testsupport::WriteFileBytes(path, MadeRecording(r.packets));
    const asfheader::Header header = asfheader::ReadHeader(UnicodeString(path));
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(pictureorder::Reordered(UnicodeString(path), header, r.most), r.reordered);
  }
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
