// Recordings of other writers through the player as the list plays them: the
// ffmpeg program's ASF files (its preroll of 3.1 s in the header and in every
// time; with and without its index; with B-frames; 2 s and 60 s; with and
// without sound; cut short of the length its header gives, between packets
// and inside one; WMV2 and MJPEG pictures; two picture streams with and
// without its index, which serves neither; the sound stream before the
// pictures, also before two picture streams) and the synthesizer's own,
// scrambled, with and without a preroll, cut short inside a packet as the
// recorder's clip after a collision is, and with its sound and telemetry
// streams listed before its pictures.
// Each is cued on its first frame with its sound (when it has one) linked to
// the sound decoder, shows the frame of every position sought
// and stepped to and in its still, plays every frame from the first at x1, and
// its end moves the list on once and in time; the slow and fast speeds and x16
// go on through a card of them. A codec the player does not take (MS-MPEG-4)
// is refused with message 26 over the blank picture.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QImage>

#include <media/VideoSurface.h>
#include <tools/asfgen/FrameStamp.h>
#include <vcl/Forms.h>
#include <vcl/Screenshot.h>
#include <vcl/TestHook.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"
#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "platform/asf/AsfLayout.h"
#include "playback/Form1.h"
#include "playback/GraphControl.h"
#include "playback/PlayNames.h"
#include "playback/SettenControl.h"
#include "recordlist/FileList.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "tools/AsfWalk.h"

namespace playertest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSecond = 10000000;

// How a recording of the table is made.
struct Writer {
  const char* name;
  int seconds;
  int fps;
  // The ffmpeg program's video codec and options; null for the synthesizer
  // (the recorder's kind: H.264 with scrambled key frames).
  const char* video;
  bool sound;
  // CutShort keeps half of the packets; CutInPacket keepPercent of the
  // packets' bytes, so that the file ends inside a packet.
  enum Shape { Whole, WithoutIndex, CutShort, CutInPacket } shape;
  // A second picture stream after the first: the same pictures in reverse
  // order, a key frame every 7 (the first has one every second).
  bool secondPictures = false;
  // A codec the player does not take: refused with message 26.
  bool refused = false;
  // The synthesizer's options.
  const char* synthesizer = "--preroll 3100 --size 320x240";
  int keepPercent = 100;
  // The sound stream before the pictures in the file, as other writers order
  // them (the ffmpeg program's -map); the synthesizer's recording gets its
  // picture stream's properties moved behind those of its sound and telemetry.
  bool soundFirst = false;
};

constexpr const char* kH264 = "-c:v libx264 -preset ultrafast -bf 0";

const Writer kWriters[] = {
    {"Ffmpeg", 2, 15, kH264, false, Writer::Whole},
    {"FfmpegWithoutIndex", 2, 15, kH264, false, Writer::WithoutIndex},
    {"FfmpegBFrames", 2, 15, "-c:v libx264 -preset veryfast -bf 3", false, Writer::Whole},
    {"FfmpegWithSound", 2, 15, kH264, true, Writer::Whole},
    {"FfmpegLong", 60, 5, kH264, false, Writer::Whole},
    {"FfmpegCutShort", 4, 15, kH264, false, Writer::CutShort},
    {"FfmpegCutAt95", 4, 15, kH264, false, Writer::CutInPacket, false, false, "", 95},
    {"SynthesizerCutAt61", 4, 15, nullptr, true, Writer::CutInPacket, false, false, "--size 320x240", 61},
    {"SynthesizerPreroll", 2, 15, nullptr, true, Writer::Whole},
    {"Synthesizer", 2, 15, nullptr, true, Writer::Whole, false, false, "--size 320x240"},
    {"FfmpegWmv2", 3, 15, "-c:v wmv2 -b:v 2M", false, Writer::Whole},
    {"FfmpegMjpeg", 3, 15, "-c:v mjpeg -q:v 2", false, Writer::Whole},
    {"FfmpegTwoPictureStreams", 3, 15, kH264, false, Writer::Whole, true},
    {"FfmpegTwoPictureStreamsWithoutIndex", 3, 15, kH264, false, Writer::WithoutIndex, true},
    {"FfmpegMsMpeg4", 2, 15, "-c:v msmpeg4", false, Writer::Whole, false, true},
    {"FfmpegSoundFirst", 2, 15, kH264, true, Writer::Whole, false, false, "", 100, true},
    {"FfmpegSoundBeforeTwoPictureStreams", 3, 15, kH264, true, Writer::Whole, true, false, "", 100, true},
    {"SynthesizerSoundAndTelemetryFirst", 2, 15, nullptr, true, Writer::Whole, false, false, "--size 320x240", 100,
     true},
};

bool HaveFfmpeg() { return Shell("command -v ffmpeg") == 0; }

// The creation date in a recording's File Properties (at 78, as the list reads
// it) of 08:mm:05 on 17 May 2023: the row's place in the list.
constexpr uint64_t kAt083005 = 133287858050000000;  // FILETIME of 08:30:05
void SetStart(const std::string& path, int minute) {
  std::string bytes = testsupport::ReadFileBytes(path);
  const uint64_t date = kAt083005 + static_cast<uint64_t>(minute - 30) * 60 * kSecond;
  std::memcpy(bytes.data() + 78, &date, 8);
  testsupport::WriteFileBytes(path, bytes);
}

