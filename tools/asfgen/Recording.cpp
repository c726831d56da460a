/*
 * Builds one complete synthetic recording in memory and can write it to disk. CheckSpec runs first
 * and returns the message of the first rule a spec breaks. BuildRecording then encodes video and
 * audio, makes the telemetry lines unless the recording is blank, and merges everything into one
 * list of media objects ordered by time. It XORs video key frames when scrambling, appends the
 * trip summary, shifts every time by the preroll, and passes the objects to Packetize and
 * BuildFile. WriteRecording saves those bytes through a ".part" file that is renamed into place.
 */
#include "Recording.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "Encoders.h"

namespace asfgen {
namespace {

// Audio sample rate in Hz; a 60-second recording asks the encoder for 60 * 16000 = 960000 samples.
constexpr int kAudioRate = 16000;

// Spreads every input bit over all 64 output bits, so folding values in one after another makes
// the final hash depend on each of them and on their order.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A file identifier that depends only on what the recording holds.
Guid FileId(const RecordingSpec& s) {
  // Starting value of the hash; the listed spec values are folded in one at a time, then the
  // serial and vehicle text byte by byte, so an identical spec always yields the same identifier.
  std::uint64_t h = 0x6173666765ULL;
  const std::int64_t values[] = {s.cameras,
                                 s.seconds,
                                 s.fps,
                                 s.width,
                                 s.height,
                                 ToEpochSeconds(s.start),
                                 s.tripOffset,
                                 s.eventCode,
                                 s.dummy,
                                 s.trip.speedCoef,
                                 s.trip.engineCoef,
                                 s.trip.seed,
                                 static_cast<std::int64_t>(s.trip.cruiseKmh * 10)};
  for (std::int64_t v : values) h = Mix(h ^ static_cast<std::uint64_t>(v));
  for (char c : s.trip.serial + "/" + s.trip.vehicle) h = Mix(h ^ static_cast<unsigned char>(c));
  // A second hash derived from the first fills bytes 8 to 15, while bytes 0 to 7 take h from its
  // lowest byte up.
  const std::uint64_t h2 = Mix(h ^ 0x5A5A);
  Guid g{};
  for (int i = 0; i < 8; ++i) {
    g[i] = static_cast<std::uint8_t>(h >> (8 * i));
    g[8 + i] = static_cast<std::uint8_t>(h2 >> (8 * i));
  }
  g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);  // version 4 layout
  // Forces the top two bits of byte 8 to 1 0, the variant bits that go with the version nibble set
  // just above.
  g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
  return g;
}

// The unit's data is moved out, so the caller must not read u's data afterwards.
MediaObject Object(std::uint8_t stream, EncodedUnit&& u) {
  MediaObject o;
  o.stream = stream;
  o.key = u.key;
  o.ptsMs = u.ptsMs;
  o.data = std::move(u.data);
  return o;
}

// Telemetry goes on stream 3, and every line is a key object so it can be read on its own; the
// caller decides whole (identity and summary lines).
MediaObject Line(const TelemetryLine& line, bool whole) {
  MediaObject o;
  o.stream = 3;
  o.key = true;
  o.ptsMs = line.ptsMs;
  o.data.assign(line.text.begin(), line.text.end());
  o.whole = whole;
  return o;
}

}  // namespace

