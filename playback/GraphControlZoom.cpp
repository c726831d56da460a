// The chart strip's check boxes, zoom buttons with their pressed look, and the
// masks painted after each drawing of the charts.
#include <algorithm>

#include <rtl/SysUtils.h>
#include <vcl/Graphics.h>

#include "playback/GraphControl.h"
#include "shellcore/ViewerIni.h"

namespace {

// The highest value FXZoomIndex takes: the X buttons clamp it to 0..3, and ImageXNoneClick sets it
// to this.
constexpr int LongestSpanIndex = 3;
// Milliseconds in one minute: ImageXNoneClick shows the page of this length that holds FLastPos.
constexpr int FirstMinuteMs = 60000;
// The G axis moves by this much per step, between ±0.5 and ±8.0.
constexpr double GStep = 0.5;
// The G axis's narrowest and widest maxima; the minimum mirrors the maximum, so 0.5 here means
// ±0.5.
constexpr double GNarrowest = 0.5;
constexpr double GWidest = 8.0;

}  // namespace

// ---------------------------------------------------------------------------
// Curves shown or hidden

void TGraphControl::ShowCurve(TCheckBox* box, int series, const char16_t* key) {
  ChartSD->Series[series]->Active = box->Checked();
  // The value is written only while an ini file is open, under the key passed in: 0 for a checked
  // (shown) curve, 1 for an unchecked one.
  if (FIniFile) FIniFile->WriteInteger(viewerini::SectionSystem, key, box->Checked ? 0 : 1);
}

// Each check box maps to exactly one series index and one ini key, passed together to ShowCurve.
void TGraphControl::ChkBoxSpeedClick(TObject*) { ShowCurve(ChkBoxSpeed, graphseries::Speed, graphkeys::Speed); }
void TGraphControl::ChkBoxGXClick(TObject*) { ShowCurve(ChkBoxGX, graphseries::UpDown, graphkeys::UpDown); }
void TGraphControl::ChkBoxGYClick(TObject*) { ShowCurve(ChkBoxGY, graphseries::LeftRight, graphkeys::LeftRight); }
void TGraphControl::ChkBoxGZClick(TObject*) { ShowCurve(ChkBoxGZ, graphseries::FrontBack, graphkeys::FrontBack); }
void TGraphControl::ChkBoxEnjinClick(TObject*) { ShowCurve(ChkBoxEnjin, graphseries::Engine, graphkeys::Engine); }

// ---------------------------------------------------------------------------
// Time axis: the span of one page

void TGraphControl::PageAroundLastPos() {
  // The page that holds the last position, or the millisecond before it.
  const int64_t a = FLastPos > 0 ? FLastPos - 1 : FLastPos;
  // The page start is a rounded down to a multiple of the span: with span 30000 and FLastPos
  // 60000, a is 59999 and the page starts at 30000. FXZoomIndex must already lie within the table.
  const int64_t span = GraphSpanTable[FXZoomIndex];
  ShowTimePage(a - a % span, span);
  ChartSD->Repaint();
}

void TGraphControl::BitBtnXSmallClick(TObject*) {
  try {
    // Clamped, so clicks at the limit keep index 3. The opposite button is re-enabled, and this
    // one is disabled once the limit is reached.
    FXZoomIndex = std::min(FXZoomIndex + 1, LongestSpanIndex);
    ImageXBig->Enabled = true;
    if (FXZoomIndex >= LongestSpanIndex) ImageXSmall->Enabled = false;
    PageAroundLastPos();
  } catch (const std::exception& e) {
    // Any std::exception from the page change is logged here and not rethrown.
    LogFailure("TGraphControl::BitBtnXSmallClick", e);
  }
}

void TGraphControl::BitBtnXBigClick(TObject*) {
  try {
    // Mirror of BitBtnXSmallClick: the index steps down to 0, where ImageXBig is disabled.
    FXZoomIndex = std::max(FXZoomIndex - 1, 0);
    ImageXSmall->Enabled = true;
    if (FXZoomIndex <= 0) ImageXBig->Enabled = false;
    PageAroundLastPos();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::BitBtnXBigClick", e);
  }
}

