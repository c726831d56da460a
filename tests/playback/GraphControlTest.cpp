// The chart strip's construction: the layout per screen-size class, the series
// set made once, the curves shown or hidden from the settings, and the zoom
// buttons with their pictures.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include <rtl/SysUtils.h>
#include <vcl/QtBridge.h>

#include "GraphFixture.h"

namespace {

// Packs a control's position and size into one TRect, so a whole placement compares in one
// EXPECT_EQ against the table's Bounds values.
TRect BoundsOf(TControl* c) { return Bounds(c->Left, c->Top, c->Width, c->Height); }

// Checks, for each screen-size class, where the right panel, both charts and the six zoom images
// go, and the axis label size. Class 0 resizes the panel by hand to 736 x 190; classes 1 and 2
// keep the size their main window gives.
TEST_F(GraphTest, LayoutPlacesChartsButtonsAndReadoutsPerScreenClass) {
  struct Case {
    const char* name;
    int layoutClass;
    int panelWidth, panelHeight;  // 0: the main window's own panel
    TRect panelRight, chartSD, chartBack;
    // Indexed in the order of the x and y arrays built in the loop: X small, none, big; Y big,
    // none, small.
    int xLeft[3], xWidth[3];
    int yTop[3], yHeight[3];
    int labelSize;
  } cases[] = {
      {"class 0, designed 736 x 190 panel",
       0,
       736,
       190,
       Bounds(636, 15, 89, 121),
       Bounds(77, 33, 556, 155),
       Bounds(22, 32, 557, 155),
       {553, 574, 612},
       {21, 38, 21},
       {43, 61, 92},
       {18, 31, 18},
       9},
      {"class 1, main window's panel 597 x 178",
       1,
       0,
       0,
       Bounds(497, 12, 89, 121),
       Bounds(72, 30, 422, 133),
       Bounds(17, 29, 423, 133),
       {414, 435, 473},
       {21, 38, 21},
       {43, 60, 90},
       {17, 30, 17},
       8},
      {"class 2, main window's panel 448 x 134",
       2,
       0,
       0,
       Bounds(348, 6, 89, 121),
       Bounds(64, 24, 281, 102),
       Bounds(9, 23, 282, 102),
       {265, 286, 324},
       {21, 38, 21},
       {43, 60, 90},
       {17, 30, 17},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each class starts from a fresh application, so the windows and layout of the previous case
    // don't carry over into this one.
    vcl_test::ResetApplication();
    Create(c.layoutClass);
    ASSERT_EQ(LayoutIndex, c.layoutClass);
    // A nonzero width means the panel is resized after creation, so AdjustLayout has to run again
    // for the chart strip to follow the new size.
    if (c.panelWidth) {
      MainForm->PanelGraph->Width = c.panelWidth;
      MainForm->PanelGraph->Height = c.panelHeight;
      GraphControl->AdjustLayout();
    }
    // The chart strip fills its host panel exactly in every class.
    EXPECT_EQ(GraphControl->Width, MainForm->PanelGraph->Width);
    EXPECT_EQ(GraphControl->Height, MainForm->PanelGraph->Height);
    EXPECT_EQ(BoundsOf(GraphControl->PanelRight), c.panelRight);
    EXPECT_EQ(BoundsOf(GraphControl->ChartSD), c.chartSD);
    EXPECT_EQ(BoundsOf(GraphControl->ChartBack), c.chartBack);
    TImage* x[] = {GraphControl->ImageXSmall, GraphControl->ImageXNone, GraphControl->ImageXBig};
    TImage* y[] = {GraphControl->ImageYBig, GraphControl->ImageYNone, GraphControl->ImageYSmall};
    // The X buttons share the right panel's top (12 in class 1, 6 in class 2) and are 15 high; the
    // Y buttons keep a fixed column at left 8, 15 wide, in every class.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(x[i]->Left, c.xLeft[i]) << i;
      EXPECT_EQ(x[i]->Width, c.xWidth[i]) << i;
      EXPECT_EQ(x[i]->Top, c.panelRight.Top) << i;
      EXPECT_EQ(x[i]->Height, 15) << i;
      EXPECT_EQ(y[i]->Top, c.yTop[i]) << i;
      EXPECT_EQ(y[i]->Height, c.yHeight[i]) << i;
      EXPECT_EQ(y[i]->Left, 8) << i;
      EXPECT_EQ(y[i]->Width, 15) << i;
    }
    // The X buttons' right edge meets the front chart's.
    EXPECT_EQ(GraphControl->ImageXZoom->Left + GraphControl->ImageXZoom->Width,
              GraphControl->ChartSD->Left + GraphControl->ChartSD->Width);
    // All three tested axes of both charts use the class's label size: 9, 8 and 7 for classes 0, 1
    // and 2.
    for (TChart* chart : {GraphControl->ChartSD, GraphControl->ChartBack})
      for (TChartAxis* axis : {chart->LeftAxis(), chart->RightAxis(), chart->BottomAxis()})
        EXPECT_EQ(axis->LabelsFont->Size, c.labelSize);
  }
}

// Besides the six curves' colours, pens and axes, checks that clearing and initialising again does
// not add series.
TEST_F(GraphTest, SixCurvesAreMadeOnceWithTheirColoursAndAxes) {
  Create();
  struct Expected {
    const char* name;
    TColor color;
    int width;
    TVertAxis axis;
  } expected[] = {
      {"speed", clLime, 1, aLeftAxis},      {"up/down", clAqua, 1, aRightAxis}, {"left/right", clYellow, 1, aRightAxis},
      {"front/back", clRed, 1, aRightAxis}, {"cursor", clWhite, 2, aLeftAxis},  {"engine", clMaroon, 1, aLeftAxis},
  };
  // Saving the viewer settings twice: clear, initialise, reload.
  for (int save = 0; save < 2; ++save) {
    // If InitGraph made its series again on each call, the series count checked below would grow
    // past 8 after these two rounds.
    GraphControl->ClearGraph();
    GraphControl->InitGraph();
  }
  // The front chart holds eight series: the six curves checked below from graphseries::First on,
  // and two more.
  ASSERT_EQ(GraphControl->ChartSD->SeriesCount, 8);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].name);
    // A curve that is not a TLineSeries stops this curve's checks instead of dereferencing null.
    auto* line = dynamic_cast<TLineSeries*>(Curve(graphseries::First + i));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->LinePen->Color, expected[i].color);
    EXPECT_EQ(line->Brush->Color, expected[i].color);
    EXPECT_EQ(line->LinePen->Width, expected[i].width);
    EXPECT_EQ(line->VertAxis, expected[i].axis);
    // The X values are date-times, which is why the tests convert axis values from days with Ms.
    EXPECT_TRUE(line->XValues->DateTime);
  }
  EXPECT_EQ(GraphControl->ChartBack->SeriesCount, 2);
}

