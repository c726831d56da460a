// The player's graph on synthesized recordings: registration of the filter
// libraries, the key-frame unscrambling, exact paused seeks and steps, the end
// of the stream, the picture on show, and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <rtl/System.h>
#include <tools/asfgen/FrameStamp.h>
#include <win/Windows.h>

#include "PlayerGraph.h"
#include "support/TestSupport.h"

using media::ComPtr;
using playergraph::Player;
using playergraph::Query;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
constexpr uint32_t kKeyBase = 0x5A3C96E1;
constexpr const char* kPassword = "4321";
constexpr int kFps = 15;
constexpr int kSeconds = 6;

std::string Lib(const char* name) { return std::string(CORVALEN_LIB_DIR) + "/" + name; }
std::string Bin(const char* name) { return std::string(CORVALEN_BIN_DIR) + "/" + name; }

using testsupport::Shell;

// The last frame whose presentation time is at or before t (frame n at floor(n x 1000 / fps) ms).
int FrameAt(LONGLONG t) {
  int n = 0;
  while ((static_cast<LONGLONG>(n + 1) * 1000 / kFps) * 10000 <= t) ++n;
  return n;
}

struct Stamp {
  int frame[4] = {-1, -1, -1, -1};
  int camera[4] = {-1, -1, -1, -1};
};

Stamp ReadStamps(const std::string& dib) {
  Stamp s;
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return s;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, dib.data(), sizeof bih);
  const int w = bih.biWidth, h = bih.biHeight;
  const long stride = static_cast<long>(w) * 4;
  const auto* top = reinterpret_cast<const uint8_t*>(dib.data()) + sizeof bih + stride * (h - 1);
  for (int c = 1; c <= 4; ++c) {
    s.frame[c - 1] = framestamp::ReadFrameNumberPacked(top, static_cast<int>(-stride), 4, w, h, c);
    s.camera[c - 1] = framestamp::detail::ReadCamera(framestamp::detail::PackedLuma{top, -stride, 4}, w, h, c);
  }
  return s;
}

class Recordings {
 public:
  Recordings() {
    const std::string gen = Bin("asfgen");
    char kb[16];
    std::snprintf(kb, sizeof kb, "0x%08X", kKeyBase);
    std::string common = " --quiet --seconds " + std::to_string(kSeconds) + " --fps " + std::to_string(kFps);
    ok = Shell(gen + common + " --cameras 4 --scramble --key-base " + kb + " --password " + kPassword + " " +
               scrambled()) == 0 &&
         Shell(gen + common + " --cameras 4 " + plain()) == 0 &&
         Shell(gen + " --quiet --seconds 3 --fps 15 --cameras 2 --size 320x240 --index " + twoCameras()) == 0;
  }
  std::string scrambled() const { return dir.file("scrambled.asf"); }
  std::string plain() const { return dir.file("plain.asf"); }
  std::string twoCameras() const { return dir.file("two.asf"); }
  TempDir dir;
  bool ok = false;
};

Recordings* g_recordings = nullptr;

std::u16string U16(const std::string& s) { return rtl_detail::Utf8ToUtf16(s); }

class Playback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_recordings = new Recordings(); }
  static void TearDownTestSuite() {
    delete g_recordings;
    g_recordings = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(g_recordings->ok) << "asfgen failed";
    CoInitialize(nullptr);
    ASSERT_EQ(Shell(Bin("regsvr32") + " /s " + Lib("ffdshow.ax")), 0);
    ASSERT_EQ(Shell(Bin("regsvr32") + " /s " + Lib("Sarnette_01.ax")), 0);
    ASSERT_TRUE(InitKey(kPassword));
  }
  void TearDown() override {
    player.Free();
    CoUninitialize();
  }

  static bool InitKey(const char* password, uint32_t keyBase = kKeyBase) {
    HMODULE m = LoadLibrary(U16(Lib("Sarnette_01.ax")).c_str());
    if (!m) return false;
    auto init = reinterpret_cast<InitSarnetteFn>(GetProcAddress(m, "InitSarnette"));
    if (!init) return false;
    char buffer[8] = {};
    std::strncpy(buffer, password, 7);
    return init(&keyBase, buffer, static_cast<int>(std::strlen(buffer))) == 0;
  }

  void OpenScrambled() {
    ASSERT_TRUE(player.Build(nullptr));
    ASSERT_EQ(player.Open(U16(g_recordings->scrambled())), S_OK);
  }

  Stamp PausedAt(LONGLONG t) {
    EXPECT_EQ(player.Seek(t), S_OK);
    if (player.control->Pause() < 0) return {};
    OAFilterState st;
    EXPECT_EQ(player.control->GetState(testsupport::kEventBoundMs, &st), S_OK);
    return ReadStamps(player.CurrentImage());
  }

  TempDir registry;
  ScopedEnv registryDir{"CORVALEN_REGISTRY_DIR", registry.path()};
  ScopedEnv audio{"CORVALEN_AUDIO", "null"};
  Player player;
};