// Rules are tested in a fixed order and only the first failure is reported, so a spec with several
// faults needs several rounds to clear.
std::string CheckSpec(const RecordingSpec& s) {
  if (s.cameras != 2 && s.cameras != 4) return "cameras must be 2 or 4";
  if (s.seconds < 1 || s.seconds > 3600) return "seconds must be 1 to 3600";
  if (s.fps < 1 || s.fps > 60) return "fps must be 1 to 60";
  if (s.width < 80 || s.height < 48 || s.width > 4096 || s.height > 2304 || s.width % 2 || s.height % 2)
    return "the frame size must be even, from 80x48 to 4096x2304";
  // 0 passes here because it means a normal recording; only main's --event parser demands 1 to F.
  if (s.eventCode < 0 || s.eventCode > 15) return "the event code must be a hexadecimal digit 1 to F";
  if (s.tripOffset < 0 || s.tripOffset > 24 * 3600) return "the trip offset must be 0 to 86400 seconds";
  const CalendarTime& t = s.start;
  if (t.year < 1980 || t.year > 2100 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return "the start time is not a valid date and time";
  // Round trip through epoch seconds catches days past a month's end: 2026-02-30 comes back as
  // 2026-03-02, the month differs, and the spec is rejected.
  const CalendarTime back = FromEpochSeconds(ToEpochSeconds(t));
  if (back.day != t.day || back.month != t.month) return "the start time is not a valid date and time";
  if (s.scramble && s.dummy) return "the blank recording is never scrambled";
  if (s.scramble && !scramblekey::CanScramble(s.key))
    return "this key base and password give the key 00 00 00 00, which cannot scramble";
  // Trip settings are checked only when telemetry will be generated; a blank recording has none.
  if (!s.dummy) {
    if (const std::string p = CheckTripSettings(s.trip); !p.empty()) return p;
  }
  if (s.preset.empty()) return "empty encoder preset";
  if (s.bitrate < 50000 || s.bitrate > 20000000) return "the bit rate must be 50000 to 20000000 bit/s";
  if (s.keySeconds < 1 || s.keySeconds > 60) return "the key-frame interval must be 1 to 60 seconds";
  if (s.prerollMs < 0 || s.prerollMs > 60000) return "the preroll must be 0 to 60000 ms";
  return {};
}

Bytes BuildRecording(const RecordingSpec& s, RecordingStats* stats) {
  // Repeats the check so that callers other than the command line get the same limits, as
  // std::invalid_argument.
  if (const std::string p = CheckSpec(s); !p.empty()) throw std::invalid_argument(p);

  VideoSpec vs;
  vs.width = s.width;
  vs.height = s.height;
  vs.fps = s.fps;
  // Total frames, e.g. 60 s at 15 fps gives 900.
  vs.frames = s.seconds * s.fps;
  // The blank recording always uses 4 cameras, whatever s.cameras says.
  vs.cameras = s.dummy ? 4 : s.cameras;
  vs.black = s.dummy;
  vs.preset = s.preset;
  vs.bitrate = s.bitrate;
  vs.keySeconds = s.keySeconds;
  vs.solid = s.solid;
  vs.seed = s.trip.seed;
  std::vector<EncodedUnit> video = EncodeVideo(vs);

  AudioSpec as;
  as.sampleRate = kAudioRate;
  as.samples = static_cast<std::int64_t>(s.seconds) * kAudioRate;
  as.silent = s.dummy;
  EncodedAudio audio = EncodeAudio(as);

  // Audio packets starting at or after this time are dropped below, so no audio starts past the
  // recording's end.
  const std::uint32_t durationMs = static_cast<std::uint32_t>(s.seconds) * 1000;
  // The summary lines are stamped with the last frame's time, so they sort to the very end and sit
  // with it.
  const std::uint32_t lastFrameMs = video.empty() ? 0 : video.back().ptsMs;

  // Objects in sending order: by time, telemetry before audio before video at
  // equal times; the trip summary after everything else.
  struct Ranked {
    int rank;
    MediaObject object;
  };
  std::vector<Ranked> ranked;
  Telemetry telemetry;
  if (!s.dummy) {
    TelemetryRequest req;
    req.start = s.start;
    req.tripOffset = s.tripOffset;
    req.seconds = s.seconds;
    req.eventCode = s.eventCode;
    req.summaryPtsMs = lastFrameMs;
    telemetry = MakeTelemetry(s.trip, req);
    // Lines that begin with "$ID1," (one every ten seconds) are marked whole.
    for (const TelemetryLine& l : telemetry.samples) ranked.push_back({0, Line(l, l.text.compare(0, 5, "$ID1,") == 0)});
  }
  for (EncodedUnit& u : audio.packets)
    if (u.ptsMs < durationMs) ranked.push_back({1, Object(2, std::move(u))});
  const auto frames = static_cast<std::uint32_t>(video.size());
  for (EncodedUnit& u : video) {
    MediaObject o = Object(1, std::move(u));
    // Only key frames are XORed, starting at offset 0 of each frame's data; the other frames stay
    // as encoded.
    if (s.scramble && o.key) scramblekey::XorBuffer(o.data.data(), o.data.size(), 0, s.key);
    ranked.push_back({2, std::move(o)});
  }
  // A stable sort keeps the original order among objects with equal time and rank, so each
  // second's telemetry stays ID1, RMC, FB, PIN, SPCNT, ENCNT.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.object.ptsMs != b.object.ptsMs ? a.object.ptsMs < b.object.ptsMs : a.rank < b.rank;
  });
  std::vector<MediaObject> objects;
  // Two extra slots for the "$MAXSP" and "$EVENT" lines appended below.
  objects.reserve(ranked.size() + 2);
  for (Ranked& r : ranked) objects.push_back(std::move(r.object));
  if (!s.dummy) {
    // The last media object gets its packets to itself (so that the file has a
    // packet of one payload and padding); the trip summary fills the last packet.
    if (!objects.empty() && objects.back().stream != 3) objects.back().alone = true;
    MediaObject maxsp = Line(telemetry.maxsp, true);
    // The summary starts a fresh packet, after the last media object that was given its own
    // packets.
    maxsp.newPacket = true;
    objects.push_back(std::move(maxsp));
    objects.push_back(Line(telemetry.event, true));
  }

  // Every presentation time counts from the preroll on.
  for (MediaObject& o : objects) o.ptsMs += static_cast<std::uint32_t>(s.prerollMs);
  const Packetized packets = Packetize(objects);

  FileInfo info;
  info.fileId = FileId(s);
  info.creationDate =
      FileTimeFromCalendar(s.start.year, s.start.month, s.start.day, s.start.hour, s.start.minute, s.start.second);
  info.prerollMs = static_cast<std::uint64_t>(s.prerollMs);
  // Times are in 100 ns units: 60 s with a 3000 ms preroll gives 600000000 + 30000000 = 630000000.
  info.playDuration = static_cast<std::uint64_t>(s.seconds) * 10000000ULL + info.prerollMs * 10000;
  info.video.width = static_cast<std::uint32_t>(s.width);
  info.video.height = static_cast<std::uint32_t>(s.height);
  // 100 ns per frame, truncated: 15 fps gives 666666.
  info.video.timePerFrame = 10000000ULL / static_cast<std::uint64_t>(s.fps);
  info.audio = audio.format;
  info.hasTelemetry = !s.dummy;
  info.index = s.index;

  // Counted from the final object list, so telemetryLines includes the two summary lines and
  // keyFrames counts video key frames only.
  if (stats) {
    *stats = RecordingStats{};
    stats->packets = static_cast<std::uint32_t>(packets.packets.size());
    stats->frames = frames;
    for (const MediaObject& o : objects) {
      stats->keyFrames += o.stream == 1 && o.key;
      stats->telemetryLines += o.stream == 3;
    }
  }
  return BuildFile(info, objects, packets);
}

