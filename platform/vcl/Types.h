// Points, sizes and rectangles of the forms layer. A rectangle's Right and Bottom
// lie just outside it: Rect(0, 0, 10, 10) is 10 pixels wide.
#pragma once

struct TPoint {
  int X = 0;
  int Y = 0;
  TPoint() = default;
  TPoint(int x, int y) : X(x), Y(y) {}
  friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

struct TSize {
  int cx = 0;
  int cy = 0;
  TSize() = default;
  TSize(int w, int h) : cx(w), cy(h) {}
  friend bool operator==(const TSize& a, const TSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TRect() = default;
  TRect(int left, int top, int right, int bottom) : Left(left), Top(top), Right(right), Bottom(bottom) {}
  TRect(const TPoint& topLeft, const TPoint& bottomRight)
      : Left(topLeft.X), Top(topLeft.Y), Right(bottomRight.X), Bottom(bottomRight.Y) {}

  // Right and Bottom lie outside, so Rect(2, 3, 12, 8) is 10 wide and 5 high; a reversed rectangle
  // gives a negative width or height.
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // Zero or negative width or height makes a rectangle empty: Rect(5, 5, 5, 9) is empty.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // The left and top edges are inside, the right and bottom are not: Rect(0, 0, 10, 10) holds (9,
  // 9) but not (10, 0).
  bool Contains(const TPoint& p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  friend bool operator==(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
};

inline TPoint Point(int x, int y) { return TPoint(x, y); }
inline TRect Rect(int left, int top, int right, int bottom) { return TRect(left, top, right, bottom); }
// Bounds adds the width and height to the corner: Bounds(10, 20, 30, 40) gives Rect(10, 20, 40,
// 60).
inline TRect Bounds(int left, int top, int width, int height) { return TRect(left, top, left + width, top + height); }
