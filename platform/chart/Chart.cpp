// The chart control: its widget, its series list and its drawing.
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <vcl/QtBridge.h>

#include "Internal.h"

using chart_detail::LabelText;
using chart_detail::LabelValues;

namespace {

class ChartWidget : public vcl_qt::ControlWidget<QWidget> {
 public:
  explicit ChartWidget(TChart* chart) : ControlWidget<QWidget>(chart) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (auto* chart = static_cast<TChart*>(Live())) {
      QPainter painter(this);
      chart->PaintChart(painter);
    }
    ControlWidget<QWidget>::paintEvent(e);
  }
};

// Room between a tick's end and its label.
constexpr int kLabelGap = 2;
// Room between a vertical axis's labels and its turned title.
constexpr int kTitleGap = 4;
// Room below the bottom axis's labels.
constexpr int kBottomGap = 7;
// Room added to the widest label of a vertical axis whose label width is not set.
constexpr int kLabelPadding = 4;
// Labels of a horizontal axis keep this much room between them.
constexpr int kLabelSpacing = 8;

// The axis draws its labels as date-times when a series on it has date-time values.
bool IsDateTime(const TChart& chart, const TChartAxis& axis) {
  for (int i = 0; i < chart.GetSeriesCount(); ++i) {
    const TChartSeries* s = chart.GetSeries(i);
    if (axis.Kind() == axBottom) {
      if (s->GetXValues()->GetDateTime()) return true;
    } else if ((s->GetVertAxis() == aRightAxis) == (axis.Kind() == axRight) && s->GetYValues()->GetDateTime()) {
      return true;
    }
  }
  return false;
}

struct AxisLayout {
  const TChartAxis* axis = nullptr;
  bool dateTime = false;
  QFont labelFont;
  QFont titleFont;
  int labelHeight = 0;
  int titleHeight = 0;  // 0 without a caption
  std::vector<double> values;
  std::vector<QString> texts;
  int labelsWidth = 0;
};

AxisLayout Prepare(const TChart& chart, const TChartAxis* axis) {
  AxisLayout a;
  a.axis = axis;
  a.dateTime = IsDateTime(chart, *axis);
  a.labelFont = vcl_qt::ToQFont(axis->GetLabelsFont());
  a.titleFont = vcl_qt::ToQFont(axis->GetTitle()->GetFont());
  a.labelHeight = QFontMetrics(a.labelFont).height();
  const QString title = vcl_qt::ToQString(axis->GetTitle()->GetCaption());
  if (!title.isEmpty()) {
    // Characters of another font (Japanese ones drawn from a fallback font) may
    // stand taller than the title's own font.
    const QFontMetrics fm(a.titleFont);
    a.titleHeight = std::max(fm.height(), fm.boundingRect(title).height());
  }
  return a;
}

void FillLabels(AxisLayout& a, double pixelLength, double spacing) {
  a.values = LabelValues(*a.axis, a.dateTime, pixelLength, spacing);
  QFontMetrics fm(a.labelFont);
  a.labelsWidth = 0;
  for (double v : a.values) {
    a.texts.push_back(LabelText(*a.axis, v, a.dateTime));
    a.labelsWidth = std::max(a.labelsWidth, fm.horizontalAdvance(a.texts.back()));
  }
  // A set label size is the least room: wider labels take theirs, so that they
  // never run into the title beside them.
  a.labelsWidth =
      a.axis->GetLabelsSize() > 0 ? std::max(a.axis->GetLabelsSize(), a.labelsWidth) : a.labelsWidth + kLabelPadding;
}

// Room a vertical axis takes beside the plot: ticks, labels, title.
int VerticalRoom(const AxisLayout& a) {
  int room = a.axis->GetTickLength() + kLabelGap + a.labelsWidth;
  if (a.titleHeight) room += kTitleGap + a.titleHeight;
  return room;
}

QPen PenOf(const TChartPen* pen) { return vcl_qt::ToQPen(pen); }

void DrawTitle(QPainter& p, const AxisLayout& a, QPointF centre) {
  p.save();
  p.setFont(a.titleFont);
  p.setPen(vcl_qt::ToQColor(a.axis->GetTitle()->GetFont()->GetColor()));
  p.translate(centre);
  p.rotate(-a.axis->GetTitle()->GetAngle());
  QString text = vcl_qt::ToQString(a.axis->GetTitle()->GetCaption());
  QFontMetrics fm(a.titleFont);
  QRect r(-fm.horizontalAdvance(text) / 2 - 1, -a.titleHeight / 2, fm.horizontalAdvance(text) + 2, a.titleHeight);
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.restore();
}

}  // namespace

// ---------------------------------------------------------------------------
// TChart