// The whole file is built before anything is created, so an encoding or spec error leaves the disk
// untouched.
void WriteRecording(const RecordingSpec& spec, const std::string& path, RecordingStats* stats) {
  const Bytes bytes = BuildRecording(spec, stats);
  const std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + temp + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // errno is saved straight after fwrite because fclose may overwrite it.
  const int err = errno;
  if (std::fclose(f) != 0 || !written) {
    std::remove(temp.c_str());
    // If the data was written and only fclose failed, its errno is reported; otherwise the one
    // saved from fwrite.
    throw std::runtime_error("cannot write " + temp + ": " + std::strerror(written ? errno : err));
  }
  // The recording appears under its final name only once it is complete; the temporary file is
  // removed if the rename fails.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
  }
}

// Event code 10 starting 2026-05-06 07:08:09 gives "SAVA_20260506_070809.asf"; code 0 gives
// "REC_20260506_070809.asf".
std::string RecorderFileName(const CalendarTime& t, int eventCode) {
  char buf[64];
  if (eventCode > 0)
    std::snprintf(buf, sizeof buf, "SAV%X_%04d%02d%02d_%02d%02d%02d.asf", eventCode, t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
  else
    std::snprintf(buf, sizeof buf, "REC_%04d%02d%02d_%02d%02d%02d.asf", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  return buf;
}

}  // namespace asfgen
