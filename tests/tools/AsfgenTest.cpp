// The recording synthesizer, checked from the outside: the file it writes is
// read back with an independent packet walk, ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/asf/AsfLayout.h"
#include "recording/ScrambleKey.h"
#include "support/InstallCases.h"
#include "support/TestSupport.h"
#include "tools/AsfWalk.h"
#include "tools/asfgen/FrameStamp.h"

namespace {

using asftest::U32;
using asftest::U64;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// With kPassword it derives the expected key; asfgen gets the same base as "0x5A3C9E71" and, in
// decimal, as "1513922161".
constexpr std::uint32_t kKeyBase = 0x5A3C9E71;
constexpr const char* kPassword = "1357";

// Writes a recording with the given arguments and returns its bytes.
std::string Make(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
  const std::string path = dir.file(name);
  // --quiet and the output path go last, after the caller's options.
  args.push_back("--quiet");
  args.push_back(path);
  std::string out;
  const int rc = asftest::RunAsfgen(args, &out);
  // A failed run is only recorded as a test failure; the file is read regardless.
  EXPECT_EQ(rc, 0) << out;
  return ReadFileBytes(path);
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> items;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, sep)) items.push_back(item);
  // getline drops an empty last field, so it is added back: "a,b," gives {"a", "b", ""}, while ""
  // gives no items.
  if (!text.empty() && text.back() == sep) items.emplace_back();
  return items;
}

// The unscrambler's walk over stream-1 key-frame payloads: an object is judged
// by its first payload's first four bytes and XORed by the byte's offset in it.
std::string Unscramble(std::string file, const scramblekey::Key& key) {
  // file is a copy, changed in place at each payload's dataPos and then returned.
  const asftest::Walk walk = asftest::WalkAsf(file);
  int previous = -1;
  std::uint64_t offset = 0;
  bool scrambled = false;
  for (const asftest::Payload& p : walk.payloads) {
    if (p.stream != 1 || !p.key) continue;
    // A new object number starts a new object: the scrambled flag and the byte offset both reset.
    if (p.objectNumber != previous) {
      scrambled = false;
      offset = 0;
    }
    auto* data = reinterpret_cast<std::uint8_t*>(file.data() + p.dataPos);
    // Only the object's first payload, if it holds at least four bytes, decides; later payloads
    // follow its verdict.
    if (offset == 0 && p.length >= 4 && scramblekey::KeyFrameScrambled(data, key)) scrambled = true;
    if (scrambled) scramblekey::XorBuffer(data, p.length, offset, key);
    // The offset runs on across payloads, so each byte is XORed by its position in the whole
    // object.
    offset += p.length;
    previous = p.objectNumber;
  }
  return file;
}