TChart::TChart(TComponent* AOwner)
    : TWinControl(AOwner, (vcl_qt::EnsureApplication(), new ChartWidget(this))),
      leftAxis_(std::make_unique<TChartAxis>(this, axLeft)),
      rightAxis_(std::make_unique<TChartAxis>(this, axRight)),
      bottomAxis_(std::make_unique<TChartAxis>(this, axBottom)),
      frame_(std::make_unique<TChartPen>()),
      controlCanvas_(std::make_unique<TControlCanvas>()) {
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  frame_->OnChange = [this](TObject*) { ContentChanged(); };
  controlCanvas_->SetControl(this);
  backColor_ = clWhite;
  SetBounds(0, 0, 400, 250);
}

TChart::~TChart() {
  // Series owned elsewhere (or freed after this part of the chart) find no chart.
  for (TChartSeries* s : series_) s->chart_ = nullptr;
  series_.clear();
}

void TChart::SetBackColor(TColor color) {
  if (color == backColor_) return;
  backColor_ = color;
  ContentChanged();
}

TChartSeries* TChart::GetSeries(int index) const {
  if (index < 0 || index >= GetSeriesCount())
    throw EListError(UnicodeString(u"List index out of bounds (") + IntToStr(index) + u")");
  return series_[static_cast<size_t>(index)];
}

TCanvas* TChart::GetCanvas() const { return paintCanvas_ ? paintCanvas_ : controlCanvas_.get(); }

void TChart::AddSeries(TChartSeries* series) {
  if (!series || series->chart_ == this) return;
  if (series->chart_) series->chart_->RemoveSeries(series);
  series->chart_ = this;
  series_.push_back(series);
  ContentChanged();
}

void TChart::RemoveSeries(TChartSeries* series) {
  auto it = std::find(series_.begin(), series_.end(), series);
  if (it == series_.end()) return;
  series_.erase(it);
  series->chart_ = nullptr;
  ContentChanged();
}

void TChart::ContentChanged() {
  // One request per drawing: a curve filled point by point asks once.
  if (repaintAsked_) return;
  repaintAsked_ = true;
  Invalidate();
}

void TChart::ColorChanged() {
  TWinControl::ColorChanged();
  ContentChanged();
}

