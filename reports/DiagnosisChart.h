// The driving diagnosis's radar chart: six axes (the categories in chart order,
// diagnosis::Categories), five dotted rings for 20 to 100 points, the value of
// each axis as a labelled dot and a blue polygon through the dots drawn on the
// overlay picture, which is then laid over the chart at (0, 0).
//
//   TBitmap* bg = ...;  // "<app>/bg1.png", loaded
//   RadarPoints p = DrawRadarChart(image->Canvas, 386, 256, values, ChartScale::Screen, LayoutIndex);
//   OverlayRadarChart(image->Canvas, p, bg);
//
// Values are clamped to 0..100 for drawing only. Coordinates are computed with
// floats and truncated toward zero. The print copy (ChartScale::Print) is drawn
// on a bitmap of three times the screen chart's size with three times the
// margins, fonts and label offsets; dots and ticks keep their pixel sizes. An
// axis label that would start left of the picture starts at its left edge.
// Figures are in the fixed-pitch Japanese gothic, whose narrow figures keep a
// value's label clear of its dot; the category names in the proportional one.
#pragma once

#include <vcl/Graphics.h>
#include <vcl/Types.h>

enum class ChartScale { Screen, Print };

struct RadarPoints {
  TPoint Value[6];  // the value dots
  TPoint AxisEnd[6];
  TPoint AxisLabel[6];
  TPoint ValueLabel[6];
};

// The angle between neighbouring axes, in degrees.
constexpr int RadarAngleStep = 60;

// Where a drawing stands, kept by a caller that holds it in its own fields: the
// axis and the ring being drawn, the ring step of the chart in pixels (set by
// the drawing) and the angle between neighbouring axes (read by it).
struct RadarDrawState {
  int& Axis;
  int& Ring;
  int& RingStep;
  int& AngleStep;
};

RadarPoints DrawRadarChart(TCanvas* canvas, int width, int height, const int values[6], ChartScale scale,
                           int layoutIndex, const RadarDrawState& state);
RadarPoints DrawRadarChart(TCanvas* canvas, int width, int height, const int values[6], ChartScale scale,
                           int layoutIndex);
// The overlay step: the value polygon filled blue on the overlay picture, which
// is then drawn over the chart at (0, 0).
void OverlayRadarChart(TCanvas* canvas, const RadarPoints& points, TBitmap* overlay);
