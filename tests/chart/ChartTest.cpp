// The chart component: the axis range rule, label steps, the series list and
// its ownership, and what a drawing shows (per-point colours, hidden series,
// clipping, the after-draw canvas).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <chart/Chart.h>
#include <rtl/DateTime.h>
#include <vcl/Forms.h>
#include <vcl/QtBridge.h>
#include <vcl/Screenshot.h>

#include "chart/Internal.h"

namespace {

constexpr double kSecond = 1.0 / 86400;

QImage Render(TChart* chart) {
  TBitmap bitmap;
  CaptureControl(chart, &bitmap);
  return vcl_qt::Image(&bitmap).copy();
}

// The columns (x) where a colour appears, as [first, last]; -1, -1 when nowhere.
std::pair<int, int> ColumnsOf(const QImage& image, QColor color) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) == color) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// A black chart on a form, axes 0..100 both ways, one line series.
class ChartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(Application);
    form->SetBounds(0, 0, 420, 260);
    chart = new TChart(form);
    chart->Parent = form;
    chart->SetBounds(0, 0, 400, 240);
    chart->Color = clBlack;
    chart->BackColor = clBlack;
    chart->BottomAxis->Maximum = 100;
    chart->LeftAxis->Maximum = 100;
    series = new TLineSeries(chart);
    series->LinePen->Color = clLime;
    chart->AddSeries(series);
  }
  TForm* form = nullptr;
  TChart* chart = nullptr;
  TLineSeries* series = nullptr;
};

TEST(ChartAxis, RefusesAMinimumAboveItsMaximumSoTheOrderOfSettingMatters) {
  TChart chart(nullptr);
  TChartAxis* axis = chart.BottomAxis;
  axis->Maximum = 60;
  axis->Minimum = 0;
  // Paging forward: the maximum first, then the minimum.
  EXPECT_THROW(axis->Minimum = 90, EChartException);
  EXPECT_DOUBLE_EQ(axis->Minimum, 0);
  axis->Maximum = 120;
  axis->Minimum = 60;
  // Paging back: the minimum first.
  EXPECT_THROW(axis->Maximum = 30, EChartException);
  axis->Minimum = 0;
  axis->Maximum = 30;
  EXPECT_DOUBLE_EQ(axis->Maximum, 30);
  // Both ends on one value is a range.
  axis->Minimum = 30;
  EXPECT_DOUBLE_EQ(axis->Minimum, 30);
}

