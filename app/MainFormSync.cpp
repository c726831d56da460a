// The position synchronisation: every 100 ms the chart cursor, the speed and
// engine-speed readouts and the vehicle on the map follow the play position the
// track-bar thumb stands for.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "app/MainForm.h"
#include "recording/AsfFileInfo.h"
#include "recording/PulseRates.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

namespace {

// Readout windows behind the position (ms): the mean of two records up to
// MeanWindow, one record alone up to SingleWindow; a record followed by the
// next only after more than GapLimit stands alone.
constexpr int64_t MeanWindow = 500;
constexpr int64_t SingleWindow = 1000;
constexpr int64_t GapLimit = 1999;
// Engine readout and map: records up to 999 ms behind; refreshed after 1000 ms.
constexpr int64_t MatchWindow = 999;
constexpr int64_t MapRefresh = 1000;
// Below these the vehicle stands still and the marker stays.
constexpr double StandStillKmh = 2.0;
constexpr double StandStillLatitude = 0.0005;
constexpr double StandStillLongitude = 0.001;

AnsiString Decimal(int64_t value) { return AnsiString(IntToStr(value)); }

// One readout value: its text, or none (the empty readout).
using Reading = std::optional<int64_t>;

class SpeedSource {
 public:
  virtual ~SpeedSource() = default;
  virtual int Count() const = 0;
  virtual int64_t Time(int i) const = 0;
  // Record i shown alone, and record i with record i - 1 (i > 0).
  virtual AnsiString Alone(int i) const = 0;
  virtual AnsiString Mean(int i) const = 0;
};

class PulseSpeeds : public SpeedSource {
 public:
  explicit PulseSpeeds(TAsfFileInfo* info) : list_(info->m_SpcntInfoList), ids_(info->m_IdInfoList) {}
  int Count() const override { return list_->Count(); }
  int64_t Time(int i) const override { return list_->Item(i)->m_Time; }
  AnsiString Alone(int i) const override {
    Reading v = Value(i);
    return v ? Decimal(*v) : AnsiString();
  }
  AnsiString Mean(int i) const override {
    Reading a = Value(i), b = Value(i - 1);
    return a && b ? Decimal((*a + *b) / 2) : AnsiString();
  }

 private:
  // A zero coefficient has no speed: the empty readout.
  Reading Value(int i) const {
    const float coef = ids_->Item(0)->m_SpeedCoef;
    std::optional<int> v = pulserates::SpeedKmh(list_->Item(i)->m_SpeedPulses, coef);
    return v ? Reading(*v) : std::nullopt;
  }
  TSpcntInfoList* list_;
  TIdInfoList* ids_;
};

class GpsSpeeds : public SpeedSource {
 public:
  explicit GpsSpeeds(TAsfFileInfo* info) : list_(info->m_GpsInfoList) {}
  int Count() const override { return list_->Count(); }
  int64_t Time(int i) const override { return list_->Item(i)->m_Time; }
  AnsiString Alone(int i) const override {
    const AnsiString& s = list_->Item(i)->m_Speed;
    if (s.IsEmpty()) return "0";
    return Decimal(static_cast<int64_t>(std::trunc(StrToDouble(s))));
  }
  AnsiString Mean(int i) const override {
    const AnsiString& s = list_->Item(i)->m_Speed;
    if (s.IsEmpty()) return "0";
    const double a = StrToDouble(s);
    const double b = StrToDouble(list_->Item(i - 1)->m_Speed);
    return Decimal(static_cast<int64_t>(std::trunc((a + b) * 0.5 + 0.5)));
  }

 private:
  TGpsInfoList* list_;
};

// The speed readout for position t: true with the text to show, false when the
// readout keeps its text.
bool SpeedReadout(const SpeedSource& records, int64_t t, AnsiString& text) {
  const int n = records.Count();
  for (int i = 0; i < n; ++i) {
    const int64_t ti = records.Time(i);
    const bool last = i == n - 1;
    const int64_t next = last ? ti : records.Time(i + 1);
    const int64_t d = t - ti;
    if (d >= 0 && d <= MeanWindow) {
      text = i > 0 ? records.Mean(i) : records.Alone(i);
      return true;
    }
    if (d > MeanWindow && d <= SingleWindow) {
      text = records.Alone(i);
      return true;
    }
    if (d > SingleWindow && next > t && next - ti > GapLimit) {
      text = AnsiString();
      return true;
    }
    if (d > SingleWindow && last) {
      text = AnsiString();
      return true;
    }
  }
  return false;
}

bool InMatchWindow(int64_t t, int64_t time) { return t - time >= 0 && t - time <= MatchWindow; }

}  // namespace

void TMainForm::TimerGpsTimer(TObject*) {
  if (PlayerExists()) SyncViews(PlayerContainer());
}

void TMainForm::SyncViews(TAsfFileInfo* info) {
  try {
    const int64_t t = TrackPosMs();
    if (t == FLastGraphPos) return;
    if (!info || !info->m_Loaded.load(std::memory_order_acquire)) return;

    ChartSetPos(t);
    FLastGraphPos = t;
    const int g = info->m_GpsIndex;

    TIniFile ini(apppaths::ViewerIni());
    const int showSpeedSet = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyShowSpeedSet, 0);
    std::unique_ptr<SpeedSource> speeds;
    if (showSpeedSet != 0)
      speeds = std::make_unique<PulseSpeeds>(info);
    else
      speeds = std::make_unique<GpsSpeeds>(info);
    AnsiString speedText;
    if (SpeedReadout(*speeds, t, speedText)) ChartSetSpeed(speedText);

    if (!(t < FLastGpsTime || FLastGpsTime == -1 || t - FLastGpsTime >= MapRefresh)) return;

    TEncntInfoList* engines = info->m_EncntInfoList;
    for (int i = 0; i < engines->Count(); ++i) {
      TEncntInfo* e = engines->Item(i);
      if (!InMatchWindow(t, e->m_Time)) continue;
      std::optional<double> rpm = pulserates::EngineRpm(e->m_EnginePulses, info->m_IdInfoList->Item(0)->m_EngineCoef);
      AnsiString text = rpm ? Decimal(static_cast<int64_t>(std::trunc(*rpm + 0.5))) : AnsiString();
      ChartSetEngine(text);
    }

    TGpsInfoList* gps = info->m_GpsInfoList;
    int j = -1;
    for (int i = g < 0 ? 0 : g; i < gps->Count() && j < 0; ++i)
      if (InMatchWindow(t, gps->Item(i)->m_Time)) j = i;
    for (int i = (g > gps->Count() ? gps->Count() : g) - 1; i >= 0 && j < 0; --i)
      if (InMatchWindow(t, gps->Item(i)->m_Time)) j = i;
    if (j < 0) return;

    TGpsInfo* match = gps->Item(j);
    FLastGpsTime = match->m_Time;
    const double latitude = StrToDouble(match->m_Latitude);
    const double longitude = StrToDouble(match->m_Longitude);
    if (StrToDouble(match->m_Speed) < StandStillKmh && std::fabs(latitude - FLastMapLatitude) < StandStillLatitude &&
        std::fabs(longitude - FLastMapLongitude) < StandStillLongitude)
      return;
    if (MapSetCarPos(match->m_Latitude, match->m_Longitude, match->m_Course)) info->m_GpsIndex = j + 1;
    FLastMapLatitude = static_cast<float>(latitude);
    FLastMapLongitude = static_cast<float>(longitude);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}