// Keeps the first headerSize + dataSize bytes (the index after the data goes),
// or only half of the data packets, or keepPercent of their bytes (the header
// still gives the whole length).
bool Reshape(const std::string& path, Writer::Shape shape, int keepPercent) {
  std::string bytes = testsupport::ReadFileBytes(path);
  if (bytes.size() < 100) return false;
  uint64_t headerSize = 0, dataSize = 0, packets = 0;
  std::memcpy(&headerSize, bytes.data() + 16, 8);
  if (headerSize + 50 > bytes.size()) return false;
  std::memcpy(&dataSize, bytes.data() + headerSize + 16, 8);
  std::memcpy(&packets, bytes.data() + headerSize + 40, 8);
  if (packets == 0 || headerSize + dataSize > bytes.size()) return false;
  uint64_t keep = headerSize + dataSize;
  if (shape == Writer::CutInPacket) {
    keep = headerSize + 50 + (dataSize - 50) * static_cast<uint64_t>(keepPercent) / 100;
  } else if (headerSize + dataSize == bytes.size()) {
    return false;  // no index to take away
  }
  if (shape == Writer::CutShort) keep = headerSize + 50 + (dataSize - 50) / packets * (packets / 2);
  testsupport::WriteFileBytes(path, bytes.substr(0, keep));
  return true;
}

// A recording cut inside a packet keeps its whole self beside it, as
// path + ".whole".
bool Reshaped(const Writer& w, const std::string& path) {
  if (w.shape == Writer::Whole) return true;
  if (w.shape == Writer::CutInPacket) fs::copy_file(path, path + ".whole", fs::copy_options::overwrite_existing);
  return Reshape(path, w.shape, w.keepPercent);
}

// Moves the Stream Properties Object of the picture stream (number 1) behind
// those of the other streams (sound, telemetry): the streams keep their
// numbers and the header its size, only their order in it changes.
bool PictureStreamLast(const std::string& path) {
  std::string bytes = testsupport::ReadFileBytes(path);
  uint64_t headerSize = 0;
  if (bytes.size() < 30) return false;
  std::memcpy(&headerSize, bytes.data() + 16, 8);
  if (headerSize > bytes.size()) return false;
  size_t first = 0, end = 0;  // the run of Stream Properties Objects
  std::string picture, others;
  for (size_t at = 30; at + 24 <= headerSize;) {
    uint64_t size = 0;
    std::memcpy(&size, bytes.data() + at + 16, 8);
    if (size < 24 || at + size > headerSize) return false;
    if (asflayout::IsGuid(reinterpret_cast<const uint8_t*>(bytes.data()) + at, asflayout::kStreamPropertiesObject) &&
        size >= 74) {
      if (first == 0) first = at;
      if (end != 0 && end != at) return false;  // not one run
      end = at + size;
      const int number = static_cast<unsigned char>(bytes[at + 72]) & 0x7F;
      (number == 1 ? picture : others) += bytes.substr(at, size);
    }
    at += size;
  }
  if (picture.empty() || others.empty()) return false;
  bytes.replace(first, end - first, others + picture);
  testsupport::WriteFileBytes(path, bytes);
  return true;
}

bool Write(const Writer& w, const std::string& path) {
  if (!w.video)
    return MakeRecording(path, w.seconds, w.synthesizer) && Reshaped(w, path) &&
           (!w.soundFirst || PictureStreamLast(path));
  const std::string raw = path + ".yuv";
  if (!framestamp::WriteStampedPictures(raw, 320, 240, w.seconds * w.fps)) return false;
  const std::string fps = std::to_string(w.fps);
  const std::string input = " -f rawvideo -pix_fmt yuv420p -s 320x240 -r " + fps + " -i '" + raw + "'";
  std::string command = "ffmpeg -v error -y" + input;
  if (w.secondPictures) command += input + " -filter_complex '[1:v]reverse[r]'";
  if (w.sound) command += " -f lavfi -i sine=frequency=1000:sample_rate=16000:duration=" + std::to_string(w.seconds);
  // The streams in the file in the order of the maps (the sound is the last
  // input); without maps the program puts the pictures first.
  if (w.secondPictures || w.soundFirst) {
    const std::string sound = w.sound ? std::string(" -map ") + (w.secondPictures ? "2" : "1") + ":a" : "";
    if (w.soundFirst) command += sound;
    command += " -map 0:v";
    if (w.secondPictures) command += " -map '[r]'";
    if (!w.soundFirst) command += sound;
  }
  command += std::string(" ") + w.video + " -g " + fps;
  if (w.secondPictures) command += " -g:v:1 7";
  if (w.sound) command += " -c:a wmav2 -b:a 32k";
  command += " -f asf '" + path + "'";
  const bool ok = Shell(command) == 0 && Reshaped(w, path);
  fs::remove(raw);
  return ok;
}

