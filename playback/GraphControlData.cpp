// The chart strip's curves from a recording's records, the play cursor with
// the paging of the time axis, and the two readouts.
#include <cmath>
#include <cstdint>

#include <rtl/DateTime.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "playback/GraphControl.h"
#include "recording/AsfFileInfo.h"
#include "recording/PulseRates.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

namespace {

// A point joins its predecessor in the curve's colour when it follows it by
// less than this (as an unsigned 32-bit difference, so a step back is a gap).
constexpr uint32_t GapLimitMs = 1801;
// The cursor is a vertical line over the whole speed range.
constexpr double CursorTop = 200.0;
constexpr double CursorBottom = -100.0;
// A position just past the first minute still counts as within it.
constexpr int64_t FirstMinuteEnd = 60000;
constexpr int64_t FirstMinuteSlack = 99;

// The time-of-day value of a play position; positions outside one day raise
// EConvertError as MsecToTime does.
TDateTime TimeOf(int64_t ms) {
  if (ms < 0 || ms >= MSecsPerDay) throw EConvertError(UnicodeString(u"Invalid argument to time encode"));
  return MsecToTime(static_cast<uint32_t>(ms));
}

int64_t AxisMs(double days) { return std::llround(days * MSecsPerDay); }

// Adds curve points in time order, each coloured by its distance from the
// point before it.
class CurveWriter {
 public:
  CurveWriter(TChartSeries* series, TColor color, TColor gapColor)
      : series_(series), color_(color), gapColor_(gapColor) {}
  void Add(int32_t time, double value) {
    if (time < 0) return;  // before the first picture (a recording with a preroll): off the axis
    const uint32_t step = static_cast<uint32_t>(time) - static_cast<uint32_t>(previous_);
    series_->AddXY(MsecToTime(static_cast<uint32_t>(time)), value, "", step < GapLimitMs ? color_ : gapColor_);
    previous_ = time;
  }

 private:
  TChartSeries* series_;
  TColor color_, gapColor_;
  int32_t previous_ = 0;
};

}  // namespace

