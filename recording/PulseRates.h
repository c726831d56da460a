// Speed and engine speed from the recorder's pulse counts, with the pulse
// coefficients of the recording's first identity record (both stored times 10).
// One definition for the chart's curves and the main window's readouts.
//
// A coefficient of 0 (or any input that gives no finite number) has no value:
// the caller shows or plots nothing instead of dividing by zero.
#pragma once

#include <climits>
#include <cmath>
#include <optional>

namespace pulserates {

// km/h of one sample's speed pulses p with the speed coefficient c
// (c / 10 x 637 pulses per km): trunc(p x 3600 / ((c / 10) x 637) + 0.5).
inline std::optional<int> SpeedKmh(float pulses, float speedCoef) {
  const double perKm = (static_cast<double>(speedCoef) / 10) * 637;
  if (perKm == 0) return std::nullopt;
  const double v = static_cast<double>(pulses) * 3600 / perKm + 0.5;
  if (!std::isfinite(v) || v >= INT_MAX || v <= INT_MIN) return std::nullopt;
  return static_cast<int>(std::trunc(v));
}

// rpm of one sample's engine pulses e with the engine coefficient k (k / 10
// pulses per revolution): e x 60 / (k / 10), not rounded.
inline std::optional<double> EngineRpm(float pulses, float engineCoef) {
  const double perRevolution = static_cast<double>(engineCoef) / 10;
  if (perRevolution == 0) return std::nullopt;
  const double rpm = static_cast<double>(pulses) * 60 / perRevolution;
  if (!std::isfinite(rpm) || rpm >= INT_MAX || rpm <= INT_MIN) return std::nullopt;
  return rpm;
}

}  // namespace pulserates