// Each recording of the table, made once for every test process of this build
// (in the tests' working folder, under a lock); empty when it could not be made.
std::string WriterRecording(const Writer& w) {
  const std::string folder = fs::current_path().string() + "/recordings/writers";
  fs::create_directories(folder);
  const std::string path = folder + "/" + w.name + ".asf";
  int lock = open((folder + "/.lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  bool ok = fs::exists(path);
  if (!ok) {
    const std::string part = path + ".part.asf";
    ok = Write(w, part);
    if (ok && fs::exists(part + ".whole")) fs::rename(part + ".whole", path + ".whole");
    if (ok) fs::rename(part, path);
  }
  if (lock >= 0) close(lock);
  return ok ? path : std::string();
}

// The pictures of a recording cut inside a packet whose bytes the file holds
// (read from its whole self, in 3200-byte packets).
int WholePictures(const std::string& path) {
  const std::string whole = testsupport::ReadFileBytes(path + ".whole");
  const size_t kept = static_cast<size_t>(fs::file_size(path));
  const asftest::Walk walk = asftest::WalkAsf(whole);
  EXPECT_TRUE(walk.error.empty()) << walk.error;
  int n = 0;
  for (const asftest::Payload& p : walk.payloads) {
    const uint32_t length = p.length - (p.single ? p.padding : 0);
    if (p.stream == 1 && p.dataPos + length <= kept && p.offset + length == p.objectSize) ++n;
  }
  return n;
}

class OtherWriters : public PlayerTest {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed";
    PlayerTest::SetUp();
    data_ = app->path() + "/card/DATA";
    fs::create_directories(data_);
    app->PutCardOnRemovableDrive(app->path() + "/card");
    testsupport::WriteFileBytes(app->icon("view"), "[SYSTEM]\r\nOPENPATH=" + data_ + "\r\n");
    hook->SetModalHandler([this](TCustomForm* f) {
      if (auto* dlg = dynamic_cast<TSDDlg*>(f)) messages_.push_back(UnicodeString(dlg->Line2Label->Caption).Utf8());
      return mrOk;
    });
  }
  void TearDown() override {
    if (!app) return;
    PlayerTest::TearDown();
    ListControl = nullptr;
    ProgForm = nullptr;
  }

  // Puts a recording of the table on the card as the row of that minute.
  void Card(const Writer& w, int minute) {
    const std::string made = WriterRecording(w);
    ASSERT_FALSE(made.empty()) << w.name << " could not be written";
    const std::string row = data_ + "/REC_20230517_08" + std::to_string(minute) + "05.asf";
    fs::copy_file(made, row);
    SetStart(row, minute);
  }

  // The player and the list on the card, filled by its scan (the blank
  // picture, which has sound, when the card is empty).
  void StartWithList() {
    StartPlayer();
    StartupUnlocked = true;
    Application->CreateForm(ProgForm);
    Application->CreateForm(ListControl);
    ListControl->TimerInit->Enabled = false;
    MainForm->Show();
    Refresh();
  }
  void Refresh() {
    ListControl->ListRefresh(ListControl->FFolderPath);
    Application->ProcessMessages();  // runs what the refresh posted; tests wait for what they need
  }

  // When the first picture comes on the recording's time (a writer that puts
  // sound first may start the pictures a little later): the time of the
  // picture cued at 0.
  int64_t FirstPictureTime() {
    player->HandleTrackbar(0);
    Settle();
    const std::vector<media::Presentation> shown = media::Presentations(player->FVmr9Filter);
    return shown.empty() ? 0 : shown.back().time;
  }
  // The frame on show at position t of a recording whose first picture comes
  // at `first`, and the middle of frame n (the times in the file are whole
  // milliseconds, rounded either way, so a frame's own time is no sure test).
  static int FrameAtPosition(int64_t t, int64_t first, int fps) {
    return t <= first ? 0 : static_cast<int>((t - first) * fps / kSecond);
  }
  static int64_t Middle(int frame, int64_t first, int fps) { return first + (frame * 2 + 1) * kSecond / (2 * fps); }

  // The frames presented since `from` (an index into the renderer's log) up
  // to the first that starts a stream again, as frame numbers counted from
  // `first` at the first of them.
  std::vector<int> PresentedFrames(size_t from, int first, int fps) {
    const std::vector<media::Presentation> shown = media::Presentations(player->FVmr9Filter);
    std::vector<int> frames;
    for (size_t i = from; i < shown.size(); ++i) {
      if (i > from && shown[i].time < shown[i - 1].time) break;  // the next recording's cue
      frames.push_back(first + static_cast<int>(((shown[i].time - shown[from].time) * fps + kSecond / 2) / kSecond));
    }
    return frames;
  }
  // Whether the first frame presented since `from` was the pause's picture
  // (shown before the clock started) and the next ones came on the clock.
  bool StartedOnTheCuedPicture(size_t from) {
    const std::vector<media::Presentation> shown = media::Presentations(player->FVmr9Filter);
    return shown.size() > from + 1 && shown[from].paused && !shown[from + 1].paused;
  }

  // Plays at x1 from `start` (where the frame on show is `firstFrame`) and
  // waits for the list to move on: every frame from that one to the last
  // comes in order, the first first, and the next row comes once, not before
  // the recording's end and not as late as a machine ten times slower would
  // bring it (the end is taken from the stream, not left to a fallback).
  void PlayToTheEnd(int64_t start, int firstFrame, int fps, const std::string& what) {
    const int row = ListControl->FCurrentRow;
    player->HandleTrackbar(static_cast<int>(start));
    EXPECT_EQ(Frame(), firstFrame) << what << ": the cued picture";
    const size_t logged = media::Presentations(player->FVmr9Filter).size();
    const int64_t duration = MediaDuration;
    const int64_t length = duration - start;
    const auto t0 = Clock::now();
    // The player's own button (the main window's gives the list the keyboard,
    // which in a test activates the window: its re-seek shows the picture again).
    player->ImagePlayClick(nullptr);
    ASSERT_EQ(PlayState, kPlayRunning) << what;
    const bool moved = vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row; },
                                              static_cast<int>(length / 10000) + testsupport::kEventBoundMs);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    ASSERT_TRUE(moved) << what << ": the end never came (picture at frame " << Frame() << ")";
    EXPECT_EQ(ListControl->FCurrentRow, (row + 1) % int(ListControl->ListView1->Items->Count)) << what;
    EXPECT_GE(took, length / 10000 - 200) << what << ": the list moved on before the end";
    EXPECT_LE(took, 10 * (length / 10000 + 1000)) << what << ": the list moved on long after the end";
    const std::vector<int> frames = PresentedFrames(logged, firstFrame, fps);
    const int lastFrame = static_cast<int>((duration * fps + kSecond / 2) / kSecond) - 1;
    std::vector<int> expected;
    for (int n = firstFrame; n <= lastFrame; ++n) expected.push_back(n);
    EXPECT_EQ(frames, expected) << what << ": the frames played";
    EXPECT_TRUE(StartedOnTheCuedPicture(logged)) << what << ": the clock started before the first picture";
    // The end moves the list once: the next row stays.
    const int next = ListControl->FCurrentRow;
    EXPECT_FALSE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != next; }, testsupport::kQuietMs))
        << what << ": the end moved the list more than once";
    MainForm->ImageStopClick(nullptr);
  }

  // Whether the sound decoder takes a stream of the recording.
  bool SoundLinked() {
    IPin* in = nullptr;
    if (FAILED(TPlayControl::GetPinByName(player->FAudioDecoder, playnames::DecoderIn, PINDIR_INPUT, &in)))
      return false;
    IPin* peer = nullptr;
    const bool linked = SUCCEEDED(in->ConnectedTo(&peer));
    if (peer) peer->Release();
    in->Release();
    return linked;
  }

  std::string data_;
  std::vector<std::string> messages_;  // the numbered messages shown
};

