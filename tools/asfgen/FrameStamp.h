// The frame stamp that the recording synthesizer draws into every camera picture,
// and the reader that gets it back from a decoded picture.
//
// A recorder frame is a mosaic of camera pictures: four cameras in a 2 x 2 grid
// (1 upper left, 2 upper right, 3 lower left, 4 lower right); two cameras side by
// side in the upper half (the lower half stays black). Each camera's quarter of
// the frame (W/2 x H/2) holds a black box with white glyphs of a 5 x 7 cell font:
//
//   cell size s = max(1, min(quarter width / 40, quarter height / 24)) pixels;
//   box: cells x 1..38, y 1..20 of the quarter (black: Y 16, U and V 128);
//   camera number: one glyph at cell (2, 2);
//   frame number: six zero-padded digits at cells (2 + 6j, 12), j = 0..5,
//   the frame's index in the recording, counted from 0 (modulo 1,000,000).
//
// A glyph cell is white (Y 235). The reader averages the middle of each cell and
// matches the 35 cells against the ten digits, so it survives lossy coding and
// colour conversion. 640 x 480 frames give 8-pixel cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace framestamp {

inline constexpr int kFrameDigits = 6;
inline constexpr std::uint8_t kDark = 16;
inline constexpr std::uint8_t kLight = 235;

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The quarter of a width x height frame that shows camera 1..4.
inline Rect CameraRect(int width, int height, int camera) {
  const int qw = width / 2;
  const int qh = height / 2;
  const int i = camera - 1;
  return Rect{(i % 2) * qw, (i / 2) * qh, qw, qh};
}

inline int CellSize(const Rect& q) { return std::max(1, std::min(q.w / 40, q.h / 24)); }

// Rows of the digits 0..9, five bits per row, the leftmost cell in bit 4.
inline constexpr std::uint8_t kGlyphs[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};

namespace detail {

inline void FillCells(std::uint8_t* plane, int stride, int x, int y, int w, int h, std::uint8_t value) {
  for (int r = 0; r < h; ++r)
    std::fill(plane + static_cast<long>(y + r) * stride + x, plane + static_cast<long>(y + r) * stride + x + w, value);
}

inline void DrawGlyph(std::uint8_t* yPlane, int stride, const Rect& q, int s, int cellX, int cellY, int digit) {
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      if (kGlyphs[digit][row] & (0x10 >> col))
        FillCells(yPlane, stride, q.x + (cellX + col) * s, q.y + (cellY + row) * s, s, s, kLight);
}

// Luma of one pixel: a plane byte, or the mean of the colour bytes of a packed pixel.
struct PlaneLuma {
  const std::uint8_t* data;
  long stride;
  int operator()(int x, int y) const { return data[y * stride + x]; }
};
struct PackedLuma {
  const std::uint8_t* data;
  long stride;
  int bytesPerPixel;
  int operator()(int x, int y) const {
    const std::uint8_t* p = data + y * stride + static_cast<long>(x) * bytesPerPixel;
    return (p[0] + p[1] + p[2]) / 3;
  }
};

template <class Luma>
int ReadGlyph(const Luma& luma, const Rect& q, int s, int cellX, int cellY) {
  const int lo = s / 4;
  const int hi = std::max(lo + 1, s - s / 4);
  std::uint8_t bits[7] = {};
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col) {
      const int x0 = q.x + (cellX + col) * s;
      const int y0 = q.y + (cellY + row) * s;
      int sum = 0, n = 0;
      for (int y = y0 + lo; y < y0 + hi; ++y)
        for (int x = x0 + lo; x < x0 + hi; ++x) {
          sum += luma(x, y);
          ++n;
        }
      if (sum >= n * ((kDark + kLight) / 2)) bits[row] |= static_cast<std::uint8_t>(0x10 >> col);
    }
  int best = -1, bestMiss = 36, secondMiss = 36;
  for (int d = 0; d < 10; ++d) {
    int miss = 0;
    for (int row = 0; row < 7; ++row) miss += __builtin_popcount(static_cast<unsigned>(bits[row] ^ kGlyphs[d][row]));
    if (miss < bestMiss) {
      secondMiss = bestMiss;
      bestMiss = miss;
      best = d;
    } else if (miss < secondMiss) {
      secondMiss = miss;
    }
  }
  return (bestMiss <= 4 && secondMiss > bestMiss) ? best : -1;
}

template <class Luma>
bool Fits(const Luma&, int width, int height, int camera) {
  if (camera < 1 || camera > 4 || width < 80 || height < 48) return false;
  const Rect q = CameraRect(width, height, camera);
  const int s = CellSize(q);
  return 39 * s <= q.w && 21 * s <= q.h;
}