TEST_F(GraphTest, InitGraphPutsTheRangesBackAndKeepsTimeZoomAndCurves) {
  Create();
  TChart* sd = GraphControl->ChartSD;
  // The start: speed -2..125, engine 0..6250, G ±1.5, time 0..60 s.
  EXPECT_DOUBLE_EQ(sd->LeftAxis->Minimum, -2);
  EXPECT_DOUBLE_EQ(sd->LeftAxis->Maximum, 125);
  EXPECT_DOUBLE_EQ(GraphControl->ChartBack->LeftAxis->Maximum, 6250);
  EXPECT_DOUBLE_EQ(GraphControl->ChartBack->LeftAxis->Minimum, 0);
  EXPECT_DOUBLE_EQ(sd->RightAxis->Maximum, 1.5);
  // Ms turns the axis's day fractions into ms, so the starting span reads 0..60000.
  EXPECT_EQ(Ms(TimeAxis()->Minimum), 0);
  EXPECT_EQ(Ms(TimeAxis()->Maximum), 60000);
  // At the widest time span the minus button is disabled; at ±1.5 G all three G buttons are
  // enabled.
  EXPECT_FALSE(GraphControl->ImageXSmall->Enabled);
  EXPECT_TRUE(GraphControl->ImageXNone->Enabled);
  EXPECT_TRUE(GraphControl->ImageXBig->Enabled);
  for (TImage* b : {GraphControl->ImageYBig, GraphControl->ImageYNone, GraphControl->ImageYSmall})
    EXPECT_TRUE(b->Enabled);
  EXPECT_EQ(GraphControl->IdxLabelGX->Caption(), UnicodeString(u"上下G"));
  EXPECT_EQ(GraphControl->IdxLabelGY->Caption(), UnicodeString(u"左右G"));
  EXPECT_EQ(GraphControl->IdxLabelGZ->Caption(), UnicodeString(u"前後G"));
  EXPECT_EQ(GraphControl->IdxLabelSpeed->Caption(), UnicodeString(u"SPD"));

  // Zoomed and with points, a re-initialisation resets the ranges only.
  GraphControl->BitBtnXBigClick(nullptr);
  // One time zoom-in (60 s to 30 s, index 2, as the step test shows), one G zoom-in, a raised
  // speed maximum, a point and a hidden engine curve; InitGraph must undo only the ranges.
  GraphControl->BitBtnYBigClick(nullptr);
  sd->LeftAxis->Maximum = 180;
  Curve(graphseries::Speed)->AddXY(0, 10, "", clLime);
  Curve(graphseries::Engine)->Active = false;
  // Speed goes back to 125 and G to ±1.5, while the 30 s span, the point and the hidden engine
  // curve remain.
  GraphControl->InitGraph();
  EXPECT_DOUBLE_EQ(sd->LeftAxis->Maximum, 125);
  EXPECT_DOUBLE_EQ(sd->RightAxis->Maximum, 1.5);
  EXPECT_DOUBLE_EQ(sd->RightAxis->Minimum, -1.5);
  EXPECT_EQ(GraphControl->FXZoomIndex, 2);
  EXPECT_EQ(Ms(TimeAxis()->Maximum), 30000);
  EXPECT_EQ(Curve(graphseries::Speed)->Count(), 1);
  EXPECT_FALSE(Curve(graphseries::Engine)->Active);

  // ClearGraph empties the curves and readouts, and resets the speed axis only.
  GraphControl->SetSpeedVal("42");
  sd->LeftAxis->Maximum = 180;
  GraphControl->FMaxSpeed = 180;
  // With the readout set and the maximum raised to 180, ClearGraph must empty the curves and the
  // readout and bring both the axis and FMaxSpeed back to 125, leaving the 30 s span and the
  // hidden curve alone.
  GraphControl->ClearGraph();
  EXPECT_EQ(Curve(graphseries::Speed)->Count(), 0);
  EXPECT_TRUE(GraphControl->IdxSpeedVal->Caption().IsEmpty());
  EXPECT_DOUBLE_EQ(sd->LeftAxis->Maximum, 125);
  EXPECT_FLOAT_EQ(GraphControl->FMaxSpeed, 125.0f);
  EXPECT_EQ(Ms(TimeAxis()->Maximum), 30000);
  EXPECT_FALSE(Curve(graphseries::Engine)->Active);
}