bool LogHas(const UnicodeString& text) {
  for (int i = 0; i < MyLogModule->LineCount(); ++i)
    if (MyLogModule->Line(i).Pos(text) > 0) return true;
  return false;
}
bool LogHas(const char* text) { return LogHas(UnicodeString(text)); }

// The viewer showed a recording with sound (here the blank picture) before a
// card of two recordings of the ffmpeg program: x1 starts on the first frame,
// plays them all, and the end of the first moves the list to the second.
TEST_F(OtherWriters, ACardOfTwoPlaysFromTheFirstFrameAndMovesOnAtTheEnd) {
  StartWithList();
  ASSERT_FALSE(player->FFileLoaded) << "the empty card shows the blank picture";
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 30));
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 31));
  Refresh();
  ASSERT_EQ(ListControl->FCurrentRow, 0);
  ASSERT_TRUE(player->FFileLoaded);
  EXPECT_EQ(MediaDuration, 2 * kSecond) << "the pictures' length, from their own start";
  EXPECT_EQ(UnicodeString(player->FTotalTimeText), UnicodeString(u"00:00:02"))
      << "the list's length, from the first picture";
  EXPECT_EQ(UnicodeString(player->FPlayTimeLabel->Caption), UnicodeString(u"00:00:00/00:00:02")) << "the position text";
  PlayToTheEnd(0, 0, 15, "row 1");
  EXPECT_EQ(Frame(), 0) << "row 2 cued on its first frame";
}

// x1 from a position far from a key frame (a picture that takes long to
// decode): the picture of the position comes first, before the clock starts,
// and the frames after it on the clock, none in a rush.
TEST_F(OtherWriters, AtX1ThePictureOfThePositionComesFirst) {
  const std::string made = SharedRecording("preroll-keyint4.asf", 6, "--preroll 3100 --keyint 4");
  ASSERT_FALSE(made.empty());
  fs::copy_file(made, data_ + "/REC_20230517_083005.asf");
  StartWithList();
  const int64_t start = 38 * kSecond / 10;  // frame 57, 57 frames after the key frame
  player->HandleTrackbar(start);
  ASSERT_EQ(Frame(), 57);
  const size_t logged = media::Presentations(player->FVmr9Filter).size();
  player->ImagePlayClick(nullptr);
  vcl_test::ProcessUntil([&] { return PresentedFrames(logged, 57, 15).size() >= 3; }, testsupport::kEventBoundMs);
  player->ImagePlayClick(nullptr);
  EXPECT_TRUE(StartedOnTheCuedPicture(logged)) << "the clock started before the picture of the position";
  const std::vector<int> frames = PresentedFrames(logged, 57, 15);
  ASSERT_GE(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], 57 + static_cast<int>(i));
}