void TChart::PaintChart(QPainter& p) {
  repaintAsked_ = false;
  const int w = GetWidth(), h = GetHeight();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(0, 0, w, h, vcl_qt::ToQColor(GetColor()));
  // A chart with a colour covers what lies under it (a chart behind it among
  // them), which then stays as it is when only this chart changes.
  if (QWidget* widget = QtWidget()) widget->setAttribute(Qt::WA_OpaquePaintEvent, GetColor() != clNone);

  // Vertical room first: the bottom axis's labels and title, half a label on top.
  AxisLayout left = Prepare(*this, leftAxis_.get());
  AxisLayout right = Prepare(*this, rightAxis_.get());
  AxisLayout bottom = Prepare(*this, bottomAxis_.get());
  TChartPlot plot{};
  plot.Horizontal = bottomAxis_.get();
  plot.Top = std::max(left.labelHeight, right.labelHeight) / 2;
  int bottomRoom = bottomAxis_->GetTickLength() + kLabelGap + bottom.labelHeight + kBottomGap;
  if (bottom.titleHeight) bottomRoom += bottom.titleHeight;
  plot.Bottom = h - 1 - bottomRoom;
  const double height = plot.Bottom - plot.Top;
  FillLabels(left, height, left.labelHeight + 2);
  FillLabels(right, height, right.labelHeight + 2);
  plot.Left = VerticalRoom(left);
  plot.Right = w - 1 - VerticalRoom(right);
  QFontMetrics bottomFm(bottom.labelFont);
  FillLabels(bottom, plot.Right - plot.Left,
             bottomFm.horizontalAdvance(chart_detail::WidestEndLabel(*bottomAxis_, bottom.dateTime)) + kLabelSpacing);
  if (plot.Right <= plot.Left || plot.Bottom <= plot.Top) {
    plot.Left = plot.Top = 0;
    plot.Right = w - 1;
    plot.Bottom = h - 1;
  }
  const QRect plotRect(plot.Left, plot.Top, plot.Right - plot.Left + 1, plot.Bottom - plot.Top + 1);
  p.fillRect(plotRect, vcl_qt::ToQColor(backColor_));

  auto yOf = [&](const AxisLayout& a, double v) {
    TChartPlot q = plot;
    q.Vertical = a.axis;
    return static_cast<int>(std::lround(q.YPos(v)));
  };
  auto xOf = [&](double v) { return static_cast<int>(std::lround(plot.XPos(v))); };

  // Grid lines at the labels.
  for (const AxisLayout* a : {&left, &right}) {
    if (!a->axis->GetGrid()->GetVisible()) continue;
    p.setPen(PenOf(a->axis->GetGrid()));
    for (double v : a->values) p.drawLine(plot.Left, yOf(*a, v), plot.Right, yOf(*a, v));
  }
  if (bottomAxis_->GetGrid()->GetVisible()) {
    p.setPen(PenOf(bottomAxis_->GetGrid()));
    for (double v : bottom.values) p.drawLine(xOf(v), plot.Top, xOf(v), plot.Bottom);
  }

  // Series, clipped to the plot area.
  p.save();
  p.setClipRect(plotRect);
  for (TChartSeries* s : series_) {
    if (!s->GetActive()) continue;
    TChartPlot q = plot;
    q.Vertical = s->GetVertAxis() == aRightAxis ? rightAxis_.get() : leftAxis_.get();
    s->Draw(p, q);
  }
  p.restore();

  if (frame_->GetVisible()) {
    p.setPen(PenOf(frame_.get()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.Left, plot.Top, plot.Right - plot.Left, plot.Bottom - plot.Top);
  }

  // Axis lines, ticks, labels and titles.
  auto drawVertical = [&](const AxisLayout& a, bool isLeft) {
    const TChartAxis& axis = *a.axis;
    const int edge = isLeft ? plot.Left : plot.Right;
    const int dir = isLeft ? -1 : 1;
    if (axis.GetAxis()->GetVisible()) {
      p.setPen(PenOf(axis.GetAxis()));
      p.drawLine(edge, plot.Top, edge, plot.Bottom);
    }
    const int tick = axis.GetTickLength();
    if (tick > 0 && axis.GetTicks()->GetVisible()) {
      p.setPen(PenOf(axis.GetTicks()));
      for (double v : a.values) p.drawLine(edge + dir, yOf(a, v), edge + dir * tick, yOf(a, v));
    }
    p.setFont(a.labelFont);
    p.setPen(vcl_qt::ToQColor(axis.GetLabelsFont()->GetColor()));
    const int textEdge = edge + dir * (tick + kLabelGap);
    for (size_t i = 0; axis.GetLabels() && i < a.values.size(); ++i) {
      int y = yOf(a, a.values[i]) - a.labelHeight / 2;
      int textWidth = QFontMetrics(a.labelFont).horizontalAdvance(a.texts[i]);
      QRect r = isLeft ? QRect(textEdge - textWidth, y, textWidth, a.labelHeight)
                       : QRect(textEdge, y, textWidth, a.labelHeight);
      p.drawText(r, Qt::AlignVCenter | (isLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextDontClip, a.texts[i]);
    }
    if (a.titleHeight) {
      double x = isLeft ? a.titleHeight / 2.0 : w - 1 - a.titleHeight / 2.0;
      DrawTitle(p, a, QPointF(x, (plot.Top + plot.Bottom) / 2.0));
    }
  };
  drawVertical(left, true);
  drawVertical(right, false);

  const TChartAxis& bx = *bottomAxis_;
  if (bx.GetAxis()->GetVisible()) {
    p.setPen(PenOf(bx.GetAxis()));
    p.drawLine(plot.Left, plot.Bottom, plot.Right, plot.Bottom);
  }
  const int tick = bx.GetTickLength();
  if (tick > 0 && bx.GetTicks()->GetVisible()) {
    p.setPen(PenOf(bx.GetTicks()));
    for (double v : bottom.values) p.drawLine(xOf(v), plot.Bottom + 1, xOf(v), plot.Bottom + tick);
  }
  p.setFont(bottom.labelFont);
  p.setPen(vcl_qt::ToQColor(bx.GetLabelsFont()->GetColor()));
  for (size_t i = 0; bx.GetLabels() && i < bottom.values.size(); ++i) {
    int textWidth = bottomFm.horizontalAdvance(bottom.texts[i]);
    QRect r(xOf(bottom.values[i]) - textWidth / 2, plot.Bottom + tick + kLabelGap, textWidth, bottom.labelHeight);
    p.drawText(r, Qt::AlignCenter | Qt::TextDontClip, bottom.texts[i]);
  }
  if (bottom.titleHeight)
    DrawTitle(p, bottom, QPointF((plot.Left + plot.Right) / 2.0, h - 1 - bottom.titleHeight / 2.0));

  if (OnAfterDraw) {
    std::unique_ptr<TCanvas> canvas = vcl_qt::CanvasOnPainter(&p, w, h);
    paintCanvas_ = canvas.get();
    Fire([&] { OnAfterDraw(this); });
    paintCanvas_ = nullptr;
  }
}
