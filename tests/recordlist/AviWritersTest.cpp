// The AVI export of the recordings of every writer through the system's
// converter, read back with the ffprobe program: the recorder's own (scrambled)
// and the ffmpeg program's, cut short at several points and at a packet
// boundary, with a damaged packet, at an uneven rate, with sound first, with two
// picture streams, in WMV2 and MJPEG, with B-frames (the x264 default), open
// GOPs, a damaged preroll field and a damaged play duration, at 29.97 pictures
// a second and of one picture. Every picture n of a recording carries the
// stamp n and stands at n / rate; the AVI holds each picture of the recording
// once, in order, at its time, at the recording's own rate (the recorder's
// recordings with the exact argument list), and lasts from its first picture
// to its last (from the player's 0 where a damaged preroll counts for 0).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FileOpsFixture.h"
#include "platform/asf/AsfLayout.h"
#include "tools/AsfWalk.h"
#include "tools/asfgen/FrameStamp.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr int kFps = 15;
constexpr int kWidth = 320, kHeight = 240;

struct Writer {
  const char* name;
  // The ffmpeg program's options (inputs: 0 the stamped pictures, 1 sound, 2 a
  // larger test picture); null for the recorder's own recording.
  const char* ffmpeg;
  int seconds;
  double cut;                      // the share of the data packets kept; 0 keeps all, -1 cuts at a packet boundary
  bool damage = false;             // a packet in the middle damaged
  const char* pictures = nullptr;  // the select expression of the pictures kept (by number)
  uint64_t preroll = 0;            // written over the header's preroll field (ms; 0 leaves it)
  uint64_t playDuration = 0;       // written over the header's play duration (0 leaves it)
  // The pictures' rate, as the converter is to take it and the AVI holds it,
  // and their number (0: all the seconds hold).
  int num = kFps, den = 1;
  int frames = 0;

  std::string Rate() const { return std::to_string(num) + (den == 1 ? "" : "/" + std::to_string(den)); }
  int Frames() const { return frames ? frames : static_cast<int>(int64_t{seconds} * num / den); }
};

const char* const kH264 = "-map 0:v -c:v libx264 -preset ultrafast -bf 0 -g 15";
const Writer kWriters[] = {
    {"Recorder", nullptr, 4, 0},
    {"RecorderCutAt60", nullptr, 10, 0.6},
    {"RecorderCutAt95", nullptr, 4, 0.95},
    {"RecorderDamagedPacket", nullptr, 4, 0, true},
    {"FfmpegCutAt30", kH264, 10, 0.3},
    {"FfmpegCutAt50", kH264, 10, 0.5},
    {"FfmpegCutAt60", kH264, 10, 0.6},
    {"FfmpegCutAt95", kH264, 4, 0.95},
    {"FfmpegCutAt99", kH264, 10, 0.99},
    {"FfmpegCutAtAPacketBoundary", kH264, 10, -1},
    // 60 of 90 pictures in 6 s, the first and the last among them: runs at 15
    // a second, three dropped after each.
    {"UnevenRate", kH264, 6, 0, false, "not(between(mod(n\\,9)\\,3\\,5))"},
    {"SoundFirst", "-map 1:a -map 0:v -c:v libx264 -preset ultrafast -bf 0 -g 15 -c:a wmav2 -b:a 32k", 4, 0},
    {"TwoPictureStreams", "-map 0:v -map 2:v -c:v libx264 -preset ultrafast -bf 0 -g 15", 3, 0},
    {"Wmv2", "-map 0:v -c:v wmv2 -b:v 1500k", 4, 0},
    {"Mjpeg", "-map 0:v -c:v mjpeg -q:v 3", 4, 0},
    // Pictures stored out of the order they are shown in.
    {"BFrames", "-map 0:v -c:v libx264 -g 15", 4, 0},
    {"BFramesWithSound", "-map 0:v -map 1:a -c:v libx264 -g 15 -c:a wmav2 -b:a 32k", 4, 0},
    {"OpenGop", "-map 0:v -c:v libx264 -g 15 -x264-params open-gop=1", 4, 0},
    {"Mpeg4BFrames", "-map 0:v -c:v mpeg4 -bf 2 -q:v 3", 4, 0},
    // A damaged preroll field (past its bound: the player takes 0), over the
    // recorder's 0 and over the 3100 ms of the ffmpeg program's.
    {"RecorderDamagedPreroll", nullptr, 4, 0, false, nullptr, 700000},
    {"FfmpegDamagedPreroll", kH264, 4, 0, false, nullptr, 700000},
    // A play duration that the player refuses (it lists 00:00:00 and plays the
    // pictures): the AVI of what plays, a few MB.
    {.name = "RecorderPlayDuration2To62", .ffmpeg = nullptr, .seconds = 10, .cut = 0, .playDuration = 1ull << 62},
    {.name = "RecorderPlayDuration2To63", .ffmpeg = nullptr, .seconds = 10, .cut = 0, .playDuration = 1ull << 63},
    {.name = "RecorderPlayDuration2To64Less1", .ffmpeg = nullptr, .seconds = 10, .cut = 0, .playDuration = ~0ull},
    {.name = "FfmpegPlayDuration2To63", .ffmpeg = kH264, .seconds = 10, .cut = 0, .playDuration = 1ull << 63},
    // Other writers' rate, 29.97 a second: every picture once at n / rate.
    {.name = "Ntsc100s", .ffmpeg = kH264, .seconds = 100, .cut = 0, .num = 30000, .den = 1001},
    // One picture lasts one frame of its rate.
    {.name = "OnePicture", .ffmpeg = kH264, .seconds = 1, .cut = 0, .frames = 1},
};

