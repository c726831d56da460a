// Draws the program's button and background pictures as JPEG files.
//
//   picturegen <output folder>
//   picturegen --chart <output folder>
//
// Writes BTN_A_1..12, BTN_B_1..12 (transport and zoom buttons, released and
// pressed), JPG_BASE0..2 (main window background per screen-size class) and
// GF_BTN_A_1..6, GF_BTN_B_1..6 (chart zoom buttons), each as <name>.jpg.
// With --chart: the driving diagnosis's chart backgrounds bg1.png (386 x 256,
// the window) and bg2.png (three times that, the print-out), transparent but
// for a frame, laid over the drawn radar chart.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

const QColor kCream(255, 251, 240);
const QColor kSilver(192, 192, 192);
const QColor kFrame(70, 86, 104);
const QColor kFrameLight(112, 132, 156);
// A font family name. Qt's font matching substitutes another family when this one is not
// installed.
const char* kGothic = "IPAPGothic";

// Counts failed JPEG writes. Main keeps writing the remaining pictures and only turns this count
// into exit code 1 at the end.
int g_failures = 0;

// Writes folder/name.jpg at the given JPEG quality. On failure it prints the path and counts the
// failure instead of stopping.
void Save(const QImage& image, const QString& folder, const QString& name, int quality) {
  QString path = folder + "/" + name + ".jpg";
  if (!image.save(path, "JPG", quality)) {
    std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(path));
    ++g_failures;
  }
}

QFont Font(int pixels, bool bold) {
  QFont f(kGothic);
  // The size is clamped to at least 1 pixel, because a size computed from a small button could
  // round to 0, and Qt ignores sizes below 1.
  f.setPixelSize(pixels < 1 ? 1 : pixels);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// ---------------------------------------------------------------------------
// Transport and zoom buttons (Tags 1..12), drawn at the size of the largest
// layout; the window stretches them to the smaller ones.

struct ButtonSpec {
  int tag;
  int width;
  int height;
};

// Twelve transport buttons, all 28 high with varying widths. The tag picks the glyph in DrawButton
// and the number in the file name.
const ButtonSpec kButtons[] = {
    {1, 72, 28}, {2, 112, 28}, {3, 70, 28}, {4, 70, 28},  {5, 84, 28},  {6, 98, 28},
    {7, 85, 28}, {8, 55, 28},  {9, 53, 28}, {10, 53, 28}, {11, 55, 28}, {12, 52, 28},
};

// Fills the whole rectangle black, then draws a rounded face inset by 1 pixel. A released face
// shades light at the top to dark at the bottom through a middle stop. A pressed face runs from
// near-black to a dark blue-grey and gets a darker outline.
void ButtonFace(QPainter& p, const QRectF& r, bool pressed) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  if (pressed) {
    g.setColorAt(0, QColor(14, 18, 24));
    g.setColorAt(1, QColor(46, 58, 72));
  } else {
    g.setColorAt(0, QColor(74, 90, 110));
    g.setColorAt(0.5, QColor(40, 50, 62));
    g.setColorAt(1, QColor(22, 28, 36));
  }
  p.fillRect(r, Qt::black);
  QRectF face = r.adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRoundedRect(face, 4, 4);
  p.fillPath(path, g);
  p.setPen(QPen(pressed ? QColor(20, 24, 30) : kFrameLight, 1));
  p.drawPath(path);
}

// Draws a triangle whose tip points right or left. Its base lies w behind the tip and is h tall.
// It is filled with the painter's current brush; the pen is not drawn.
void Triangle(QPainter& p, QPointF tip, double w, double h, bool right) {
  QPainterPath t;
  if (right) {
    t.moveTo(tip);
    t.lineTo(tip.x() - w, tip.y() - h / 2);
    t.lineTo(tip.x() - w, tip.y() + h / 2);
  } else {
    t.moveTo(tip);
    t.lineTo(tip.x() + w, tip.y() - h / 2);
    t.lineTo(tip.x() + w, tip.y() + h / 2);
  }
  t.closeSubpath();
  p.fillPath(t, p.brush());
}

// Draws a bar vertically centred on cy with the current pen and brush. DrawButton sets the pen to
// NoPen first, so only the fill shows.
void Bar(QPainter& p, double x, double cy, double w, double h) { p.drawRect(QRectF(x, cy - h / 2, w, h)); }

