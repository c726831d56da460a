// The chart strip: its design, construction, layout and series set.
#include "playback/GraphControl.h"

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>

#include "playback/PlayMain.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

TGraphControl* GraphControl = nullptr;

// clang-format off
const GraphLayout GraphLayoutTable[3] = {
    {9, 15, 80, 15, 15, 70, 75, 155},
    {8, 12, 80, 15, 15, 68, 70, 133},
    {7,  6, 80, 15, 15, 68, 62, 102},
};
// clang-format on

const int GraphSpanTable[4] = {3000, 10000, 30000, 60000};

namespace {

// ChartBack lies this much further left than ChartSD.
constexpr int BackChartOffset = 55;
// Room kept right of PanelRight.
constexpr int RightMargin = 11;

// The zoom buttons' shares of their frame: the X buttons left to right, the
// Y buttons top to bottom.
constexpr double XSideShare = 0.27;
constexpr double XMiddleShare = 0.48;
constexpr double YSideShare = 0.26;
constexpr double YMiddleShare = 0.45;

const char16_t* const AxisFontName = u"MS UI Gothic";

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
  auto* label = new TLabel(owner);
  label->Name = name;
  label->Parent = parent;
  label->Transparent = true;
  label->SetBounds(left, top, label->Width, label->Height);
  return label;
}

void SetLabelFont(TLabel* label, const char16_t* name, int pixels, TColor color, bool bold) {
  label->Font->Name = UnicodeString(name);
  label->Font->Height = -pixels;
  label->Font->Color = color;
  label->Font->Style = bold ? TFontStyles() << fsBold : TFontStyles();
}

TImage* NewButton(TComponent* owner, TWinControl* parent, const char* name, int tag) {
  auto* image = new TImage(owner);
  image->Name = name;
  image->Parent = parent;
  image->Tag = tag;
  image->Stretch = true;
  return image;
}

// A chart as both are designed: black with silver lines and labels, a time
// axis of 60 s, the left axis's title turned downwards, the G axis's range.
TChart* NewChart(TComponent* owner, TWinControl* parent, const char* name, const char16_t* leftTitle, double gRange) {
  auto* chart = new TChart(owner);
  chart->Name = name;
  chart->Parent = parent;
  chart->Color = clBlack;
  chart->BackColor = clBlack;
  chart->Frame->Color = clSilver;
  for (TChartAxis* axis : {chart->LeftAxis(), chart->RightAxis(), chart->BottomAxis()}) {
    axis->Axis->Color = clSilver;
    axis->LabelsFont->Name = UnicodeString(AxisFontName);
    axis->LabelsFont->Color = clSilver;
    axis->Title->Font->Name = UnicodeString(AxisFontName);
    axis->Title->Font->Color = clSilver;
  }
  // The time axis: date-times from 0 to 60 s, a label at most every second.
  TChartAxis* time = chart->BottomAxis;
  time->DateTimeFormat = UnicodeString(u"   hm:ss");
  time->Increment = MsecToTime(1000);
  time->Maximum = MsecToTime(60000);
  time->Minimum = 0.0;
  time->Grid->Visible = false;
  time->Ticks->Style = psDot;
  time->TickLength = 2;
  chart->LeftAxis->Title->Caption = UnicodeString(leftTitle);
  chart->LeftAxis->Title->Angle = 270;
  chart->RightAxis->Title->Caption = UnicodeString(u"加速度[G]");
  chart->RightAxis->Grid->Visible = false;
  chart->RightAxis->Minimum = -gRange;
  chart->RightAxis->Maximum = gRange;
  return chart;
}

// One of the design's empty series: its axes date-time across, as the curves'.
TLineSeries* DesignSeries(TChart* chart, const char* name, TVertAxis axis) {
  auto* series = new TLineSeries(chart);
  series->Name = name;
  series->XValues->DateTime = true;
  series->VertAxis = axis;
  chart->AddSeries(series);
  return series;
}

}  // namespace

TGraphControl::TGraphControl(TComponent* owner) : TForm(owner) {
  // 1. The design.
  BuildControls();
  // 2. Docked into the main window's chart panel.
  if (TPanel* panel = playmain::GraphPanel()) ManualDock(panel, nullptr, alClient);
  // 3. Zoom index and colours.
  FXZoomIndex = 3;
  FSpeedColor = clLime;
  FUpDownColor = IdxLabelGX->Font->Color;
  FLeftRightColor = IdxLabelGY->Font->Color;
  FFrontBackColor = IdxLabelGZ->Font->Color;
  FEnjinColor = clMaroon;
  FGapColor = clBlack;
  // 4. Captions.
  IdxSpeedVal->Caption = "";
  IdxEnjinVal->Caption = "";
  IdxLabelSpeed->Caption = "SPD";
  IdxLabelGX->Caption = u"上下G";
  IdxLabelGY->Caption = u"左右G";
  IdxLabelGZ->Caption = u"前後G";
  // 5. The span starts at its widest step.
  ImageXSmall->Enabled = false;
}

