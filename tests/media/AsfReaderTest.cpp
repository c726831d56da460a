// The "ASF Reader" filter on a recording's header: the picture pin's video
// info holds the time per frame and the bitrate that the Extended Stream
// Properties give (the synthesizer's, and made by hand), and a recording made
// by hand whose header numbers are damaged (a frame time, a preroll, a packet
// count past their bounds) opens, as long as it plays and no longer than its
// header says, or is refused as no recording; its Extended Stream Properties
// count by the recording reader's rule (the first of a stream, of its whole
// fixed part), and its Data Object's packet count tells whether it is cut
// short, within its bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <rtl/System.h>

#include <media/BaseClasses.h>
#include <media/DShow.h>

#include "recording/MadeByHand.h"
#include "support/TestSupport.h"

using media::ComPtr;

namespace {

// What the filter made of a file: its answer to Load, and when it opened, its
// duration and the picture pin's video info.
struct Opened {
  HRESULT hr = E_FAIL;
  LONGLONG duration = -1;
  REFERENCE_TIME frameTime = -1;
  DWORD bitrate = 0;
};

Opened Open(const std::string& path) {
  Opened out;
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(filter.Receive())),
            S_OK);
  if (!filter) return out;
  ComPtr<IFileSourceFilter> source;
  filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(source.Receive()));
  out.hr = source->Load(rtl_detail::Utf8ToUtf16(path).c_str(), nullptr);
  if (out.hr != S_OK) return out;
  ComPtr<IMediaSeeking> seeking;
  filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Receive()));
  EXPECT_EQ(seeking->GetDuration(&out.duration), S_OK);
  ComPtr<IPin> pin;
  EXPECT_EQ(filter->FindPin(u"Raw Video 0", pin.Receive()), S_OK);
  if (!pin) return out;
  ComPtr<IEnumMediaTypes> types;
  EXPECT_EQ(pin->EnumMediaTypes(types.Receive()), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  if (types->Next(1, &type, nullptr) == S_OK) {
    EXPECT_EQ(type->formattype, FORMAT_VideoInfo);
    if (type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      VIDEOINFOHEADER vih;
      std::memcpy(&vih, type->pbFormat, sizeof vih);
      out.frameTime = vih.AvgTimePerFrame;
      out.bitrate = vih.dwBitRate;
    }
    DeleteMediaType(type);
  }
  return out;
}

TEST(AsfReader, ThePicturesTimePerFrameAndBitrateOfTheSynthesizersRecording) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  ASSERT_EQ(
      testsupport::Shell(std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --seconds 2 --size 160x120 '" + path + "'"),
      0);
  const std::string bytes = testsupport::ReadFileBytes(path);
  uint32_t bitrate = 0;  // where the synthesizer writes the picture stream's
  std::memcpy(&bitrate, bytes.data() + 350, 4);
  ASSERT_GT(bitrate, 0u);
  const Opened o = Open(path);
  ASSERT_EQ(o.hr, S_OK);
  EXPECT_EQ(o.frameTime, 666666);
  EXPECT_EQ(o.bitrate, bitrate);
  EXPECT_EQ(o.duration, 20000000);
}

