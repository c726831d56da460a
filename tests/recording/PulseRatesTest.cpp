// Speed and engine speed from pulse counts, and the coefficients that give none.
#include <gtest/gtest.h>

#include <limits>

#include "recording/PulseRates.h"

namespace {

TEST(PulseRates, SpeedRoundsHalfUpAndNeedsACoefficient) {
  struct Case {
    const char* name;
    float pulses, coef;
    std::optional<int> kmh;
  } cases[] = {
      {"10 pulses at 2548 per km: 14.13", 10, 40, 14},
      {"177 pulses at 6370 per km: 100.03", 177, 100, 100},
      {"14.51 rounds to 15", 10.27f, 40, 15},
      {"standing", 0, 40, 0},
      {"zero coefficient", 10, 0, std::nullopt},
      {"zero coefficient, standing", 0, 0, std::nullopt},
      {"pulses beyond any number", std::numeric_limits<float>::infinity(), 40, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pulserates::SpeedKmh(c.pulses, c.coef), c.kmh);
  }
}

TEST(PulseRates, EngineSpeedIsPulsesPerMinutePerRevolution) {
  // The figures fit pulses × 600 / coef: 50 × 600 / 20 = 1500 and 7 × 600 / 40 = 105. A zero
  // coefficient gives no value, even with zero pulses.
  EXPECT_DOUBLE_EQ(*pulserates::EngineRpm(50, 20), 1500.0);
  EXPECT_DOUBLE_EQ(*pulserates::EngineRpm(7, 40), 105.0);
  EXPECT_FALSE(pulserates::EngineRpm(50, 0).has_value());
  EXPECT_FALSE(pulserates::EngineRpm(0, 0).has_value());
}

}  // namespace
