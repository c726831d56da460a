// A recording cut short inside its data object: the reader delivers every
// picture whose bytes the file holds, those of the last, short packet
// included, and reads nothing past the file; the key-frame scan and the tail
// see them too. Recordings of the synthesizer and of the ffmpeg program, cut
// at 95 % and 99 % of their packets' bytes and right after a picture that ends
// inside its packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asf/AsfParser.h"
#include "support/TestSupport.h"
#include "tools/AsfWalk.h"

namespace {

using namespace media::asf;

// The file's bytes in memory; a read asked past them is noted.
class CheckedSource final : public ByteSource {
 public:
  explicit CheckedSource(const std::string& bytes)
      : bytes_(bytes), inner_(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset + size > bytes_.size()) askedPast = true;
    return inner_.ReadAt(offset, buffer, size);
  }
  uint64_t Size() override { return bytes_.size(); }
  bool askedPast = false;

 private:
  std::string bytes_;
  MemorySource inner_;
};

// A picture of the whole recording: its time, whether it is a key frame, and
// where its first payload and its bytes end in the file.
struct Picture {
  uint32_t ptsMs = 0;
  bool key = false;
  size_t firstPayloadEnd = 0;
  size_t end = 0;
};

// The picture stream's (1) objects of a recording of 3200-byte packets, read
// independently of the reader.
std::vector<Picture> PicturesOf(const std::string& bytes) {
  const asftest::Walk walk = asftest::WalkAsf(bytes);
  EXPECT_TRUE(walk.error.empty()) << walk.error;
  std::vector<Picture> pictures;
  for (const asftest::Payload& p : walk.payloads) {
    if (p.stream != 1) continue;
    const size_t end = p.dataPos + p.length - (p.single ? p.padding : 0);
    if (p.offset == 0) pictures.push_back({p.ptsMs, p.key, end, end});
    if (!pictures.empty()) pictures.back().end = std::max(pictures.back().end, end);
  }
  return pictures;
}

using testsupport::Shell;

struct Cut {
  const char* name;
  double share;  // of the packets' bytes kept; 0: right after a picture that ends inside its packet
};

struct Writer {
  const char* name;
  std::string command;  // "%s" stands for the output file
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

class AsfCutShort : public ::testing::TestWithParam<Writer> {};

TEST_P(AsfCutShort, EveryWholePictureIsReadTheShortPacketsToo) {
  testsupport::TempDir dir;
  const std::string path = dir.file("whole.asf");
  std::string command = GetParam().command;
  command.replace(command.find("%s"), 2, path);
  ASSERT_EQ(Shell(command), 0) << command;
  const std::string whole = testsupport::ReadFileBytes(path);
  const std::vector<Picture> pictures = PicturesOf(whole);
  ASSERT_EQ(pictures.size(), 60u);
  const size_t firstPacket = asftest::U32(whole, 16) + 50;
  const uint64_t packets = asftest::U64(whole, firstPacket - 10);

  // The last picture but a few that ends inside its packet, not at its end.
  size_t insidePacket = 0;
  for (size_t i = 0; i + 3 < pictures.size(); ++i)
    if ((pictures[i].end - firstPacket) % 3200 != 0) insidePacket = pictures[i].end;
  ASSERT_NE(insidePacket, 0u);

  const Cut cuts[] = {{"at 95 %", 0.95}, {"at 99 %", 0.99}, {"right after a picture inside its packet", 0}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    const size_t cut =
        c.share > 0 ? firstPacket + static_cast<size_t>(static_cast<double>(packets * 3200) * c.share) : insidePacket;
    CheckedSource source(whole.substr(0, cut));
    FileInfo info;
    ASSERT_EQ(ParseFile(source, &info), ParseError::None);
    EXPECT_EQ(info.packetCount, (cut - firstPacket) / 3200) << "whole packets";
    EXPECT_EQ(info.cutPacketBytes, (cut - firstPacket) % 3200) << "the packet cut short";
    source.askedPast = false;

    std::vector<uint32_t> expected, expectedKeys;
    size_t inWholePackets = 0;
    for (const Picture& p : pictures) {
      if (p.end <= cut) expected.push_back(p.ptsMs);
      if (p.end <= firstPacket + info.packetCount * 3200) ++inWholePackets;
      if (p.key && p.firstPayloadEnd <= cut) expectedKeys.push_back(p.ptsMs);
    }
    if (c.share == 0) {
      EXPECT_GT(expected.size(), inWholePackets) << "a picture of the short packet";
    }

    Reader reader(source, info);
    std::vector<uint32_t> read;
    MediaObject obj;
    while (reader.Next(&obj))
      if (obj.stream == 1) read.push_back(obj.ptsMs);
    EXPECT_EQ(read.size(), expected.size()) << "every whole picture";
    EXPECT_EQ(read, expected) << "every whole picture, in order";
    EXPECT_EQ(reader.Damaged(), 0u) << "the short packet is no damaged one";

    const ScanResult scan = ScanKeyFrames(source, info, 1);
    std::vector<uint32_t> keys;
    for (const KeyFrame& k : scan.keys) keys.push_back(k.ptsMs);
    EXPECT_EQ(keys, expectedKeys);

    const TailTimes tail = ScanTail(source, info, 1);
    EXPECT_TRUE(tail.pictureFound);
    EXPECT_EQ(tail.lastPictureMs, expected.back()) << "the tail's last picture";
    EXPECT_FALSE(source.askedPast) << "a read past the file";
  }
}

const std::string kAsfgen = std::string(CORVALEN_BIN_DIR) + "/asfgen --quiet --seconds 4 --size 160x120 ";

INSTANTIATE_TEST_SUITE_P(
    Writers, AsfCutShort,
    ::testing::Values(Writer{"Synthesizer", kAsfgen + "'%s'"},
                      Writer{"SynthesizerPreroll", kAsfgen + "--preroll 3100 --index '%s'"},
                      Writer{"FfmpegProgram",
                             "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 4 -c:v libx264 "
                             "-preset ultrafast -g 15 -bf 0 -f asf '%s'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
