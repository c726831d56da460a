// The chart strip docked into the main window's PanelGraph: the speed, the
// three G components and the engine speed against time on two overlaid charts,
// a white play cursor, the speed and engine-speed readouts, check boxes that
// show or hide the curves, and zoom buttons for the time and the G axis.
//
// ChartBack lies behind and shows only its engine-speed axis; ChartSD lies in
// front and carries every curve. ChartSD's series 0 and 1 are the two empty
// series of the design; InitGraph adds the six of GraphSeries, which therefore
// take indices 2 to 7.
//
// Callers: the player hands a loaded recording over (SetGraphData) and the
// main window's position timer moves the cursor (SetPos) and sets the readouts
// (SetSpeedVal, SetEnjinVal); the main window clears the chart (ClearGraph)
// and relays it out (AdjustLayout); saving the viewer settings runs ClearGraph,
// InitGraph and the player's reload. Main thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include <chart/Chart.h>
#include <rtl/IniFiles.h>
#include <rtl/System.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

#include "shellcore/ViewerIni.h"

class TAsfFileInfo;

// Indices of the curves in ChartSD's series list.
namespace graphseries {
constexpr int Speed = 2;
constexpr int UpDown = 3;
constexpr int LeftRight = 4;
constexpr int FrontBack = 5;
constexpr int Cursor = 6;
constexpr int Engine = 7;
constexpr int First = Speed;
constexpr int Last = Engine;
}  // namespace graphseries

// Keys of section SYSTEM of the viewer settings file: 1 hides a curve, 0 shows it.
namespace graphkeys {
inline const char16_t* const Speed = viewerini::KeyChartSpeed;
inline const char16_t* const Engine = viewerini::KeyChartEngine;
inline const char16_t* const FrontBack = viewerini::KeyChartFrontBack;
inline const char16_t* const UpDown = viewerini::KeyChartUpDown;
inline const char16_t* const LeftRight = viewerini::KeyChartLeftRight;
}  // namespace graphkeys

// Per screen-size class (LayoutIndex): the axis labels' font size, the top of
// PanelRight, the sizes of ImageXZoom and ImageYZoom, ChartSD's left less 2,
// and the height of both charts.
struct GraphLayout {
  int LabelFontSize;
  int PanelRightTop;
  int XZoomWidth;
  int XZoomHeight;
  int YZoomWidth;
  int YZoomHeight;
  int ChartLeftLess2;
  int ChartHeight;
};
extern const GraphLayout GraphLayoutTable[3];

// The time span of one chart page in ms, by FXZoomIndex.
extern const int GraphSpanTable[4];

// The engine-speed axis's range (ChartBack's left axis) and the speed axis's
// start and cap (ChartSD's left axis).
constexpr double EngineAxisMax = 6250.0;
constexpr double SpeedAxisMax = 125.0;
constexpr double SpeedAxisMin = -2.0;
constexpr double SpeedAxisCap = 200.0;
constexpr double GAxisMax = 1.5;

class TGraphControl : public TForm {
 public:
  explicit TGraphControl(TComponent* owner);
  ~TGraphControl() override;

  TPanel* PanelForm;
  TImage* ImageFormBack;
  TImage* ImageXZoom;
  TImage* ImageXSmall;
  TImage* ImageXNone;
  TImage* ImageXBig;
  TChart* ChartBack;
  TChart* ChartSD;
  TLineSeries* SeriesTime;
  TLineSeries* Series1;
  TLineSeries* FastLineSeries1;
  TLineSeries* FastLineSeries2;
  TPanel* PanelRight;
  TImage* ImageYZoom;
  TImage* ImageYBig;
  TImage* ImageYNone;
  TImage* ImageYSmall;
  TLabel* IdxSpeedVal;
  TLabel* Label1;
  TLabel* IdxEnjinVal;
  TLabel* Label3;
  TCheckBox* ChkBoxSpeed;
  TCheckBox* ChkBoxEnjin;
  TCheckBox* ChkBoxGZ;
  TCheckBox* ChkBoxGY;
  TCheckBox* ChkBoxGX;
  TLabel* IdxLabelSpeed;
  TLabel* IdxLabelEnjin;
  TLabel* IdxLabelGZ;
  TLabel* IdxLabelGY;
  TLabel* IdxLabelGX;

  // Index into GraphSpanTable; 3 (60 s) after construction.
  int FXZoomIndex = 3;
  TColor FSpeedColor = clLime;
  TColor FEnjinColor = clMaroon;
  // The colour of a curve point that follows a gap.
  TColor FGapColor = clBlack;
  TColor FUpDownColor = clAqua;
  TColor FLeftRightColor = clYellow;
  TColor FFrontBackColor = clRed;
  // The viewer settings file, open for the form's life.
  std::unique_ptr<TIniFile> FIniFile;
  // The play position last given to SetPos, in ms.
  int64_t FLastPos = 0;
  // The largest speed plotted since the last clearing.
  float FMaxSpeed = 125.0f;

  // Construction, layout and the series set (GraphControl.cpp).
  void FormCreate(TObject* Sender);
  void AdjustLayout();
  void InitGraph();
  void AddLineSeries(TColor color, int width, bool rightAxis);
  void ClearGraph();

  // Curves, cursor and readouts (GraphControlData.cpp).
  // Fills the curves from a loaded container; a null pointer or a container
  // still being loaded changes nothing.
  void SetGraphData(TAsfFileInfo* info);
  void SetPos(int64_t ms);
  void SetSpeedVal(const AnsiString& text);
  void SetEnjinVal(const AnsiString& text);

  // Check boxes, zoom buttons and after-draw masks (GraphControlZoom.cpp).
  void ChkBoxSpeedClick(TObject* Sender);
  void ChkBoxGXClick(TObject* Sender);
  void ChkBoxGYClick(TObject* Sender);
  void ChkBoxGZClick(TObject* Sender);
  void ChkBoxEnjinClick(TObject* Sender);
  void BitBtnXSmallClick(TObject* Sender);
  void ImageXNoneClick(TObject* Sender);
  void BitBtnXBigClick(TObject* Sender);
  void BitBtnYBigClick(TObject* Sender);
  void ImageYNoneClick(TObject* Sender);
  void BitBtnYSmallClick(TObject* Sender);
  void ImageBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageBtnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ChartBackAfterDraw(TObject* Sender);
  void ChartSDAfterDraw(TObject* Sender);

 private:
  void BuildControls();
  // Logs a handler's failure: "<where> ERROR:" and the message.
  static void LogFailure(const char* where, const std::exception& e);
  // Loads the button picture named prefix + the button's Tag.
  static void LoadButtonPicture(TImage* image, const char16_t* prefix);
  static constexpr const char16_t* ReleasedPicture = u"GF_BTN_A_";
  static constexpr const char16_t* PressedPicture = u"GF_BTN_B_";
  // Shows the time page [start, start + span) on ChartSD's time axis.
  void ShowTimePage(int64_t start, int64_t span);
  // The time zoom's page at the current span around FLastPos, drawn at once.
  void PageAroundLastPos();
  // Shows or hides one curve and stores the choice under its key.
  void ShowCurve(TCheckBox* box, int series, const char16_t* key);
};

extern TGraphControl* GraphControl;