// A small 2x2 camera grid with one quarter (1..4) or all (0) highlighted.
void Grid(QPainter& p, QRectF r, int quarter, const QColor& ink) {
  double w = r.width() / 2, h = r.height() / 2;
  for (int i = 0; i < 4; ++i) {
    // Cell i lies in column i % 2 and row i / 2. Quarter 1 is top left, 2 top right, 3 bottom left
    // and 4 bottom right.
    QRectF q(r.left() + (i % 2) * w, r.top() + (i / 2) * h, w, h);
    // The half-pixel inset keeps each 1-pixel outline on whole pixels.
    q.adjust(0.5, 0.5, -0.5, -0.5);
    bool on = quarter == 0 || quarter == i + 1;
    p.setPen(QPen(ink, 1));
    p.setBrush(on ? QBrush(ink) : Qt::NoBrush);
    p.drawRect(q);
  }
  // The brush is reset so that later drawing on the same painter is not filled with the ink.
  p.setBrush(Qt::NoBrush);
}

QImage DrawButton(const ButtonSpec& b, bool pressed) {
  QImage img(b.width, b.height, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  ButtonFace(p, QRectF(0, 0, b.width, b.height), pressed);
  QColor ink = pressed ? kSilver : kCream;
  // A pressed button shifts its glyph 1 pixel right and down, so it looks pushed in.
  double off = pressed ? 1 : 0;
  double cx = b.width / 2.0 + off, cy = b.height / 2.0 + off;
  // For the 28-pixel buttons, s is 14.
  double s = b.height * 0.5;  // glyph height
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (b.tag) {
    case 1:  // frame back: |<
      // Example for tag 1 (width 72, cx 36, s 14): the bar spans x 26.2 to 28.7. The left-pointing
      // tip is at 29.7 and its base is at 42.3.
      Bar(p, cx - s * 0.7, cy, s * 0.18, s);
      Triangle(p, QPointF(cx - s * 0.45, cy), s * 0.9, s, false);
      break;
    case 2: {  // play / pause: > ||
      // The play triangle's tip is 2 pixels left of centre, with its body to the left. The two
      // pause bars lie to the right of centre.
      Triangle(p, QPointF(cx - 2, cy), s * 0.9, s, true);
      Bar(p, cx + s * 0.3, cy, s * 0.22, s);
      Bar(p, cx + s * 0.7, cy, s * 0.22, s);
      break;
    }
    case 3:  // frame forward: >|
      Triangle(p, QPointF(cx + s * 0.45, cy), s * 0.9, s, true);
      Bar(p, cx + s * 0.52, cy, s * 0.18, s);
      break;
    case 4:  // stop
      p.drawRect(QRectF(cx - s * 0.45, cy - s * 0.45, s * 0.9, s * 0.9));
      break;
    case 5:    // slower: << SLOW
    case 7: {  // faster: FAST >>
      bool slow = b.tag == 5;
      // At s 14 the text is 12 pixels high. The arrows, a 3-pixel gap and the text are centred
      // together across the button width.
      QFont f = Font(int(s * 0.9), true);
      QString text = slow ? QStringLiteral("SLOW") : QStringLiteral("FAST");
      double tw = QFontMetricsF(f).horizontalAdvance(text);
      double aw = s * 1.2;  // two arrow heads
      double left = (b.width - (aw + 3 + tw)) / 2 + off;
      p.setPen(ink);
      p.setFont(f);
      if (slow) {
        Triangle(p, QPointF(left, cy), s * 0.6, s * 0.9, false);
        // The second head's tip lies one head width (0.6 s) past the first, so the two heads
        // touch. Together they span aw = 1.2 s.
        Triangle(p, QPointF(left + s * 0.6, cy), s * 0.6, s * 0.9, false);
        p.drawText(QRectF(left + aw + 3, off, tw + 2, b.height), Qt::AlignLeft | Qt::AlignVCenter, text);
      } else {
        p.drawText(QRectF(left, off, tw + 2, b.height), Qt::AlignLeft | Qt::AlignVCenter, text);
        double ax = left + tw + 3;
        Triangle(p, QPointF(ax + s * 0.6, cy), s * 0.6, s * 0.9, true);
        // On FAST the tips sit at ax + 0.6 s and ax + 1.2 s, so the heads fill ax to ax + aw to
        // the right of the text.
        Triangle(p, QPointF(ax + aw, cy), s * 0.6, s * 0.9, true);
      }
      break;
    }
    case 6:  // normal speed
      p.setPen(ink);
      p.setFont(Font(int(s * 1.15), true));
      p.drawText(QRectF(off, off, b.width, b.height), Qt::AlignCenter, QString::fromUtf16(u"×1 等速"));
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {  // camera zoom 1..4, and the whole picture
      // Tags 8 to 11 map to quarters 1 to 4; tag 12 maps to 0, which highlights the whole grid.
      int quarter = b.tag == 12 ? 0 : b.tag - 7;
      // The grid has a 4:3 shape: at s 14 it is 22.4 wide and 16.8 high. Its left edge is at 14 %
      // of the button width.
      double gh = s * 1.2, gw = gh * 4 / 3;
      QRectF grid(b.width * 0.14 + off, cy - gh / 2, gw, gh);
      Grid(p, grid, quarter, ink);
      p.setPen(ink);
      p.setFont(Font(int(s * 1.15), true));
      QString text = quarter == 0 ? QStringLiteral("ALL") : QString::number(quarter);
      // "ALL" drops to 0.8 s (11 pixels at s 14) so that three letters fit beside the grid. The
      // text is centred in the space right of the grid.
      if (quarter == 0) p.setFont(Font(int(s * 0.8), true));
      p.drawText(QRectF(grid.right() + 2, off, b.width - grid.right() - 4, b.height), Qt::AlignCenter, text);
      break;
    }
  }
  return img;
}

// ---------------------------------------------------------------------------
// Chart zoom buttons (Tags 1..6) at their designed sizes.

struct ChartButtonSpec {
  int tag;
  int width;
  int height;
  // Picks the glyph drawn by DrawChartButton: a minus, a plus, or a horizontal or vertical "back"
  // caption.
  enum { Minus, Back, Plus, BackVertical } kind;
};

// Six chart buttons: a minus, back and plus set laid out horizontally (20 high), and a plus, back
// and minus set laid out vertically.
const ChartButtonSpec kChartButtons[] = {
    {1, 35, 20, ChartButtonSpec::Minus},        {2, 51, 20, ChartButtonSpec::Back},
    {3, 34, 20, ChartButtonSpec::Plus},         {4, 21, 28, ChartButtonSpec::Plus},
    {5, 21, 37, ChartButtonSpec::BackVertical}, {6, 20, 28, ChartButtonSpec::Minus},
};

QImage DrawChartButton(const ChartButtonSpec& b, bool pressed) {
  QImage img(b.width, b.height, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QRectF r(0, 0, b.width, b.height);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, pressed ? QColor(20, 24, 30) : QColor(96, 104, 116));
  g.setColorAt(1, pressed ? QColor(60, 66, 76) : QColor(36, 40, 48));
  p.fillRect(r, g);
  p.setPen(QPen(pressed ? QColor(30, 30, 30) : kSilver, 1));
  p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  QColor ink = pressed ? kSilver : Qt::white;
  double off = pressed ? 1 : 0;
  double cx = b.width / 2.0 + off, cy = b.height / 2.0 + off;
  // The arm is 0.32 of the shorter side and the stroke is at least 2 pixels. For 35 × 20 this
  // gives arm 6.4 and thickness 2.8; for 21 × 28 it gives arm 6.72 and thickness 2.94.
  double arm = std::min(b.width, b.height) * 0.32;
  double thick = std::max(2.0, std::min(b.width, b.height) * 0.14);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (b.kind) {
    case ChartButtonSpec::Minus: p.drawRect(QRectF(cx - arm, cy - thick / 2, 2 * arm, thick)); break;
    case ChartButtonSpec::Plus:
      p.drawRect(QRectF(cx - arm, cy - thick / 2, 2 * arm, thick));
      p.drawRect(QRectF(cx - thick / 2, cy - arm, thick, 2 * arm));
      break;
    case ChartButtonSpec::Back:
      p.setPen(ink);
      // At the 20-pixel height the caption is 14 pixels high.
      p.setFont(Font(b.height - 6, true));
      p.drawText(r.translated(off, off), Qt::AlignCenter, QString::fromUtf16(u"戻る"));
      break;
    case ChartButtonSpec::BackVertical: {
      p.setPen(ink);
      // The two characters are stacked, each in half of the height after a 2-pixel margin at top
      // and bottom. The size is limited by the width too. For 21 × 37 this gives min(16, 16) = 16.
      int px = std::min(b.width - 5, (b.height - 4) / 2);
      p.setFont(Font(px, true));
      QRectF top(off, 2 + off, b.width, (b.height - 4) / 2.0);
      QRectF bottom(off, 2 + off + (b.height - 4) / 2.0, b.width, (b.height - 4) / 2.0);
      p.drawText(top, Qt::AlignCenter, QString::fromUtf16(u"戻"));
      p.drawText(bottom, Qt::AlignCenter, QString::fromUtf16(u"る"));
      break;
    }
  }
  return img;
}

// ---------------------------------------------------------------------------
// Main window backgrounds. The rectangles follow the window's three layouts:
// client size, then the panels, icon buttons, path box, track and volume
// areas, play-time label and the transport strip.

struct Layout {
  int width, height;
  QRect video, map, list, graph, setten;
  QRect icons[10];
  QRect path, track, playTime, volume;
  QRect transportFirst, transportLast;  // ImageComaPre .. ImageZoom0
  // The captions' height is taken as iconFont when the transport tray is sized.
  int labelTop;                         // top of the transport captions
  int iconFont;
};

// One entry per window layout, for client sizes 1440 × 1030, 1200 × 858 and 900 × 644. Entry i is
// written as JPG_BASE{i}. Each rectangle is given as x, y, width, height.
const Layout kLayouts[3] = {
    {1440,
     1030,
     {164, 7, 919, 688},
     {1091, 0, 348, 516},
     {1091, 517, 348, 425},
     {164, 806, 716, 214},
     {880, 806, 202, 214},
     {{0, 0, 156, 94},
      {0, 95, 156, 94},
      {0, 190, 156, 94},
      {0, 284, 156, 94},
      {0, 379, 156, 94},
      {0, 474, 156, 94},
      {0, 569, 156, 94},
      {0, 664, 156, 94},
      {0, 758, 156, 94},
      {0, 853, 156, 94}},
     {8, 967, 144, 29},
     {178, 710, 893, 23},
     {1099, 948, 323, 14},
     {1171, 982, 251, 26},
     {172, 746, 72, 28},
     {1019, 746, 52, 28},
     778,
     18},
    {1200,
     858,
     {137, 6, 766, 573},
     {909, 0, 290, 430},
     {909, 431, 290, 354},
     {137, 672, 597, 178},
     {734, 672, 168, 178},
     {{0, 0, 130, 78},
      {0, 79, 130, 78},
      {0, 158, 130, 78},
      {0, 237, 130, 78},
      {0, 316, 130, 78},
      {0, 395, 130, 78},
      {0, 474, 130, 78},
      {0, 553, 130, 78},
      {0, 632, 130, 78},
      {0, 711, 130, 78}},
     {7, 806, 120, 24},
     {148, 592, 744, 19},
     {916, 790, 269, 12},
     {976, 818, 209, 22},
     {143, 622, 60, 23},
     {849, 622, 43, 23},
     648,
     17},
    {900,
     644,
     {103, 5, 575, 430},
     {682, 0, 218, 323},
     {682, 323, 218, 266},
     {103, 504, 448, 134},
     {551, 504, 126, 134},
     {{0, 0, 98, 59},
      {0, 59, 98, 59},
      {0, 119, 98, 59},
      {0, 178, 98, 59},
      {0, 237, 98, 59},
      {0, 296, 98, 59},
      {0, 356, 98, 59},
      {0, 415, 98, 59},
      {0, 474, 98, 59},
      {0, 533, 98, 59}},
     {5, 605, 90, 18},
     {111, 444, 558, 14},
     {687, 593, 202, 9},
     {732, 614, 157, 17},
     {107, 467, 45, 17},
     {637, 467, 32, 17},
     486,
     15},
};

// Grows r by grow pixels. It draws a 2-pixel frame-coloured border one pixel further out, then a
// 1-pixel dark line half a pixel inside, so that line falls on whole pixels.
void Frame(QPainter& p, const QRect& r, int grow) {
  QRectF f = QRectF(r).adjusted(-grow, -grow, grow, grow);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kFrame, 2));
  p.drawRect(f.adjusted(-1, -1, 1, 1));
  p.setPen(QPen(QColor(24, 30, 38), 1));
  p.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
}

