// A telemetry container filled by hand and marked loaded, for the views that
// read one (chart, position tick, lamps).
#pragma once

#include <memory>

#include "recording/AsfFileInfo.h"

// Builds a TAsfFileInfo that is marked loaded as soon as it is made. Each method creates one
// record, adds it to its list and returns *this, so calls chain, as in Records().Id(637,
// 25).Gps(0, "40"). This object owns the container; get() lends a pointer that stays valid only
// while this object lives.
class Records {
 public:
  Records() : info_(std::make_unique<TAsfFileInfo>()) { info_->m_Loaded = true; }
  Records& Id(float speedCoef, float engineCoef) {
    auto* r = new TIdInfo();
    r->m_SpeedCoef = speedCoef;
    r->m_EngineCoef = engineCoef;
    info_->AddIdInfo(r);
    return *this;
  }
  // Latitude, longitude and course have defaults ("35.5", "139.5", 0), so a caller need give only
  // the time and speed text.
  Records& Gps(int time, const char* speed, const char* latitude = "35.5", const char* longitude = "139.5",
               float course = 0) {
    auto* r = new TGpsInfo();
    r->m_Time = time;
    r->m_Speed = AnsiString(speed);
    r->m_Latitude = AnsiString(latitude);
    r->m_Longitude = AnsiString(longitude);
    r->m_Course = course;
    info_->AddGpsInfo(r);
    return *this;
  }
  Records& Pulses(int time, float speedPulses) {
    auto* r = new TSpcntInfo();
    r->m_Time = time;
    r->m_SpeedPulses = speedPulses;
    info_->AddSpcntInfo(r);
    return *this;
  }
  Records& Engine(int time, float enginePulses) {
    auto* r = new TEncntInfo();
    r->m_Time = time;
    r->m_EnginePulses = enginePulses;
    info_->AddEncntInfo(r);
    return *this;
  }
  Records& G(int time, float upDown, float leftRight, float frontBack) {
    auto* r = new TGSensorInfo();
    r->m_Time = time;
    r->m_GUpDown = upDown;
    r->m_GLeftRight = leftRight;
    r->m_GFrontBack = frontBack;
    info_->AddGSensorInfo(r);
    return *this;
  }
  TAsfFileInfo* get() const { return info_.get(); }

 private:
  std::unique_ptr<TAsfFileInfo> info_;
};
