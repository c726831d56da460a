// The reader's seek through the simple index lands on the key frame at or
// before the target, also in a file of another writer (the ffmpeg program:
// key frames off whole seconds, a start delay), and in the synthesizer's files
// with key frames every second and every four seconds, and with a preroll; an
// index is used only for the picture stream it indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asf/AsfParser.h"
#include "support/TestSupport.h"

namespace {

using namespace media::asf;

using testsupport::Shell;

struct Writer {
  const char* name;
  std::string command;  // "%s" stands for the output file
};

class AsfIndexSeek : public ::testing::TestWithParam<Writer> {};

TEST_P(AsfIndexSeek, FindsTheKeyFrameAtOrBeforeEveryTarget) {
  testsupport::TempDir dir;
  const std::string path = dir.file("r.asf");
  std::string command = GetParam().command;
  command.replace(command.find("%s"), 2, path);
  ASSERT_EQ(Shell(command), 0) << command;

  FileSource source;
  ASSERT_EQ(source.Open(path), 0);
  FileInfo info;
  ASSERT_EQ(ParseFile(source, &info), ParseError::None);
  ASSERT_FALSE(info.index.empty()) << "the writer wrote no index";
  int video = 0;
  for (const StreamInfo& s : info.streams)
    if (s.kind == StreamKind::Video && !video) video = s.number;
  ScanResult scan = ScanKeyFrames(source, info, video);
  ASSERT_GT(scan.keys.size(), 2u);

  int slotAnswersDiffer = 0;
  for (uint32_t target = static_cast<uint32_t>(info.prerollMs); target <= scan.lastPtsMs; target += 100) {
    uint64_t plain = 0;
    for (const KeyFrame& k : scan.keys)
      if (k.ptsMs <= target) plain = k.packet;
    auto found = IndexedKeyFramePacket(source, info, video, target);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, plain) << "target " << target << " ms";
    uint64_t slot = std::min<uint64_t>(uint64_t(target) * 10000 / info.indexInterval, info.index.size() - 1);
    if (info.index[slot].packet != plain) ++slotAnswersDiffer;
  }
  if (std::string(GetParam().name) == "SynthesizerPreroll") {
    EXPECT_EQ(info.prerollMs, 3100u);
    EXPECT_EQ(info.playDuration, 12 * 10000000ULL + 3100 * 10000ULL) << "the play duration counts the preroll";
    EXPECT_EQ(scan.keys.front().ptsMs, 3100u) << "the first picture comes at the preroll";
  }
  if (std::string(GetParam().name) == "FfmpegProgram") {
    EXPECT_GT(info.prerollMs, 0u) << "the other writer starts with a delay";
    EXPECT_GT(slotAnswersDiffer, 0) << "its key frames fall between the index's time slots";
  }
}

// Which video stream the simple index serves: one index per video stream, in
// the order of their stream numbers; the ffmpeg program writes one index for
// two picture streams (its entries name the key frames of either), which
// serves neither, so seeks walk the packets.
struct IndexedFile {
  const char* name;
  int pictureStreams;
  int extraIndexes;  // copies of the index object added after the file's own
  bool firstStreamIndexed;
};

const IndexedFile kIndexedFiles[] = {
    {"OnePictureStream", 1, 0, true},
    {"TwoPictureStreamsOneIndex", 2, 0, false},
    {"TwoPictureStreamsTwoIndexes", 2, 1, true},
    {"OnePictureStreamTwoIndexes", 1, 1, false},
};

TEST(AsfIndexStream, AnIndexServesOnlyTheStreamItIndexes) {
  testsupport::TempDir dir;
  for (const IndexedFile& f : kIndexedFiles) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(std::string(f.name) + ".asf");
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15";
    if (f.pictureStreams == 2) command += " -f lavfi -i testsrc2=size=160x120:rate=15 -map 0:v -map 1:v -g:v:1 7";
    command += " -t 4 -c:v libx264 -preset ultrafast -g 15 -bf 0 -f asf '" + path + "'";
    ASSERT_EQ(Shell(command), 0) << command;
    if (f.extraIndexes) {
      std::string bytes = testsupport::ReadFileBytes(path);
      uint64_t headerSize = 0, dataSize = 0;
      std::memcpy(&headerSize, bytes.data() + 16, 8);
      std::memcpy(&dataSize, bytes.data() + headerSize + 16, 8);
      const std::string index = bytes.substr(headerSize + dataSize);
      ASSERT_GT(index.size(), 56u) << "no index written";
      for (int i = 0; i < f.extraIndexes; ++i) bytes += index;
      testsupport::WriteFileBytes(path, bytes);
    }

    FileSource source;
    ASSERT_EQ(source.Open(path), 0);
    FileInfo info;
    ASSERT_EQ(ParseFile(source, &info), ParseError::None);
    ASSERT_FALSE(info.index.empty());
    std::vector<int> video;
    for (const StreamInfo& s : info.streams)
      if (s.kind == StreamKind::Video) video.push_back(s.number);
    ASSERT_EQ(video.size(), static_cast<size_t>(f.pictureStreams));
    EXPECT_EQ(info.indexStream, f.firstStreamIndexed ? video[0] : 0);
    const uint32_t target = static_cast<uint32_t>(info.prerollMs) + 2500;
    for (size_t i = 0; i < video.size(); ++i)
      EXPECT_EQ(IndexedKeyFramePacket(source, info, video[i], target).has_value(), i == 0 && f.firstStreamIndexed)
          << "stream " << video[i];
  }
}

const std::string kAsfgen = std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --seconds 12 --index ";

INSTANTIATE_TEST_SUITE_P(
    Writers, AsfIndexSeek,
    ::testing::Values(Writer{"FfmpegProgram",
                             "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 12 -c:v libx264 "
                             "-preset ultrafast -g 22 -bf 0 -f asf '%s'"},
                      Writer{"SynthesizerEverySecond", kAsfgen + "--size 320x240 '%s'"},
                      Writer{"SynthesizerEveryFourSeconds", kAsfgen + "--size 320x240 --keyint 4 '%s'"},
                      Writer{"SynthesizerPreroll", kAsfgen + "--size 320x240 --keyint 2 --preroll 3100 '%s'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
