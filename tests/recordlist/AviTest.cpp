// The AVI export: with a stand-in converter (a script at the application
// folder's converter link that records its arguments and then converts, fails,
// writes part of a file or sleeps) and once through the system's ffmpeg
// program, checked with ffprobe and by the frame numbers in the pictures.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <vcl/ExtCtrls.h>

#include "FileOpsFixture.h"
#include "shellcore/HoldPoints.h"
#include "tools/AsfWalk.h"
#include "tools/asfgen/FrameStamp.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

class AviTest : public FileOpsTest {
 protected:
  std::string avi() const { return app->path() + "/avi"; }
  void Convert() {
    fs::create_directories(avi());
    hook->AnswerFolder(UnicodeString(avi()));
    list->ImageConvertAVIClick();
  }
  // Every file below a folder (hidden ones too), relative to it.
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (!e.is_directory()) files.push_back(fs::relative(e.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(AviTest, EachRowIsUnscrambledAndConvertedWithTheExactArgumentList) {
  UseStandIn("ok");
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Record("REC_2.asf", "2012-03-05 10:00:00", 1);
  Record("REC_3.asf", "2012-03-05 11:00:00", 1);
  Refresh();
  Check({0, 2});
  Convert();
  EXPECT_EQ(Messages(), std::vector<int>{43});
  EXPECT_TRUE(ErrorBoxes().empty()) << ErrorBoxes()[0];
  EXPECT_EQ(Files(avi()), (std::vector<std::string>{"AVI_20120304/REC_1.AVI", "AVI_20120305/REC_3.AVI"}));
  EXPECT_EQ(ReadFileBytes(avi() + "/AVI_20120304/REC_1.AVI"), "RIFF-AVI");

  const std::string source = ReadFileBytes(Data("REC_3.asf"));
  const std::string kbps = std::to_string(Le32(source, 350) / 1000) + "k";
  const auto runs = ConverterRuns();
  ASSERT_EQ(runs.size(), 2u);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& args = runs[i];
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0], "-i");
    EXPECT_TRUE(std::regex_match(args[1], std::regex(temp() + "/TarnwickTemp\\.[^/]+/[0-9]{1,7}\\.ASF"))) << args[1];
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.begin() + 8),
              (std::vector<std::string>{"-vcodec", "wmv2", "-vb", kbps, "-r", "15"}));
    const std::string day = i == 0 ? "AVI_20120304" : "AVI_20120305", name = i == 0 ? "REC_1" : "REC_3";
    EXPECT_TRUE(std::regex_match(
        args[8], std::regex(avi() + "/" + day + "/\\." + name + "\\.AVI\\.tmp[0-9]+_[0-9]+@[-._~A-Za-z0-9]*\\.AVI")))
        << args[8];
  }
  // The converter was handed an unscrambled copy, and no temporary file stays.
  const std::string input = ReadFileBytes(app->path() + "/ffdshow/input.asf");
  EXPECT_EQ(input.size(), source.size());
  EXPECT_NE(input, source);
  EXPECT_TRUE(ConverterFolders().empty());
}

TEST_F(AviTest, AFailedConversionIsReportedAndLeavesTheOldOutput) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Record("REC_2.asf", "2012-03-04 11:00:00", 1);
  Refresh();
  Check({0, 1});
  fs::create_directories(avi() + "/AVI_20120304");
  WriteFileBytes(avi() + "/AVI_20120304/REC_1.AVI", "old");
  for (const char* mode : {"fail", "partial"}) {
    UseStandIn(mode);
    ClearMessages();
    hook->ClearShown();
    Answer({1});  // replace REC_1.AVI
    Convert();
    EXPECT_EQ(Messages(), std::vector<int>{13}) << mode << ": no closing message after a failure";
    ASSERT_EQ(ErrorBoxes().size(), 1u) << mode;
    EXPECT_EQ(ErrorBoxes()[0], U8(u"AVIファイルの作成が失敗しました。 エラー:REC_1.asf, REC_2.asf")) << mode;
    EXPECT_EQ(Files(avi()), std::vector<std::string>{"AVI_20120304/REC_1.AVI"}) << mode;
    EXPECT_EQ(ReadFileBytes(avi() + "/AVI_20120304/REC_1.AVI"), "old") << mode;
    EXPECT_TRUE(ConverterFolders().empty()) << mode;
  }
  // Skipping the existing output and converting the other.
  UseStandIn("ok");
  ClearMessages();
  Answer({2});
  Convert();
  EXPECT_EQ(Messages(), (std::vector<int>{13, 43}));
  EXPECT_EQ(ReadFileBytes(avi() + "/AVI_20120304/REC_1.AVI"), "old");
  EXPECT_EQ(ReadFileBytes(avi() + "/AVI_20120304/REC_2.AVI"), "RIFF-AVI");
}