// The synthesizer's recording written with a preroll, as other writers do
// (every time, telemetry included, 3.1 s later), and the same recording
// without: at every position the chart's cursor, the speed and engine
// readouts, the place sent to the map and the lamps show the same records,
// those of the picture on show.
TEST_F(OtherWriters, TheViewsFollowThePictureOnARecordingWithAPreroll) {
  const std::string plain = SharedRecording("views-plain.asf", 20, "--size 320x240");
  const std::string preroll = SharedRecording("views-preroll.asf", 20, "--size 320x240 --preroll 3100");
  ASSERT_FALSE(plain.empty() || preroll.empty());
  StartPlayer();
  Application->CreateForm(GraphControl);
  Application->CreateForm(SettenControl);
  Application->CreateForm(ListControl);
  ListControl->TimerInit->Enabled = false;
  MainForm->Show();
  struct Views {
    int64_t cursor;
    std::string speed, engine;
    int64_t gpsTime;
    float latitude, longitude;
    TColor lamps[4];
    bool operator==(const Views&) const = default;
  };
  auto viewsAlong = [&](const std::string& path) {
    ListControl->FPlayFilePath = UnicodeString(path);
    EXPECT_TRUE(player->PlayFile(true));
    EXPECT_TRUE(vcl_test::ProcessUntil(
        [&] { return MainForm->TimerGps->Enabled && player->FAsfFileInfo->m_Loaded && !player->FTelemetryAwaited; },
        testsupport::kEventBoundMs));
    MainForm->TimerGps->Enabled = false;  // the test ticks
    MainForm->FLastMapLatitude = MainForm->FLastMapLongitude = 0;
    std::vector<Views> along;
    for (int64_t t : {5000000LL, 32000000LL, 77000000LL, 121000000LL, 174000000LL, 43000000LL}) {
      player->HandleTrackbar(t);
      Settle();
      player->ReadMediaPosition();
      MainForm->TimerGpsTimer(nullptr);
      SettenControl->TimerSettenTimer(nullptr);
      Views v{GraphControl->FLastPos,
              UnicodeString(GraphControl->IdxSpeedVal->Caption).Utf8(),
              UnicodeString(GraphControl->IdxEnjinVal->Caption).Utf8(),
              MainForm->FLastGpsTime,
              MainForm->FLastMapLatitude,
              MainForm->FLastMapLongitude,
              {}};
      for (int n = 0; n < 4; ++n) v.lamps[n] = SettenControl->Lamp(n)->Brush->Color;
      along.push_back(v);
    }
    return along;
  };
  const std::vector<Views> expected = viewsAlong(plain);
  const std::vector<Views> seen = viewsAlong(preroll);
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    EXPECT_EQ(seen[i].cursor, expected[i].cursor);
    EXPECT_EQ(seen[i].speed, expected[i].speed);
    EXPECT_EQ(seen[i].engine, expected[i].engine);
    EXPECT_EQ(seen[i].gpsTime, expected[i].gpsTime);
    EXPECT_EQ(seen[i].latitude, expected[i].latitude);
    EXPECT_EQ(seen[i].longitude, expected[i].longitude);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(seen[i].lamps[n], expected[i].lamps[n]) << "lamp " << n + 1;
  }
  EXPECT_EQ(player->FAsfFileInfo->m_GpsInfoList->Item(0)->m_Time, 0) << "the first record with the first picture";
}

// A preroll beyond the program's bound (700,000 ms in the recorder's header,
// whose times start at 0) counts for nothing in the player as in the list and
// the telemetry: the recording opens on its first picture at 00:00:00, as long
// as its header says, and plays every picture to its end.
TEST_F(OtherWriters, APrerollBeyondTheBoundCountsForNothing) {
  const std::string made = SharedRecording("views-plain-2.asf", 2, "--size 320x240");
  ASSERT_FALSE(made.empty());
  std::string bytes = testsupport::ReadFileBytes(made);
  const uint64_t preroll = 700000;
  std::memcpy(bytes.data() + 110, &preroll, 8);
  const std::string row = data_ + "/REC_20230517_083005.asf";
  testsupport::WriteFileBytes(row, bytes);
  SetStart(row, 30);
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 31));
  StartWithList();
  ASSERT_EQ(ListControl->FCurrentRow, 0);
  ASSERT_EQ(player->FAsfFileInfo->m_FileName, UnicodeString(row));
  ASSERT_TRUE(player->FFileLoaded);
  EXPECT_EQ(ListControl->ListView1->Items->Item[0]->SubItems->Strings(5), UnicodeString(u"00:00:02"));
  EXPECT_EQ(MediaDuration, 2 * kSecond);
  EXPECT_EQ(Frame(), 0) << "cued on the first picture";
  EXPECT_EQ(UnicodeString(player->FPlayTimeLabel->Caption), UnicodeString(u"00:00:00/00:00:02"));
  EXPECT_TRUE(vcl_test::ProcessUntil([&] { return player->FAsfFileInfo->m_Loaded && !player->FTelemetryAwaited; },
                                     testsupport::kEventBoundMs));
  ASSERT_GT(player->FAsfFileInfo->m_GpsInfoList->Count(), 0);
  EXPECT_EQ(player->FAsfFileInfo->m_GpsInfoList->Item(0)->m_Time, 0) << "the first record with the first picture";
  player->HandleTrackbar(static_cast<int>(Middle(17, 0, 15)));
  EXPECT_EQ(Frame(), 17);
  PlayToTheEnd(0, 0, 15, "the recording");
}