TEST_F(Playback, FiltersAreFoundExactlyWhileRegistered) {
  using playergraph::AddFilterFromFriendlyName;
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"ffdshow Video Decoder"), 1);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"ffdshow Audio Decoder"), 1);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"Corvalener DataDecoder Infinite Pin Tee"), 1);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"FFDSHOW Video Decoder"), 0);

  // The class is registered with the library's absolute path.
  HKEY key = nullptr;
  std::u16string sub = u"CLSID\\" + GuidToString16(CLSID_FfdshowVideoDecoder) + u"\\InprocServer32";
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, sub.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  char16_t path[512] = {};
  DWORD size = sizeof path, type = 0;
  ASSERT_EQ(RegQueryValueEx(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(rtl_detail::Utf16ToUtf8(path), Lib("ffdshow.ax"));

  ASSERT_EQ(Shell(Bin("regsvr32") + " /s /u " + Lib("ffdshow.ax")), 0);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"ffdshow Video Decoder"), 0);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"ffdshow Audio Decoder"), 0);
  EXPECT_EQ(AddFilterFromFriendlyName(nullptr, nullptr, u"Corvalener DataDecoder Infinite Pin Tee"), 1);
  IBaseFilter* f = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FfdshowVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&f)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(Playback, RegistrationToolNeedsAnAbsolutePathAndAnEntryPoint) {
  ASSERT_EQ(Shell(Bin("regsvr32") + " /s /u " + Lib("ffdshow.ax")), 0);
  EXPECT_EQ(Shell("cd " + std::string(CORVALEN_LIB_DIR) + " && " + Bin("regsvr32") + " /s ffdshow.ax"), 3);
  EXPECT_EQ(Shell(Bin("regsvr32") + " /s " + registry.file("missing.ax")), 3);
  EXPECT_EQ(Shell(Bin("regsvr32") + " /s " + Bin("regsvr32")), 3);  // a program is no library
  EXPECT_EQ(Shell(Bin("regsvr32")), 1);
  EXPECT_EQ(playergraph::AddFilterFromFriendlyName(nullptr, nullptr, u"ffdshow Video Decoder"), 0);
}

TEST_F(Playback, PausedSeeksShowTheUnscrambledFrameAtThePosition) {
  OpenScrambled();
  for (LONGLONG t : {0LL, 660000LL, 670000LL, 9999999LL, 10000000LL, 23456789LL, 35000000LL, 59333333LL, 12000000LL}) {
    Stamp s = PausedAt(t);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(s.frame[c], FrameAt(t)) << "t=" << t << " camera " << c + 1;
      EXPECT_EQ(s.camera[c], c + 1) << "t=" << t;
    }
  }
  LONGLONG pos = 0;
  player.seeking->GetCurrentPosition(&pos);
  EXPECT_EQ(pos, 12000000);
}

TEST_F(Playback, StepForwardShowsTheNextFrame) {
  OpenScrambled();
  LONGLONG t = 8000000;
  Stamp s = PausedAt(t);
  ASSERT_EQ(s.frame[0], FrameAt(t));
  for (int i = 0; i < 5; ++i) {
    LONGLONG pos = 0;
    ASSERT_EQ(player.seeking->GetCurrentPosition(&pos), S_OK);
    OAFilterState st;
    player.control->GetState(testsupport::kEventBoundMs, &st);
    player.control->Pause();
    LONGLONG next = pos + 2000000;  // one step of 0.2 s
    s = PausedAt(next);
    EXPECT_EQ(s.frame[0], FrameAt(next));
    EXPECT_EQ(s.frame[3], FrameAt(next));
  }
  // One frame at a time as well.
  LONGLONG at = FrameAt(20000000) * 1000 / kFps * 10000LL;
  for (int i = 1; i <= 3; ++i) {
    LONGLONG next = ((FrameAt(at) + i) * 1000 / kFps) * 10000LL;
    EXPECT_EQ(PausedAt(next).frame[2], FrameAt(at) + i);
  }
}