TGraphControl::~TGraphControl() = default;

void TGraphControl::BuildControls() {
  Name = "GraphControl";
  BorderStyle = bsNone;
  ClientWidth = 736;
  ClientHeight = 190;
  Font->Name = UnicodeString(u"Tahoma");
  Font->Height = -11;
  OnCreate = Method(this, &TGraphControl::FormCreate);

  PanelForm = new TPanel(this);
  PanelForm->Name = "PanelForm";
  PanelForm->Parent = this;
  PanelForm->Align = alClient;
  PanelForm->BevelOuter = bvNone;
  PanelForm->Color = clBlack;
  PanelForm->Caption = "";

  ImageFormBack = new TImage(this);
  ImageFormBack->Name = "ImageFormBack";
  ImageFormBack->Parent = PanelForm;
  ImageFormBack->Align = alClient;

  ImageXZoom = new TImage(this);
  ImageXZoom->Name = "ImageXZoom";
  ImageXZoom->Parent = PanelForm;
  ImageXZoom->Visible = false;
  ImageXSmall = NewButton(this, PanelForm, "ImageXSmall", 1);
  ImageXNone = NewButton(this, PanelForm, "ImageXNone", 2);
  ImageXBig = NewButton(this, PanelForm, "ImageXBig", 3);

  // The back chart first, so that the front chart lies over it.
  ChartBack = NewChart(this, PanelForm, "ChartBack", u"エンジン回転[rpm]", 1.0);
  ChartBack->LeftAxis->LabelsSize = 30;
  // Only the back chart's left axis shows: its time axis lies under the front
  // chart, and a label at the start of it would stick out to the left.
  ChartBack->BottomAxis->Labels = false;
  ChartBack->OnAfterDraw = Method(this, &TGraphControl::ChartBackAfterDraw);
  FastLineSeries1 = DesignSeries(ChartBack, "FastLineSeries1", aLeftAxis);
  FastLineSeries2 = DesignSeries(ChartBack, "FastLineSeries2", aRightAxis);

  ChartSD = NewChart(this, PanelForm, "ChartSD", u"速度[km/h]", GAxisMax);
  ChartSD->OnAfterDraw = Method(this, &TGraphControl::ChartSDAfterDraw);
  SeriesTime = DesignSeries(ChartSD, "SeriesTime", aLeftAxis);
  Series1 = DesignSeries(ChartSD, "Series1", aLeftAxis);

  PanelRight = new TPanel(this);
  PanelRight->Name = "PanelRight";
  PanelRight->Parent = PanelForm;
  PanelRight->SetBounds(636, 15, 89, 121);
  PanelRight->BevelOuter = bvNone;
  PanelRight->Color = clBlack;
  PanelRight->Caption = "";

  ImageYZoom = new TImage(this);
  ImageYZoom->Name = "ImageYZoom";
  ImageYZoom->Parent = PanelRight;
  ImageYZoom->SetBounds(8, 43, 15, 70);
  ImageYZoom->Visible = false;
  ImageYBig = NewButton(this, PanelRight, "ImageYBig", 4);
  ImageYNone = NewButton(this, PanelRight, "ImageYNone", 5);
  ImageYSmall = NewButton(this, PanelRight, "ImageYSmall", 6);

  // Readouts: the number's right edge stays where the design put it.
  IdxSpeedVal = NewLabel(this, PanelRight, "IdxSpeedVal", 29, -2);
  IdxSpeedVal->Alignment = taRightJustify;
  SetLabelFont(IdxSpeedVal, u"@Arial Unicode MS", 17, clLime, true);
  IdxSpeedVal->SetBounds(29, -2, 12, IdxSpeedVal->Height);
  Label1 = NewLabel(this, PanelRight, "Label1", 43, 3);
  SetLabelFont(Label1, u"Trebuchet MS", 12, clWhite, true);
  Label1->Caption = "km/h";
  IdxEnjinVal = NewLabel(this, PanelRight, "IdxEnjinVal", 29, 17);
  IdxEnjinVal->Alignment = taRightJustify;
  SetLabelFont(IdxEnjinVal, u"@Arial Unicode MS", 17, clMaroon, true);
  IdxEnjinVal->SetBounds(29, 17, 12, IdxEnjinVal->Height);
  Label3 = NewLabel(this, PanelRight, "Label3", 43, 22);
  SetLabelFont(Label3, u"Trebuchet MS", 12, clWhite, true);
  Label3->Caption = "rpm";

  struct Box {
    TCheckBox*& box;
    TLabel*& label;
    const char* boxName;
    const char* labelName;
    int boxTop, labelTop;
    TColor color;
    void (TGraphControl::*click)(TObject*);
  } boxes[] = {
      {ChkBoxSpeed, IdxLabelSpeed, "ChkBoxSpeed", "IdxLabelSpeed", 43, 45, clLime, &TGraphControl::ChkBoxSpeedClick},
      {ChkBoxEnjin, IdxLabelEnjin, "ChkBoxEnjin", "IdxLabelEnjin", 58, 60, clMaroon, &TGraphControl::ChkBoxEnjinClick},
      {ChkBoxGZ, IdxLabelGZ, "ChkBoxGZ", "IdxLabelGZ", 73, 75, clRed, &TGraphControl::ChkBoxGZClick},
      {ChkBoxGY, IdxLabelGY, "ChkBoxGY", "IdxLabelGY", 90, 92, clYellow, &TGraphControl::ChkBoxGYClick},
      {ChkBoxGX, IdxLabelGX, "ChkBoxGX", "IdxLabelGX", 107, 109, clAqua, &TGraphControl::ChkBoxGXClick},
  };
  for (Box& b : boxes) {
    b.box = new TCheckBox(this);
    b.box->Name = b.boxName;
    b.box->Parent = PanelRight;
    b.box->SetBounds(34, b.boxTop, 17, 14);
    b.box->TabStop = false;
    b.box->Caption = "";
    // Checked as designed, before the handler is bound: nothing is written.
    b.box->Checked = true;
    b.box->OnClick = Method(this, b.click);
    b.label = NewLabel(this, PanelRight, b.labelName, 51, b.labelTop);
    SetLabelFont(b.label, u"ＭＳ Ｐゴシック", 11, b.color, true);
  }
  IdxLabelEnjin->Caption = "ENG";

  for (TImage* button : {ImageXSmall, ImageXNone, ImageXBig, ImageYBig, ImageYNone, ImageYSmall}) {
    button->OnMouseDown = Method(this, &TGraphControl::ImageBtnMouseDown);
    button->OnMouseUp = Method(this, &TGraphControl::ImageBtnMouseUp);
  }
  ImageXSmall->OnClick = Method(this, &TGraphControl::BitBtnXSmallClick);
  ImageXNone->OnClick = Method(this, &TGraphControl::ImageXNoneClick);
  ImageXBig->OnClick = Method(this, &TGraphControl::BitBtnXBigClick);
  ImageYBig->OnClick = Method(this, &TGraphControl::BitBtnYBigClick);
  ImageYNone->OnClick = Method(this, &TGraphControl::ImageYNoneClick);
  ImageYSmall->OnClick = Method(this, &TGraphControl::BitBtnYSmallClick);
}