// The AVI export of a recording of the ffmpeg program through the system's
// converter holds the frames the player shows: each one, once, in order, at
// the pictures' own rate (its key frames open with the three-byte start code
// and are no scrambled ones; its header has no video stream properties where
// the recorder's has them).
TEST_F(OtherWriters, TheAviExportHoldsTheFramesThePlayerShows) {
  if (!fs::exists("/usr/bin/ffmpeg") || !fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "no /usr/bin/ffmpeg";
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 30));
  StartWithList();
  fs::create_directories(app->path() + "/ffdshow");
  fs::create_symlink("/usr/bin/ffmpeg", app->path() + "/ffdshow/ffmpeg");
  ListControl->ListView1->Items->Item[0]->Checked = true;
  const std::string avi = app->path() + "/avi";
  fs::create_directories(avi);
  hook->AnswerFolder(UnicodeString(avi));
  ListControl->ImageConvertAVIClick();
  const std::string out = avi + "/AVI_20230517/REC_20230517_083005.AVI";
  ASSERT_TRUE(fs::exists(out));
  const std::string probe = testsupport::CommandOutput(
      "/usr/bin/ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=r_frame_rate,nb_read_frames -of default=nw=1 '" +
      out + "'");
  EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=30"), std::string::npos) << probe;
  const std::string frames =
      testsupport::CommandOutput("/usr/bin/ffmpeg -v error -i '" + out + "' -f rawvideo -pix_fmt gray -");
  const size_t frameSize = 320 * 240;
  ASSERT_EQ(frames.size() % frameSize, 0u);
  std::vector<int> numbers;
  for (size_t at = 0; at + frameSize <= frames.size(); at += frameSize)
    numbers.push_back(
        framestamp::ReadFrameNumber(reinterpret_cast<const uint8_t*>(frames.data() + at), 320, 320, 240, 1));
  std::vector<int> expected;
  for (int n = 0; n < 30; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
}

// The frame number in an image file (a still, a window's picture); -1 when none.
int FrameInImage(const std::string& path) {
  QImage image(QString::fromStdString(path));
  image = image.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return -1;
  return framestamp::ReadFrameNumberPacked(image.constBits(), static_cast<int>(image.bytesPerLine()), 4, image.width(),
                                           image.height(), 1);
}

// A recording without pictures (sound only, of the ffmpeg program): the chain
// finds no picture pin, so its first link fails as for a missing pin, with the
// chain's own texts, and the list shows message 26 over the blank picture.
TEST_F(OtherWriters, ARecordingWithoutPicturesStopsAtThePictureLink) {
  const std::string row = data_ + "/REC_20230517_083005.asf";
  ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=16000:duration=2 "
                  "-c:a wmav2 -b:a 32k -f asf '" +
                  row + "'"),
            0);
  SetStart(row, 30);
  StartWithList();
  ASSERT_EQ(int(ListControl->ListView1->Items->Count), 1);
  EXPECT_EQ(messages_, std::vector<std::string>{UnicodeString(u"ファイルを再生できません。").Utf8()});
  EXPECT_FALSE(player->FFileLoaded);
  EXPECT_EQ(Frame(), -1) << "the blank picture";
  EXPECT_TRUE(LogHas(u"ConnectFiltersByName ErrorCode：01"));
  EXPECT_TRUE(LogHas("TPlayControl::RenderOutputPins ERROR:ASF to Sarnette ConnectError [main]"));
}

const Writer& WriterNamed(const std::string& name) {
  for (const Writer& w : kWriters)
    if (name == w.name) return w;
  ADD_FAILURE() << "no writer " << name;
  return kWriters[0];
}

class EnlargedWindowOnWriter : public OtherWriters, public ::testing::WithParamInterface<const char*> {};