// The stop button ends the converter whatever it does: sleeping and printing
// nothing, printing without end, or writing its output fast and printing
// nothing (as on a header whose length it took for days); the converter is
// gone, and neither an AVI nor its partial file stays.
TEST_F(AviTest, StopKillsTheConverterAndRemovesItsPartialOutput) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Record("REC_2.asf", "2012-03-04 11:00:00", 1);
  Refresh();
  Check({0, 1});
  const std::string pidFile = app->path() + "/ffdshow/pid";
  // A partial output of the day folder that the converter has begun to write.
  auto writing = [&] {
    const std::string day = avi() + "/AVI_20120304";
    if (!fs::is_directory(day)) return false;
    for (const auto& e : fs::directory_iterator(day))
      if (e.path().filename().string().rfind(".REC_1.AVI.tmp", 0) == 0 && e.file_size() > 1000000) return true;
    return false;
  };
  for (const char* mode : {"sleep", "print", "write"}) {
    SCOPED_TRACE(mode);
    UseStandIn(mode);
    fs::remove(pidFile);
    const size_t runsBefore = fs::exists(app->path() + "/ffdshow/args") ? ConverterRuns().size() : 0;
    ClearMessages();
    // The stop button, pressed once the converter has started (and, writing,
    // has written a megabyte).
    TTimer stop(nullptr);
    stop.Interval = 20;
    stop.OnTimer = [&](TObject*) {
      if (!fs::exists(pidFile) || (std::string(mode) == "write" && !writing())) return;
      stop.Enabled = false;
      ProgForm->BtnStop->Click();
    };
    stop.Enabled = true;
    const auto started = std::chrono::steady_clock::now();
    Convert();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(20)) << "the converter runs on for 30 s or more";
    const pid_t pid = std::stoi(ReadFileBytes(pidFile));
    EXPECT_EQ(kill(pid, 0), -1) << "the converter is gone";
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ConverterRuns().size(), runsBefore + 1);
    EXPECT_TRUE(Files(avi()).empty()) << Files(avi())[0];
    EXPECT_TRUE(ConverterFolders().empty());
    EXPECT_FALSE(ProgForm->Visible);
  }
}

// The converter's wait polls the export's run that it is handed, whatever run
// is innermost meanwhile: that run's point at each turn, and its stop kills
// the converter and removes its output. Without the progress window the wait
// runs the converter to its end.
TEST_F(AviTest, TheConverterWaitPollsTheRunItIsHanded) {
  const UnicodeString recording(Record("REC_1.asf", "2012-03-04 10:00:00", 1));
  fs::create_directories(avi());
  const std::string output = avi() + "/out.AVI";
  const std::string pidFile = app->path() + "/ffdshow/pid";
  UseStandIn("sleep");
  std::vector<holdpoints::HoldPoint> points;  // each point once in a row
  {
    TProgressRun exportRun(u"AVI変換中....", true, holdpoints::HoldPoint::ExportStep);
    TProgressRun inner(u"読込み中....", false, holdpoints::HoldPoint::ListScanning);
    // The stop, once the converter has started.
    holdpoints::SetHoldHook([&](holdpoints::HoldPoint p) {
      if (points.empty() || points.back() != p) points.push_back(p);
      if (fs::exists(pidFile)) TProgressRun::StopOpenRuns();
    });
    TListControl::ConverterRun run;
    const bool started = list->RunFfmpeg(recording, UnicodeString(output), exportRun, &run);
    holdpoints::SetHoldHook({});
    ASSERT_TRUE(started);
    EXPECT_TRUE(run.Stopped);
    const pid_t pid = std::stoi(ReadFileBytes(pidFile));
    EXPECT_EQ(kill(pid, 0), -1) << "the converter is gone";
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ(points, std::vector<holdpoints::HoldPoint>{holdpoints::HoldPoint::ExportStep});

  ProgForm = nullptr;
  UseStandIn("ok");
  TProgressRun alone(u"AVI変換中....", true, holdpoints::HoldPoint::ExportStep);
  TListControl::ConverterRun run;
  ASSERT_TRUE(list->RunFfmpeg(recording, UnicodeString(output), alone, &run));
  EXPECT_FALSE(run.Stopped);
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_EQ(ReadFileBytes(output), "RIFF-AVI");
}

// Tested alone, without the progress window, the export converts and tells
// its end.
TEST_F(AviTest, ConvertsWithoutAProgressWindow) {
  UseStandIn("ok");
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Record("REC_2.asf", "2012-03-05 10:00:00", 1);
  Refresh();
  Check({0, 1});
  ProgForm = nullptr;
  Convert();
  EXPECT_EQ(Messages(), std::vector<int>{43});
  EXPECT_EQ(Files(avi()), (std::vector<std::string>{"AVI_20120304/REC_1.AVI", "AVI_20120305/REC_2.AVI"}));
  EXPECT_TRUE(ConverterFolders().empty());
}

// A converter that writes more pictures than the recording plays (a frame
// more at most) has made no AVI of it: the row fails with the export's
// message, and neither an AVI nor its partial file stays.
TEST_F(AviTest, AnAviOfMorePicturesThanTheRecordingPlaysFailsItsRow) {
  UseStandIn("long");
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Refresh();
  Check({0});
  Convert();
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(ErrorBoxes().size(), 1u);
  EXPECT_EQ(ErrorBoxes()[0], U8(u"AVIファイルの作成が失敗しました。 エラー:REC_1.asf"));
  EXPECT_EQ(ConverterRuns().size(), 1u);
  EXPECT_TRUE(Files(avi()).empty()) << Files(avi())[0];
  EXPECT_TRUE(ConverterFolders().empty());
}

TEST_F(AviTest, RunsThatEndEarly) {
  Record("REC_1.asf", "2012-03-04 10:00:00", 1);
  Refresh();
  // Nothing checked.
  list->ImageConvertAVIClick();
  EXPECT_EQ(Messages(), std::vector<int>{42});
  EXPECT_FALSE(fs::exists(home() + "/Brellin"));
  // The dialog cancelled: the work folders stay made, in the user's home
  // folder, not at the root of drive C.
  ClearMessages();
  Check({0});
  hook->AnswerCancel(vcl_test::DialogKind::Folder);
  list->ImageConvertAVIClick();
  EXPECT_TRUE(fs::is_directory(home() + "/Brellin/Data"));
  EXPECT_FALSE(fs::exists(drive_c() + "/Brellin"));
  EXPECT_TRUE(Messages().empty());
  // No converter behind the link: message 10, nothing more.
  Convert();
  EXPECT_EQ(Messages(), std::vector<int>{10});
  EXPECT_TRUE(ConverterFolders().empty());
  EXPECT_FALSE(fs::exists(avi() + "/AVI_20120304/REC_1.AVI"));
}

TEST_F(AviTest, UnreadableStreamPropertiesGiveTheDefaultRates) {
  const std::string shortFile = app->path() + "/short.asf";
  WriteFileBytes(shortFile, std::string(397, '\x7f'));
  std::string zeroFrameTime(500, '\0');
  zeroFrameTime[350] = '\x40';  // some bitrate, frame time 0
  WriteFileBytes(app->path() + "/zero.asf", zeroFrameTime);
  for (const std::string& path : {shortFile, app->path() + "/zero.asf", app->path() + "/missing.asf"}) {
    const auto args =
        list->ConverterArguments(UnicodeString(path), u"/out.AVI", list->RatesOfCopy(UnicodeString(path)));
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0], UnicodeString(converter()));
    EXPECT_EQ(args[6], UnicodeString(u"1024k")) << path;
    EXPECT_EQ(args[8], UnicodeString(u"20")) << path;
  }
}