void TGraphControl::LogFailure(const char* where, const std::exception& e) { LogHandlerFailure(where, e); }

void TGraphControl::FormCreate(TObject*) {
  try {
    // 1. The zoom buttons' released look.
    for (TImage* button : {ImageXSmall, ImageXNone, ImageXBig, ImageYSmall, ImageYNone, ImageYBig})
      LoadButtonPicture(button, ReleasedPicture);
    // 2. The engine readout and its label in the engine curve's colour.
    IdxEnjinVal->Font->Color = clMaroon;
    IdxLabelEnjin->Font->Color = clMaroon;
    // 3..5.
    AdjustLayout();
    FMaxSpeed = 125.0f;
    FLastPos = 0;
    InitGraph();
    // 6. The settings file, kept open for the check boxes.
    FIniFile = std::make_unique<TIniFile>(apppaths::ViewerIni());
    // 7. Curves hidden by the settings: a box that changes runs its handler,
    // which writes the key back as 1.
    struct {
      const char16_t* key;
      TCheckBox* box;
    } boxes[] = {{graphkeys::Speed, ChkBoxSpeed},
                 {graphkeys::Engine, ChkBoxEnjin},
                 {graphkeys::FrontBack, ChkBoxGZ},
                 {graphkeys::UpDown, ChkBoxGX},
                 {graphkeys::LeftRight, ChkBoxGY}};
    for (auto& b : boxes) b.box->Checked = FIniFile->ReadInteger(viewerini::SectionSystem, b.key, 0) == 0;
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::FormCreate", e);
  }
}

