// Display modes and stills on a recording whose cameras are one solid colour
// each (red, green, blue, yellow): the part of the frame each mode puts on the
// screen, and the still cut to the mode as a JPEG of quality 100.
#include <cstdlib>

#include <rtl/Classes.h>
#include <vcl/Graphics.h>
#include <vcl/Screenshot.h>

#include "PlayerFixture.h"
#include "app/MainForm.h"

namespace playertest {
namespace {

// Camera colours as R, G, B (what the decoder gives back for asfgen's solid YUV).
struct Rgb {
  int r, g, b;
};
constexpr Rgb kCamera[5] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// The camera whose colour px is nearest (0 when none is near).
int CameraOf(Rgb px) {
  for (int c = 1; c <= 4; ++c) {
    const Rgb k = kCamera[c];
    if (std::abs(px.r - k.r) < 60 && std::abs(px.g - k.g) < 60 && std::abs(px.b - k.b) < 60) return c;
  }
  return 0;
}

class PlayerDisplay : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    solid_ = SharedRecording("solid4.asf", 3, "--solid");
    ASSERT_FALSE(solid_.empty());
    StartPlayer();
    player->FormCreate(nullptr);
    ASSERT_GE(player->PrepareMedia(UnicodeString(solid_)), 0);
    // Away from the stamps: a frame whose stamp digits do not matter.
    player->HandleTrackbar(10000000);
    Settle();
  }
  // The camera shown at a point of Panel9 (fractions of its size).
  int CameraOnScreen(double fx, double fy) {
    TBitmap shot;
    CaptureControl(player->Panel9, &shot);
    BmpPixels px(shot);
    return CameraOf(px.At(static_cast<int>(fx * px.width), static_cast<int>(fy * px.height)));
  }

  // A picture's pixels through its BMP form.
  struct BmpPixels {
    explicit BmpPixels(TGraphic& g) {
      TMemoryStream s;
      TBitmap bmp;
      bmp.Assign(&g);
      bmp.PixelFormat = pf24bit;
      bmp.SaveToStream(&s);
      bytes.assign(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
      auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
      };
      offset = u32(10);
      width = static_cast<int>(u32(18));
      height = static_cast<int>(u32(22));
      bpp = static_cast<uint8_t>(bytes[28]) / 8;
      stride = (width * bpp + 3) / 4 * 4;
    }
    Rgb At(int x, int y) const {
      const size_t at = offset + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * bpp;
      return {static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
              static_cast<uint8_t>(bytes[at])};
    }
    std::string bytes;
    size_t offset = 0;
    int width = 0, height = 0, bpp = 3, stride = 0;
  };

  std::string solid_;
};

TEST_F(PlayerDisplay, EachModeShowsItsCameras) {
  struct Case {
    int mode;
    double fx, fy;
    int camera;
  } cases[] = {
      // Points below each camera's frame stamp.
      {4, 0.25, 0.95, 3}, {4, 0.75, 0.95, 4}, {4, 0.25, 0.45, 1}, {4, 0.75, 0.45, 2},
      {2, 0.25, 0.9, 1},  {2, 0.75, 0.9, 2},  // the upper half of the frame in a band
      {11, 0.5, 0.9, 1},  {12, 0.5, 0.9, 2},  {13, 0.5, 0.9, 3},  {14, 0.5, 0.9, 4},
  };
  for (const Case& c : cases) {
    player->ShowChanel(c.mode);
    player->PaintVideo();
    EXPECT_EQ(DisplayMode, c.mode);
    int camera = -1;
    vcl_test::ProcessUntil(
        [&] {
          camera = CameraOnScreen(c.fx, c.fy);
          return camera == c.camera;
        },
        testsupport::kEventBoundMs);
    EXPECT_EQ(camera, c.camera) << "mode " << c.mode << " at " << c.fx << "," << c.fy;
  }
}