// A recording with sound (the ffmpeg program's pictures start a little after
// its sound), also with its sound stream before the pictures in the file, on
// the enlarged window's graph of its own as well: the still and the enlarged
// window show the main window's frame, and with the window open the end at x1
// moves the list on, once, the window following to the next recording.
TEST_P(EnlargedWindowOnWriter, TheStillAndTheEnlargedWindowShowTheMainWindowsFrame) {
  ASSERT_NO_FATAL_FAILURE(Card(WriterNamed(GetParam()), 30));
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 31));
  StartWithList();
  Application->CreateForm(Form1);
  const int64_t first = FirstPictureTime();
  player->ImagePlayClick(nullptr);
  player->ImagePlayClick(nullptr);
  ASSERT_EQ(PlayState, kPlayPaused);
  const int64_t t = Middle(17, first, 15);
  player->HandleTrackbar(t);
  ASSERT_EQ(Frame(), 17);
  const std::string still = File("still.jpg");
  ASSERT_TRUE(player->SaveBMP(UnicodeString(still)));
  EXPECT_EQ(FrameInImage(still), 17) << "the still";

  player->Panel9DblClick(nullptr);
  ASSERT_TRUE(Form1->Showing);
  OAFilterState state;
  Form1->FMediaControl->GetState(testsupport::kEventBoundMs, &state);
  const std::string window = File("window.png");
  int shown = -1;
  vcl_test::ProcessUntil(
      [&] {
        shown = SaveControlImage(Form1, String(window)) ? FrameInImage(window) : -1;
        return shown >= 0;
      },
      testsupport::kEventBoundMs);
  EXPECT_EQ(shown, 17) << "the enlarged window";

  player->ImagePlayClick(nullptr);
  ASSERT_EQ(PlayState, kPlayRunning);
  EXPECT_TRUE(vcl_test::ProcessUntil([] { return ListControl->FCurrentRow != 0; }, testsupport::kEventBoundMs))
      << "the end never came";
  EXPECT_EQ(ListControl->FCurrentRow, 1);
  EXPECT_FALSE(vcl_test::ProcessUntil([] { return ListControl->FCurrentRow != 1; }, testsupport::kQuietMs))
      << "the end moved the list more than once";
  ASSERT_TRUE(Form1->Showing);
  ASSERT_NE(Form1->FMediaSeeking, nullptr);
  LONGLONG length = 0;
  Form1->FMediaSeeking->GetDuration(&length);
  EXPECT_EQ(length, 2 * kSecond) << "the window is on the next recording";
  player->ImageStopClick(nullptr);
  Form1->Close();
}

INSTANTIATE_TEST_SUITE_P(WithSound, EnlargedWindowOnWriter,
                         ::testing::Values("FfmpegWithSound", "FfmpegSoundFirst", "SynthesizerSoundAndTelemetryFirst"),
                         [](const auto& info) { return std::string(info.param); });

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

class EveryWriter : public OtherWriters, public ::testing::WithParamInterface<Writer> {};

TEST_P(EveryWriter, CuesSeeksStepsPlaysAndMovesOnOnce) {
  const Writer& w = GetParam();
  ASSERT_NO_FATAL_FAILURE(Card(w, 30));
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 31));
  StartWithList();
  if (w.refused) {
    // Message 26 over the blank picture, stopped: nothing of the recording,
    // also after the picture of another one.
    const std::string message = UnicodeString(u"ファイルを再生できません。").Utf8();
    EXPECT_EQ(messages_, std::vector<std::string>{message});
    EXPECT_TRUE(LogHas("TPlayControl::PlayFile ErrorCode: 01"));
    ListControl->ListView1->ItemIndex = 1;
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return player->FFileLoaded; }, testsupport::kEventBoundMs));
    player->HandleTrackbar(static_cast<int>(Middle(17, 0, 15)));
    ASSERT_EQ(Frame(), 17);
    ListControl->ListView1->ItemIndex = 0;
    EXPECT_TRUE(vcl_test::ProcessUntil([&] { return messages_.size() >= 2; }, testsupport::kEventBoundMs));
    EXPECT_EQ(messages_, (std::vector<std::string>{message, message}));
    EXPECT_FALSE(player->FFileLoaded);
    EXPECT_EQ(PlayState, kPlayStopped);
    EXPECT_EQ(Frame(), -1) << "the blank picture";
    return;
  }
  ASSERT_TRUE(player->FFileLoaded);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Frame(), 0) << "cued on the first frame";
  EXPECT_EQ(SoundLinked(), w.sound) << "the sound decoder's input";
  const int frames = w.seconds * w.fps;
  int whole = frames;
  if (w.shape == Writer::CutShort) {
    EXPECT_LT(MediaDuration, 3 * kSecond) << "the samples end before the header says";
    EXPECT_GT(MediaDuration, kSecond);
  } else if (w.shape == Writer::CutInPacket) {
    // Every whole picture plays, those of the short packet included; the
    // list's length, the position text and the seek bar's range are the
    // length it plays.
    whole = WholePictures(WriterRecording(w));
    EXPECT_LT(whole, frames);
    EXPECT_NEAR(static_cast<double>(MediaDuration), static_cast<double>(whole * kSecond / w.fps), 10000.0);
    const UnicodeString length = findtext::LengthText(MediaDuration);
    EXPECT_EQ(ListControl->ListView1->Items->Item[0]->SubItems->Strings(5), length) << "the list's length";
    EXPECT_EQ(UnicodeString(player->FTotalTimeText), length);
    EXPECT_EQ(UnicodeString(player->FPlayTimeLabel->Caption), u"00:00:00/" + length) << "the position text";
    MainForm->SetTrackPos(1.0);
    EXPECT_NEAR(static_cast<double>(MainForm->GetTrackPos()), static_cast<double>(MediaDuration),
                static_cast<double>(MediaDuration) / 100)
        << "the seek bar's right end";
    MainForm->SetTrackPos(0.0);
  } else {
    EXPECT_NEAR(static_cast<double>(MediaDuration), static_cast<double>(w.seconds * kSecond), kSecond / w.fps);
  }

  const int64_t first = FirstPictureTime();
  EXPECT_LT(first, kSecond / w.fps) << "the first picture comes within a frame of the start";

  // Paused positions: every frame of the first second, and along the recording.
  for (int n = 0; n < w.fps; ++n) {
    player->HandleTrackbar(static_cast<int>(Middle(n, first, w.fps)));
    EXPECT_EQ(Frame(), n) << "sought to frame " << n;
  }
  const int last = static_cast<int>((MediaDuration * w.fps + kSecond / 2) / kSecond) - 1;
  if (w.shape != Writer::CutShort) {
    EXPECT_EQ(last, whole - 1);
  }
  for (int n : {last - 1, last, last / 3, last / 2}) {
    player->HandleTrackbar(static_cast<int>(Middle(n, first, w.fps)));
    EXPECT_EQ(Frame(), n) << "sought to frame " << n;
  }
  // The still of the picture on show.
  const std::string still = File("still.jpg");
  ASSERT_TRUE(player->SaveBMP(UnicodeString(still)));
  EXPECT_EQ(FrameInImage(still), last / 2) << "the still";
  // Steps of 0.2 s forward from the start, and back.
  player->HandleTrackbar(0);
  for (int k = 1; k <= 6; ++k) {
    player->ImageComaNextClick(nullptr);
    EXPECT_EQ(Frame(), FrameAtPosition(k * 2000000, first, w.fps)) << "step " << k;
  }
  for (int k = 5; k >= 0; --k) {
    player->ImageComaPreClick(nullptr);
    EXPECT_EQ(Frame(), FrameAtPosition(k * 2000000, first, w.fps)) << "step back to " << k;
  }
  EXPECT_EQ(ListControl->FCurrentRow, 0);

  // x1 to the end (the last three seconds of the long one).
  const int64_t start = w.seconds > 10 ? (w.seconds - 3) * kSecond : 0;
  PlayToTheEnd(start, FrameAtPosition(start, first, w.fps), w.fps, w.name);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// The slow and fast speeds step a paused graph: past the end of a recording of