void Groove(QPainter& p, const QRectF& r) {
  QPainterPath path;
  // The corner radius is half the height, so the groove has fully rounded ends.
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(8, 10, 12));
  g.setColorAt(1, QColor(52, 62, 74));
  p.fillPath(path, g);
  p.setPen(QPen(kFrame, 1));
  p.drawPath(path);
}

// Small pictograms of the ten icon buttons, drawn into a square of side s.
void IconGlyph(QPainter& p, int tag, QRectF box) {
  double s = box.width();
  double x = box.left(), y = box.top();
  // The stroke widens with the square's side but is never thinner than 1.2 pixels. P maps
  // fractions of the square to points.
  QPen pen(kCream, std::max(1.2, s / 12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto P = [&](double fx, double fy) { return QPointF(x + fx * s, y + fy * s); };
  switch (tag) {
    case 1: {  // driving diagnosis: radar chart
      QPolygonF outer, inner;
      for (int i = 0; i < 6; ++i) {
        // The six vertices start at the top (−π/2) and step 60 degrees clockwise on screen.
        double a = -M_PI / 2 + i * M_PI / 3;
        outer << P(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a));
        // (7i) % 5 for i = 0 to 5 gives 0, 2, 4, 1, 3, 0. The inner radii are therefore 0.2, 0.3,
        // 0.4, 0.25, 0.35 and 0.2, which makes an uneven score shape.
        double k = 0.2 + 0.05 * ((i * 7) % 5);
        inner << P(0.5 + k * std::cos(a), 0.5 + k * std::sin(a));
      }
      p.drawPolygon(outer);
      // The inner shape is filled with translucent cream, and the brush is cleared again before
      // the next glyph.
      p.setBrush(QColor(255, 251, 240, 150));
      p.drawPolygon(inner);
      p.setBrush(Qt::NoBrush);
      break;
    }
    case 2:  // KYT sheet: clipboard
      p.drawRect(QRectF(P(0.18, 0.12), P(0.82, 0.95)));
      p.drawRect(QRectF(P(0.36, 0.04), P(0.64, 0.18)));
      for (double ly : {0.4, 0.58, 0.76}) p.drawLine(P(0.3, ly), P(0.7, ly));
      break;
    case 3:  // still image: camera
      p.drawRoundedRect(QRectF(P(0.05, 0.28), P(0.95, 0.85)), s * 0.06, s * 0.06);
      p.drawRect(QRectF(P(0.32, 0.16), P(0.6, 0.28)));
      p.drawEllipse(P(0.5, 0.56), s * 0.18, s * 0.18);
      break;
    case 4:  // AVI export: film strip
      p.drawRect(QRectF(P(0.12, 0.05), P(0.88, 0.95)));
      p.drawLine(P(0.28, 0.05), P(0.28, 0.95));
      p.drawLine(P(0.72, 0.05), P(0.72, 0.95));
      for (double ly : {0.2, 0.4, 0.6, 0.8}) {
        p.drawPoint(P(0.2, ly));
        p.drawPoint(P(0.8, ly));
      }
      break;
    case 5: {  // viewer settings: gear
      QPointF c = P(0.5, 0.5);
      for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + 0.3 * s * std::cos(a), c.y() + 0.3 * s * std::sin(a)),
                   QPointF(c.x() + 0.46 * s * std::cos(a), c.y() + 0.46 * s * std::sin(a)));
      }
      p.drawEllipse(c, s * 0.3, s * 0.3);
      p.drawEllipse(c, s * 0.1, s * 0.1);
      break;
    }
    case 6: {  // recorder settings: SD card
      QPolygonF card;
      card << P(0.2, 0.05) << P(0.65, 0.05) << P(0.82, 0.22) << P(0.82, 0.95) << P(0.2, 0.95);
      p.drawPolygon(card);
      for (double lx : {0.35, 0.48, 0.61}) p.drawLine(P(lx, 0.14), P(lx, 0.3));
      break;
    }
    case 7:  // search: magnifier
      p.drawEllipse(P(0.42, 0.42), s * 0.3, s * 0.3);
      p.drawLine(P(0.64, 0.64), P(0.92, 0.92));
      break;
    case 8:  // copy: two sheets
      p.drawRect(QRectF(P(0.08, 0.05), P(0.62, 0.68)));
      // The front sheet is filled with a dark colour, so it hides the lines of the back sheet
      // where they overlap.
      p.setBrush(QColor(30, 38, 48));
      p.drawRect(QRectF(P(0.38, 0.32), P(0.92, 0.95)));
      p.setBrush(Qt::NoBrush);
      break;
    case 9:  // delete: bin
      p.drawLine(P(0.12, 0.2), P(0.88, 0.2));
      p.drawLine(P(0.4, 0.2), P(0.42, 0.06));
      p.drawLine(P(0.42, 0.06), P(0.58, 0.06));
      p.drawLine(P(0.58, 0.06), P(0.6, 0.2));
      p.drawPolyline(QPolygonF() << P(0.2, 0.2) << P(0.27, 0.95) << P(0.73, 0.95) << P(0.8, 0.2));
      for (double lx : {0.4, 0.6}) p.drawLine(P(lx, 0.35), P(lx, 0.82));
      break;
    case 10: {  // open folder
      QPolygonF f;
      f << P(0.05, 0.2) << P(0.38, 0.2) << P(0.46, 0.3) << P(0.95, 0.3) << P(0.95, 0.88) << P(0.05, 0.88);
      p.drawPolygon(f);
      p.drawLine(P(0.05, 0.45), P(0.95, 0.45));
      break;
    }
  }
}

