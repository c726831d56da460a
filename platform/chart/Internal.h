// Shared pieces of the chart layer's sources (not for callers).
#pragma once

#include <QString>

#include <vector>

#include <chart/Chart.h>

namespace chart_detail {

// The label values of an axis: multiples of a step no smaller than the axis's
// Increment, wide enough apart that labels spaced minSpacing pixels fit on an
// axis pixelLength long. Date-time axes step in whole milliseconds (1 ms .. 1 s
// .. 1 h .. days); numbers in 1, 2, 5 x 10^n.
std::vector<double> LabelValues(const TChartAxis& axis, bool dateTime, double pixelLength, double minSpacing);
// A label's text: FormatDateTime(DateTimeFormat) for date-times, "0.###" for numbers.
QString LabelText(const TChartAxis& axis, double value, bool dateTime);
// The widest text among the axis's labels when the whole range is labelled
// at its ends (used to space the labels of a horizontal axis).
QString WidestEndLabel(const TChartAxis& axis, bool dateTime);

}  // namespace chart_detail