TEST(Asfgen, FixedOffsetsHoldWhatTheReadersExpect) {
  TempDir dir;
  // Each rate is paired with its average time per frame in 100-ns units.
  for (const auto& [fps, timePerFrame] : {std::pair{15, 666666ULL}, std::pair{30, 333333ULL}}) {
    SCOPED_TRACE(fps);
    const std::string f =
        Make(dir, "a.asf",
             {"--seconds", "3", "--fps", std::to_string(fps), "--start", "2026-05-06 07:08:09", "--serial", "SN998877",
              "--vehicle", "AB12CD34", "--speed-coef", "637", "--engine-coef", "25"});
    ASSERT_GT(f.size(), 4000u);
    // File properties: creation date as given (no time zone), play duration.
    EXPECT_EQ(U64(f, 78), 134225248890000000ULL);
    // Play duration in 100-ns units: 3 seconds is 30,000,000.
    EXPECT_EQ(U64(f, 94), 30000000ULL);
    // Extended stream properties of the video stream at 310.
    EXPECT_TRUE(asflayout::IsGuid(reinterpret_cast<const std::uint8_t*>(f.data()) + 310,
                                  asflayout::kExtendedStreamPropertiesObject));
    EXPECT_EQ(U32(f, 310 + 72) & 0xFFFF, 1u);  // stream number
    // Average time per frame, 76 bytes into the extended stream properties object.
    EXPECT_EQ(U64(f, 386), timePerFrame);
    // 666666 units is 0.0666666 s, whose inverse 15.00001 truncates to 15; 333333 gives 30.00003
    // and so 30.
    EXPECT_EQ(static_cast<int>(1.0 / (U64(f, 386) / 1e7)), fps);  // the export's frame rate
    const asftest::Walk walk = asftest::WalkAsf(f);
    std::uint64_t videoBytes = 0;
    for (const auto& p : walk.payloads)
      if (p.stream == 1) videoBytes += p.length;
    // The field at 350 is the stream's data rate in bits per second, compared with all video bytes
    // times 8 over the 3 seconds, within 5 percent.
    EXPECT_NEAR(U32(f, 350), videoBytes * 8 / 3.0, videoBytes * 8 / 3.0 * 0.05);
    // The identity line at 1113, read as 55 bytes and split at commas and controls.
    const std::string id = f.substr(1113, 55);
    ASSERT_EQ(id.compare(0, 5, "$ID1,"), 0) << id;
    // Cutting at the first CR drops the line end and anything after it in the 55 bytes before
    // splitting at commas.
    const std::vector<std::string> items = Split(id.substr(0, id.find('\r')), ',');
    ASSERT_GE(items.size(), 8u);
    EXPECT_EQ(items[1], "SN998877");
    EXPECT_EQ(items[3], "AB12CD34");
    EXPECT_EQ(items[5], "637");
    EXPECT_EQ(items[7], "25");
  }
}

TEST(Asfgen, DataObjectIsWholePacketsOfTheFixedSize) {
  TempDir dir;
  // --index adds the simple index that is checked below.
  const std::string f = Make(dir, "p.asf", {"--seconds", "4", "--index"});
  const asftest::Walk walk = asftest::WalkAsf(f);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(walk.payloads.front().dataPos, 1113u);  // the identity line
  EXPECT_EQ(U64(f, 86), walk.totalPackets);         // file properties
  EXPECT_EQ(U32(f, 122), 3200u);                    // minimum packet size
  EXPECT_EQ(U32(f, 126), 3200u);                    // maximum packet size
  EXPECT_EQ(U64(f, 70), f.size());                  // file size
  // The data object's size: its 50-byte head plus every packet.
  EXPECT_EQ(U64(f, walk.headerSize + 16), 50 + walk.totalPackets * 3200);
  // The index starts right after the last packet.
  const std::size_t indexAt = walk.firstPacket + walk.totalPackets * 3200;
  ASSERT_LT(indexAt, f.size());
  // Its object size at +16 reaches exactly to the end of the file, so nothing follows it.
  EXPECT_EQ(U64(f, indexAt + 16), f.size() - indexAt);  // the simple index ends the file

  // Payload kinds and reassembly: every object's payloads cover it in order.
  bool singleFull = false, singlePadded = false, multiPadded = false, splitOverThree = false;
  // Keyed by stream and object number, each entry holds the bytes covered so far and the packets
  // the object appeared in.
  std::map<std::pair<int, int>, std::pair<std::uint32_t, std::set<std::uint32_t>>> objects;  // bytes, packets
  for (const auto& p : walk.payloads) {
    singleFull |= p.single && p.padding == 0;
    singlePadded |= p.single && p.padding > 0;
    multiPadded |= !p.single && p.padding > 0;
    if (p.single) {
      // A single payload runs to the packet's end: never telemetry, never a
      // key frame with padding behind it.
      EXPECT_NE(p.stream, 3);
      if (p.stream == 1 && p.key) {
        EXPECT_EQ(p.padding, 0u);
      }
    }
    auto& [bytes, packets] = objects[{p.stream, p.objectNumber}];
    // Each payload must start where the earlier ones of its object ended, so the payloads arrive
    // in order and without gaps.
    EXPECT_EQ(p.offset, bytes) << "stream " << p.stream << " object " << p.objectNumber;
    // A single payload's length includes the packet's padding, so only the part up to the object's
    // end counts.
    bytes += p.single ? std::min(p.length, p.objectSize - p.offset) : p.length;
    packets.insert(p.packet);
    // At least one object must have payloads spread over three or more packets.
    splitOverThree |= packets.size() >= 3;
    EXPECT_LE(bytes, p.objectSize);
  }
  EXPECT_TRUE(singleFull);
  EXPECT_TRUE(singlePadded);
  EXPECT_TRUE(multiPadded);
  EXPECT_TRUE(splitOverThree);

  // Index entries: the packet where the latest key frame at or before each second starts.
  const std::uint32_t entries = U32(f, indexAt + 52);
  // Four seconds give entries for seconds 0 through 4.
  EXPECT_EQ(entries, 5u);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint32_t packet = U32(f, indexAt + 56 + 6 * e);
    const asftest::Payload* latest = nullptr;
    for (const auto& p : walk.payloads)
      if (p.stream == 1 && p.key && p.offset == 0 && p.ptsMs <= e * 1000) latest = &p;
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(packet, latest->packet) << "entry " << e;
  }
}

