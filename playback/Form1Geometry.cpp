// The enlarged window's geometry: proportions while resizing, size limits, the
// filled screen, the maximised place and the video window per display mode.
#include <cmath>

#include <vcl/Controls.h>

#include "playback/Form1.h"

namespace form1geometry {

namespace {

// Width over height of the client: 8:3 for the two-camera picture, else 4:3.
int WidthParts(int mode) { return mode == 2 ? 8 : 4; }
int MinHeight(int mode) { return mode == 2 ? 80 : 126; }
constexpr int MinWidth = 86;
// The smallest height from which a drag of the top-left corner keeps the
// proportions.
constexpr int TopLeftMinHeight = 87;

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// The window height h (frame included) as a full width at the proportions.
int WidthForHeight(int h, int mode) {
  return mode == 2 ? Trunc((h - FrameHeight) * 2.6667 + FrameWidth) : Trunc((h - FrameHeight) * 1.3333 + FrameWidth);
}
int HeightForWidth(int w, int mode) {
  return mode == 2 ? Trunc((w - FrameWidth) * 0.375 + FrameHeight) : Trunc((w - FrameWidth) * 0.75 + FrameHeight);
}
// The screen (or a height) is narrower than the proportions.
bool HeightBound(int height, int screenWidth, int mode) {
  return mode == 2 ? height * 8 < screenWidth * 3 : height * 4 < screenWidth * 3;
}

}  // namespace

RECT Sizing(RECT r, WPARAM edge, int mode) {
  const int k = WidthParts(mode);
  switch (edge) {
    case WMSZ_TOP:
    case WMSZ_TOPRIGHT:
    case WMSZ_BOTTOM:
    case WMSZ_BOTTOMRIGHT: r.right = r.left + ((r.bottom - r.top - FrameHeight) * k) / 3 + FrameWidth; break;
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
    case WMSZ_BOTTOMLEFT: r.bottom = r.top + ((r.right - r.left) * 3 - 48) / k + FrameHeight; break;
    case WMSZ_TOPLEFT:
      if (r.bottom - r.top >= TopLeftMinHeight)
        r.left = r.right - ((r.bottom - r.top - FrameHeight) * k) / 3 - FrameWidth;
      break;
    default: break;
  }
  return r;
}

POINT MinTrackSize(int mode) {
  POINT p;
  p.x = MinWidth;
  p.y = MinHeight(mode);
  return p;
}

POINT MaxTrackSize(int sw, int sh, int mode) {
  POINT p;
  if (HeightBound(sh, sw, mode)) {
    p.x = WidthForHeight(sh, mode);
    p.y = sh;
  } else {
    p.x = sw;
    p.y = HeightForWidth(sw, mode);
  }
  return p;
}

TRect FilledBounds(int sw, int sh, int wah, int mode) {
  if (HeightBound(wah, sw, mode)) {
    const int w = WidthForHeight(wah, mode);
    return Bounds((sw - w) / 2, 0, w, wah);
  }
  const int h = HeightForWidth(sw, mode);
  return Bounds(0, (sh - h) / 2, sw, h);
}

TRect MaximizedBounds(int sw, int sh, int wah, int mode) {
  if (mode == 2) {
    if (HeightBound(sh, sw, mode)) {
      const int w = WidthForHeight(sh, mode);
      return Bounds((sw - w) / 2, 0, w, sh);
    }
  } else if (HeightBound(sh, sw, mode)) {
    // The work area's height with the frame's border below it.
    const int w = WidthForHeight(wah, mode);
    return Bounds((sw - w) / 2, 0, w, wah + 8);
  }
  const int h = HeightForWidth(sw, mode);
  return Bounds(0, (sh - h) / 2, sw, h);
}

TRect VideoPlace(int w, int h, int mode) {
  switch (mode) {
    case 2: return Bounds(0, 0, w, 2 * h);
    case 11: return Bounds(0, 0, 2 * w, 2 * h);
    case 12: return Bounds(-w, 0, 2 * w, 2 * h);
    case 13: return Bounds(0, -h, 2 * w, 2 * h);
    case 14: return Bounds(-w, -h, 2 * w, 2 * h);
    default: return Bounds(0, 0, w, h);
  }
}

}  // namespace form1geometry
