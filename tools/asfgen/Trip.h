// A synthetic drive and the telemetry lines a recorder writes for it: one line
// of each sampled kind per second, identity lines, and the trip summary and
// event counters at the end of a recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asfgen {

struct CalendarTime {
  int year = 2026, month = 5, day = 6, hour = 7, minute = 8, second = 9;
};

// Seconds since 1970-01-01 of a calendar time taken as UTC, and back.
std::int64_t ToEpochSeconds(const CalendarTime& t);
CalendarTime FromEpochSeconds(std::int64_t seconds);

struct TripSettings {
  std::string serial = "00012345";   // recorder serial number
  std::string vehicle = "0000A123";  // vehicle number (8 characters 0-9, A-Z)
  int speedCoef = 40;                // speed-pulse coefficient x 10: speedCoef / 10 x 637 pulses per km
  int engineCoef = 20;               // engine-pulse coefficient x 10: engineCoef / 10 pulses per revolution
  double cruiseKmh = 50;             // cruising speed of the drive cycle
  std::uint32_t seed = 1;            // sensor noise
  int utcOffsetHours = 9;            // local time of the recorder minus UTC (the GPS clock is UTC)
};

struct TelemetryLine {
  std::uint32_t ptsMs = 0;
  std::string text;  // one line, ending in CR LF
};

// The drive: a 60-second cycle of standing, accelerating, cruising with a bend,
// braking, a left turn, accelerating again and braking to a stop, repeated.
// Trip time counts seconds from the start of the trip; a recording covers
// [tripOffset, tripOffset + seconds). eventCode (0..15) adds the recorder's
// event: bit 0 a sudden acceleration, bit 1 a sudden braking, bit 2 a sudden
// steering (G spikes from the middle of the recording on), bit 3 a contact
// input pulse on input 4.
struct TelemetryRequest {
  CalendarTime start;  // local time of the recording's first sample
  int tripOffset = 0;
  int seconds = 60;
  int eventCode = 0;
  std::uint32_t summaryPtsMs = 0;  // time of the "$MAXSP" and "$EVENT" lines
};

struct Telemetry {
  std::vector<TelemetryLine> samples;  // in time order, "$ID1" first
  TelemetryLine maxsp;
  TelemetryLine event;
};

// Throws std::invalid_argument when the identity values do not fit the line.
Telemetry MakeTelemetry(const TripSettings& settings, const TelemetryRequest& request);

// Checks the identity values: serial 1..16 letters or digits, vehicle number
// 1..8 characters 0-9 or A-Z, coefficients 1..999. Empty result when fine.
std::string CheckTripSettings(const TripSettings& settings);

}  // namespace asfgen