TEST_F(GraphTest, SettingsHideCurvesAtStartAndTheBoxesWriteTheirChoice) {
  {
    // The braces end this TIniFile before the control is created, and the control reads the values
    // during creation.
    TIniFile ini = Settings();
    // Stored 1 and 7 both hide their curve, 0 shows it; left/right and front/back have no key and
    // stay shown.
    ini.WriteInteger(viewerini::SectionSystem, graphkeys::Engine, 1);
    ini.WriteInteger(viewerini::SectionSystem, graphkeys::UpDown, 7);
    ini.WriteInteger(viewerini::SectionSystem, graphkeys::Speed, 0);
  }
  Create();
  struct Case {
    const char* name;
    TCheckBox* box;
    int series;
    const char16_t* key;
    bool shown;
  } cases[] = {
      {"speed stored 0", GraphControl->ChkBoxSpeed, graphseries::Speed, graphkeys::Speed, true},
      {"engine stored 1", GraphControl->ChkBoxEnjin, graphseries::Engine, graphkeys::Engine, false},
      {"up/down stored 7", GraphControl->ChkBoxGX, graphseries::UpDown, graphkeys::UpDown, false},
      {"left/right absent", GraphControl->ChkBoxGY, graphseries::LeftRight, graphkeys::LeftRight, true},
      {"front/back absent", GraphControl->ChkBoxGZ, graphseries::FrontBack, graphkeys::FrontBack, true},
  };
  // A fresh TIniFile sees what the control wrote at creation and after each box change.
  TIniFile ini = Settings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.box->Checked(), c.shown);
    EXPECT_EQ(Curve(c.series)->Active(), c.shown);
    // A hidden curve's key is written back as 1; a shown one is left alone.
    EXPECT_EQ(ini.ReadString(viewerini::SectionSystem, c.key, u"") == UnicodeString(u"1"), !c.shown);
    // The user's choice: shown writes 0, hidden 1.
    c.box->Checked = !c.shown;
    EXPECT_EQ(Curve(c.series)->Active(), !c.shown);
    // Toggling a shown curve's box off stores 1, toggling a hidden one on stores 0; for example
    // up/down, stored 7 and read back as "1", becomes 0.
    EXPECT_EQ(ini.ReadInteger(viewerini::SectionSystem, c.key, -1), c.shown ? 1 : 0);
  }
}