QImage DrawBase(const Layout& L) {
  QImage img(L.width, L.height, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient bg(0, 0, 0, L.height);
  bg.setColorAt(0, QColor(18, 22, 28));
  bg.setColorAt(1, QColor(8, 10, 14));
  // The gradient fills the whole image first, since an RGB32 image starts uninitialised.
  p.fillRect(img.rect(), bg);

  // Left column: the ten icon tiles.
  int colWidth = L.icons[0].width();
  // The icon column is as wide as the first tile and runs the full height.
  p.fillRect(QRect(0, 0, colWidth, L.height), QColor(12, 15, 20));
  for (int i = 0; i < 10; ++i) {
    // Tiles are inset 3 pixels sideways and 2 pixels vertically, leaving a gap between neighbours.
    QRectF r = QRectF(L.icons[i]).adjusted(3, 2, -3, -2);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(52, 64, 80));
    g.setColorAt(1, QColor(22, 28, 36));
    p.fillPath(path, g);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kFrameLight, 1));
    p.drawPath(path);
    // The glyph sits in the lower left corner, where the caption (centred on
    // the tile, its second line shorter than the first) leaves room.
    double side = std::round(L.icons[i].height() * 0.24);
    // The glyph side is 24 % of the tile height, so 94 gives 23 in the largest layout. Tile i gets
    // glyph tag i + 1.
    IconGlyph(p, i + 1, QRectF(r.left() + 4, r.bottom() - 3 - side, side, side));
  }

  // Frames around the panels the other windows dock into.
  Frame(p, L.video, 2);
  Frame(p, L.map, 0);
  Frame(p, L.list, 0);
  Frame(p, L.graph, 1);
  Frame(p, L.setten, 1);

  // Path box.
  Frame(p, L.path, 1);

  // Transport strip: one tray behind the buttons and their captions.
  int trayBottom = std::min(L.labelTop + L.iconFont, L.graph.top() - 4);
  // The tray extends 6 pixels around the buttons. In layout 0 it runs from x 166 (width 911) and
  // from y 740 (height 56).
  QRectF tray(L.transportFirst.left() - 6, L.transportFirst.top() - 6,
              L.transportLast.right() - L.transportFirst.left() + 13, trayBottom - L.transportFirst.top() + 6);
  QPainterPath trayPath;
  trayPath.addRoundedRect(tray, 6, 6);
  p.fillPath(trayPath, QColor(24, 30, 38));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kFrame, 1));
  p.drawPath(trayPath);

  // Track bar groove (the bar is 7/8 of the thumb's height).
  int grooveHeight = 7 * (L.track.height() / 8);
  // The integer division comes first. For the 23-pixel track of layout 0, 23 / 8 = 2, so the
  // groove is 14 high and sits 4.5 pixels below the track's top.
  Groove(p, QRectF(L.track.left(), L.track.top() + (L.track.height() - grooveHeight) / 2.0, L.track.width(),
                   grooveHeight));

  // Lower right: play time and volume.
  QRect info(L.list.left(), L.list.bottom() + 2, L.list.width(), L.height - L.list.bottom() - 3);
  QPainterPath infoPath;
  infoPath.addRoundedRect(QRectF(info).adjusted(4, 2, -4, -4), 6, 6);
  p.fillPath(infoPath, QColor(22, 28, 36));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kFrame, 1));
  p.drawPath(infoPath);
  // The volume groove is a third of the volume area's height, centred on it.
  Groove(p, QRectF(L.volume.left(), L.volume.center().y() - L.volume.height() / 6.0, L.volume.width(),
                   L.volume.height() / 3.0));
  // Speaker pictogram left of the volume bar.
  double sh = L.volume.height();
  // The pictogram scales with the volume area's height and starts 1.6 times that height left of
  // it.
  double sx = L.volume.left() - sh * 1.6, sy = L.volume.top();
  QPainterPath speaker;
  speaker.moveTo(sx, sy + sh * 0.35);
  speaker.lineTo(sx + sh * 0.25, sy + sh * 0.35);
  speaker.lineTo(sx + sh * 0.55, sy + sh * 0.1);
  speaker.lineTo(sx + sh * 0.55, sy + sh * 0.9);
  speaker.lineTo(sx + sh * 0.25, sy + sh * 0.65);
  speaker.lineTo(sx, sy + sh * 0.65);
  speaker.closeSubpath();
  p.fillPath(speaker, kCream);
  p.setPen(QPen(kCream, std::max(1.0, sh / 14)));
  // Qt arc angles are in sixteenths of a degree. Each arc runs from −60 to +60 degrees, so both
  // sound waves open to the right.
  p.drawArc(QRectF(sx + sh * 0.4, sy + sh * 0.25, sh * 0.4, sh * 0.5), -60 * 16, 120 * 16);
  p.drawArc(QRectF(sx + sh * 0.35, sy + sh * 0.08, sh * 0.7, sh * 0.84), -60 * 16, 120 * 16);
  return img;
}

}  // namespace

