/*
 * Draws the radar chart onto a canvas in one pass and returns where its dots, axis ends and labels
 * fell. StyleFor picks margins, fonts and label offsets for screen or print and for the layout.
 * DrawRadarChart fills the picture white, draws each axis with its ring ticks, value dot and
 * labels, then the dotted rings and the value outline. Its position is kept in RadarDrawState,
 * whose reference members write straight into the caller's integers although the struct is passed
 * as const. OverlayRadarChart uses the returned dots to fill the value shape on a separate bitmap
 * laid over the chart.
 */
#include "reports/DiagnosisChart.h"

#include <cmath>

#include <rtl/SysUtils.h>

#include "reports/DiagnosisScores.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// A plain cast: 75.5 becomes 75 and -0.5 becomes 0.
int Trunc(double v) { return static_cast<int>(v); }  // toward zero

double Rad(double degrees) { return degrees * Pi / 180.0; }

// The angle of axis i: 90, 30, -30, -90, -150, -210 degrees with a step of 60.
double AxisAngle(int i, int step) { return Rad(90.0 - static_cast<double>(step) * i); }

struct Style {
  int margin;           // ring step := ((height div 2) - margin) div 5
  int font, labelFont;  // point sizes
  TPoint ringLabel;     // ring label offset from (cx, cy - r)
  TPoint valueLabel[6];
  int right;         // axis label x offset on the right
  int leftBelow[3];  // by LayoutIndex 0, 1, 2
  int leftAbove[3];
  TPoint bottom, top;  // centre axis label offsets
};

Style StyleFor(ChartScale scale, int layoutIndex) {
  // Only the print style looks at small; on screen, layout 2 draws like the others.
  const bool small = layoutIndex == 2;
  if (scale == ChartScale::Screen)
    return Style{20,
                 7,
                 8,
                 TPoint(6, -5),
                 {TPoint(-20, 0), TPoint(7, -18), TPoint(7, -18), TPoint(1, -20), TPoint(-25, -20), TPoint(-10, -20)},
                 6,
                 {-140, -122, -100},
                 {-115, -105, -80},
                 TPoint(-18, 0),
                 TPoint(-18, -21)};
  return Style{60,
               21,
               24,
               TPoint(18, -15),
               {TPoint(-60, -5), TPoint(21, -54), TPoint(21, -54), small ? TPoint(3, -37) : TPoint(3, -57),
                small ? TPoint(-65, -45) : TPoint(-95, -45), small ? TPoint(-30, -65) : TPoint(-50, -65)},
               18,
               {-380, -360, -300},
               {-320, -300, -240},
               TPoint(-54, -5),
               TPoint(-54, -64)};
}

// Applied to both the drawn position and the printed figure, so 130 is drawn and labelled as 100.
int Clamp(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// The figures in the fixed-pitch gothic, whose narrow figures keep a value's
// label clear of its dot and the axis beside it; the category names in the
// proportional one, which keeps the long names on the left clear of theirs.
const char16_t* const FigureFace = u"ＭＳ ゴシック";
const char16_t* const NameFace = u"ＭＳ Ｐゴシック";

}  // namespace

RadarPoints DrawRadarChart(TCanvas* c, int width, int height, const int values[6], ChartScale scale, int layoutIndex) {
  int axis = 0, ring = 0, ringStep = 0, angleStep = RadarAngleStep;
  // Without a caller's state, the drawing keeps its position in these locals, with the angle step
  // starting at RadarAngleStep.
  return DrawRadarChart(c, width, height, values, scale, layoutIndex, RadarDrawState{axis, ring, ringStep, angleStep});
}