TEST(Asfgen, TelemetryLinesFollowTheTrip) {
  TempDir dir;
  // Twelve seconds give twelve lines of each per-second kind.
  const std::string f = Make(dir, "t.asf", {"--seconds", "12", "--trip-offset", "20"});
  const asftest::Walk walk = asftest::WalkAsf(f);
  ASSERT_EQ(walk.error, "");
  const std::vector<asftest::Line> lines = asftest::TelemetryLines(f, walk);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text.compare(0, 5, "$ID1,"), 0);

  std::map<std::string, std::vector<asftest::Line>> byKind;
  for (const auto& l : lines) byKind[l.text.substr(0, l.text.find(','))].push_back(l);
  // Any kind other than these eight makes the size check below fail.
  const std::map<std::string, std::size_t> expected = {{"$GPRMC", 12}, {"$FB", 12}, {"$PIN", 12},  {"$SPCNT", 12},
                                                       {"$ENCNT", 12}, {"$ID1", 2}, {"$MAXSP", 1}, {"$EVENT", 1}};
  for (const auto& [kind, count] : expected) EXPECT_EQ(byKind[kind].size(), count) << kind;
  EXPECT_EQ(byKind.size(), expected.size());
  for (const char* kind : {"$GPRMC", "$FB", "$PIN", "$SPCNT", "$ENCNT"})
    for (std::size_t i = 0; i < byKind[kind].size(); ++i) EXPECT_EQ(byKind[kind][i].ptsMs, i * 1000) << kind;
  EXPECT_EQ(lines[lines.size() - 2].text.compare(0, 6, "$MAXSP"), 0);
  EXPECT_EQ(lines.back().text.compare(0, 6, "$EVENT"), 0);
  // The event line closes the recording, within its last second.
  EXPECT_GE(lines.back().ptsMs, 11000u);

  // Field formats as the parser reads them.
  double lastLat = 0;
  bool moved = false;
  for (const auto& l : byKind["$GPRMC"]) {
    const std::size_t star = l.text.find('*');
    ASSERT_NE(star, std::string::npos);
    unsigned sum = 0;
    // The checksum is the XOR of every character between the leading '$' and the '*', compared
    // with the hex digits after it.
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(l.text[i]);
    EXPECT_EQ(std::stoul(l.text.substr(star + 1), nullptr, 16), sum) << l.text;
    const auto v = Split(l.text.substr(0, star), ',');
    ASSERT_GE(v.size(), 10u);
    EXPECT_EQ(v[2], "A");
    EXPECT_EQ(v[4], "N");
    EXPECT_EQ(v[6], "E");
    // A dot at index 4 in the latitude and at 5 in the longitude leaves two and three degree
    // digits before the minutes.
    EXPECT_EQ(v[3].find('.'), 4u);
    EXPECT_EQ(v[5].find('.'), 5u);
    const double lat = std::stod(v[3]);
    // Some pair of consecutive latitudes must differ, so the position changes during the trip.
    moved |= lastLat != 0 && lat != lastLat;
    lastLat = lat;
  }
  EXPECT_TRUE(moved);
  for (const auto& l : byKind["$FB"]) {
    const auto v = Split(l.text, ',');
    ASSERT_EQ(v.size(), 7u) << l.text;
    // Six fields of uppercase hexadecimal digits follow the kind.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(v[i].find_first_not_of("0123456789ABCDEF"), std::string::npos) << l.text;
  }
  for (const auto& l : byKind["$PIN"]) {
    const auto v = Split(l.text, ',');
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].size(), 8u);
    // One field of eight characters, each 0 or 1.
    EXPECT_EQ(v[1].find_first_not_of("01"), std::string::npos);
  }
  unsigned maxPulses = 0, distance = 0;
  for (const auto& l : byKind["$SPCNT"]) {
    // The per-second count; the $MAXSP line must hold their maximum in field 1 and their sum in
    // field 3.
    const unsigned p = std::stoul(Split(l.text, ',')[1]);
    maxPulses = std::max(maxPulses, p);
    distance += p;
  }
  const auto maxsp = Split(byKind["$MAXSP"][0].text, ',');
  ASSERT_EQ(maxsp.size(), 4u);
  EXPECT_EQ(std::stoul(maxsp[1]), maxPulses);
  EXPECT_EQ(std::stoul(maxsp[3]), distance);
  EXPECT_GT(distance, 0u);
  for (const auto& l : byKind["$ENCNT"]) EXPECT_GT(std::stoul(Split(l.text, ',')[1]), 0u);
  EXPECT_EQ(byKind["$EVENT"][0].text, "$EVENT,0,0,0,0,0,0");

  // The summary lines as the diagnosis reads them from the raw tail.
  const std::string tail = f.substr(f.size() - 4096);
  const std::size_t maxAt = tail.find("$MAXSP");
  const std::size_t eventAt = tail.find("$EVENT", maxAt == std::string::npos ? 0 : maxAt);
  ASSERT_NE(maxAt, std::string::npos);
  ASSERT_NE(eventAt, std::string::npos);
  // Each summary line must reach its CR within 30 and 24 bytes of its start.
  EXPECT_LE(tail.find('\r', maxAt) - maxAt, 30u);
  EXPECT_LE(tail.find('\r', eventAt) - eventAt, 24u);
}

