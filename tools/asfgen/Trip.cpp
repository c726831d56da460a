/*
 * Simulates a fixed 60-second drive cycle, integrated in 0.1 s steps from the trip's start to the
 * end of the recording. Along the way it tracks position, heading, and cumulative speed and engine
 * pulses. MakeTelemetry then samples that drive once per recorded second into lines: identity
 * every ten seconds, GPS position, G-sensor bytes, contact inputs and pulse counts. It ends with
 * trip summary and event counter lines. Noise comes from a hash of seed, step and axis, so the
 * same settings and request always give the same text. The calendar helpers convert between civil
 * time and epoch seconds, for the GPS clock and for date checks.
 */
#include "Trip.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace asfgen {
namespace {

constexpr double kG = 9.80665;
constexpr double kPi = 3.14159265358979323846;
// kStep * kStepsPerSecond must equal 1 s, because array index i = tripSecond * 10 is taken as that
// second's step.
constexpr double kStep = 0.1;  // integration step and G-sensor sampling, s
constexpr int kStepsPerSecond = 10;
// A G byte v stands for v * 0.063 G; 0.3 G needs |v| >= 5, since 4 * 0.063 = 0.252.
constexpr double kGUnit = 0.063;  // G per unit of an acceleration byte

// Start of the route (degrees) and its first heading.
constexpr double kOriginLat = 35.0 + 40.0 / 60.0;
constexpr double kOriginLon = 139.0 + 45.0 / 60.0;
constexpr double kStartHeading = 45.0;

// Counts days from 1970-01-01 by starting each year in March, which puts the leap day at the end,
// and by working in 400-year eras of 146097 days. Tracing 1970-01-01: y = 1969, era 4, yoe 369,
// doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Deterministic noise in [-1, 1] for a step and an axis.
double Noise(std::uint32_t seed, std::int64_t step, int axis) {
  // The seed goes into the high bits, the step is shifted by 2, and the axis (0 to 2) fills the
  // low two bits, so each step and axis hash a different input.
  const std::uint64_t h =
      Mix((static_cast<std::uint64_t>(seed) << 40) ^ (static_cast<std::uint64_t>(step) << 2) ^ axis);
  // Keeps the top 53 bits and scales them by 2 / 2^53 into [0, 2), then shifts the range down by
  // 1.
  return (h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// The drive cycle at trip time t (s): speed in km/h, acceleration in m/s^2,
// yaw rate in degrees per second (positive to the right), contact inputs.
struct State {
  double kmh = 0;
  double accel = 0;
  double yaw = 0;
  bool brake = false, left = false, right = false, parked = false;
};

// The cycle repeats every 60 s, so trip time 75 s maps to u = 15 (cruising). Ramps give linear
// speed and constant acceleration: from 0 to 50 km/h over 4 to 14 s, u = 9 gives 25 km/h and 50 /
// 3.6 / 10 = 1.39 m/s^2.
State Cycle(double t, double cruise) {
  const double u = std::fmod(t, 60.0);
  State s;
  auto ramp = [&](double t0, double t1, double v0, double v1) {
    s.kmh = v0 + (v1 - v0) * (u - t0) / (t1 - t0);
    s.accel = (v1 - v0) / 3.6 / (t1 - t0);
  };
  if (u < 4) {
    s.kmh = 0;
  } else if (u < 14) {
    ramp(4, 14, 0, cruise);
  } else if (u < 30) {
    s.kmh = cruise;
    if (u >= 18 && u < 26) s.yaw = 7.5;  // a bend to the right
  } else if (u < 36) {
    ramp(30, 36, cruise, 20);
  } else if (u < 42) {
    s.kmh = 20;
    s.yaw = -15;  // a left turn
  } else if (u < 48) {
    ramp(42, 48, 20, 40);
  } else if (u < 54) {
    ramp(48, 54, 40, 0);
  } else {
    s.kmh = 0;
  }
  // The brake input is on while decelerating and whenever the vehicle stands still.
  s.brake = s.accel < 0 || s.kmh == 0;
  s.right = u >= 16 && u < 26;
  s.left = u >= 34 && u < 42;
  // Parking spans the cycle's end: from 55 s through the first 3 s of the next cycle.
  s.parked = u >= 55 || u < 3;
  return s;
}

// 750 rpm at rest, plus 32 per km/h, plus 400 while accelerating; cruising at 50 km/h gives 2350.
double Rpm(const State& s) {
  if (s.kmh <= 0) return 750;
  return 750 + 32 * s.kmh + (s.accel > 0.1 ? 400 : 0);
}

// Rounds to units of kGUnit, clamps to a signed byte and returns it as two's complement: -0.55 G
// becomes -9 and then 0xF7.
int GByte(double g) {
  const long v = std::lround(g / kGUnit);
  return static_cast<int>(std::clamp<long>(v, -128, 127)) & 0xFF;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output is cut at 255 characters, and an encoding error (n < 0) yields the empty string.
std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// ddmm.mmmm (or dddmm.mmmm) of an absolute angle.
std::string NmeaAngle(double degrees, int degreeDigits) {
  // Rounding happens once on the total, so minutes never show 60: 35.6667 degrees becomes
  // 21400000, giving 35 degrees and rem 400000, which prints as "3540.0000".
  const long long tenThousandths = std::llround(std::fabs(degrees) * 60.0 * 10000.0);
  const long long deg = tenThousandths / 600000;
  const long long rem = tenThousandths % 600000;
  return Format("%0*lld%02lld.%04lld", degreeDigits, deg, rem / 10000, rem % 10000);
}

// The NMEA checksum XORs every character after the leading '$'; body must not contain '*'.
std::string WithChecksum(const std::string& body) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
  return body + Format("*%02X\r\n", sum);
}

bool IsUpperAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsUpperAlnum(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

std::int64_t ToEpochSeconds(const CalendarTime& t) {
  return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

CalendarTime FromEpochSeconds(std::int64_t seconds) {
  // Floor division keeps secs in 0 to 86399 for times before 1970.
  std::int64_t z = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t secs = seconds - z * 86400;
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Reverses DaysFromCivil: the year found starts in March, so January and February belong to the
  // next civil year (the m <= 2 term below).
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CalendarTime t;
  t.year = static_cast<int>(yoe + era * 400 + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  return t;
}

// Returns the first failing rule's message. The negated range test on cruiseKmh also rejects NaN.
std::string CheckTripSettings(const TripSettings& s) {
  if (s.serial.empty() || s.serial.size() > 16 || !std::all_of(s.serial.begin(), s.serial.end(), IsAlnum))
    return "the serial number must be 1 to 16 letters or digits";
  if (s.vehicle.empty() || s.vehicle.size() > 8 || !std::all_of(s.vehicle.begin(), s.vehicle.end(), IsUpperAlnum))
    return "the vehicle number must be 1 to 8 characters 0-9 or A-Z";
  if (s.speedCoef < 0 || s.speedCoef > 999) return "the speed coefficient (x10) must be 0 to 999";
  if (s.engineCoef < 0 || s.engineCoef > 999) return "the engine coefficient (x10) must be 0 to 999";
  if (!(s.cruiseKmh >= 20 && s.cruiseKmh <= 200)) return "the cruising speed must be 20 to 200 km/h";
  return {};
}

Telemetry MakeTelemetry(const TripSettings& settings, const TelemetryRequest& req) {
  if (const std::string problem = CheckTripSettings(settings); !problem.empty()) throw std::invalid_argument(problem);
  if (req.seconds < 1 || req.tripOffset < 0) throw std::invalid_argument("bad recording span");

  // Integrate the drive from the trip's start to the end of the recording.
  const int lastSecond = req.tripOffset + req.seconds;
  // One extra step, so that index (tripOffset + seconds) * 10 exists for the last second's pulse
  // count. Offset 0 with 60 s gives 601 entries, and k = 59 reads steps 590 and 600.
  const std::int64_t steps = static_cast<std::int64_t>(lastSecond) * kStepsPerSecond + 1;
  std::vector<double> lat(steps), lon(steps), heading(steps), pulses(steps), engine(steps);
  // A coefficient of 0 (a recorder never set up) still counts the vehicle's
  // pulses, here those of the default coefficient.
  const TripSettings defaults;
  // Pulses per km: the default 40 gives 4.0 * 637 = 2548.
  const double ppk = (settings.speedCoef ? settings.speedCoef : defaults.speedCoef) / 10.0 * 637.0;
  const double perRev = (settings.engineCoef ? settings.engineCoef : defaults.engineCoef) / 10.0;
  lat[0] = kOriginLat;
  lon[0] = kOriginLon;
  heading[0] = kStartHeading;
  // Distance uses the mean speed of the step's two ends, the heading turns by the starting state's
  // yaw, and the position moves along the mean heading.
  for (std::int64_t i = 1; i < steps; ++i) {
    const State a = Cycle((i - 1) * kStep, settings.cruiseKmh);
    const State b = Cycle(i * kStep, settings.cruiseKmh);
    const double kmh = (a.kmh + b.kmh) / 2;
    const double metres = kmh / 3.6 * kStep;
    const double h = heading[i - 1] + a.yaw * kStep;
    // The result stays in [0, 360) because one step turns at most 15 * 0.1 = 1.5 degrees.
    heading[i] = std::fmod(h + 360.0, 360.0);
    const double mid = (heading[i - 1] + heading[i]) / 2 * kPi / 180;
    lat[i] = lat[i - 1] + metres * std::cos(mid) / 111320.0;
    // About 111320 m per degree of latitude; a degree of longitude shrinks with the cosine of the
    // latitude.
    lon[i] = lon[i - 1] + metres * std::sin(mid) / (111320.0 * std::cos(lat[i - 1] * kPi / 180));
    pulses[i] = pulses[i - 1] + metres / 1000.0 * ppk;
    // Engine pulses: revolutions per second times pulses per revolution times the step. At 2350
    // rpm with coefficient 20, that is 2350 / 60 * 2 * 0.1, about 7.83 per step.
    engine[i] = engine[i - 1] + (Rpm(a) + Rpm(b)) / 2 / 60.0 * perRev * kStep;
  }

  // G at step i (trip time i / 10 s): front/back, left/right, up/down.
  const int mid = req.seconds / 2;
  // fileTime is trip time minus tripOffset, so spikes follow the recording, not the drive.
  auto eventSpike = [&](double fileTime, int axis) {
    double g = 0;
    auto in = [&](int second) { return fileTime >= second && fileTime < second + 1; };
    if (axis == 0 && (req.eventCode & 1) && in(mid)) g += 0.45;
    if (axis == 0 && (req.eventCode & 2) && in(std::min(mid + 1, req.seconds - 1))) g -= 0.55;
    if (axis == 1 && (req.eventCode & 4) && in(std::min(mid + 2, req.seconds - 1))) g += 0.5;
    return g;
  };
  auto gAt = [&](std::int64_t i, int axis) {
    const double t = i * kStep;
    const State s = Cycle(t, settings.cruiseKmh);
    const bool moving = s.kmh > 0;
    double g = 0;
    if (axis == 0) g = s.accel / kG;
    // Lateral G is v * omega / g: 50 km/h in the 7.5 deg/s bend gives 13.89 * 0.1309 / 9.80665,
    // about 0.185 G.
    if (axis == 1) g = s.kmh / 3.6 * (s.yaw * kPi / 180) / kG;
    // Noise is larger while moving (vertical axis 0.05 G, others 0.02 G) and 0.01 G at rest.
    g += Noise(settings.seed, i, axis) * (moving ? (axis == 2 ? 0.05 : 0.02) : 0.01);
    return g + eventSpike(t - req.tripOffset, axis);
  };

  Telemetry out;
  const std::int64_t startEpoch = ToEpochSeconds(req.start);
  std::uint32_t maxPulses = 0;
  std::uint64_t distance = 0;
  int steering = 0, accel = 0, brake = 0, overSpeed = 0, overRev = 0, idleSeconds = 0;
  bool wasSteer = false, wasAccel = false, wasBrake = false, wasFast = false, wasRev = false;
  auto add = [&](std::uint32_t pts, std::string text) { out.samples.push_back(TelemetryLine{pts, std::move(text)}); };

  for (int k = 0; k < req.seconds; ++k) {
    const std::uint32_t pts = static_cast<std::uint32_t>(k) * 1000;
    const int tripSecond = req.tripOffset + k;
    const std::int64_t i = static_cast<std::int64_t>(tripSecond) * kStepsPerSecond;
    const State s = Cycle(tripSecond, settings.cruiseKmh);

    // Identity lines at k = 0, 10, 20 and so on, so the samples always begin with "$ID1".
    if (k % 10 == 0)
      add(pts, Format("$ID1,%s,ID2,%s,ID3,%d,ID4,%d\r\n", settings.serial.c_str(), settings.vehicle.c_str(),
                      settings.speedCoef, settings.engineCoef));

    // GPS time is UTC: 07:08:09 local with an offset of 9 becomes 22:08:09 on the previous day.
    const CalendarTime utc = FromEpochSeconds(startEpoch + k - settings.utcOffsetHours * 3600);
    const std::string rmc =
        Format("$GPRMC,%02d%02d%02d.000,A,%s,%c,%s,%c,%.1f,%.1f,%02d%02d%02d,,,A", utc.hour, utc.minute, utc.second,
               NmeaAngle(lat[i], 2).c_str(), lat[i] >= 0 ? 'N' : 'S', NmeaAngle(lon[i], 3).c_str(),
               lon[i] >= 0 ? 'E' : 'W', s.kmh / 1.852, heading[i], utc.day, utc.month, utc.year % 100);
    add(pts, WithChecksum(rmc));

    int now[3], peak[3];
    for (int axis = 0; axis < 3; ++axis) {
      const double g = gAt(i, axis);
      double p = g;
      // The peak is the largest magnitude, sign kept, over the ten steps that end at this sample.
      for (std::int64_t j = std::max<std::int64_t>(0, i - kStepsPerSecond + 1); j <= i; ++j) {
        const double gj = gAt(j, axis);
        if (std::fabs(gj) > std::fabs(p)) p = gj;
      }
      now[axis] = GByte(g);
      peak[axis] = GByte(p);
    }
    add(pts, Format("$FB,%02X,%02X,%02X,%02X,%02X,%02X\r\n", now[0], peak[0], now[1], peak[1], now[2], peak[2]));

    const bool pin4 = s.parked || ((req.eventCode & 8) && k == mid);
    // Digits after "0000": input 4, right indicator, left indicator, brake.
    add(pts, Format("$PIN,0000%d%d%d%d\r\n", pin4 ? 1 : 0, s.right ? 1 : 0, s.left ? 1 : 0, s.brake ? 1 : 0));

    // Pulses counted in the second that starts at the sample.
    const std::int64_t next = i + kStepsPerSecond;
    // Taking the difference of floors carries fractional pulses into the next second, so the
    // per-second counts add up to the whole pulses over the span.
    const auto speedPulses = static_cast<std::uint32_t>(std::floor(pulses[next]) - std::floor(pulses[i]));
    const auto enginePulses = static_cast<std::uint32_t>(std::floor(engine[next]) - std::floor(engine[i]));
    add(pts, Format("$SPCNT,%u\r\n", speedPulses));
    add(pts, Format("$ENCNT,%u\r\n", enginePulses));

    maxPulses = std::max(maxPulses, speedPulses);
    distance += speedPulses;
    // The thresholds are applied to the quantized byte read back as signed, matching what the
    // "$FB" line shows.
    const double fb = (static_cast<std::int8_t>(now[0])) * kGUnit;
    const double lr = (static_cast<std::int8_t>(now[1])) * kGUnit;
    const bool isSteer = std::fabs(lr) >= 0.3, isAccel = fb >= 0.3, isBrake = fb <= -0.3;
    const bool isFast = s.kmh > 80, isRev = Rpm(s) > 4000;
    // Only rising edges are counted, so a condition that lasts several seconds counts once.
    steering += isSteer && !wasSteer;
    accel += isAccel && !wasAccel;
    brake += isBrake && !wasBrake;
    overSpeed += isFast && !wasFast;
    overRev += isRev && !wasRev;
    wasSteer = isSteer, wasAccel = isAccel, wasBrake = isBrake, wasFast = isFast, wasRev = isRev;
    idleSeconds += s.kmh <= 0;
  }

  // maxPulses is the largest one-second speed count and distance the sum of all of them. The
  // length check below subtracts 2 for the CR LF.
  out.maxsp = TelemetryLine{req.summaryPtsMs,
                            Format("$MAXSP,%u,0,%llu\r\n", maxPulses, static_cast<unsigned long long>(distance))};
  out.event = TelemetryLine{req.summaryPtsMs, Format("$EVENT,%d,%d,%d,%d,%d,%d\r\n", steering, accel, brake, overSpeed,
                                                     overRev, idleSeconds / 60)};
  // The summary lines are read as 30 and 24 bytes from their tags.
  if (out.maxsp.text.size() - 2 > 30 || out.event.text.size() - 2 > 24)
    throw std::invalid_argument("trip summary too long for its line");
  return out;
}

}  // namespace asfgen