TEST_F(PlayerDisplay, ModeRectanglesFollowTheVideoArea) {
  player->FVideoWidth = 630;
  player->FVideoHeight = 480;
  struct Case {
    int mode;
    RECT dest;
    int panelTop, panelHeight;
  } cases[] = {
      {2, {0, 0, 630, 480}, 120, 236},   {4, {0, 0, 630, 480}, 2, 476},      {11, {0, 0, 1260, 969}, 2, 476},
      {12, {-630, 0, 630, 969}, 2, 476}, {13, {0, -480, 1260, 480}, 2, 476}, {14, {-630, -480, 630, 480}, 2, 476},
  };
  for (const Case& c : cases) {
    player->ShowChanel(c.mode);
    RECT src, dst;
    ASSERT_EQ(player->FWindowlessControl->GetVideoPosition(&src, &dst), S_OK);
    EXPECT_EQ(dst.left, c.dest.left) << c.mode;
    EXPECT_EQ(dst.top, c.dest.top) << c.mode;
    EXPECT_EQ(dst.right, c.dest.right) << c.mode;
    EXPECT_EQ(dst.bottom, c.dest.bottom) << c.mode;
    EXPECT_EQ(player->Panel9->Left, 2);
    EXPECT_EQ(player->Panel9->Width, 626);
    EXPECT_EQ(player->Panel9->Top, c.panelTop) << c.mode;
    EXPECT_EQ(player->Panel9->Height, c.panelHeight) << c.mode;
  }
}

// The quantisation tables of a JPEG file: all ones at quality 100.
bool QualityHundred(const std::string& jpeg) {
  bool any = false;
  for (size_t i = 2; i + 4 < jpeg.size();) {
    if (static_cast<uint8_t>(jpeg[i]) != 0xFF) return false;
    const uint8_t marker = static_cast<uint8_t>(jpeg[i + 1]);
    const size_t length = static_cast<uint8_t>(jpeg[i + 2]) << 8 | static_cast<uint8_t>(jpeg[i + 3]);
    if (marker == 0xDA) break;  // start of scan
    if (marker == 0xDB) {
      for (size_t at = i + 4; at < i + 2 + length;) {
        const bool wide = (static_cast<uint8_t>(jpeg[at]) >> 4) != 0;
        ++at;
        for (int k = 0; k < 64; ++k) {
          int q = wide ? (static_cast<uint8_t>(jpeg[at]) << 8 | static_cast<uint8_t>(jpeg[at + 1]))
                       : static_cast<uint8_t>(jpeg[at]);
          at += wide ? 2 : 1;
          if (q != 1) return false;
        }
        any = true;
      }
    }
    i += 2 + length;
  }
  return any;
}

TEST_F(PlayerDisplay, StillsAreTheModesPartAtNativeSizeAndQuality100) {
  // Cameras at the still's left and right edge, below the stamps: the whole
  // frame in mode 4 (cameras 3 and 4 below), its upper half in mode 2, one
  // camera filling the still in modes 11 to 14.
  struct Case {
    int mode;
    int width, height;
    double fy;
    int left, right;
  } cases[] = {
      {4, 640, 480, 0.95, 3, 4}, {2, 640, 240, 0.9, 1, 2},  {11, 640, 480, 0.9, 1, 1},
      {12, 640, 480, 0.9, 2, 2}, {13, 640, 480, 0.9, 3, 3}, {14, 640, 480, 0.9, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    player->ShowChanel(c.mode);
    const std::string path = File("still" + std::to_string(c.mode) + ".jpg");
    testsupport::WriteFileBytes(path, "an older file");
    ASSERT_TRUE(player->SaveBMP(UnicodeString(path)));
    const std::string bytes = testsupport::ReadFileBytes(path);
    EXPECT_TRUE(QualityHundred(bytes));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(UnicodeString(path));
    EXPECT_EQ(jpeg.Width, c.width);
    EXPECT_EQ(jpeg.Height, c.height);
    BmpPixels px(jpeg);
    const int y = static_cast<int>(c.fy * px.height);
    EXPECT_EQ(CameraOf(px.At(px.width / 10, y)), c.left);
    EXPECT_EQ(CameraOf(px.At(px.width * 9 / 10, y)), c.right);
  }
}

TEST_F(PlayerDisplay, AStillIntoAFolderThatCannotBeWrittenFails) {
  EXPECT_FALSE(player->SaveBMP(UnicodeString(File("no such folder/still.jpg"))));
}

}  // namespace
}  // namespace playertest