// The creation date of 2023-05-17 08:30:05 (FILETIME) at the list's place.
constexpr uint64_t kStart = 133287858050000000;

class AviWriters : public FileOpsTest, public ::testing::WithParamInterface<Writer> {
 protected:
  std::string Out() const { return app->path() + "/avi/AVI_20230517/REC_20230517_083005.AVI"; }

  // The recording of the row on the card; the numbers of its pictures.
  std::vector<int> Make(const Writer& w, const std::string& path) {
    std::vector<int> numbers;
    if (!w.ffmpeg) {
      Record(fs::path(path).filename().string(), "2023-05-17 08:30:05", w.seconds, "--size 320x240");
    } else {
      // The stamped pictures go to the writer through a pipe.
      const std::string s = std::to_string(w.seconds), log = app->path() + "/writer.log";
      std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 320x240 -r " + w.Rate() +
                            " -i - -f lavfi -i sine=frequency=1000:sample_rate=16000:duration=" + s +
                            " -f lavfi -i testsrc=size=640x480:rate=15:duration=" + s + " " + w.ffmpeg;
      if (w.pictures) command += std::string(" -vf select='") + w.pictures + "' -vsync passthrough";
      command += " -f asf '" + path + "' > '" + log + "' 2>&1";
      FILE* writer = popen(command.c_str(), "w");
      EXPECT_NE(writer, nullptr);
      if (!writer) return numbers;
      EXPECT_TRUE(framestamp::ForEachStampedPicture(
          kWidth, kHeight, w.Frames(), [&](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, writer) == n; }));
      EXPECT_EQ(pclose(writer), 0) << ReadFileBytes(log);
      std::string bytes = ReadFileBytes(path);
      std::memcpy(bytes.data() + 78, &kStart, 8);
      WriteFileBytes(path, bytes);
    }
    for (int n = 0; n < w.Frames(); ++n)
      if (!w.pictures || n % 9 < 3 || n % 9 > 5) numbers.push_back(n);
    return numbers;
  }

  // How many pictures of the whole recording lie in its first `keep` bytes
  // (those of a packet the cut goes through among them).
  static int WholePictures(const asftest::Walk& walk, size_t keep) {
    int n = 0;
    for (const asftest::Payload& p : walk.payloads) {
      const uint32_t length = p.length - (p.single ? p.padding : 0);
      if (p.stream == 1 && p.offset + length == p.objectSize && p.dataPos + length <= keep) ++n;
    }
    return n;
  }

  // What the AVI holds: its video stream's properties, and each picture's stamp
  // and time (in frames of the AVI's rate).
  struct Held {
    std::string stream;
    std::vector<int> stamps;
    std::vector<int> times;
  };
  Held Read(const std::string& avi) {
    Held held;
    held.stream = testsupport::CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate,nb_frames "
        "-of default=nw=1 '" +
        avi + "'");
    std::istringstream times(testsupport::CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 '" + avi + "'"));
    for (std::string line; std::getline(times, line);)
      if (!line.empty()) held.times.push_back(std::stoi(line));
    // Camera 1's quarter, which holds its stamp.
    const std::string frames = testsupport::CommandOutput(
        "ffmpeg -v error -i '" + avi + "' -vsync passthrough -vf crop=" + std::to_string(kWidth / 2) + ":" +
        std::to_string(kHeight / 2) + ":0:0 -f rawvideo -pix_fmt gray -");
    const size_t size = static_cast<size_t>(kWidth / 2) * (kHeight / 2);
    for (size_t at = 0; at + size <= frames.size(); at += size)
      held.stamps.push_back(framestamp::ReadFrameNumber(reinterpret_cast<const uint8_t*>(frames.data() + at),
                                                        kWidth / 2, kWidth, kHeight, 1));
    return held;
  }
};