TEST(Asfgen, EventRecordingCountsItsEvents) {
  TempDir dir;
  const std::string f = Make(dir, "e.asf", {"--seconds", "6", "--event", "7"});
  const auto lines = asftest::TelemetryLines(f, asftest::WalkAsf(f));
  ASSERT_FALSE(lines.empty());
  // The last telemetry line is the event line, split into its kind and six counts.
  const auto items = Split(lines.back().text, ',');
  ASSERT_EQ(items.size(), 7u) << lines.back().text;
  EXPECT_EQ(items[0], "$EVENT");
  EXPECT_GE(std::stoi(items[1]), 1);  // steering
  EXPECT_GE(std::stoi(items[2]), 1);  // acceleration
  EXPECT_GE(std::stoi(items[3]), 1);  // braking
}

TEST(Asfgen, ScrambledFileDiffersExactlyInKeyFramesAndUnscramblesBack) {
  TempDir dir;
  const std::vector<std::string> common = {"--seconds", "3", "--index"};
  const std::string plain = Make(dir, "plain.asf", common);
  auto args = common;
  args.insert(args.end(), {"--scramble", "--key-base", "0x5A3C9E71", "--password", kPassword});
  const std::string scrambled = Make(dir, "scrambled.asf", args);
  // Scrambling must change bytes only, never the layout, so both files walk alike.
  ASSERT_EQ(plain.size(), scrambled.size());

  const scramblekey::Key key = scramblekey::DeriveKey(kKeyBase, kPassword);
  // A zero key byte would leave its byte unchanged; with none, XOR changes every key-frame byte.
  ASSERT_TRUE(std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b != 0; }));
  std::vector<bool> inKeyFrame(plain.size(), false);
  int keyPayloads = 0;
  for (const auto& p : asftest::WalkAsf(plain).payloads)
    if (p.stream == 1 && p.key) {
      ++keyPayloads;
      // Marks the bytes of every stream-1 key-frame payload in the plain file; the same offsets
      // hold in the scrambled one.
      std::fill(inKeyFrame.begin() + p.dataPos, inKeyFrame.begin() + p.dataPos + p.length, true);
    }
  EXPECT_GE(keyPayloads, 3 * 3);  // three key frames, each over several payloads
  std::size_t mismatches = 0;
  // A byte counts when whether it differs disagrees with whether it lies in a key frame, so zero
  // means exactly the key-frame bytes changed.
  for (std::size_t i = 0; i < plain.size(); ++i) mismatches += (plain[i] != scrambled[i]) != inKeyFrame[i];
  EXPECT_EQ(mismatches, 0u);

  // Unscrambling with the derived key must restore every byte.
  EXPECT_TRUE(Unscramble(scrambled, key) == plain);
  EXPECT_TRUE(Unscramble(plain, key) == plain);  // plain key frames stay as they are
}