void TGraphControl::SetGraphData(TAsfFileInfo* info) {
  // A container still being filled by the loader is not read; the load's
  // answer hands it over again once it is complete.
  if (!info || !info->m_Loaded.load(std::memory_order_acquire)) return;
  try {
    for (int i = graphseries::First; i <= graphseries::Last; ++i) ChartSD->Series[i]->Clear();
    // The speed source, read afresh: 0 GPS, anything else the speed pulses.
    TIniFile settings(apppaths::ViewerIni());
    const int speedSource = settings.ReadInteger(viewerini::SectionSystem, viewerini::KeyShowSpeedSet, 0);
    auto noteSpeed = [this](float y) {
      if (y > FMaxSpeed) FMaxSpeed = y;
    };

    // Speed: from the pulses or from GPS.
    CurveWriter speed(ChartSD->Series[graphseries::Speed], FSpeedColor, FGapColor);
    if (speedSource != 0) {
      TSpcntInfoList* list = info->m_SpcntInfoList;
      for (int i = 0; i < list->Count(); ++i) {
        TSpcntInfo* r = list->Item(i);
        std::optional<int> kmh = pulserates::SpeedKmh(r->m_SpeedPulses, info->m_IdInfoList->Item(0)->m_SpeedCoef);
        if (!kmh) continue;  // no coefficient: no value to plot
        noteSpeed(static_cast<float>(*kmh));
        speed.Add(r->m_Time, *kmh);
      }
    } else {
      TGpsInfoList* list = info->m_GpsInfoList;
      int unreadable = 0;
      for (int i = 0; i < list->Count(); ++i) {
        TGpsInfo* r = list->Item(i);
        UnicodeString text(r->m_Speed);
        double value = 0;
        if (!text.IsEmpty() && !TryStrToFloat(text, value)) {
          ++unreadable;  // this point only; the curve goes on
          continue;
        }
        const float y = static_cast<float>(value);
        noteSpeed(y);
        speed.Add(r->m_Time, y);
      }
      if (unreadable > 0)
        MyLogModule->DebugLog(AnsiString("TGraphControl::SetGraphData: speed texts that are no number: ") +
                              AnsiString(IntToStr(unreadable)));
    }

    // The three G components.
    CurveWriter upDown(ChartSD->Series[graphseries::UpDown], FUpDownColor, FUpDownColor);
    CurveWriter leftRight(ChartSD->Series[graphseries::LeftRight], FLeftRightColor, FLeftRightColor);
    CurveWriter frontBack(ChartSD->Series[graphseries::FrontBack], FFrontBackColor, FFrontBackColor);
    TGSensorInfoList* g = info->m_GSensorInfoList;
    for (int i = 0; i < g->Count(); ++i) {
      TGSensorInfo* r = g->Item(i);
      upDown.Add(r->m_Time, r->m_GUpDown);
      leftRight.Add(r->m_Time, r->m_GLeftRight);
      frontBack.Add(r->m_Time, r->m_GFrontBack);
    }

    // The speed axis grows with the fastest point, up to its cap.
    if (FMaxSpeed > SpeedAxisMax) {
      if (FMaxSpeed > SpeedAxisCap) FMaxSpeed = static_cast<float>(SpeedAxisCap);
      ChartSD->LeftAxis->Maximum = FMaxSpeed;
    }

    // Engine speed, scaled from its own axis onto the speed axis.
    CurveWriter engine(ChartSD->Series[graphseries::Engine], FEnjinColor, FGapColor);
    TEncntInfoList* list = info->m_EncntInfoList;
    for (int i = 0; i < list->Count(); ++i) {
      TEncntInfo* r = list->Item(i);
      std::optional<double> rpm = pulserates::EngineRpm(r->m_EnginePulses, info->m_IdInfoList->Item(0)->m_EngineCoef);
      if (!rpm) continue;
      engine.Add(r->m_Time, std::trunc((*rpm + 0.5) * ChartSD->LeftAxis->Maximum / ChartBack->LeftAxis->Maximum));
    }
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::SetGraphData", e);
  }
}

void TGraphControl::ShowTimePage(int64_t start, int64_t span) {
  // Minimum first to 0, so that it never lies above the maximum on the way.
  TChartAxis* axis = ChartSD->BottomAxis;
  axis->Minimum = 0.0;
  axis->Maximum = TimeOf(span) + TimeOf(start);
  axis->Minimum = TimeOf(start);
}

void TGraphControl::SetPos(int64_t ms) {
  try {
    TChartSeries* cursor = ChartSD->Series[graphseries::Cursor];
    cursor->Clear();
    FLastPos = ms;
    const TDateTime x = TimeOf(ms);
    TChartAxis* axis = ChartSD->BottomAxis;
    // Off the page: the page that holds the position. The axis's ends count
    // as on the page (compared in whole ms).
    if (ms > AxisMs(axis->Maximum) || ms < AxisMs(axis->Minimum)) {
      int64_t p = ms;
      if (p >= FirstMinuteEnd && p <= FirstMinuteEnd + FirstMinuteSlack) p = FirstMinuteEnd - 1;
      const int64_t span = GraphSpanTable[FXZoomIndex];
      ShowTimePage(p - p % span, span);
    }
    cursor->AddXY(x, CursorTop, "", clWhite);
    cursor->AddXY(x, CursorBottom, "", clWhite);
  } catch (const std::exception& e) {
    LogFailure("TGraphControl::SetPos", e);
  }
}

void TGraphControl::SetSpeedVal(const AnsiString& text) {
  UnicodeString caption(text);
  if (IdxSpeedVal->Caption() != caption) IdxSpeedVal->Caption = caption;
}

void TGraphControl::SetEnjinVal(const AnsiString& text) {
  UnicodeString caption(text);
  if (IdxEnjinVal->Caption() != caption) IdxEnjinVal->Caption = caption;
}