RadarPoints DrawRadarChart(TCanvas* c, int width, int height, const int values[6], ChartScale scale, int layoutIndex,
                           const RadarDrawState& state) {
  const Style st = StyleFor(scale, layoutIndex);
  // Any layout index other than 1 or 2 picks the left offsets of index 0.
  const int layout = layoutIndex == 1 || layoutIndex == 2 ? layoutIndex : 0;
  const int cx = width / 2, cy = height / 2;
  // Five rings fit between the centre and the margin: a 256-high screen chart gives (128 - 20) / 5
  // = 21 pixels.
  state.RingStep = ((height / 2) - st.margin) / 5;
  const int s = state.RingStep;
  const int angleStep = state.AngleStep;
  RadarPoints pts;

  c->Brush->Color = clWhite;
  c->Brush->Style = bsSolid;
  c->FillRect(TRect(0, 0, width, height));
  c->Pen->Color = clBlack;
  c->Pen->Style = psSolid;
  c->Pen->Width = 1;
  c->Brush->Color = clBlack;
  c->Font->Name = FigureFace;
  c->Font->Size = st.font;
  c->Font->Color = clBlack;

  for (state.Axis = 0; state.Axis < 6; ++state.Axis) {
    const int i = state.Axis;
    const double a = AxisAngle(i, angleStep);
    // In screen coordinates the tick runs at right angles to its axis, 4 pixels to each side of
    // the ring point.
    const double tickAngle = Rad(static_cast<double>(angleStep) * i);
    for (state.Ring = 0; state.Ring < 5; ++state.Ring) {
      const int j = state.Ring;
      const double r = (5 - j) * s;
      // The ring figures 100, 80, .. 20 are written only once, beside the first axis.
      if (i == 0) {
        c->Brush->Color = clWhite;
        c->TextOut(cx + st.ringLabel.X, cy + st.ringLabel.Y - Trunc(r), Format(u"%d", (5 - j) * 20));
        c->Brush->Color = clBlack;
      }
      const double px = cx + r * std::cos(a), py = cy - r * std::sin(a);
      c->MoveTo(Trunc(px - 4 * std::cos(tickAngle)), Trunc(py - 4 * std::sin(tickAngle)));
      c->LineTo(Trunc(px + 4 * std::cos(tickAngle)), Trunc(py + 4 * std::sin(tickAngle)));
    }
    const int v = Clamp(values[i]);
    // With ring step 21 and value 50, the dot lies 52.5 pixels out; on axis 0 of a 386 x 256 chart
    // that is (193, 75).
    const TPoint p(Trunc(std::cos(a) * s * v * 5 / 100 + cx), Trunc(std::sin(a) * s * v * 5 / -100 + cy));
    pts.Value[i] = p;

    c->Brush->Color = clWhite;
    c->Font->Color = clBlue;
    pts.ValueLabel[i] = TPoint(p.X + st.valueLabel[i].X, p.Y + st.valueLabel[i].Y);
    c->TextOut(pts.ValueLabel[i].X, pts.ValueLabel[i].Y, Format(u"%d", v));
    c->Font->Color = clBlack;
    c->Brush->Color = clBlack;

    // An 8 x 8 box from (x - 3, y - 3), so the dot's centre sits one pixel right of and below the
    // point.
    c->Ellipse(p.X - 3, p.Y - 3, p.X + 5, p.Y + 5);

    // The axis ends on the outermost ring, five ring steps from the centre.
    const double ex = cx + 5.0 * s * std::cos(a), ey = cy - 5.0 * s * std::sin(a);
    pts.AxisEnd[i] = TPoint(Trunc(ex), Trunc(ey));
    c->MoveTo(cx, cy);
    c->LineTo(pts.AxisEnd[i].X, pts.AxisEnd[i].Y);

    // The label's place by where the axis ends: axis 0 top centre, 1 and 2
    // right, 3 bottom centre, 4 left below, 5 left above.
    TPoint at;
    switch (i) {
      case 0: at = TPoint(Trunc(ex + st.top.X), Trunc(ey + st.top.Y)); break;
      case 1:
      case 2: at = TPoint(Trunc(ex + st.right), Trunc(ey)); break;
      case 3: at = TPoint(Trunc(ex + st.bottom.X), Trunc(ey + st.bottom.Y)); break;
      case 4: at = TPoint(Trunc(ex + st.leftBelow[layout]), Trunc(ey)); break;
      default: at = TPoint(Trunc(ex + st.leftAbove[layout]), Trunc(ey)); break;
    }
    if (at.X < 0) at.X = 0;  // a long label on the left stays on the picture
    pts.AxisLabel[i] = at;
    c->Brush->Color = clWhite;
    // The category name uses the proportional face and label size; the figure face and size are
    // put back for the next axis's figures.
    c->Font->Name = NameFace;
    c->Font->Size = st.labelFont;
    c->TextOut(at.X, at.Y, diagnosis::Categories[i].AxisLabel);
    c->Brush->Color = clBlack;
    c->Font->Name = FigureFace;
    c->Font->Size = st.font;
  }

  // Dotted rings, each a hexagon drawn from axis 0 round to axis 0 again through k % 6.
  c->Pen->Style = psDot;
  c->Brush->Color = clWhite;
  for (state.Ring = 1; state.Ring <= 5; ++state.Ring) {
    const int r = state.Ring;
    auto ring = [&](int k) {
      const double a = AxisAngle(k, angleStep);
      // r * s * 100 / 100 is simply r ring steps from the centre.
      return TPoint(Trunc(std::cos(a) * r * s * 100 / 100 + cx), Trunc(std::sin(a) * r * s * 100 / -100 + cy));
    };
    c->MoveTo(ring(0).X, ring(0).Y);
    for (int k = 1; k <= 6; ++k) c->LineTo(ring(k % 6).X, ring(k % 6).Y);
  }
  c->Pen->Style = psSolid;
  // The value outline, solid again, closes back on axis 0's dot.
  c->MoveTo(pts.Value[0].X, pts.Value[0].Y);
  for (int k = 1; k <= 6; ++k) c->LineTo(pts.Value[k % 6].X, pts.Value[k % 6].Y);

  return pts;
}

void OverlayRadarChart(TCanvas* canvas, const RadarPoints& points, TBitmap* overlay) {
  TCanvas* o = overlay->Canvas;
  o->Brush->Color = clBlue;
  o->Brush->Style = bsSolid;
  // Filled from the value dots only; the overlay bitmap's own size decides how much of the chart
  // the draw at (0, 0) covers.
  o->Polygon(points.Value, 5);
  canvas->Draw(0, 0, overlay);
}