TEST_F(Playback, UnscrambledFramesEqualThePlainRecordings) {
  OpenScrambled();
  std::string scrambledImage;
  PausedAt(30000000);
  scrambledImage = player.CurrentImage();
  player.Free();
  ASSERT_TRUE(player.Build(nullptr));
  ASSERT_EQ(player.Open(U16(g_recordings->plain())), S_OK);
  PausedAt(30000000);
  std::string plainImage = player.CurrentImage();
  ASSERT_FALSE(plainImage.empty());
  EXPECT_TRUE(scrambledImage == plainImage);

  // With another password the key frames stay scrambled: no picture can be
  // decoded, and cueing ends at the end of the stream instead of hanging.
  player.Free();
  ASSERT_TRUE(InitKey("9999"));
  OpenScrambled();
  ASSERT_EQ(player.Seek(30000000), S_OK);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(player.control->StopWhenReady(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_NE(player.CurrentImage(), plainImage);
  EXPECT_NE(ReadStamps(player.CurrentImage()).frame[0], FrameAt(30000000));
  ASSERT_TRUE(InitKey(kPassword));
}

TEST_F(Playback, KeyThatOpensLikeAStartCodeStillUnscrambles) {
  // This key base and password give the key 00 00 01 6B: scrambled key frames
  // open with the three-byte start code.
  const std::string file = registry.file("startcode-key.asf");
  ASSERT_EQ(Shell(Bin("asfgen") + " --quiet --seconds 2 --fps 15 --cameras 2 --size 320x240 --scramble " +
                  "--key-base 0x5A333334 --password " + kPassword + " " + file),
            0);
  ASSERT_TRUE(InitKey(kPassword, 0x5A333334));
  ASSERT_TRUE(player.Build(nullptr));
  ASSERT_EQ(player.Open(U16(file)), S_OK);
  EXPECT_EQ(PausedAt(0).frame[0], 0);
  EXPECT_EQ(PausedAt(13000000).frame[1], FrameAt(13000000));
}

// The data decoder judges a key frame by its own first bytes, as the
// unscrambler does: the recorder's scrambled recording shows its plain
// pictures whatever tag of H.264 its header gives.
TEST_F(Playback, ScrambledRecordingPlaysPlainWhateverItsTag) {
  const std::string scrambled = testsupport::ReadFileBytes(g_recordings->scrambled());
  uint64_t headerSize = 0;
  std::memcpy(&headerSize, scrambled.data() + 16, 8);
  for (const char* tag : {"DAVC", "VSSH"}) {
    SCOPED_TRACE(tag);
    std::string bytes = scrambled;
    int replaced = 0;
    for (size_t at = bytes.find("H264"); at < headerSize; at = bytes.find("H264", at + 4), ++replaced)
      bytes.replace(at, 4, tag);
    ASSERT_GT(replaced, 0);
    const std::string file = registry.file(std::string(tag) + ".asf");
    testsupport::WriteFileBytes(file, bytes);
    ASSERT_TRUE(player.Build(nullptr));
    ASSERT_EQ(player.Open(U16(file)), S_OK);
    for (LONGLONG t : {0LL, 23456789LL}) {
      const Stamp s = PausedAt(t);
      EXPECT_EQ(s.frame[0], FrameAt(t)) << "t=" << t;
      EXPECT_EQ(s.camera[3], 4) << "t=" << t;
    }
    player.Free();
  }
}

TEST_F(Playback, EndOfFilePostsTheNotifyMessageOnceAndKeepsTime) {
  OpenScrambled();
  int posted = 0;
  HWND wnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_GRAPHNOTIFY) ++posted;
    return 0;
  });
  ASSERT_EQ(player.events->SetNotifyWindow(reinterpret_cast<OAHWND>(wnd), WM_GRAPHNOTIFY, 0), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(player.seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, kSeconds * 10000000LL);
  ASSERT_EQ(player.Seek(duration - 10000000), S_OK);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(player.control->Run(), S_OK);
  const auto dispatch = [] {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return posted > 0; }, testsupport::kEventBoundMs, dispatch));
  auto elapsed = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(posted, 1);
  // A second of sound and pictures takes its second, without a sound device too.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
  EXPECT_FALSE(testsupport::WaitUntil([&] { return posted > 1; }, testsupport::kQuietMs, dispatch))
      << "a second notice";
  long code = 0;
  LONG_PTR p1, p2;
  ASSERT_EQ(player.events->GetEvent(&code, &p1, &p2, testsupport::kPollMs), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  player.events->FreeEventParams(code, p1, p2);
  EXPECT_EQ(player.events->GetEvent(&code, &p1, &p2, testsupport::kPollMs), E_ABORT);
  EXPECT_EQ(ReadStamps(player.CurrentImage()).frame[0], kSeconds * kFps - 1);
  player.events->SetNotifyWindow(0, 0, 0);
  DestroyWindow(wnd);
}

