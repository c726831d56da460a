// Series: their points, their place in a chart, and the line series' drawing.
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

#include <vcl/QtBridge.h>

#include "Internal.h"

namespace {

// Throws EListError for any index outside 0..count-1; for example, index 3 with count 3 throws.
void CheckIndex(int index, int count) {
  if (index < 0 || index >= count)
    throw EListError(UnicodeString(u"List index out of bounds (") + IntToStr(index) + u")");
}

}  // namespace

// ---------------------------------------------------------------------------
// TChartValueList

void TChartValueList::SetDateTime(bool v) {
  // Returning early on an unchanged value keeps Changed, and with it the chart's ContentChanged,
  // from firing for no-op sets.
  if (v == dateTime_) return;
  dateTime_ = v;
  series_->Changed();
}

double TChartValueList::GetValue(int index) const {
  CheckIndex(index, GetCount());
  return values_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// TChartPlot

double TChartPlot::XPos(double value) const {
  // Maps the horizontal axis range linearly onto Left..Right: with min 0, max 10, Left 0 and Right
  // 100, a value of 2.5 gives 25. An empty or inverted range puts every value at the centre rather
  // than dividing by zero.
  double min = Horizontal->GetMinimum(), max = Horizontal->GetMaximum();
  if (max <= min) return (Left + Right) / 2.0;
  return Left + (value - min) * (Right - Left) / (max - min);
}

double TChartPlot::YPos(double value) const {
  double min = Vertical->GetMinimum(), max = Vertical->GetMaximum();
  if (max <= min) return (Top + Bottom) / 2.0;
  // Screen y grows downward, so min maps to Bottom and max to Top: with min 0, max 10, Top 0 and
  // Bottom 100, a value of 2.5 gives 75.
  return Bottom - (value - min) * (Bottom - Top) / (max - min);
}

// ---------------------------------------------------------------------------
// TChartSeries

TChartSeries::TChartSeries(TComponent* AOwner)
    : TComponent(AOwner),
      brush_(std::make_unique<TBrush>()),
      xValues_(std::make_unique<TChartValueList>(this)),
      yValues_(std::make_unique<TChartValueList>(this)) {
  // Any brush change reaches the chart the same way a data change does.
  brush_->OnChange = [this](TObject*) { Changed(); };
}

TChartSeries::~TChartSeries() {
  // Takes the series out of its chart, so the chart keeps no pointer to a destroyed series.
  if (chart_) chart_->RemoveSeries(this);
}

void TChartSeries::Changed() {
  if (chart_) chart_->ContentChanged();
}

void TChartSeries::SetActive(bool v) {
  if (v == active_) return;
  active_ = v;
  Changed();
}

void TChartSeries::SetVertAxis(TVertAxis v) {
  if (v == vertAxis_) return;
  vertAxis_ = v;
  Changed();
}

TColor TChartSeries::GetValueColor(int index) const {
  CheckIndex(index, Count());
  return colors_[static_cast<size_t>(index)];
}

// The label is ignored. xAscending_ turns false at the first x smaller than the last one and stays
// false until Clear; equal x values keep it true.
int TChartSeries::AddXY(double x, double y, const String&, TColor color) {
  std::vector<double>& xs = xValues_->values_;
  if (!xs.empty() && x < xs.back()) xAscending_ = false;
  xs.push_back(x);
  yValues_->values_.push_back(y);
  colors_.push_back(color);
  Changed();
  return static_cast<int>(xs.size()) - 1;
}

void TChartSeries::Clear() {
  // The chart is notified only when points were actually removed.
  bool had = !colors_.empty();
  xValues_->values_.clear();
  yValues_->values_.clear();
  colors_.clear();
  xAscending_ = true;
  if (had) Changed();
}

// For ascending x, binary search finds the points in [from, to], widened by one point on each side
// so segments crossing the plot edges are drawn. For xs {0,1,2,3,4} and a range of 1.5 to 2.5, the
// searches give 2 and 3, so first is 1 and last is 3. Unsorted x uses every point; empty input
// gives first 0 and last -1.
void TChartSeries::VisibleRange(double from, double to, int& first, int& last) const {
  const std::vector<double>& xs = xValues_->values_;
  const int n = static_cast<int>(xs.size());
  if (!xAscending_) {
    first = 0;
    last = n - 1;
    return;
  }
  auto lo = std::lower_bound(xs.begin(), xs.end(), from);
  auto hi = std::upper_bound(lo, xs.end(), to);
  first = std::max(0, static_cast<int>(lo - xs.begin()) - 1);
  last = std::min(n - 1, static_cast<int>(hi - xs.begin()));
}

// ---------------------------------------------------------------------------
// TLineSeries

TLineSeries::TLineSeries(TComponent* AOwner) : TChartSeries(AOwner), linePen_(std::make_unique<TChartPen>()) {
  linePen_->OnChange = [this](TObject*) { Changed(); };
}

TLineSeries::~TLineSeries() = default;

void TLineSeries::Draw(QPainter& painter, const TChartPlot& plot) const {
  if (!linePen_->GetVisible() || Count() < 2) return;
  int first = 0, last = -1;
  VisibleRange(plot.Horizontal->GetMinimum(), plot.Horizontal->GetMaximum(), first, last);
  // At least two points are needed to draw a segment.
  if (last - first < 1) return;

  const TChartValueList& xs = *GetXValues();
  const TChartValueList& ys = *GetYValues();
  QPen pen = vcl_qt::ToQPen(linePen_.get());
  const TColor penColor = linePen_->GetColor();
  // Runs of segments of one colour go out as one polyline.
  QPolygonF run;
  TColor runColor = penColor;
  auto flush = [&] {
    if (run.size() < 2) return;
    pen.setColor(vcl_qt::ToQColor(runColor));
    painter.setPen(pen);
    painter.drawPolyline(run);
  };
  for (int i = first; i <= last; ++i) {
    QPointF p(plot.XPos(xs.GetValue(i)), plot.YPos(ys.GetValue(i)));
    if (i == first) {
      run << p;
      continue;
    }
    // A segment takes the colour of the point that ends it; clDefault falls back to the pen
    // colour.
    TColor c = GetValueColor(i);
    if (c == clDefault) c = penColor;
    // On a colour change, the finished run is drawn and the next run starts at its last point, so
    // the line stays joined.
    if (run.size() >= 2 && c != runColor) {
      flush();
      QPointF joint = run.last();
      run.clear();
      run << joint;
    }
    runColor = c;
    run << p;
  }
  flush();
}
