// Line charts drawn with QPainter. A TChart is a windowed control on a form; it
// shows its series against a bottom axis and a left and a right axis, over a
// plot area (the back wall). Charts laid over each other are sibling controls:
// the one in front hides what lies under it.
//
//   TChart* chart = new TChart(this);
//   chart->Parent = Panel1;
//   chart->LeftAxis->Maximum = 125;          // ranges are set by the program
//   chart->LeftAxis->Minimum = -2;
//   TLineSeries* s = new TLineSeries(chart);  // the chart owns it
//   s->XValues->DateTime = true;
//   chart->AddSeries(s);
//   s->AddXY(MsecToTime(1000), 42, "", clLime);
//
// Rules kept from the chart component the program was written for:
// - Axis ranges are manual. An axis refuses a minimum above its maximum (and a
//   maximum below its minimum) with EChartException, so a program moves both
//   ends in an order that keeps them apart.
// - A line series draws the segment that ends at a point in that point's
//   colour (AddXY's colour); a series that is not Active is not drawn.
// - The bottom axis labels date-times (fractions of a day, DateTimeFormat)
//   when a series of the chart has date-time X values, numbers otherwise.
// - Changes (points, ranges, pens, fonts) ask for a repaint; Repaint() draws at
//   once. OnAfterDraw runs after each drawing, with Canvas drawing on top.
//
// There is no legend, title, footer, 3-D view, mouse zoom or panning, and the
// margins are 0. Series kinds derive from TChartSeries and draw themselves in
// the plot area (see README.md).
#pragma once

#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/System.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>
#include <vcl/Property.h>

class QPainter;
class TChart;
class TChartAxis;
class TChartSeries;

// An axis range that would put the minimum above the maximum.
RTL_EXCEPTION_CLASS(EChartException, Exception)

// A pen that can be switched off (axis lines, grid lines, ticks, series lines).
class TChartPen : public TPen {
 public:
  using Self = TChartPen;
  bool GetVisible() const { return visible_; }
  void SetVisible(bool v);
  VCL_PROPERTY(bool, Visible);

 private:
  bool visible_ = true;
};

// The caption drawn beside an axis, turned by Angle degrees counter-clockwise
// (90 reads upwards, 270 downwards).
class TChartAxisTitle : public TPersistent {
 public:
  using Self = TChartAxisTitle;
  explicit TChartAxisTitle(TChartAxis* axis);
  ~TChartAxisTitle() override;

  String GetCaption() const { return caption_; }
  void SetCaption(const String& caption);
  int GetAngle() const { return angle_; }
  void SetAngle(int angle);
  TFont* GetFont() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }

  VCL_PROPERTY(String, Caption);
  VCL_PROPERTY(int, Angle);
  VCL_OBJECT_PROPERTY(TFont, Font);

 private:
  TChartAxis* axis_;
  String caption_;
  int angle_ = 90;
  std::unique_ptr<TFont> font_;
};

enum TChartAxisKind { axLeft, axRight, axBottom };

class TChartAxis : public TPersistent {
 public:
  using Self = TChartAxis;
  TChartAxis(TChart* chart, TChartAxisKind kind);
  ~TChartAxis() override;

  TChartAxisKind Kind() const { return kind_; }
  TChart* ParentChart() const { return chart_; }

  double GetMinimum() const { return minimum_; }
  // Raises EChartException when the value lies above Maximum.
  void SetMinimum(double v);
  double GetMaximum() const { return maximum_; }
  // Raises EChartException when the value lies below Minimum.
  void SetMaximum(double v);
  // The smallest step between labels (in axis units; 0: chosen from the range).
  // Labels that would overlap take a larger step.
  double GetIncrement() const { return increment_; }
  void SetIncrement(double v);
  // FormatDateTime pattern of date-time labels ("hh:nn:ss" when empty).
  String GetDateTimeFormat() const { return dateTimeFormat_; }
  void SetDateTimeFormat(const String& format);
  TFont* GetLabelsFont() const { return labelsFont_.get(); }
  void SetLabelsFont(TFont* font) { labelsFont_->Assign(font); }
  // Whether the labels are drawn; hidden labels keep their room, so the plot
  // stays where it is.
  bool GetLabels() const { return labels_; }
  void SetLabels(bool v);
  // Width kept for a vertical axis's labels in pixels (0: the widest label's).
  int GetLabelsSize() const { return labelsSize_; }
  void SetLabelsSize(int v);
  int GetTickLength() const { return tickLength_; }
  void SetTickLength(int v);
  TChartAxisTitle* GetTitle() const { return title_.get(); }
  TChartPen* GetAxis() const { return axisPen_.get(); }
  TChartPen* GetGrid() const { return grid_.get(); }
  TChartPen* GetTicks() const { return ticks_.get(); }