void TGraphControl::ImageXNoneClick(TObject*) {
  try {
    ImageXSmall->Enabled = false;
    ImageXBig->Enabled = true;
    // The index becomes the top one, matching the disabled ImageXSmall, while the page shown is
    // one minute long: FLastPos 125000 gives the page starting at 120000.
    FXZoomIndex = LongestSpanIndex;
    ShowTimePage(FLastPos / FirstMinuteMs * FirstMinuteMs, FirstMinuteMs);
    ChartSD->Repaint();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::ImageXNoneClick", e);
  }
}

// ---------------------------------------------------------------------------
// G axis: its range

void TGraphControl::BitBtnYBigClick(TObject*) {
  try {
    TChartAxis* axis = ChartSD->RightAxis;
    // Both ends move in by GStep only while the maximum is above 0.5: from ±2.0 one click gives
    // ±1.5; at ±0.5 nothing changes and ImageYBig is disabled.
    if (axis->Maximum > GNarrowest) {
      axis->Maximum = axis->Maximum - GStep;
      axis->Minimum = axis->Minimum + GStep;
    }
    ImageYSmall->Enabled = true;
    if (axis->Maximum <= GNarrowest) ImageYBig->Enabled = false;
    ChartSD->Repaint();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::BitBtnYBigClick", e);
  }
}

void TGraphControl::BitBtnYSmallClick(TObject*) {
  try {
    TChartAxis* axis = ChartSD->RightAxis;
    // Both ends move out by GStep up to ±8.0. The enabled states are recomputed from the axis
    // after the change, so they follow whatever range the axis held.
    if (axis->Maximum < GWidest) {
      axis->Maximum = axis->Maximum + GStep;
      axis->Minimum = axis->Minimum - GStep;
    }
    ImageYBig->Enabled = true;
    if (axis->Maximum >= GWidest) ImageYSmall->Enabled = false;
    ChartSD->Repaint();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::BitBtnYSmallClick", e);
  }
}

void TGraphControl::ImageYNoneClick(TObject*) {
  try {
    ImageYBig->Enabled = true;
    ImageYSmall->Enabled = true;
    // GAxisMax restores a symmetric range and re-enables both buttons without checking the range
    // against the 0.5 and 8.0 limits.
    ChartSD->RightAxis->Maximum = GAxisMax;
    ChartSD->RightAxis->Minimum = -GAxisMax;
    ChartSD->Repaint();
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::ImageYNoneClick", e);
  }
}

// ---------------------------------------------------------------------------
// Button pictures: pressed while the button is held

void TGraphControl::LoadButtonPicture(TImage* image, const char16_t* prefix) {
  // The resource name is the prefix followed by the image's Tag: Tag 3 appends "3". Each button's
  // Tag must therefore name an existing resource for both prefixes.
  image->Picture->LoadFromResourceName(HInstance, UnicodeString(prefix) + IntToStr(image->Tag));
}

void TGraphControl::ImageBtnMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  auto* image = dynamic_cast<TImage*>(Sender);
  // A disabled button keeps its picture when pressed; a sender that is not a TImage is ignored.
  if (!image || !image->Enabled) return;
  LoadButtonPicture(image, PressedPicture);
}

void TGraphControl::ImageBtnMouseUp(TObject* Sender, TMouseButton, TShiftState, int, int) {
  // Release reloads the released picture even for a disabled button, so a button disabled while
  // held still returns to its released look.
  if (auto* image = dynamic_cast<TImage*>(Sender)) LoadButtonPicture(image, ReleasedPicture);
}

// ---------------------------------------------------------------------------
// Masks after drawing

void TGraphControl::ChartBackAfterDraw(TObject*) {
  TCanvas* canvas = ChartBack->Canvas;
  // The height is read at each drawing, so the mask's rows follow the chart's current size; being
  // painted after the chart, it covers what the chart drew.
  const int h = ChartBack->Height;
  canvas->Brush->Color = clBlack;
  canvas->FillRect(Rect(50, h - 26, 80, 0));
}

void TGraphControl::ChartSDAfterDraw(TObject*) {
  TCanvas* canvas = ChartSD->Canvas;
  const int h = ChartSD->Height;
  canvas->Brush->Color = clBlack;
  // A black 8 by 8 square from x 24 to 32 and y h-31 to h-23, then a 2-pixel silver line at y h-25
  // from x 33 to the left edge.
  canvas->FillRect(Rect(24, h - 31, 32, h - 23));
  canvas->Pen->Color = clSilver;
  canvas->Pen->Width = 2;
  canvas->MoveTo(33, h - 25);
  canvas->LineTo(0, h - 25);
}