TEST(ChartAxis, LabelStepsKeepLabelsApartAndNeverGoBelowTheIncrement) {
  struct Case {
    const char* name;
    bool dateTime;
    double min, max, increment, pixels, spacing;
    std::vector<double> expected;  // seconds for date-times
  } cases[] = {
      {"a minute on a long axis: every 5 s",
       true,
       0,
       60 * kSecond,
       kSecond,
       556,
       40,
       {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
      {"three seconds: the increment holds", true, 3 * kSecond, 6 * kSecond, kSecond, 556, 40, {3, 4, 5, 6}},
      {"a short axis: every 30 s", true, 60 * kSecond, 120 * kSecond, kSecond, 80, 40, {60, 90, 120}},
      {"speed: 1-2-5 steps", false, -2, 125, 0, 120, 14, {0, 20, 40, 60, 80, 100, 120}},
      {"G: halves", false, -1.5, 1.5, 0, 120, 14, {-1.5, -1, -0.5, 0, 0.5, 1, 1.5}},
      {"engine", false, 0, 6250, 0, 120, 14, {0, 1000, 2000, 3000, 4000, 5000, 6000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TChart chart(nullptr);
    TChartAxis* axis = chart.BottomAxis;
    axis->Maximum = c.max;
    axis->Minimum = c.min;
    axis->Increment = c.increment;
    std::vector<double> values = chart_detail::LabelValues(*axis, c.dateTime, c.pixels, c.spacing);
    ASSERT_EQ(values.size(), c.expected.size());
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(values[i], c.dateTime ? c.expected[i] * kSecond : c.expected[i], 1e-12) << i;
  }
}

TEST(ChartAxis, DateTimeLabelsFollowTheFormat) {
  TChart chart(nullptr);
  TChartAxis* axis = chart.BottomAxis;
  axis->DateTimeFormat = UnicodeString(u"   hm:ss");
  EXPECT_EQ(chart_detail::LabelText(*axis, 65 * kSecond, true), QStringLiteral("   01:05"));
  EXPECT_EQ(chart_detail::LabelText(*axis, 1250, false), QStringLiteral("1250"));
  EXPECT_EQ(chart_detail::LabelText(*axis, -0.5, false), QStringLiteral("-0.5"));
}

TEST_F(ChartFixture, SeriesKeepTheirPointsAndLeaveTheChartWhenFreed) {
  EXPECT_EQ(series->AddXY(1, 2, "", clRed), 0);
  EXPECT_EQ(series->AddXY(3, 4, "", clBlue), 1);
  EXPECT_EQ(series->Count(), 2);
  EXPECT_DOUBLE_EQ(series->XValues->Value[1], 3);
  EXPECT_DOUBLE_EQ(series->YValues->Value[1], 4);
  EXPECT_EQ(series->ValueColor[0], clRed);
  EXPECT_THROW(series->ValueColor[2], EListError);
  series->Clear();
  EXPECT_EQ(series->Count(), 0);

  auto* second = new TLineSeries(chart);
  chart->AddSeries(second);
  chart->AddSeries(second);  // once only
  ASSERT_EQ(chart->SeriesCount, 2);
  EXPECT_EQ(chart->Series[1], second);
  EXPECT_EQ(second->ParentChart(), chart);
  delete series;
  series = nullptr;
  ASSERT_EQ(chart->SeriesCount, 1);
  EXPECT_EQ(chart->Series[0], second);
  EXPECT_THROW(chart->Series[1], EListError);
  // The chart frees the series it owns; one owned elsewhere outlives it.
  auto* foreign = new TLineSeries(nullptr);
  chart->AddSeries(foreign);
  delete form;
  EXPECT_EQ(foreign->ParentChart(), nullptr);
  delete foreign;
}

TEST_F(ChartFixture, EachSegmentTakesTheColourOfThePointItEndsAt) {
  // (0,50) -> (50,50) -> (100,50): the second segment black in one case, lime
  // in the other.
  series->AddXY(0, 50, "", clLime);
  series->AddXY(50, 50, "", clLime);
  series->AddXY(100, 50, "", clBlack);
  auto [gapFirst, gapLast] = ColumnsOf(Render(chart), Qt::green);
  series->Clear();
  series->AddXY(0, 50, "", clLime);
  series->AddXY(50, 50, "", clLime);
  series->AddXY(100, 50, "", clLime);
  auto [fullFirst, fullLast] = ColumnsOf(Render(chart), Qt::green);

  ASSERT_GE(fullFirst, 0);
  EXPECT_EQ(gapFirst, fullFirst);
  const int half = (fullFirst + fullLast) / 2;
  EXPECT_NEAR(gapLast, half, 2);
  // The first point's own colour draws nothing: there is no segment before it.
  series->Clear();
  series->AddXY(0, 50, "", clRed);
  series->AddXY(100, 50, "", clLime);
  EXPECT_EQ(ColumnsOf(Render(chart), Qt::red).first, -1);
}

TEST_F(ChartFixture, HiddenSeriesAndPointsOffTheAxesAreNotDrawn) {
  series->AddXY(0, 50, "", clLime);
  series->AddXY(100, 50, "", clLime);
  series->Active = false;
  EXPECT_EQ(ColumnsOf(Render(chart), Qt::green).first, -1);
  series->Active = true;
  // A vertical line far above and below the range stays inside the plot.
  auto* cursor = new TLineSeries(chart);
  chart->AddSeries(cursor);
  cursor->AddXY(50, 200, "", clWhite);
  cursor->AddXY(50, -100, "", clWhite);
  chart->BottomAxis->Grid->Visible = false;
  QImage image = Render(chart);
  auto [lime, limeLast] = ColumnsOf(image, Qt::green);
  int whiteTop = image.height(), whiteBottom = -1, whiteX = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = lime; x <= limeLast; ++x)
      if (image.pixelColor(x, y) == Qt::white) {
        whiteTop = std::min(whiteTop, y);
        whiteBottom = std::max(whiteBottom, y);
        whiteX = x;
      }
  EXPECT_NEAR(whiteX, (lime + limeLast) / 2, 1);
  EXPECT_GT(whiteTop, 0);
  EXPECT_LT(whiteBottom, image.height() - 10);  // the bottom axis's labels lie below
  // A page that shows none of the points draws none.
  chart->BottomAxis->Maximum = 300;
  chart->BottomAxis->Minimum = 200;
  EXPECT_EQ(ColumnsOf(Render(chart), Qt::green).first, -1);
}

TEST_F(ChartFixture, AfterDrawPaintsOnTopThroughTheCanvas) {
  int calls = 0;
  chart->OnAfterDraw = [&](TObject* sender) {
    ++calls;
    EXPECT_EQ(sender, chart);
    TCanvas* canvas = chart->Canvas;
    canvas->Brush->Color = clFuchsia;
    canvas->FillRect(Rect(10, 10, 20, 20));
  };
  QImage image = Render(chart);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(image.pixelColor(15, 15), QColor(255, 0, 255));
  EXPECT_NE(image.pixelColor(25, 25), QColor(255, 0, 255));
}

// Labels switched off are not drawn, and the plot keeps its place.
TEST_F(ChartFixture, HiddenLabelsKeepTheirRoom) {
  chart->BottomAxis->LabelsFont->Color = clWhite;
  chart->BottomAxis->Grid->Visible = false;
  series->AddXY(0, 50, "", clLime);
  series->AddXY(100, 50, "", clLime);
  // Where the curve lies, and the light pixels in the rows of the time labels.
  auto look = [](const QImage& image) {
    int curve = -1;
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(image.width() / 2, y) == QColor(Qt::green)) curve = y;
    int light = 0;
    for (int y = image.height() - 20; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) light += qGray(image.pixel(x, y)) > 128;
    return std::make_pair(curve, light);
  };
  const auto [curve, light] = look(Render(chart));
  ASSERT_GT(curve, 0);
  EXPECT_GT(light, 20);
  chart->BottomAxis->Labels = false;
  EXPECT_EQ(look(Render(chart)), std::make_pair(curve, 0));
}

// A turned title (the strip's engine-speed and speed axes) stands clear of the
// axis's numbers, also when they are wider than the label room set for them.
TEST_F(ChartFixture, TurnedAxisTitlesStayClearOfTheNumbers) {
  struct Case {
    const char* name;
    int angle, labelsSize, labelPoints;
  } cases[] = {
      {"downwards, labels 30 wide, 9 pt (the back chart of class 0)", 270, 30, 9},
      {"downwards, labels 30 wide, 7 pt (class 2)", 270, 30, 7},
      {"downwards, labels set narrower than their numbers", 270, 20, 9},
      {"downwards, labels as wide as they are", 270, 0, 9},
      {"upwards, labels as wide as they are", 90, 0, 8},
  };
  chart->LeftAxis->Maximum = 6250;
  chart->LeftAxis->Grid->Visible = false;
  chart->LeftAxis->Axis->Color = clBlue;
  chart->LeftAxis->Ticks->Color = clBlue;
  chart->LeftAxis->LabelsFont->Name = UnicodeString(u"MS UI Gothic");
  chart->LeftAxis->LabelsFont->Color = clWhite;
  chart->LeftAxis->Title->Caption = UnicodeString(u"エンジン回転[rpm]");
  chart->LeftAxis->Title->Font->Name = UnicodeString(u"MS UI Gothic");
  chart->LeftAxis->Title->Font->Color = clRed;
  chart->Frame->Visible = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart->LeftAxis->Title->Angle = c.angle;
    chart->LeftAxis->LabelsSize = c.labelsSize;
    chart->LeftAxis->LabelsFont->Size = c.labelPoints;
    const QImage image = Render(chart);
    // The title's last column and the numbers' first, left of the plot.
    int titleRight = -1, numbersLeft = image.width();
    for (int x = 0; x < image.width() / 3; ++x)
      for (int y = 0; y < image.height(); ++y) {
        const QColor p = image.pixelColor(x, y);
        if (p.red() > 60 && p.green() < 30) titleRight = std::max(titleRight, x);
        if (p.green() > 60 && p.blue() > 60) numbersLeft = std::min(numbersLeft, x);
      }
    ASSERT_GE(titleRight, 0) << "the title is drawn";
    ASSERT_LT(numbersLeft, image.width() / 3) << "the numbers are drawn";
    EXPECT_GE(numbersLeft - titleRight, 3) << "title up to " << titleRight << ", numbers from " << numbersLeft;
  }
}

}  // namespace