  VCL_PROPERTY(double, Minimum);
  VCL_PROPERTY(double, Maximum);
  VCL_PROPERTY(double, Increment);
  VCL_PROPERTY(String, DateTimeFormat);
  VCL_OBJECT_PROPERTY(TFont, LabelsFont);
  VCL_PROPERTY(bool, Labels);
  VCL_PROPERTY(int, LabelsSize);
  VCL_PROPERTY(int, TickLength);
  VCL_READ_OBJECT_PROPERTY(TChartAxisTitle, Title);
  VCL_READ_OBJECT_PROPERTY(TChartPen, Axis);
  VCL_READ_OBJECT_PROPERTY(TChartPen, Grid);
  VCL_READ_OBJECT_PROPERTY(TChartPen, Ticks);

  // Internal: something that changes the drawing changed.
  void Changed();

 private:
  TChart* chart_;
  TChartAxisKind kind_;
  double minimum_ = 0;
  double maximum_ = 0;
  double increment_ = 0;
  String dateTimeFormat_;
  bool labels_ = true;
  int labelsSize_ = 0;
  int tickLength_ = 4;
  std::unique_ptr<TFont> labelsFont_;
  std::unique_ptr<TChartAxisTitle> title_;
  std::unique_ptr<TChartPen> axisPen_;
  std::unique_ptr<TChartPen> grid_;
  std::unique_ptr<TChartPen> ticks_;
};

// The X or the Y values of a series.
class TChartValueList : public TPersistent {
 public:
  using Self = TChartValueList;
  explicit TChartValueList(TChartSeries* series) : series_(series) {}

  bool GetDateTime() const { return dateTime_; }
  void SetDateTime(bool v);
  int GetCount() const { return static_cast<int>(values_.size()); }
  // Raises EListError out of range.
  double GetValue(int index) const;

  VCL_PROPERTY(bool, DateTime);
  VCL_READ_PROPERTY(int, Count);
  VCL_READ_INDEXED_PROPERTY(double, Value);

 private:
  friend class TChartSeries;
  TChartSeries* series_;
  bool dateTime_ = false;
  std::vector<double> values_;
};

enum TVertAxis { aLeftAxis, aRightAxis };

// Where a series draws: the plot rectangle (pixels, inclusive edges) and the
// axes whose ranges map values onto it.
struct TChartPlot {
  int Left, Top, Right, Bottom;
  const TChartAxis* Horizontal;
  const TChartAxis* Vertical;
  // Pixel position of a value on the horizontal / vertical axis.
  double XPos(double value) const;
  double YPos(double value) const;
};

// A series of points (X, Y, colour). The owner given to the constructor frees
// it (usually the chart); a series being freed leaves its chart.
class TChartSeries : public TComponent {
 public:
  using Self = TChartSeries;
  explicit TChartSeries(TComponent* AOwner);
  ~TChartSeries() override;