TEST(Asfgen, ScrambleKeyComesFromTheInstallationSettings) {
  TempDir dir;
  // Equal output below requires the reader to skip the [OTHER] value and to match the [INSTALL]
  // name regardless of case and of the spaces around '='.
  testsupport::WriteFileBytes(dir.file("install.ini"),
                              "; test\r\n[OTHER]\r\nScrambleKeyBase=0x11111111\r\n[INSTALL]\r\n"
                              "scramblekeybase = 0x5A3C9E71\r\nDefaultDecodePassword=1357\r\n");
  const std::string explicitKey =
      Make(dir, "k1.asf", {"--seconds", "2", "--scramble", "--key-base", "1513922161", "--password", kPassword});
  std::string viaInstall;
  {
    // The variable points asfgen at the file only inside this block.
    testsupport::ScopedEnv env("CORVALEN_INSTALL", dir.file("install.ini"));
    viaInstall = Make(dir, "k2.asf", {"--seconds", "2", "--scramble"});
  }
  EXPECT_TRUE(explicitKey == viaInstall);

  testsupport::ScopedEnv env("CORVALEN_INSTALL", dir.file("missing.ini"));
  std::string out;
  // A missing settings file gives exit status 1, unlike the 2 of a bad request, and no file is
  // written.
  EXPECT_EQ(asftest::RunAsfgen({"--seconds", "2", "--scramble", dir.file("k3.asf")}, &out), 1);
  EXPECT_NE(out.find("installation settings"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("k3.asf")));
}