// A transparent chart background with a rounded frame, scale 1 or 3.
QImage DrawChartBackground(int scale) {
  QImage image(386 * scale, 256 * scale, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kFrame, 2.0 * scale));
  p.setBrush(Qt::NoBrush);
  // The 2 × scale pen is centred on a rectangle inset by scale, so the stroke stays inside the
  // image.
  p.drawRoundedRect(QRectF(scale, scale, image.width() - 2.0 * scale, image.height() - 2.0 * scale), 6.0 * scale,
                    6.0 * scale);
  return image;
}

int main(int argc, char** argv) {
  // Chart mode requires exactly three arguments with "--chart" first.
  const bool chart = argc == 3 && std::string(argv[1]) == "--chart";
  // Exit code 2 means wrong usage; exit code 1 means the folder or a file could not be written.
  if (argc < 2 || (argc == 3 && !chart)) {
    std::fprintf(stderr, "usage: picturegen [--chart] <output folder>\n");
    return 2;
  }
  // Set before QGuiApplication is constructed, so the program needs no display. The application
  // object is needed for fonts and painting.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QString out = QString::fromLocal8Bit(argv[chart ? 2 : 1]);
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "picturegen: cannot create %s\n", argv[chart ? 2 : 1]);
    return 1;
  }
  if (chart) {
    for (int scale : {1, 3}) {
      const QString path = out + (scale == 1 ? "/bg1.png" : "/bg2.png");
      // Unlike Save, chart mode stops at the first file that cannot be written.
      if (!DrawChartBackground(scale).save(path, "PNG")) {
        std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(path));
        return 1;
      }
    }
    return 0;
  }
  for (const ButtonSpec& b : kButtons) {
    // Buttons are saved at JPEG quality 95 and backgrounds at 92.
    Save(DrawButton(b, false), out, QString("BTN_A_%1").arg(b.tag), 95);
    Save(DrawButton(b, true), out, QString("BTN_B_%1").arg(b.tag), 95);
  }
  for (const ChartButtonSpec& b : kChartButtons) {
    Save(DrawChartButton(b, false), out, QString("GF_BTN_A_%1").arg(b.tag), 95);
    Save(DrawChartButton(b, true), out, QString("GF_BTN_B_%1").arg(b.tag), 95);
  }
  for (int i = 0; i < 3; ++i) Save(DrawBase(kLayouts[i]), out, QString("JPG_BASE%1").arg(i), 92);
  // Exits with 1 if any picture failed, after every picture has been tried.
  return g_failures == 0 ? 0 : 1;
}