  TChart* GetParentChart() const { return chart_; }
  bool GetActive() const { return active_; }
  void SetActive(bool v);
  TVertAxis GetVertAxis() const { return vertAxis_; }
  void SetVertAxis(TVertAxis v);
  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* b) { brush_->Assign(b); }
  TChartValueList* GetXValues() const { return xValues_.get(); }
  TChartValueList* GetYValues() const { return yValues_.get(); }
  // The colour given with a point; raises EListError out of range.
  TColor GetValueColor(int index) const;

  VCL_READ_OBJECT_PROPERTY(TChart, ParentChart);
  VCL_PROPERTY(bool, Active);
  VCL_PROPERTY(TVertAxis, VertAxis);
  VCL_OBJECT_PROPERTY(TBrush, Brush);
  VCL_READ_OBJECT_PROPERTY(TChartValueList, XValues);
  VCL_READ_OBJECT_PROPERTY(TChartValueList, YValues);
  VCL_READ_INDEXED_PROPERTY(TColor, ValueColor);

  int Count() const { return xValues_->GetCount(); }
  // Appends a point; the label is kept for nothing else. Returns its index.
  int AddXY(double x, double y, const String& label, TColor color);
  // Removes every point.
  void Clear();

  // Draws the series into the plot area (clipped to it).
  virtual void Draw(QPainter& painter, const TChartPlot& plot) const = 0;

 protected:
  friend class TChartValueList;
  void Changed();
  // The first and the last index worth drawing for X from..to: the points
  // inside and one neighbour on each side when the X values only grow; every
  // point otherwise. first > last when there are none.
  void VisibleRange(double from, double to, int& first, int& last) const;

 private:
  friend class TChart;
  TChart* chart_ = nullptr;
  bool active_ = true;
  TVertAxis vertAxis_ = aLeftAxis;
  bool xAscending_ = true;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TChartValueList> xValues_;
  std::unique_ptr<TChartValueList> yValues_;
  std::vector<TColor> colors_;
};

// Points joined by straight segments drawn with LinePen; the segment that ends
// at a point takes that point's colour (the pen's colour for clDefault).
class TLineSeries : public TChartSeries {
 public:
  using Self = TLineSeries;
  explicit TLineSeries(TComponent* AOwner);
  ~TLineSeries() override;

  TChartPen* GetLinePen() const { return linePen_.get(); }
  VCL_READ_OBJECT_PROPERTY(TChartPen, LinePen);

  void Draw(QPainter& painter, const TChartPlot& plot) const override;

 private:
  std::unique_ptr<TChartPen> linePen_;
};

class TChart : public TWinControl {
 public:
  using Self = TChart;
  explicit TChart(TComponent* AOwner);
  ~TChart() override;

  TChartAxis* GetLeftAxis() const { return leftAxis_.get(); }
  TChartAxis* GetRightAxis() const { return rightAxis_.get(); }
  TChartAxis* GetBottomAxis() const { return bottomAxis_.get(); }
  // The plot area's colour; the control's Color fills around it.
  TColor GetBackColor() const { return backColor_; }
  void SetBackColor(TColor color);
  // The frame around the plot area.
  TChartPen* GetFrame() const { return frame_.get(); }
  int GetSeriesCount() const { return static_cast<int>(series_.size()); }
  // Raises EListError out of range.
  TChartSeries* GetSeries(int index) const;
  // While the chart draws (OnAfterDraw), a canvas on its drawing; otherwise a
  // canvas that reads what the chart shows.
  TCanvas* GetCanvas() const;

  VCL_READ_OBJECT_PROPERTY(TChartAxis, LeftAxis);
  VCL_READ_OBJECT_PROPERTY(TChartAxis, RightAxis);
  VCL_READ_OBJECT_PROPERTY(TChartAxis, BottomAxis);
  VCL_PROPERTY(TColor, BackColor);
  VCL_READ_OBJECT_PROPERTY(TChartPen, Frame);
  VCL_READ_PROPERTY(int, SeriesCount);
  VCL_READ_INDEXED_PROPERTY(TChartSeries*, Series);
  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);

  // Appends a series to the list (from another chart's list, it moves).
  void AddSeries(TChartSeries* series);
  void RemoveSeries(TChartSeries* series);

  // Runs after every drawing of the chart.
  TNotifyEvent OnAfterDraw;

  // Internal: draws the whole chart with the painter (the control's size).
  void PaintChart(QPainter& painter);
  // Internal: a series, an axis or a pen changed.
  void ContentChanged();

 protected:
  void ColorChanged() override;

 private:
  bool repaintAsked_ = false;
  std::unique_ptr<TChartAxis> leftAxis_;
  std::unique_ptr<TChartAxis> rightAxis_;
  std::unique_ptr<TChartAxis> bottomAxis_;
  std::unique_ptr<TChartPen> frame_;
  TColor backColor_ = clBlack;
  std::vector<TChartSeries*> series_;
  std::unique_ptr<TControlCanvas> controlCanvas_;
  TCanvas* paintCanvas_ = nullptr;
};
