// asfgen: writes synthetic drive-recorder recordings (ASF) for tests and demos.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <win/Install.h>

#include "Encoders.h"
#include "Recording.h"

namespace {

using asfgen::CalendarTime;
using asfgen::RecordingSpec;

// Help text printed by -h or --help.
constexpr const char* kUsage =
    "usage: asfgen [options] OUT\n"
    "       asfgen --card DIR [options]\n"
    "       asfgen --dummy [--seconds N] OUT\n"
    "\n"
    "Writes a drive recorder's ASF recording: H.264 video of a 2- or 4-camera\n"
    "picture with frame stamps, WMA v2 audio and the telemetry stream of a\n"
    "synthetic drive. OUT is a file, or an existing folder in which the\n"
    "recording gets the recorder's name (REC_... or SAV<code>_...).\n"
    "\n"
    "options:\n"
    "  --cameras 2|4          camera pictures in the frame (4)\n"
    "  --seconds N            length in seconds (60; 3 with --dummy)\n"
    "  --fps N                frames per second (15)\n"
    "  --size WxH             frame size (640x480)\n"
    "  --start \"YYYY-MM-DD hh:mm:ss\"  recorder time of the first frame (2026-05-06 07:08:09)\n"
    "  --trip-offset N        seconds into the drive at which the recording starts (0)\n"
    "  --event X              event recording, event code X = hexadecimal digit 1-F\n"
    "  --serial S             recorder serial number of the \"$ID1\" line (00012345)\n"
    "  --vehicle V            vehicle number, 1-8 characters 0-9 A-Z (0000A123)\n"
    "  --speed-coef N         speed-pulse coefficient x 10 (40; 0 a recorder never set up)\n"
    "  --engine-coef N        engine-pulse coefficient x 10 (20; 0 a recorder never set up)\n"
    "  --cruise KMH           cruising speed of the drive (50)\n"
    "  --seed N               sensor noise seed (1)\n"
    "  --index                add a simple index object\n"
    "  --scramble             scramble the video key frames\n"
    "  --key-base V           scrambling key base (installation setting ScrambleKeyBase)\n"
    "  --password P           decoding password (installation setting DefaultDecodePassword)\n"
    "  --preset NAME          x264 preset (ultrafast)\n"
    "  --bitrate N            video bits per second (1000000, as a recorder writes)\n"
    "  --keyint N             seconds between video key frames (1)\n"
    "  --solid                each camera one solid colour (red, green, blue, yellow)\n"
    "  --preroll MS           a preroll as other writers set one: every presentation time\n"
    "                         and the play duration count MS more (0)\n"
    "  --dummy                the blank recording: black 4-camera video, silence, no telemetry\n"
    "  --card DIR             write DIR/DATA/ with --count consecutive recordings,\n"
    "                         every second one an event recording\n"
    "  --count N              recordings in --card mode (6)\n"
    "  --quiet                print nothing but errors\n"
    "  -h, --help             this text\n";

// A separate type so main can add the help hint and exit with 2 instead of 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value of the installation settings, for an option that was not given. The
// reader's errors name the file and the key, never a value.
template <class Read>
auto Installed(const char* option, Read read) {
  // Returns whatever read returns. An installation read error becomes a runtime_error that names
  // the option which would have avoided the read.
  try {
    return read();
  } catch (const Exception& e) {
    throw std::runtime_error("cannot read the installation settings: " + e.Message.Utf8() + " (or give " + option +
                             ")");
  }
}

// Base 10, rejecting empty text, trailing characters, overflow (errno) and values outside [lo,
// hi]. "12x" fails, while strtol lets " 12" and "+12" through.
int ParseInt(const std::string& option, const std::string& text, int lo, int hi) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
    throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

CalendarTime ParseStart(const std::string& text) {
  CalendarTime t;
  char s1 = 0, s2 = 0, sep = 0, c1 = 0, c2 = 0;
  int used = 0;
  // %n stores the characters consumed, and it must equal the length, so trailing text fails. Both
  // date separators must be the same '-' or '/', and date and time are separated by ' ' or 'T'.
  // %2d also takes one digit, so "2026-5-6 7:8:9" passes. Ranges are left to CheckSpec.
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d%n", &t.year, &s1, &t.month, &s2, &t.day, &sep, &t.hour,
                  &c1, &t.minute, &c2, &t.second, &used) != 11 ||
      static_cast<std::size_t>(used) != text.size() || !(s1 == '-' || s1 == '/') || s2 != s1 ||
      !(sep == ' ' || sep == 'T') || c1 != ':' || c2 != ':')
    throw UsageError("--start needs \"YYYY-MM-DD hh:mm:ss\"");
  return t;
}