// The installation reader's table, as the synthesizer meets it: with neither
// --key-base nor --password it scrambles with the key of the file's values (the
// first key frame starts 00 00 00 01, so its first bytes are the key), or
// refuses naming the key it could not read and never its value.
TEST(Asfgen, ScramblesWithEachCaseOfTheInstallationTable) {
  TempDir dir;
  for (const auto& c : installcases::kCases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFileBytes(dir.file("install.ini"), c.text);
    testsupport::ScopedEnv env("CORVALEN_INSTALL", dir.file("install.ini"));
    const std::string out = dir.file(std::string(c.name) + ".asf");
    std::string printed;
    const int rc = asftest::RunAsfgen(
        {"--seconds", "1", "--fps", "5", "--size", "160x120", "--scramble", "--quiet", out}, &printed);
    // A table case lacking either value must fail, and the message names the missing key: the
    // password's when the base was read.
    if (!c.keyBase || !c.decodePassword) {
      EXPECT_NE(rc, 0);
      EXPECT_NE(printed.find(c.keyBase ? "DefaultDecodePassword" : "ScrambleKeyBase"), std::string::npos) << printed;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_EQ(rc, 0) << printed;
    const std::string bytes = ReadFileBytes(out);
    const auto walk = asftest::WalkAsf(bytes);
    auto first = std::find_if(walk.payloads.begin(), walk.payloads.end(),
                              [](const asftest::Payload& p) { return p.stream == 1 && p.key && p.offset == 0; });
    ASSERT_NE(first, walk.payloads.end());
    const scramblekey::Key key = scramblekey::DeriveKey(*c.keyBase, c.decodePassword);
    const std::uint8_t plainStart[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(static_cast<std::uint8_t>(bytes[first->dataPos + i]) ^ plainStart[i], key[i]) << i;
  }
}

TEST(Asfgen, RefusesBadRequestsWithoutWritingAFile) {
  TempDir dir;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--cameras", "3"}, "2 or 4"},
      {{"--fps", "0"}, "--fps"},
      {{"--event", "G"}, "--event"},
      {{"--start", "2026-02-30 00:00:00"}, "start time"},
      {{"--start", "yesterday"}, "--start"},
      {{"--vehicle", "ab12"}, "vehicle"},
      {{"--serial", "SN,1"}, "serial"},
      {{"--size", "81x48"}, "frame size"},
      {{"--scramble", "--key-base", "0", "--password", ""}, "cannot scramble"},
      {{"--scramble", "--key-base", "0x31333537", "--password", "7531"}, "cannot scramble"},
      {{"--key-base", "5"}, "--scramble"},
      {{"--bogus"}, "unknown option"},
  };
  for (const auto& [args, message] : cases) {
    auto a = args;
    // The output path goes last, as on a good run; every case must exit 2, print its message and
    // leave no file.
    a.push_back(dir.file("bad.asf"));
    std::string out;
    EXPECT_EQ(asftest::RunAsfgen(a, &out), 2) << message;
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.asf"))) << message;
  }
}

TEST(Asfgen, SameArgumentsGiveTheSameBytes) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"two cameras, an event, an index", {"--seconds", "2", "--cameras", "2", "--event", "A", "--index"}},
      // Small pictures at the default rate keep the rate control's buffer full.
      {"a small picture", {"--seconds", "4", "--size", "320x240"}},
  };
  TempDir dir;
  for (const Row& row : rows) {
    // Each row is written again under two other names, and both copies must equal the first byte
    // for byte.
    const auto first = Make(dir, "1.asf", row.args);
    for (const char* again : {"2.asf", "3.asf"}) EXPECT_TRUE(Make(dir, again, row.args) == first) << row.name;
  }
}

TEST(Asfgen, FfprobeListsVideoAndAudio) {
  TempDir dir;
  Make(dir, "v.asf", {"--seconds", "2"});
  std::string out;
  // The output lists each stream's codec name and type joined by a comma, one stream per line.
  ASSERT_EQ(asftest::RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " +
                                    asftest::Quote(dir.file("v.asf")),
                                &out),
            0);
  EXPECT_NE(out.find("h264,video"), std::string::npos) << out;
  EXPECT_NE(out.find("wmav2,audio"), std::string::npos) << out;
}

// Decodes the video with ffmpeg into raw frames of the given pixel format.
std::vector<std::string> DecodeFrames(const std::string& path, const char* pixFmt, std::size_t frameBytes) {
  std::string raw;
  // ffmpeg writes the frames to standard output, which RunCommand captures whole.
  EXPECT_EQ(asftest::RunCommand(
                "ffmpeg -v error -i " + asftest::Quote(path) + " -map 0:v -f rawvideo -pix_fmt " + pixFmt + " -", &raw),
            0);
  std::vector<std::string> frames;
  // Whole frames are cut off in order; a leftover partial frame fails the check below.
  for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes)
    frames.push_back(raw.substr(at, frameBytes));
  EXPECT_EQ(raw.size() % frameBytes, 0u);
  return frames;
}