template <class Luma>
int ReadNumber(const Luma& luma, int width, int height, int camera) {
  if (!Fits(luma, width, height, camera)) return -1;
  const Rect q = CameraRect(width, height, camera);
  const int s = CellSize(q);
  int value = 0;
  for (int j = 0; j < kFrameDigits; ++j) {
    const int d = ReadGlyph(luma, q, s, 2 + 6 * j, 12);
    if (d < 0) return -1;
    value = value * 10 + d;
  }
  return value;
}

template <class Luma>
int ReadCamera(const Luma& luma, int width, int height, int camera) {
  if (!Fits(luma, width, height, camera)) return -1;
  const Rect q = CameraRect(width, height, camera);
  return ReadGlyph(luma, q, CellSize(q), 2, 2);
}

}  // namespace detail

// Draws camera `camera`'s stamp for frame `frame` into a YUV 4:2:0 picture
// (chroma planes of (width + 1) / 2 x (height + 1) / 2; pass null to skip them).
inline void DrawStamp(std::uint8_t* yPlane, int yStride, std::uint8_t* uPlane, std::uint8_t* vPlane, int cStride,
                      int width, int height, int camera, int frame) {
  const Rect q = CameraRect(width, height, camera);
  const int s = CellSize(q);
  detail::FillCells(yPlane, yStride, q.x + s, q.y + s, 38 * s, 20 * s, kDark);
  if (uPlane && vPlane) {
    const int cx = (q.x + s) / 2, cy = (q.y + s) / 2;
    const int cw = (q.x + 39 * s + 1) / 2 - cx, ch = (q.y + 21 * s + 1) / 2 - cy;
    detail::FillCells(uPlane, cStride, cx, cy, cw, ch, 128);
    detail::FillCells(vPlane, cStride, cx, cy, cw, ch, 128);
  }
  detail::DrawGlyph(yPlane, yStride, q, s, 2, 2, camera % 10);
  int n = frame % 1000000;
  if (n < 0) n += 1000000;
  for (int j = kFrameDigits - 1; j >= 0; --j) {
    detail::DrawGlyph(yPlane, yStride, q, s, 2 + 6 * j, 12, n % 10);
    n /= 10;
  }
}

// Reads the frame number of camera 1..4 from a luma plane (one byte per pixel,
// top row first; a negative stride walks a bottom-up picture from its top row).
// Returns -1 when no stamp can be read there.
inline int ReadFrameNumber(const std::uint8_t* yPlane, int stride, int width, int height, int camera) {
  return detail::ReadNumber(detail::PlaneLuma{yPlane, stride}, width, height, camera);
}

// The same from packed RGB/BGR pixels of 3 or 4 bytes (the mean of the first
// three bytes is taken as the brightness).
inline int ReadFrameNumberPacked(const std::uint8_t* pixels, int stride, int bytesPerPixel, int width, int height,
                                 int camera) {
  return detail::ReadNumber(detail::PackedLuma{pixels, stride, bytesPerPixel}, width, height, camera);
}

// The camera digit of camera 1..4's stamp, or -1.
inline int ReadCameraNumber(const std::uint8_t* yPlane, int stride, int width, int height, int camera) {
  return detail::ReadCamera(detail::PlaneLuma{yPlane, stride}, width, height, camera);
}

// The `frames` raw YUV 4:2:0 pictures (planar, Y then U then V; even width
// and height) with the four cameras' stamps on a grey that changes from frame
// to frame, handed one after another to take(bytes, size) while it answers
// true: the input another writer (the ffmpeg program) encodes into a recording
// whose pictures can be read back. False when take refused one.
template <class Take>
bool ForEachStampedPicture(int width, int height, int frames, Take take) {
  std::vector<std::uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2);
  std::uint8_t* y = picture.data();
  std::uint8_t* u = y + static_cast<size_t>(width) * height;
  std::uint8_t* v = u + static_cast<size_t>(width) * height / 4;
  for (int n = 0; n < frames; ++n) {
    std::fill(y, u, static_cast<std::uint8_t>(60 + n % 100));
    std::fill(u, picture.data() + picture.size(), 128);
    for (int c = 1; c <= 4; ++c) DrawStamp(y, width, u, v, width / 2, width, height, c, n);
    if (!take(static_cast<const std::uint8_t*>(picture.data()), picture.size())) return false;
  }
  return true;
}

// Writes those pictures into a file. False when it cannot be written.
inline bool WriteStampedPictures(const std::string& path, int width, int height, int frames) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return ForEachStampedPicture(width, height, frames, [&](const std::uint8_t* bytes, size_t size) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  });
}

}  // namespace framestamp