// Walks the time zoom from 60 s down to 3 s and back; by index the spans are 3, 10, 30 and 60 s.
TEST_F(GraphTest, TimeZoomStepsThroughTheSpansAroundTheLastPosition) {
  Create();
  // With the position at 6000 ms the wider spans all start at 0, and the 3 s span gives the page
  // 3000..6000.
  GraphControl->FLastPos = 6000;
  struct Step {
    const char* name;
    // A pointer to member lets each step name the button handler it presses.
    void (TGraphControl::*click)(TObject*);
    int index;
    long long min, max;
    bool smallEnabled, bigEnabled;
  } steps[] = {
      {"plus: 30 s", &TGraphControl::BitBtnXBigClick, 2, 0, 30000, true, true},
      {"plus: 10 s", &TGraphControl::BitBtnXBigClick, 1, 0, 10000, true, true},
      {"plus: 3 s, around 5999", &TGraphControl::BitBtnXBigClick, 0, 3000, 6000, true, false},
      {"minus: 10 s", &TGraphControl::BitBtnXSmallClick, 1, 0, 10000, true, true},
      {"minus: 30 s", &TGraphControl::BitBtnXSmallClick, 2, 0, 30000, true, true},
      {"minus: 60 s", &TGraphControl::BitBtnXSmallClick, 3, 0, 60000, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    (GraphControl->*s.click)(nullptr);
    EXPECT_EQ(GraphControl->FXZoomIndex, s.index);
    EXPECT_EQ(Ms(TimeAxis()->Minimum), s.min);
    EXPECT_EQ(Ms(TimeAxis()->Maximum), s.max);
    // Index 0 (3 s) disables plus and index 3 (60 s) disables minus; between them both stay
    // enabled.
    EXPECT_EQ(GraphControl->ImageXSmall->Enabled(), s.smallEnabled);
    EXPECT_EQ(GraphControl->ImageXBig->Enabled(), s.bigEnabled);
  }
  // Back: the 60 s page that holds the position, past the first minute too.
  GraphControl->BitBtnXBigClick(nullptr);
  GraphControl->FLastPos = 250000;
  GraphControl->ImageXNoneClick(nullptr);
  EXPECT_EQ(GraphControl->FXZoomIndex, 3);
  EXPECT_EQ(Ms(TimeAxis()->Minimum), 240000);
  EXPECT_EQ(Ms(TimeAxis()->Maximum), 300000);
  EXPECT_FALSE(GraphControl->ImageXSmall->Enabled);
  EXPECT_TRUE(GraphControl->ImageXBig->Enabled);
}

TEST_F(GraphTest, GZoomNarrowsToHalfAGAndWidensToEightG) {
  Create();
  TChartAxis* g = GraphControl->ChartSD->RightAxis;
  int clicks = 0;
  // The limit of 20 clicks ends the loop even if the button never disables; from ±1.5, two plus
  // clicks reach ±0.5.
  while (GraphControl->ImageYBig->Enabled && clicks < 20) {
    GraphControl->BitBtnYBigClick(nullptr);
    ++clicks;
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_DOUBLE_EQ(g->Maximum, 0.5);
  EXPECT_DOUBLE_EQ(g->Minimum, -0.5);
  // ImageYNone restores ±1.5 and enables the plus button again.
  GraphControl->ImageYNoneClick(nullptr);
  EXPECT_DOUBLE_EQ(g->Maximum, 1.5);
  EXPECT_TRUE(GraphControl->ImageYBig->Enabled);
  clicks = 0;
  // Thirteen minus clicks widen from ±1.5 to ±8, where minus disables.
  while (GraphControl->ImageYSmall->Enabled && clicks < 20) {
    GraphControl->BitBtnYSmallClick(nullptr);
    ++clicks;
  }
  EXPECT_EQ(clicks, 13);
  EXPECT_DOUBLE_EQ(g->Maximum, 8.0);
  EXPECT_DOUBLE_EQ(g->Minimum, -8.0);
  // A re-initialisation restores the range but not the buttons' state.
  GraphControl->InitGraph();
  EXPECT_DOUBLE_EQ(g->Maximum, 1.5);
  EXPECT_FALSE(GraphControl->ImageYSmall->Enabled);
}

TEST_F(GraphTest, ButtonsShowThePressedPictureWhileHeld) {
  Create();
  // Loads a JPEG resource by name as a QImage; copy() gives an image of its own, independent of
  // the local jpeg.
  auto picture = [](const char16_t* name) {
    TJPEGImage jpeg;
    jpeg.LoadFromResourceName(HInstance, UnicodeString(name));
    return vcl_qt::Image(&jpeg).copy();
  };
  auto shown = [](TImage* image) { return vcl_qt::Image(image->Picture->Graphic).copy(); };
  // A picture's name ends in the button's Tag; A is the released look, B the pressed one.
  TImage* none = GraphControl->ImageXNone;  // Tag 2
  EXPECT_EQ(shown(none), picture(u"GF_BTN_A_2"));
  // Mouse down puts in the B picture and mouse up brings back the A one.
  GraphControl->ImageBtnMouseDown(none, mbLeft, TShiftState(), 1, 1);
  EXPECT_EQ(shown(none), picture(u"GF_BTN_B_2"));
  GraphControl->ImageBtnMouseUp(none, mbLeft, TShiftState(), 1, 1);
  EXPECT_EQ(shown(none), picture(u"GF_BTN_A_2"));
  // A disabled button keeps its released look.
  TImage* small = GraphControl->ImageXSmall;  // Tag 1, disabled at the widest span
  // At the starting 60 s span the X minus button is disabled, so pressing it keeps GF_BTN_A_1.
  GraphControl->ImageBtnMouseDown(small, mbLeft, TShiftState(), 1, 1);
  EXPECT_EQ(shown(small), picture(u"GF_BTN_A_1"));
}

}  // namespace