TEST_F(Playback, AnotherRecordingReusesTheChain) {
  OpenScrambled();
  ASSERT_EQ(PausedAt(20000000).frame[0], FrameAt(20000000));
  ASSERT_EQ(player.control->Stop(), S_OK);
  // A smaller picture: the new size travels down the connected chain with the first frame.
  ASSERT_EQ(player.Open(U16(g_recordings->twoCameras())), S_OK);
  LONGLONG duration = 0;
  player.seeking->GetDuration(&duration);
  EXPECT_EQ(duration, 30000000);
  Stamp s = PausedAt(15000000);
  LONG w = 0, h = 0;
  ASSERT_EQ(player.windowless->GetNativeVideoSize(&w, &h, nullptr, nullptr), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(s.frame[0], FrameAt(15000000));
  EXPECT_EQ(s.frame[1], FrameAt(15000000));
  EXPECT_EQ(s.frame[2], -1);  // the lower half of a two-camera picture is black
  // And back to the larger one.
  ASSERT_EQ(player.control->Stop(), S_OK);
  ASSERT_EQ(player.Open(U16(g_recordings->scrambled())), S_OK);
  EXPECT_EQ(PausedAt(25000000).frame[3], FrameAt(25000000));
  ASSERT_EQ(player.windowless->GetNativeVideoSize(&w, &h, nullptr, nullptr), S_OK);
  EXPECT_EQ(w, 640);
}

TEST_F(Playback, DamagedRecordingsFailOrEndWithoutHanging) {
  ASSERT_TRUE(player.Build(nullptr));
  std::string bytes = testsupport::ReadFileBytes(g_recordings->scrambled());
  // Not a recording at all, and a missing file.
  std::string junk = registry.file("junk.asf");
  testsupport::WriteFileBytes(junk, std::string(5000, 'x'));
  IBaseFilter* f = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(player.graph->AddSourceFilter(U16(junk).c_str(), u"ASF Reader", &f), VFW_E_INVALID_FILE_FORMAT);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(player.graph->AddSourceFilter(U16(registry.file("none.asf")).c_str(), u"ASF Reader", &f),
            HRESULT_FROM_WIN32(2));
  std::string headerOnly = registry.file("header.asf");
  testsupport::WriteFileBytes(headerOnly, bytes.substr(0, 800));
  EXPECT_EQ(player.graph->AddSourceFilter(U16(headerOnly).c_str(), u"ASF Reader", &f), VFW_E_INVALID_FILE_FORMAT);

  // Cut in the middle, and with damaged packets: it plays what is there and ends.
  std::string cut = registry.file("cut.asf");
  testsupport::WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2 + 1234));
  std::string holes = registry.file("holes.asf");
  std::string damaged = bytes;
  for (size_t at = 5000; at < damaged.size(); at += 7919) damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
  testsupport::WriteFileBytes(holes, damaged);
  for (const std::string& file : {cut, holes}) {
    ASSERT_EQ(player.Open(U16(file)), S_OK) << file;
    ASSERT_EQ(player.Seek(kSeconds * 10000000LL - 5000000), S_OK);
    ASSERT_EQ(player.control->Run(), S_OK);
    long code = 0;
    EXPECT_EQ(player.events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK) << file;
    EXPECT_EQ(code, EC_COMPLETE);
    player.control->Stop();
  }
}