void TGraphControl::AdjustLayout() {
  const GraphLayout& t = GraphLayoutTable[LayoutIndex >= 0 && LayoutIndex < 3 ? LayoutIndex : 0];
  // 1. The panel's size.
  if (TPanel* panel = playmain::GraphPanel()) {
    Width = panel->Width;
    Height = panel->Height;
  }
  // 2..6. The readout panel at the right, the charts and the X buttons' frame.
  PanelRight->Top = t.PanelRightTop;
  PanelRight->Left = Width - RightMargin - PanelRight->Width;
  ImageXZoom->SetBounds(ImageXZoom->Left, PanelRight->Top, t.XZoomWidth, t.XZoomHeight);
  const int chartLeft = t.ChartLeftLess2 + 2;
  ChartSD->SetBounds(chartLeft, ImageXZoom->Top + ImageXZoom->Height + 3, PanelRight->Left - 3 - chartLeft,
                     t.ChartHeight);
  ChartBack->SetBounds(chartLeft - BackChartOffset, ImageXZoom->Top + ImageXZoom->Height + 2,
                       PanelRight->Left - 2 - chartLeft, t.ChartHeight);
  ImageXZoom->Left = ChartSD->Left + ChartSD->Width - ImageXZoom->Width;
  // 7. The X buttons side by side in their frame.
  const double w = ImageXZoom->Width;
  const int top = ImageXZoom->Top, height = ImageXZoom->Height;
  ImageXSmall->SetBounds(ImageXZoom->Left, top, static_cast<int>(XSideShare * w), height);
  ImageXNone->SetBounds(static_cast<int>(XSideShare * w + ImageXSmall->Left), top, static_cast<int>(XMiddleShare * w),
                        height);
  ImageXBig->SetBounds(static_cast<int>(XMiddleShare * w + ImageXNone->Left), top, static_cast<int>(XSideShare * w),
                       height);
  // 8, 9. The Y buttons stacked in theirs.
  ImageYZoom->Width = t.YZoomWidth;
  ImageYZoom->Height = t.YZoomHeight;
  const double h = ImageYZoom->Height;
  const int left = ImageYZoom->Left, width = ImageYZoom->Width;
  ImageYBig->SetBounds(left, ImageYZoom->Top, width, static_cast<int>(YSideShare * h));
  ImageYNone->SetBounds(left, static_cast<int>(YSideShare * h + ImageYBig->Top), width,
                        static_cast<int>(YMiddleShare * h));
  ImageYSmall->SetBounds(left, static_cast<int>(YMiddleShare * h + ImageYNone->Top), width,
                         static_cast<int>(YSideShare * h));
  // 10. Axis label sizes.
  for (TChart* chart : {ChartSD, ChartBack})
    for (TChartAxis* axis : {chart->LeftAxis(), chart->RightAxis(), chart->BottomAxis()})
      axis->LabelsFont->Size = t.LabelFontSize;
}

void TGraphControl::InitGraph() {
  try {
    ChartSD->LeftAxis->Maximum = SpeedAxisMax;
    ChartSD->LeftAxis->Minimum = SpeedAxisMin;
    ChartBack->LeftAxis->Maximum = EngineAxisMax;
    ChartBack->LeftAxis->Minimum = 0.0;
    ChartSD->RightAxis->Maximum = GAxisMax;
    ChartSD->RightAxis->Minimum = -GAxisMax;
    // The six curves, once: a later call keeps them, their points and their
    // shown or hidden state.
    if (ChartSD->SeriesCount == graphseries::First) {
      AddLineSeries(FSpeedColor, 1, false);
      AddLineSeries(FUpDownColor, 1, true);
      AddLineSeries(FLeftRightColor, 1, true);
      AddLineSeries(FFrontBackColor, 1, true);
      AddLineSeries(clWhite, 2, false);
      AddLineSeries(FEnjinColor, 1, false);
    }
    ChartSD->Repaint();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::InitGraph", e);
  }
}

void TGraphControl::AddLineSeries(TColor color, int width, bool rightAxis) {
  auto* series = new TLineSeries(ChartSD);
  series->LinePen->Width = width;
  series->LinePen->Color = color;
  series->Brush->Color = color;
  series->XValues->DateTime = true;
  series->VertAxis = rightAxis ? aRightAxis : aLeftAxis;
  ChartSD->AddSeries(series);
}

void TGraphControl::ClearGraph() {
  for (int i = graphseries::First; i <= graphseries::Last; ++i) ChartSD->Series[i]->Clear();
  IdxSpeedVal->Caption = "";
  IdxEnjinVal->Caption = "";
  ChartSD->LeftAxis->Maximum = SpeedAxisMax;
  ChartSD->LeftAxis->Minimum = SpeedAxisMin;
  FMaxSpeed = 125.0f;
}