TEST(Asfgen, DecodedFramesCarryTheirNumbersInOrder) {
  TempDir dir;
  Make(dir, "four.asf", {"--seconds", "3"});
  const auto frames = DecodeFrames(dir.file("four.asf"), "gray", 640 * 480);
  // Three seconds at the default 15 fps give 45 frames; gray is one byte per pixel, 640 to a row.
  ASSERT_EQ(frames.size(), 45u);
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const auto* y = reinterpret_cast<const std::uint8_t*>(frames[n].data());
    for (int cam = 1; cam <= 4; ++cam) {
      // Each of the four camera areas carries the frame's index and its own camera number.
      EXPECT_EQ(framestamp::ReadFrameNumber(y, 640, 640, 480, cam), static_cast<int>(n)) << "camera " << cam;
      EXPECT_EQ(framestamp::ReadCameraNumber(y, 640, 640, 480, cam), cam);
    }
  }

  // Two cameras side by side in the upper half, read from packed pixels; the
  // lower half is black.
  Make(dir, "two.asf", {"--seconds", "1", "--cameras", "2", "--fps", "30", "--size", "800x600"});
  const auto bgra = DecodeFrames(dir.file("two.asf"), "bgra", 800 * 600 * 4);
  // One second at 30 fps gives 30 frames of four bytes per pixel.
  ASSERT_EQ(bgra.size(), 30u);
  for (std::size_t n = 0; n < bgra.size(); ++n) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bgra[n].data());
    EXPECT_EQ(framestamp::ReadFrameNumberPacked(p, 800 * 4, 4, 800, 600, 1), static_cast<int>(n));
    EXPECT_EQ(framestamp::ReadFrameNumberPacked(p, 800 * 4, 4, 800, 600, 2), static_cast<int>(n));
    // A camera area with no stamp reads -1.
    EXPECT_EQ(framestamp::ReadFrameNumberPacked(p, 800 * 4, 4, 800, 600, 3), -1);
  }
}

TEST(Asfgen, DummyIsShortBlackAndSilentWithoutTelemetry) {
  TempDir dir;
  std::string out;
  // The output argument is a directory here; the dummy is written into it as DummyFile.ASF.
  ASSERT_EQ(asftest::RunAsfgen({"--dummy", "--quiet", dir.path()}, &out), 0) << out;
  const std::string path = dir.file("DummyFile.ASF");
  const std::string f = ReadFileBytes(path);
  EXPECT_EQ(U64(f, 94), 30000000ULL);
  const asftest::Walk walk = asftest::WalkAsf(f);
  ASSERT_EQ(walk.error, "");
  EXPECT_TRUE(std::none_of(walk.payloads.begin(), walk.payloads.end(), [](const auto& p) { return p.stream == 3; }));
  ASSERT_EQ(
      asftest::RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + asftest::Quote(path), &out),
      0);
  EXPECT_EQ(out, "video\naudio\n");
  const auto frames = DecodeFrames(path, "gray", 640 * 480);
  ASSERT_EQ(frames.size(), 45u);
  // Every luma value of the first frame stays below 24, and no frame number can be read from it.
  EXPECT_TRUE(
      std::all_of(frames[0].begin(), frames[0].end(), [](char c) { return static_cast<std::uint8_t>(c) < 24; }));
  EXPECT_EQ(framestamp::ReadFrameNumber(reinterpret_cast<const std::uint8_t*>(frames[0].data()), 640, 640, 480, 1), -1);
}

TEST(Asfgen, CardHoldsConsecutiveRecordingsNamedLikeTheRecorder) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(asftest::RunAsfgen({"--card", dir.file("card"), "--count", "4", "--seconds", "2", "--start",
                                "2026-05-06 23:59:58", "--quiet"},
                               &out),
            0)
      << out;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("card/DATA")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Four recordings two seconds apart; sorting puts the REC names before the SAV ones.
  const std::vector<std::string> expected = {"REC_20260506_235958.asf", "REC_20260507_000002.asf",
                                             "SAV2_20260507_000000.asf", "SAV4_20260507_000004.asf"};
  ASSERT_EQ(names, expected);
  // Creation dates two seconds apart; the trip goes on from file to file.
  const std::string a = ReadFileBytes(dir.file("card/DATA/REC_20260506_235958.asf"));
  const std::string b = ReadFileBytes(dir.file("card/DATA/SAV2_20260507_000000.asf"));
  // Two seconds in 100-ns units is 20,000,000.
  EXPECT_EQ(U64(b, 78) - U64(a, 78), 20000000ULL);
  const auto la = asftest::TelemetryLines(a, asftest::WalkAsf(a));
  const auto lb = asftest::TelemetryLines(b, asftest::WalkAsf(b));
  ASSERT_GT(la.size(), 2u);
  ASSERT_GT(lb.size(), 2u);
  EXPECT_NE(la[1].text.substr(0, 17), lb[1].text.substr(0, 17));  // GPS clock moved on
}

}  // namespace