TEST_F(Playback, RecordingOfAnotherWriterPlays) {
  if (Shell("command -v ffmpeg") != 0) GTEST_SKIP() << "no ffmpeg program";
  std::string file = registry.file("other.asf");
  ASSERT_EQ(Shell("ffmpeg -y -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                  "-t 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 10 -bf 0 -c:a wmav2 -b:a 32k "
                  "-f asf -packet_size 3200 " +
                  file),
            0);
  ASSERT_TRUE(player.Build(nullptr));
  ASSERT_EQ(player.Open(U16(file)), S_OK);  // the seven links by pin name
  LONGLONG duration = 0;
  ASSERT_EQ(player.seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e6);
  ASSERT_EQ(player.Seek(12000000), S_OK);
  ASSERT_EQ(player.control->Pause(), S_OK);
  OAFilterState st;
  ASSERT_EQ(player.control->GetState(testsupport::kEventBoundMs, &st), S_OK);
  LONG w = 0, h = 0;
  ASSERT_EQ(player.windowless->GetNativeVideoSize(&w, &h, nullptr, nullptr), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_FALSE(player.CurrentImage().empty());
  ASSERT_EQ(player.control->Run(), S_OK);
  long code = 0;
  EXPECT_EQ(player.events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

// Stamped 320 x 240 pictures at kFps, written by the ffmpeg program as H.264
// in ASF with a key frame every 15 frames (its muxer adds a 3.1 s preroll and
// a simple index). False when the program fails.
bool WriteOtherWriterRecording(const std::string& path, int frames, const std::string& options) {
  const std::string raw = path + ".yuv";
  if (!framestamp::WriteStampedPictures(raw, 320, 240, frames)) return false;
  return Shell("ffmpeg -y -f rawvideo -pix_fmt yuv420p -s 320x240 -r " + std::to_string(kFps) + " -i " + raw +
               " -c:v libx264 -g 15 " + options + " -f asf " + path) == 0;
}

// The recording without its index: cut after the data object.
std::string WithoutIndex(const std::string& file, const std::string& copy) {
  std::string bytes = testsupport::ReadFileBytes(file);
  uint64_t headerSize = 0, dataSize = 0;
  std::memcpy(&headerSize, bytes.data() + 16, 8);
  std::memcpy(&dataSize, bytes.data() + headerSize + 16, 8);
  if (headerSize + dataSize >= bytes.size()) return {};  // no index written
  testsupport::WriteFileBytes(copy, bytes.substr(0, headerSize + dataSize));
  return copy;
}

// Seeks to every frame's time, and steps of 0.2 s on from the second key frame
// and back to the start: each shows the frame of its position.
TEST_F(Playback, RecordingOfAnotherWriterShowsEveryFrameAtItsTime) {
  if (Shell("command -v ffmpeg") != 0) GTEST_SKIP() << "no ffmpeg program";
  struct Row {
    const char* name;
    const char* options;
    int frames;
    bool index;
  } rows[] = {
      {"indexed", "-bf 0", 2 * kFps, true},
      {"no index", "-bf 0", 2 * kFps, false},
      // The program's own choice has B-frames (in closed groups): its ASF
      // writer then stamps each sample with its decoding time.
      {"B-frames", "", 4 * kFps, true},
      // Open groups: the key frames after the first are no IDR pictures, and
      // the B-frame that follows one in the file is shown before it.
      {"open GOP", "-bf 2 -x264-params open-gop=1", 4 * kFps, true},
      {"open GOP, no index", "-bf 2 -x264-params open-gop=1", 4 * kFps, false},
  };
  ASSERT_TRUE(player.Build(nullptr));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string file = registry.file("ffmpeg-" + std::to_string(&row - rows) + ".asf");
    ASSERT_TRUE(WriteOtherWriterRecording(file, row.frames, row.options));
    if (!row.index) {
      file = WithoutIndex(file, file + ".noindex.asf");
      ASSERT_FALSE(file.empty()) << "no index written";
    }
    ASSERT_EQ(player.Open(U16(file)), S_OK);
    // Cued the way the player cues a recording.
    ASSERT_EQ(player.Seek(0), S_OK);
    ASSERT_EQ(player.control->StopWhenReady(), S_OK);
    EXPECT_EQ(ReadStamps(player.CurrentImage()).frame[0], 0) << "cued";
    // Every frame at its time (whole milliseconds in the file, rounded either
    // way by the writer).
    for (int n = 0; n < row.frames; ++n) {
      const LONGLONG t = (n * 1000 + kFps - 1) / kFps * 10000LL;
      EXPECT_EQ(PausedAt(t).frame[0], n) << "t=" << t;
    }
    // Steps of 0.2 s the way the player steps, on from frame 14: the time the
    // second key frame has in a file stamped with decoding times.
    const LONGLONG at = (kFps - 1) * 1000 / kFps * 10000LL;
    EXPECT_EQ(PausedAt(at).frame[0], kFps - 1);
    for (LONGLONG next = at + 2000000; next < row.frames * 10000000LL / kFps; next += 2000000)
      EXPECT_EQ(PausedAt(next).frame[0], FrameAt(next)) << "step to t=" << next;
    // Steps of 0.2 s back to the start, and a position just after it.
    for (LONGLONG t = 12000000; t >= 0; t -= 2000000) EXPECT_EQ(PausedAt(t).frame[0], FrameAt(t)) << "t=" << t;
    EXPECT_EQ(PausedAt(1).frame[3], 0);
    player.control->Stop();
  }
}

TEST_F(Playback, RenderFileBuildsTheChainThroughTheDataDecoder) {
  // The enlarged window's way: only the data decoder is added, the rest is found.
  ComPtr<IGraphBuilder> g;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(g.Receive())),
            S_OK);
  ComPtr<IBaseFilter> dd;
  ASSERT_EQ(playergraph::AddFilterFromFriendlyName(g.Get(), dd.Receive(), u"Corvalener DataDecoder Infinite Pin Tee"),
            1);
  ASSERT_EQ(g->RenderFile(U16(g_recordings->scrambled()).c_str(), nullptr), S_OK);
  for (const char16_t* name : {u"ffdshow Video Decoder", u"ffdshow Audio Decoder", u"Video Mixing Renderer 9",
                               u"DirectSound Audio Renderer"}) {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(g->FindFilterByName(name, &f), S_OK) << rtl_detail::Utf16ToUtf8(name);
    if (f) f->Release();
  }
  auto video = playergraph::PinByName(dd.Get(), u"Input", PINDIR_INPUT);
  IPin* peer = nullptr;
  ASSERT_EQ(video->ConnectedTo(&peer), S_OK);
  peer->Release();
  auto window = Query<IVideoWindow>(g.Get(), IID_IVideoWindow);
  EXPECT_EQ(window->SetWindowPosition(0, 0, 640, 480), S_OK);
  auto seeking = Query<IMediaSeeking>(g.Get(), IID_IMediaSeeking);
  auto control = Query<IMediaControl>(g.Get(), IID_IMediaControl);
  LONGLONG t = 41000000;
  ASSERT_EQ(seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  OAFilterState st;
  ASSERT_EQ(control->GetState(testsupport::kEventBoundMs, &st), S_OK);
  auto basic = Query<IBasicVideo>(g.Get(), IID_IBasicVideo);
  long size = 0;
  ASSERT_EQ(basic->GetCurrentImage(&size, nullptr), S_OK);
  std::string dib(static_cast<size_t>(size), '\0');
  ASSERT_EQ(basic->GetCurrentImage(&size, reinterpret_cast<long*>(dib.data())), S_OK);
  EXPECT_EQ(ReadStamps(dib).frame[3], FrameAt(t));
  auto audio = Query<IBasicAudio>(g.Get(), IID_IBasicAudio);
  EXPECT_EQ(audio->put_Volume(-10000), S_OK);
  long v = 0;
  EXPECT_EQ(audio->get_Volume(&v), S_OK);
  EXPECT_EQ(v, -10000);
  control->Stop();
}

// The Qt audio output, when a sound device exists (scripts/with-null-sink starts a
// PulseAudio null sink for it); skipped otherwise.
TEST_F(Playback, SoundDeviceOutputKeepsTime) {
  static int argc = 1;
  static char name[] = "outside_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  if (QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "no sound device";
  ScopedEnv device{"CORVALEN_AUDIO", "device"};
  OpenScrambled();
  ASSERT_EQ(player.Seek(40000000), S_OK);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(player.control->Run(), S_OK);
  long code = 0;
  if (std::system("command -v pactl >/dev/null 2>&1") == 0) {
    // Looked for while the recording plays: its stream ends with it.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      return Shell("pactl list short sink-inputs | grep -q .") == 0 ||
             player.events->WaitForCompletion(testsupport::kPollMs, &code) == S_OK;
    })) << "the recording never ended";
    EXPECT_NE(code, EC_COMPLETE) << "no sound stream reached the device";
  }
  ASSERT_EQ(player.events->WaitForCompletion(testsupport::kEventBoundMs, &code), S_OK);
  auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
}

}  // namespace