// 0 is rejected, because v must be above 0; a normal recording is simply one without --event.
int ParseEvent(const std::string& text) {
  if (text.size() == 1) {
    const char c = text[0];
    int v = -1;
    if (c >= '1' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v > 0) return v;
  }
  throw UsageError("--event needs one hexadecimal digit 1 to F");
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing folder is accepted as it is; only the last path component is created.
void MakeFolder(const std::string& path) {
  if (IsFolder(path)) return;
  if (mkdir(path.c_str(), 0755) != 0)
    throw std::runtime_error("cannot create the folder " + path + ": " + std::strerror(errno));
}

// Going through epoch seconds handles every rollover: 23:59:30 plus 60 s gives 00:00:30 on the
// next day.
CalendarTime AddSeconds(const CalendarTime& t, int seconds) {
  return asfgen::FromEpochSeconds(asfgen::ToEpochSeconds(t) + seconds);
}

int Run(int argc, char** argv) {
  RecordingSpec spec;
  std::optional<std::string> keyBaseText, password, card;
  std::optional<int> seconds;
  int count = 6;
  bool quiet = false;
  std::vector<std::string> positional;

  // Options are read left to right, and a repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument as the option's value and advances i past it.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--cameras") {
      spec.cameras = ParseInt(a, value(), 2, 4);
      // The range 2 to 4 comes from ParseInt, so 3 has to be refused here.
      if (spec.cameras == 3) throw UsageError("--cameras must be 2 or 4");
    } else if (a == "--seconds") {
      seconds = ParseInt(a, value(), 1, 3600);
    } else if (a == "--fps") {
      spec.fps = ParseInt(a, value(), 1, 60);
    } else if (a == "--size") {
      const std::string v = value();
      int w = 0, h = 0, used = 0;
      if (std::sscanf(v.c_str(), "%dx%d%n", &w, &h, &used) != 2 || static_cast<std::size_t>(used) != v.size())
        throw UsageError("--size needs WxH, for example 640x480");
      spec.width = w;
      spec.height = h;
    } else if (a == "--start") {
      spec.start = ParseStart(value());
    } else if (a == "--trip-offset") {
      spec.tripOffset = ParseInt(a, value(), 0, 86400);
    } else if (a == "--event") {
      spec.eventCode = ParseEvent(value());
    } else if (a == "--serial") {
      spec.trip.serial = value();
    } else if (a == "--vehicle") {
      spec.trip.vehicle = value();
    } else if (a == "--speed-coef") {
      spec.trip.speedCoef = ParseInt(a, value(), 0, 999);
    } else if (a == "--engine-coef") {
      spec.trip.engineCoef = ParseInt(a, value(), 0, 999);
    } else if (a == "--cruise") {
      spec.trip.cruiseKmh = ParseInt(a, value(), 20, 200);
    } else if (a == "--seed") {
      spec.trip.seed = static_cast<std::uint32_t>(ParseInt(a, value(), 0, 2147483647));
    } else if (a == "--index") {
      spec.index = true;
    } else if (a == "--scramble") {
      spec.scramble = true;
    } else if (a == "--key-base") {
      keyBaseText = value();
    } else if (a == "--password") {
      password = value();
    } else if (a == "--preset") {
      spec.preset = value();
    } else if (a == "--bitrate") {
      spec.bitrate = ParseInt(a, value(), 50000, 20000000);
    } else if (a == "--keyint") {
      spec.keySeconds = ParseInt(a, value(), 1, 60);
    } else if (a == "--preroll") {
      spec.prerollMs = ParseInt(a, value(), 0, 60000);
    } else if (a == "--solid") {
      spec.solid = true;
    } else if (a == "--dummy") {
      spec.dummy = true;
    } else if (a == "--card") {
      card = value();
    } else if (a == "--count") {
      count = ParseInt(a, value(), 1, 1000);
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }

  // The default length depends on --dummy, so it is settled only after every option is read,
  // whatever their order.
  spec.seconds = seconds.value_or(spec.dummy ? 3 : 60);
  if (card && spec.dummy) throw UsageError("--card and --dummy do not go together");
  if (card ? !positional.empty() : positional.size() != 1)
    throw UsageError(card ? "--card takes no OUT argument" : "give one OUT file or folder");

  // Each part of the key comes from its option when given, else from the installation settings, so
  // a given option avoids that read.
  if (spec.scramble) {
    // The key comes from the installation unless both parts are given.
    std::uint32_t keyBase = 0;
    if (keyBaseText) {
      const auto v = ParseScrambleKeyBase(*keyBaseText);
      if (!v) throw UsageError("--key-base needs a 32-bit number (decimal or 0x hexadecimal)");
      keyBase = *v;
    } else {
      keyBase = Installed("--key-base", [] { return InstallScrambleKeyBase(); });
    }
    const std::string pass =
        password ? *password : Installed("--password", [] { return InstallDefaultDecodePassword().str(); });
    spec.key = scramblekey::DeriveKey(keyBase, pass);
  } else if (keyBaseText || password) {
    throw UsageError("--key-base and --password need --scramble");
  }

  // Checked before any folder or file is made, so a bad spec ends as a usage error with exit code
  // 2.
  if (const std::string problem = asfgen::CheckSpec(spec); !problem.empty()) throw UsageError(problem);

  // Taken once, so in --card mode each report shows the total time elapsed so far.
  const auto began = std::chrono::steady_clock::now();
  auto report = [&](const std::string& path, const asfgen::RecordingStats& st) {
    if (quiet) return;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s: %u frames (%u key), %u telemetry lines, %u packets (%.2f s)\n", path.c_str(), st.frames,
                st.keyFrames, st.telemetryLines, st.packets, secs);
  };

  if (card) {
    MakeFolder(*card);
    const std::string data = *card + "/DATA";
    MakeFolder(data);
    // Odd-numbered recordings take these codes in turn: i = 1 gives 2, 3 gives 4, 5 gives 1, 7
    // gives 0xA, 9 gives 0xC, 11 gives 8, and 13 starts over at 2.
    static constexpr int kEventCodes[] = {2, 4, 1, 0xA, 0xC, 8};
    for (int i = 0; i < count; ++i) {
      RecordingSpec one = spec;
      // Each recording continues where the previous one ended, in clock time and in the drive.
      // With 60 s each, the second one starts at 07:09:09 at trip offset 60.
      one.start = AddSeconds(spec.start, i * spec.seconds);
      one.tripOffset = spec.tripOffset + i * spec.seconds;
      one.eventCode = (i % 2 == 1) ? kEventCodes[(i / 2) % 6] : 0;
      const std::string path = data + "/" + asfgen::RecorderFileName(one.start, one.eventCode);
      asfgen::RecordingStats st;
      asfgen::WriteRecording(one, path, &st);
      report(path, st);
    }
    return 0;
  }

  std::string out = positional.front();
  // Inside an existing folder, the blank recording is named "DummyFile.ASF"; any other gets the
  // recorder's name.
  if (IsFolder(out))
    out += "/" + (spec.dummy ? std::string("DummyFile.ASF") : asfgen::RecorderFileName(spec.start, spec.eventCode));
  asfgen::RecordingStats st;
  asfgen::WriteRecording(spec, out, &st);
  report(out, st);
  return 0;
}

}  // namespace

// Exit codes: 0 on success, 2 for usage errors, 1 for any other failure.
int main(int argc, char** argv) {
  asfgen::QuietCodecLogs();
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "asfgen: %s\n(asfgen --help lists the options)\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asfgen: %s\n", e.what());
    return 1;
  }
}