// Pictures stored out of the order they are shown in (B-frames) are taken one
// after another at the rate: the rate goes before the input too. The
// recorder's files keep the exact list (above).
TEST_F(AviTest, PicturesStoredOutOfOrderAreTakenAtTheRate) {
  const std::string path = app->path() + "/bframes.asf";
  std::string out;
  ASSERT_EQ(asftest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=2 -c:v libx264 "
                                "-f asf '" +
                                    path + "' 2>&1",
                                &out),
            0)
      << out;
  const auto args = list->ConverterArguments(UnicodeString(path), u"/out.AVI", list->RatesOfCopy(UnicodeString(path)));
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(args[0], UnicodeString(converter()));
  EXPECT_EQ(std::vector<UnicodeString>(args.begin() + 1, args.begin() + 8),
            (std::vector<UnicodeString>{u"-r", u"15", u"-i", UnicodeString(path), u"-vcodec", u"wmv2", u"-vb"}));
  EXPECT_EQ(std::vector<UnicodeString>(args.begin() + 9, args.end()),
            (std::vector<UnicodeString>{u"-r", u"15", u"/out.AVI"}));
}

// One real conversion through the system's converter: the AVI decodes to the
// recording's pictures, frame numbers in order, which a conversion of the
// scrambled bytes would not give.
TEST_F(AviTest, TheSystemConverterMakesAnAviOfTheUnscrambledPictures) {
  ASSERT_TRUE(fs::exists("/usr/bin/ffmpeg") && fs::exists("/usr/bin/ffprobe"));
  fs::create_symlink("/usr/bin/ffmpeg", converter());
  Record("REC_1.asf", "2012-03-04 10:00:00", 2);
  Refresh();
  Check({0});
  Convert();
  EXPECT_EQ(Messages(), std::vector<int>{43});
  const std::string out = avi() + "/AVI_20120304/REC_1.AVI";
  ASSERT_TRUE(fs::exists(out));
  const std::string probe = testsupport::CommandOutput(
      "/usr/bin/ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
      out + "'");
  EXPECT_NE(probe.find("codec_name=wmv2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=480"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=30"), std::string::npos) << probe;

  const std::string frames =
      testsupport::CommandOutput("/usr/bin/ffmpeg -v error -i '" + out + "' -f rawvideo -pix_fmt gray -");
  const size_t frameSize = 640 * 480;
  ASSERT_EQ(frames.size(), 30 * frameSize);
  for (int f = 0; f < 30; ++f) {
    const auto* luma = reinterpret_cast<const uint8_t*>(frames.data() + f * frameSize);
    for (int camera = 1; camera <= 4; ++camera)
      EXPECT_EQ(framestamp::ReadFrameNumber(luma, 640, 640, 480, camera), f) << "frame " << f << " camera " << camera;
  }
  EXPECT_TRUE(ConverterFolders().empty());
}

}  // namespace