TEST_P(AviWriters, TheAviHoldsEveryPictureInOrderAtItsTime) {
  const Writer& w = GetParam();
  ASSERT_TRUE(fs::exists("/usr/bin/ffmpeg") && fs::exists("/usr/bin/ffprobe"));
  const std::string path = Data("REC_20230517_083005.asf");
  std::vector<int> expected = Make(w, path);
  ASSERT_FALSE(HasFailure());

  std::string bytes = ReadFileBytes(path);
  const asftest::Walk walk = asftest::WalkAsf(bytes);
  ASSERT_TRUE(walk.error.empty()) << walk.error;
  const size_t dataEnd = walk.firstPacket + walk.totalPackets * 3200;
  int lostFrom = -1, keyAfter = -1;  // of a damaged packet: its first picture, the next key frame
  if (w.cut != 0) {
    // Cut inside the data packets (a whole number of them at a boundary).
    const size_t keep = w.cut < 0 ? walk.firstPacket + walk.totalPackets / 2 * 3200
                                  : walk.firstPacket + static_cast<size_t>((dataEnd - walk.firstPacket) * w.cut);
    bytes.resize(keep);
    WriteFileBytes(path, bytes);
    expected.resize(static_cast<size_t>(WholePictures(walk, keep)));
    ASSERT_GT(expected.size(), 0u);
    // (A cut in the last packet's padding, as at 99 %, takes no picture.)
    ASSERT_LE(expected.size(), static_cast<size_t>(w.Frames()));
  }
  if (w.damage) {
    const uint32_t packet = static_cast<uint32_t>(walk.totalPackets * 2 / 5);
    bytes[walk.firstPacket + packet * 3200] = static_cast<char>(0x92);
    WriteFileBytes(path, bytes);
    for (const asftest::Payload& p : walk.payloads) {
      if (p.stream != 1) continue;
      const int n = static_cast<int>((p.ptsMs * kFps + 500) / 1000);
      if (p.packet == packet && lostFrom < 0) lostFrom = n;
      if (p.packet > packet && p.key && p.offset == 0 && keyAfter < 0) keyAfter = n;
    }
    ASSERT_GT(lostFrom, 0);
    ASSERT_GT(keyAfter, lostFrom);
  }

  uint64_t written = 0;  // the writer's preroll (ms): where its times begin
  if (w.preroll != 0) {
    // The File Properties Object first, as both writers place it.
    ASSERT_TRUE(
        asflayout::IsGuid(reinterpret_cast<const uint8_t*>(bytes.data()) + 30, asflayout::kFilePropertiesObject));
    std::memcpy(&written, bytes.data() + 110, 8);
    std::memcpy(bytes.data() + 110, &w.preroll, 8);
    WriteFileBytes(path, bytes);
  }

  if (w.playDuration != 0) {
    ASSERT_TRUE(
        asflayout::IsGuid(reinterpret_cast<const uint8_t*>(bytes.data()) + 30, asflayout::kFilePropertiesObject));
    std::memcpy(bytes.data() + 94, &w.playDuration, 8);
    WriteFileBytes(path, bytes);
  }

  UseStandIn("ffmpeg");
  Refresh();
  ASSERT_EQ(RowCount(), 1);
  Check({0});
  fs::create_directories(app->path() + "/avi");
  hook->AnswerFolder(UnicodeString(app->path() + "/avi"));
  list->ImageConvertAVIClick();
  EXPECT_EQ(Messages(), std::vector<int>{43});
  EXPECT_TRUE(ErrorBoxes().empty()) << ErrorBoxes()[0];
  ASSERT_TRUE(fs::exists(Out()));

  // The converter takes the recording's own rate; the recorder's recordings
  // get the exact argument list.
  const auto runs = ConverterRuns();
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::string>& args = runs[0];
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[args.size() - 3], "-r");
  EXPECT_EQ(args[args.size() - 2], w.Rate());
  if (!w.ffmpeg) {
    const std::string kbps = std::to_string(asftest::U32(ReadFileBytes(path), 350) / 1000) + "k";
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.begin() + 8),
              (std::vector<std::string>{"-vcodec", "wmv2", "-vb", kbps, "-r", "15"}));
  }
  if (w.playDuration != 0) EXPECT_LT(fs::file_size(Out()), 4u << 20) << "a few MB";

  const Held held = Read(Out());
  EXPECT_NE(held.stream.find("width=320\n"), std::string::npos) << held.stream;
  EXPECT_NE(held.stream.find("height=240\n"), std::string::npos) << held.stream;
  EXPECT_NE(held.stream.find("r_frame_rate=" + std::to_string(w.num) + "/" + std::to_string(w.den) + "\n"),
            std::string::npos)
      << held.stream;
  ASSERT_EQ(held.times.size(), held.stamps.size());
  ASSERT_FALSE(held.stamps.empty());
  if (w.damage) {
    // What the converter makes of the pictures from the damage to the next key
    // frame is its own; the others are all there, in order, at their time.
    std::vector<int> kept;
    for (int n : expected)
      if (n < lostFrom || n >= keyAfter) kept.push_back(n);
    const auto before = std::find(held.stamps.begin(), held.stamps.end(), lostFrom - 1);
    const auto after = std::find(held.stamps.begin(), held.stamps.end(), keyAfter);
    ASSERT_TRUE(before != held.stamps.end() && after != held.stamps.end() && before < after);
    std::vector<int> seen(held.stamps.begin(), before + 1);
    seen.insert(seen.end(), after, held.stamps.end());
    EXPECT_EQ(seen, kept);
    for (size_t i = 0; i < held.stamps.size(); ++i) {
      const auto at = held.stamps.begin() + static_cast<std::ptrdiff_t>(i);
      if (at > before && at < after) continue;
      EXPECT_EQ(held.times[i] - held.times[0], *at) << "picture " << *at;
    }
    return;
  }
  EXPECT_EQ(held.stamps, expected) << "every picture once, in order";
  if (written != 0) {
    // A damaged preroll counts for 0: the pictures stand at the writer's times,
    // from its preroll on, and the AVI starts where the player does, at 0, the
    // first picture held until the second's time.
    EXPECT_EQ(held.times[0], 0);
    for (size_t i = 1; i < held.stamps.size(); ++i)
      EXPECT_NEAR(held.times[i], (static_cast<double>(written) + held.stamps[i] * 1000.0 / kFps) * kFps / 1000, 1.0)
          << "picture " << held.stamps[i];
    EXPECT_TRUE(ConverterFolders().empty());
    return;
  }
  for (size_t i = 0; i < held.stamps.size(); ++i)
    EXPECT_EQ(held.times[i] - held.times[0], held.stamps[i] - held.stamps[0]) << "picture " << held.stamps[i];
  // From the first picture to the last: gaps are held as repeats.
  EXPECT_NE(held.stream.find("nb_frames=" + std::to_string(expected.back() - expected.front() + 1) + "\n"),
            std::string::npos)
      << held.stream;
  EXPECT_TRUE(ConverterFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, AviWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// A recording with nothing to convert (cut inside its header, or without a
// picture) fails its row with the export's message; the converter never runs.
TEST_F(FileOpsTest, ARecordingWithoutAPictureFailsItsRow) {
  UseStandIn("ok");
  const std::string cut = Record("REC_1.asf", "2023-05-17 08:30:05", 1, "--size 320x240");
  WriteFileBytes(cut, ReadFileBytes(cut).substr(0, 700));
  std::string out;
  ASSERT_EQ(asftest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=16000:duration=2 "
                                "-c:a wmav2 -f asf '" +
                                    Data("REC_2.asf") + "' 2>&1",
                                &out),
            0)
      << out;
  std::string sound = ReadFileBytes(Data("REC_2.asf"));
  std::memcpy(sound.data() + 78, &kStart, 8);
  WriteFileBytes(Data("REC_2.asf"), sound);
  Refresh();
  ASSERT_EQ(RowCount(), 2);
  Check({0, 1});
  fs::create_directories(app->path() + "/avi");
  hook->AnswerFolder(UnicodeString(app->path() + "/avi"));
  list->ImageConvertAVIClick();
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(ErrorBoxes().size(), 1u);
  EXPECT_EQ(ErrorBoxes()[0], U8(u"AVIファイルの作成が失敗しました。 エラー:REC_1.asf, REC_2.asf"));
  EXPECT_FALSE(fs::exists(app->path() + "/ffdshow/args")) << "the converter never ran";
  EXPECT_TRUE(fs::is_empty(app->path() + "/avi/AVI_20230517"));
}

}  // namespace