// Recordings made by hand, cut short of the 8 packets their header counts:
// pictures at 100, 200 and 300 ms (the third over two packets) in a header of
// 2 s. The player's length is where its last picture ends (a frame after it:
// the header's frame time, else the step between the pictures), as the list's
// is (see the header reader's rows of the same files).
TEST(AsfReader, DamagedHeaderNumbersOpenNoLongerThanTheHeaderSays) {
  using namespace made;
  testsupport::TempDir dir;
  const std::vector<std::string> three = {Packet({{1, 0, 60, 60}}), Packet({{2, 0, 60, 60}}), Packet({{3, 0, 60, 120}}),
                                          Packet({{3, 60, 60, 120}})};
  constexpr LONGLONG kMs = 10000;
  struct Row {
    const char* name;
    FileProps props;
    uint64_t frameTime;  // of the Extended Stream Properties
    uint64_t counted;    // the Data Object's packet count
    HRESULT hr;
    LONGLONG duration;
    REFERENCE_TIME frameTaken;
    uint64_t headerSize = 0;   // the Header Object's size field: the header's own
    std::string extension;     // the Header Extension; by default one object of frameTime
    bool cutPicture = false;   // a fifth packet, its picture at 400 ms whole, the rest cut off
    DWORD bitrate = kBitrate;  // the picture pin's
  };
  const Row rows[] = {
      {"the header's frame time", {.packets = 8}, 50 * kMs, 8, S_OK, 350 * kMs, 50 * kMs},
      {"a frame time of 2^62 is none: the step", {.packets = 8}, uint64_t{1} << 62, 8, S_OK, 400 * kMs, 0},
      {"a frame time of 2^63 - 1 is none", {.packets = 8}, INT64_MAX, 8, S_OK, 400 * kMs, 0},
      {"a preroll of 2^64 - 1 counts for nothing",
       {.packets = 8, .preroll = UINT64_MAX},
       50 * kMs,
       8,
       S_OK,
       350 * kMs,
       50 * kMs},
      {"a packet count of 2^63 is none",
       {.packets = uint64_t{1} << 63},
       50 * kMs,
       uint64_t{1} << 63,
       S_OK,
       350 * kMs,
       50 * kMs},
      {"a header size of 2^64 - 1 is refused",
       {.packets = 8},
       50 * kMs,
       8,
       VFW_E_INVALID_FILE_FORMAT,
       -1,
       -1,
       UINT64_MAX},
      // An Extended Stream Properties Object one byte short of its fixed part
      // counts for nothing; of two for one stream, the first counts.
      {"an Extended Stream Properties Object of 87 bytes is none: the step",
       {.packets = 8},
       0,
       8,
       S_OK,
       400 * kMs,
       0,
       0,
       Extension(Extended(1, 50 * kMs, 87)),
       false,
       0},
      {"of two Extended Stream Properties Objects for a stream the first counts",
       {.packets = 8},
       0,
       8,
       S_OK,
       350 * kMs,
       50 * kMs,
       0,
       Extension(Extended(1, 50 * kMs) + Extended(1, 80 * kMs))},
      // The Data Object's packet count tells a file cut short: the packet cut
      // short is read (its picture at 400 ms) when the count is within its
      // bound, and not when it is past it (not known to be cut short).
      {"a packet count at its bound: the packet cut short is read",
       {.packets = 8},
       50 * kMs,
       uint64_t{1} << 32,
       S_OK,
       450 * kMs,
       50 * kMs,
       0,
       "",
       true},
      {"a packet count past its bound is none: not cut short",
       {.packets = 8},
       50 * kMs,
       (uint64_t{1} << 32) + 1,
       S_OK,
       350 * kMs,
       50 * kMs,
       0,
       "",
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FileProps props = r.props;
    props.least = props.most = kPacketSize;
    const std::string header = HeaderOf(
        {FileProperties(props), Video(1), r.extension.empty() ? Extension(Extended(1, r.frameTime)) : r.extension},
        r.headerSize);
    const std::string path = dir.file("made.asf");
    std::vector<std::string> packets = three;
    if (r.cutPicture) packets.push_back(Packet({{4, 0, 60, 60}}));
    // The fifth packet's picture ends at 90 (13 bytes of packet header, 17 of
    // payload header, 60 of data).
    testsupport::WriteFileBytes(path, FileOf(header, r.counted, packets, r.cutPicture ? kPacketSize - 90 : 0));
    const Opened o = Open(path);
    ASSERT_EQ(o.hr, r.hr);
    EXPECT_EQ(o.duration, r.duration);
    EXPECT_LE(o.duration, 2000 * kMs) << "no longer than the header says";
    EXPECT_EQ(o.frameTime, r.frameTaken);
    if (r.hr == S_OK) {
      EXPECT_EQ(o.bitrate, r.bitrate);
    }
  }
}

}  // namespace