// the ffmpeg program, and of one cut short of its header's length (whose end
// is its last picture's), the next row comes at once, and once.
TEST_F(OtherWriters, SlowAndFastSpeedsMoveOnOnceAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 30));
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[5], 31));
  ASSERT_NO_FATAL_FAILURE(Card(kWriters[0], 32));
  StartWithList();
  struct Case {
    const char* name;
    int halvings;   // of the speed from x1: 2 is x1/4
    int doublings;  // 1 is x2
  } cases[] = {{"x1/4", 2, 0}, {"x2", 0, 1}};
  for (const Case& c : cases) {
    for (int row = 0; row < 2; ++row) {
      ListControl->ListView1->ItemIndex = row;
      Application->ProcessMessages();  // runs what the selection posted
      ASSERT_EQ(ListControl->FCurrentRow, row);
      for (int i = 0; i < c.halvings; ++i) player->ImageSpeedDownClick(nullptr);
      for (int i = 0; i < c.doublings; ++i) player->ImageSpeedUpClick(nullptr);
      // 1.6 s: a few steps before the last picture of either.
      player->HandleTrackbar(16000000);
      player->ImagePlayClick(nullptr);
      ASSERT_TRUE(player->TimerSpeed->Enabled) << c.name;
      EXPECT_TRUE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row; }, testsupport::kEventBoundMs))
          << c.name << ", row " << row << ": stepping stopped at frame " << Frame();
      EXPECT_EQ(ListControl->FCurrentRow, row + 1) << c.name;
      EXPECT_FALSE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row + 1; }, testsupport::kQuietMs))
          << c.name << ": moved on more than once";
      EXPECT_TRUE(player->TimerSpeed->Enabled) << c.name << ": the stepping goes on with the next row";
      player->ImageStopClick(nullptr);
      player->ImageSpeedNoneClick(nullptr);
    }
  }
}

// x16 round a card of every recording of the table, twice: at each end the
// stepping goes on with the next row, never stopping on one, never passing one.
TEST_F(OtherWriters, X16GoesRoundACardOfThemWithoutStalling) {
  std::vector<const Writer*> played;
  for (const Writer& w : kWriters)
    if (!w.refused) played.push_back(&w);
  int minute = 30;
  for (const Writer* w : played) ASSERT_NO_FATAL_FAILURE(Card(*w, minute++));
  StartWithList();
  const int rows = static_cast<int>(played.size());
  ASSERT_EQ(int(ListControl->ListView1->Items->Count), rows);
  for (int i = 0; i < 4; ++i) player->ImageSpeedUpClick(nullptr);
  ASSERT_EQ(player->FPlaySpeed, 16.0f);
  player->ImagePlayClick(nullptr);
  std::vector<int> visited{ListControl->FCurrentRow};
  while (visited.size() <= static_cast<size_t>(2 * rows)) {
    const int row = visited.back();
    ASSERT_TRUE(vcl_test::ProcessUntil([&] { return ListControl->FCurrentRow != row; }, testsupport::kEventBoundMs))
        << "stalled on " << played[static_cast<size_t>(row)]->name << " at frame " << Frame();
    visited.push_back(ListControl->FCurrentRow);
    ASSERT_EQ(visited.back(), (row + 1) % rows)
        << "a row was passed over after " << played[static_cast<size_t>(row)]->name;
  }
  EXPECT_TRUE(player->TimerSpeed->Enabled);
  player->ImageStopClick(nullptr);
}

}  // namespace
}  // namespace playertest
