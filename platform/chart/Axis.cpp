// Axes: ranges, pens, fonts, titles and the choice of label values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>
#include <vcl/QtBridge.h>

#include "Internal.h"

namespace {

// Converts date-time values, which are in days, to the ms of kTimeSteps.
constexpr double kMsPerDay = 86400000.0;
// Label steps of a date-time axis, in ms.
constexpr int64_t kTimeSteps[] = {1,        2,        5,        10,        20,       50,      100,     200,
                                  500,      1000,     2000,     5000,      10000,    15000,   30000,   60000,
                                  120000,   300000,   600000,   900000,    1800000,  3600000, 7200000, 10800000,
                                  21600000, 43200000, 86400000, 172800000, 604800000};
// More labels than this are never drawn on one axis.
constexpr int kMaxLabels = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// TChartPen, TChartAxisTitle

void TChartPen::SetVisible(bool v) { SetField(visible_, v); }

TChartAxisTitle::TChartAxisTitle(TChartAxis* axis) : axis_(axis), font_(std::make_unique<TFont>()) {
  // A font change reaches the chart through the axis as a repaint request.
  font_->OnChange = [this](TObject*) { axis_->Changed(); };
}

TChartAxisTitle::~TChartAxisTitle() = default;

void TChartAxisTitle::SetCaption(const String& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  axis_->Changed();
}

void TChartAxisTitle::SetAngle(int angle) {
  if (angle == angle_) return;
  angle_ = angle;
  axis_->Changed();
}

// ---------------------------------------------------------------------------
// TChartAxis

TChartAxis::TChartAxis(TChart* chart, TChartAxisKind kind)
    : chart_(chart),
      kind_(kind),
      labelsFont_(std::make_unique<TFont>()),
      title_(std::make_unique<TChartAxisTitle>(this)),
      axisPen_(std::make_unique<TChartPen>()),
      grid_(std::make_unique<TChartPen>()),
      ticks_(std::make_unique<TChartPen>()) {
  // With the minimum at 0, the default range is 0..1 rather than empty.
  maximum_ = 1;
  // The right axis's title reads downwards.
  if (kind == axRight) title_->SetAngle(270);
  grid_->SetStyle(psDot);
  grid_->SetColor(clGray);
  TNotifyEvent changed = [this](TObject*) { Changed(); };
  labelsFont_->OnChange = changed;
  axisPen_->OnChange = changed;
  grid_->OnChange = changed;
  ticks_->OnChange = changed;
}

TChartAxis::~TChartAxis() = default;

void TChartAxis::Changed() {
  if (chart_) chart_->ContentChanged();
}

void TChartAxis::SetMinimum(double v) {
  // Compared against the current maximum, so moving a range upwards means setting Maximum first;
  // an equal value is allowed.
  if (v > maximum_) throw EChartException(UnicodeString(u"Axis minimum above its maximum"));
  if (v == minimum_) return;
  minimum_ = v;
  Changed();
}

void TChartAxis::SetMaximum(double v) {
  if (v < minimum_) throw EChartException(UnicodeString(u"Axis maximum below its minimum"));
  if (v == maximum_) return;
  maximum_ = v;
  Changed();
}

void TChartAxis::SetIncrement(double v) {
  if (v == increment_) return;
  // A negative increment is kept as 0, which lets the range choose the step.
  increment_ = std::max(v, 0.0);
  Changed();
}

void TChartAxis::SetDateTimeFormat(const String& format) {
  if (format == dateTimeFormat_) return;
  dateTimeFormat_ = format;
  Changed();
}

void TChartAxis::SetLabels(bool v) {
  if (v == labels_) return;
  labels_ = v;
  Changed();
}

void TChartAxis::SetLabelsSize(int v) {
  if (v == labelsSize_) return;
  labelsSize_ = std::max(v, 0);
  Changed();
}

void TChartAxis::SetTickLength(int v) {
  if (v == tickLength_) return;
  tickLength_ = std::max(v, 0);
  Changed();
}

// ---------------------------------------------------------------------------
// Labels

namespace chart_detail {

QString LabelText(const TChartAxis& axis, double value, bool dateTime) {
  if (dateTime) {
    UnicodeString format = axis.GetDateTimeFormat();
    if (format.IsEmpty()) format = u"hh:nn:ss";
    return vcl_qt::ToQString(FormatDateTime(format, TDateTime(value)));
  }
  // Up to three decimals without trailing zeros: 2.5 gives "2.5", 1/3 gives "0.333".
  return vcl_qt::ToQString(FormatFloat(u"0.###", value));
}

QString WidestEndLabel(const TChartAxis& axis, bool dateTime) {
  QString a = LabelText(axis, axis.GetMinimum(), dateTime);
  QString b = LabelText(axis, axis.GetMaximum(), dateTime);
  // The longer end label by character count, used by the chart as a width estimate for label
  // spacing.
  return a.size() >= b.size() ? a : b;
}

std::vector<double> LabelValues(const TChartAxis& axis, bool dateTime, double pixelLength, double minSpacing) {
  std::vector<double> values;
  const double min = axis.GetMinimum(), max = axis.GetMaximum();
  // Non-finite ends give no labels.
  if (!std::isfinite(min) || !std::isfinite(max)) return values;
  const double range = max - min;
  // An empty or reversed range, or no pixels to draw on, gets one label at the minimum.
  if (range <= 0 || pixelLength <= 0) {
    values.push_back(min);
    return values;
  }
  // The smallest step whose labels stay minSpacing apart.
  const double fitting = range * std::max(minSpacing, 1.0) / pixelLength;
  // For a range of 100 over 400 pixels with a spacing of 20, fitting is 5; an increment of 2
  // leaves wanted at 5.
  const double wanted = std::max(fitting, axis.GetIncrement());

  if (dateTime) {
    const double wantedMs = wanted * kMsPerDay;
    int64_t step = 0;
    for (int64_t s : kTimeSteps) {
      // Takes the first step of at least wantedMs, with a tolerance that keeps an exact match:
      // 0.0001 day is 8640 ms and picks 10000.
      if (static_cast<double>(s) >= wantedMs * (1 - 1e-9)) {
        step = s;
        break;
      }
    }
    // Past the largest step, a week, a whole number of weeks is used: 1.5 weeks becomes 2.
    if (step == 0)
      step = static_cast<int64_t>(std::ceil(wantedMs / kTimeSteps[std::size(kTimeSteps) - 1])) *
             kTimeSteps[std::size(kTimeSteps) - 1];
    const int64_t lo = std::llround(min * kMsPerDay), hi = std::llround(max * kMsPerDay);
    // The first multiple of step at or above lo; for a negative lo, division toward zero rounds
    // up. With a step of 1000, lo 2500 gives 3000 and lo -2500 gives -2000.
    int64_t first = lo >= 0 ? (lo + step - 1) / step * step : -((-lo) / step * step);
    for (int64_t v = first; v <= hi && static_cast<int>(values.size()) < kMaxLabels; v += step)
      values.push_back(static_cast<double>(v) / kMsPerDay);
    return values;
  }

  double step = wanted;
  // An increment that already keeps labels apart is used as it is; otherwise wanted is rounded up
  // to 1, 2, 5 or 10 times a power of ten, so 0.37 becomes 0.5.
  if (!(axis.GetIncrement() > 0 && axis.GetIncrement() >= fitting)) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
      if (f * magnitude >= wanted * (1 - 1e-9)) {
        step = f * magnitude;
        break;
      }
    }
  }
  const double eps = step * 1e-9;
  // The first multiple of step at or above min, with a tolerance so that a min already on a step
  // is not skipped through rounding: a min of -2 and a step of 20 give 0.
  const double first = std::ceil(min / step - 1e-9) * step;
  for (int i = 0; i < kMaxLabels; ++i) {
    double v = first + i * step;
    // eps lets the maximum itself be labelled despite rounding in first + i * step.
    if (v > max + eps) break;
    // Snaps a rounding residue near zero to exactly 0.
    if (std::fabs(v) < eps) v = 0;
    values.push_back(v);
  }
  return values;
}

}  // namespace chart_detail
