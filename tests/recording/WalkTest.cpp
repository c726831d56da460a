// The data-packet walk: hand-made packets for the flag, length and bound cases,
// recordings written by asfgen and by the ffmpeg program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include <rtl/Classes.h>

#include "RecordingTestUtil.h"
#include "recording/GetGPSFromASF.h"
#include "tools/AsfWalk.h"

using asfbuild::File;
using asfbuild::Line;
using asfbuild::MultiPacket;
using asfbuild::Payload;
using asfbuild::RawPacket;
using asfbuild::SinglePacket;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The fixture writes bytes to a file in the captured log's application folder and walks it into a
// shared info_. It then reads back the records and log lines. info_ is never cleared here; tests
// that walk more than once call info_.Clear() themselves, because each walk adds to the lists.
class Walk : public ::testing::Test {
 protected:
  // Writes the bytes to a file and walks it with a fresh reader.
  int Run(const std::string& bytes, const std::string& name = "t.asf") {
    // path_ is set before the walk, so that PacketError builds the expected log line from the same
    // path.
    path_ = log_.app().path() + "/" + name;
    WriteFileBytes(path_, bytes);
    return RunPath(path_);
  }
  int RunPath(const std::string& path) {
    path_ = path;
    // A new reader for each run, so no state carries over from an earlier walk. The two checks
    // after the walk hold on success and on failure alike.
    TGetGPSFromASF reader;
    const int r = reader.GetGpsInfo(UnicodeString(path), &info_);
    EXPECT_FALSE(reader.m_Stream) << "no file is held after the walk";
    EXPECT_FALSE(reader.m_ReadBuffer) << "no read block is held after the walk";
    return r;
  }
  // The Debug line expected for a packet failure. For code 12 and the path /a/t.asf it reads
  // "<GPS> File:/a/t.asf Error:12".
  std::string PacketError(int code) const { return "<GPS> File:" + path_ + " Error:" + std::to_string(code); }
  // Total records over all eight lists. A walk that should add nothing, or only speed pulses, is
  // checked against it.
  int Records() const {
    return info_.m_GpsInfoList->Count() + info_.m_GSensorInfoList->Count() + info_.m_SpcntInfoList->Count() +
           info_.m_EncntInfoList->Count() + info_.m_PinInfoList->Count() + info_.m_IdInfoList->Count() +
           info_.m_MaxspTripInfoList->Count() + info_.m_EventInfoList->Count();
  }
  // Speed pulse values with their times, in list order.
  std::vector<std::pair<int, float>> Spcnt() const {
    // Pairs of time and pulse value compare in one EXPECT_EQ against a literal list, so both the
    // order and the times are checked.
    std::vector<std::pair<int, float>> v;
    for (int i = 0; i < info_.m_SpcntInfoList->Count(); ++i)
      v.emplace_back(info_.m_SpcntInfoList->Item(i)->m_Time, info_.m_SpcntInfoList->Item(i)->m_SpeedPulses);
    return v;
  }

  LogCapture log_;
  TAsfFileInfo info_;
  std::string path_;
};

using Pairs = std::vector<std::pair<int, float>>;

// A stream-1 payload whose object size is its data length, so the object is whole in one payload.
// It gives no record and tests that the walk passes over payloads of other streams.
Payload Video(const std::string& data, uint8_t object = 1) {
  Payload p;
  p.stream = 1;
  p.objectNumber = object;
  p.objectSize = static_cast<uint32_t>(data.size());
  p.data = data;
  return p;
}

}  // namespace

// Only the middle one of three packets carries the error correction flags and ec1 byte under test.
// A failing packet ends the walk with its code. Only the first packet's record stays, and one
// Debug line names the code.
TEST_F(Walk, ErrorCorrectionFlagsDecideEachPacket) {
  struct Case {
    uint8_t flags;
    uint8_t ec1;
    int expected;
  };
  // Each case gives the flags, the ec1 byte and the expected return code; 0 means all three lines
  // are read.
  const Case cases[] = {
      {0x82, 0, 0},  {0x02, 0, 0},  {0x92, 0, 12}, {0xA2, 0, 13}, {0xC2, 0, 13},
      {0xB2, 0, 12}, {0x81, 0, 14}, {0x83, 0, 14}, {0x82, 1, 14},
  };
  for (const Case& c : cases) {
    // Printing the flags and ec1 in hex tells which case failed, since all cases share this one
    // loop.
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.flags) << " " << int(c.ec1));
    // Cleared each round because the walk appends; without this the lists would grow over the
    // cases.
    info_.Clear();
    // The log keeps the lines of earlier cases, so only the number of Debug lines added by this
    // run is checked.
    const int before = static_cast<int>(log_.Texts("Debug").size());
    const int r =
        Run(File({MultiPacket({Line("$SPCNT,1\r\n", 0)}), MultiPacket({Line("$SPCNT,2\r\n", 1000)}, c.flags, c.ec1),
                  MultiPacket({Line("$SPCNT,3\r\n", 2000)})}));
    EXPECT_EQ(r, c.expected);
    const auto debug = log_.Texts("Debug");
    if (c.expected == 0) {
      EXPECT_EQ(Spcnt(), (Pairs{{0, 1.f}, {1000, 2.f}, {2000, 3.f}}));
      EXPECT_EQ(static_cast<int>(debug.size()), before);
    } else {
      EXPECT_EQ(Spcnt(), (Pairs{{0, 1.f}})) << "records before the failure stay";
      ASSERT_EQ(static_cast<int>(debug.size()), before + 1);
      EXPECT_EQ(debug.back(), PacketError(c.expected));
    }
  }
  // No case writes an Error line, so packet failures are reported at Debug level alone.
  EXPECT_TRUE(log_.Texts("Error").empty());
}

// The Data Object's Total Data Packets decides how many packets are read. Packets beyond it are
// never read, even broken ones. A total of 0 still reads one packet. A file shorter than its total
// returns 2 and keeps what was read before.
TEST_F(Walk, CountsEveryPacketUpToTotalDataPackets) {
  const std::string plain = MultiPacket({Video("frame")});
  const std::string line = MultiPacket({Video("frame"), Line("$SPCNT,7\r\n", 3000)});
  // One byte and then zeros, which fail like the 0x92 case above. If the walk ever reads this
  // packet, the return code shows it.
  const std::string broken = RawPacket("\x92");  // would fail the flag test
  struct Case {
    const char* name;
    std::vector<std::string> packets;
    uint64_t total;
    int expected;
    Pairs records;
  };
  // In the last case the first packet declares no payloads. It still counts toward the total of 2,
  // so the line packet after it is read.
  const Case cases[] = {
      {"line in the first packet", {line, plain, plain}, 3, 0, {{3000, 7.f}}},
      {"line in a later packet", {plain, plain, line}, 3, 0, {{3000, 7.f}}},
      {"no stream-3 payload", {plain, plain}, 2, 0, {}},
      {"packets after the last one are not read", {line, broken}, 1, 0, {{3000, 7.f}}},
      {"total 0 ends after the first packet", {line, broken}, 0, 0, {{3000, 7.f}}},
      {"file shorter than its total", {line, plain}, 3, 2, {{3000, 7.f}}},
      {"zero payloads are skipped but counted",
       {RawPacket(std::string("\x82\0\0\x11\x5D\0\0\0\0\0\0\0\0\x80", 14)), line},
       2,
       0,
       {{3000, 7.f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_.Clear();
    // Each case checks the return code and that exactly the expected records were kept, including
    // those read before a short end.
    EXPECT_EQ(Run(File(c.packets, c.total)), c.expected);
    EXPECT_EQ(Spcnt(), c.records);
    EXPECT_EQ(Records(), static_cast<int>(c.records.size()));
  }
  // None of these cases logs at Debug, the early ends and the short file included.
  EXPECT_TRUE(log_.Texts("Debug").empty());
}

// Code 1 is for a file that cannot be opened; it gives one Error line and no Debug line. Code 2 is
// for a file too short for its header object or its Data Object header.
TEST_F(Walk, FailuresOfTheFileGiveTheirCodes) {
  EXPECT_EQ(RunPath(log_.app().path() + "/missing.asf"), 1);
  EXPECT_TRUE(log_.Texts("Debug").empty()) << "no Debug line from the walk for a file not opened";
  EXPECT_EQ(log_.Texts("Error").size(), 1u);
  EXPECT_EQ(Run(std::string(20, '\0')), 2) << "shorter than the header object";
  // With the default 130-byte header object, keeping 150 bytes ends the file 20 bytes into the
  // Data Object header.
  EXPECT_EQ(Run(File({}, 1).substr(0, 150)), 2) << "cut inside the data object header";
}

// One 12-byte line is split into 3, 5 and 4 bytes over three packets, at offsets 0, 3 and 8, each
// piece naming the full size. It gives one record at 4000, and the line after the last piece in
// the same packet is still read.
TEST_F(Walk, ObjectSplitOverThreePayloadsIsHandedOverOnce) {
  const std::string text = "$SPCNT,123\r\n";
  Payload a = Line(text.substr(0, 3), 4000), b = Line(text.substr(3, 5), 4000), c = Line(text.substr(8), 4000);
  a.objectSize = b.objectSize = c.objectSize = static_cast<uint32_t>(text.size());
  b.offset = 3;
  c.offset = 8;
  EXPECT_EQ(Run(File({MultiPacket({Video("v"), a}), MultiPacket({b}), MultiPacket({c, Line("$ENCNT,9\r\n", 4100)})})),
            0);
  EXPECT_EQ(Spcnt(), (Pairs{{4000, 123.f}}));
  EXPECT_EQ(info_.m_EncntInfoList->Count(), 1);
  EXPECT_TRUE(log_.Texts("Error").empty()) << "no piece was parsed on its own";
}

TEST_F(Walk, OverLongObjectIsDroppedAndTheNextPayloadStartsAfresh) {
  // 600 bytes collected, the next 500 would pass 1024: both are lost. The
  // remainder then starts a collection of its own.
  Payload first = Line("$SPCNT,1," + std::string(591, 'x'), 1000);
  Payload second = Line(std::string(500, 'y'), 1000);
  // Both pieces name a 1200-byte object, so collection goes on after the first 600 bytes. Adding
  // the second's 500 would reach 1100, which is more than 1024.
  first.objectSize = second.objectSize = 1200;
  Payload rest = Line("$ENCNT,5\r\n", 1000);
  // rest names its own size of 10, matching its data, so after the drop it completes alone and
  // gives an engine value of 5.
  rest.objectSize = 10;
  EXPECT_EQ(Run(File({MultiPacket({first}), MultiPacket({second}), MultiPacket({rest})})), 0);
  EXPECT_EQ(info_.m_SpcntInfoList->Count(), 0);
  ASSERT_EQ(info_.m_EncntInfoList->Count(), 1);
  EXPECT_EQ(info_.m_EncntInfoList->Item(0)->m_EnginePulses, 5.f);
  // A payload of exactly 1024 bytes still fits.
  info_.Clear();
  std::string exact = "$SPCNT,8\r\n";
  // Line sets the object size to the data size, so all 1024 bytes, the trailing zeros included,
  // form one object. The line at its start is still parsed to 8.
  exact.resize(1024, '\0');
  EXPECT_EQ(Run(File({MultiPacket({Line(exact, 0)})})), 0);
  EXPECT_EQ(Spcnt(), (Pairs{{0, 8.f}}));
}

// head names a 10-byte object and holds 4 bytes. tail has fewer than 8 replicated bytes (0, 1 or
// 7, all zero), yet the object completes at once. The record time is then 0, not head's 5000, and
// "$SPC" + "NT,4\r\n" gives 4.
TEST_F(Walk, PayloadWithoutReplicatedDataCompletesAtOnceWithTimeZero) {
  for (int replicated : {0, 1, 7}) {
    SCOPED_TRACE(replicated);
    info_.Clear();
    Payload head = Line("$SPC", 5000);
    head.objectSize = 10;
    Payload tail = Line("NT,4\r\n", 5000);
    tail.replicatedLength = replicated;
    EXPECT_EQ(Run(File({MultiPacket({head, tail})})), 0);
    EXPECT_EQ(Spcnt(), (Pairs{{0, 4.f}}));
  }
}

TEST_F(Walk, SinglePayloadEndsBeforeItsPadding) {
  // A telemetry line alone in a packet: its payload runs to the packet's end
  // unless the header gives the padding. The declared padding is not payload,
  // so the line is read; without a padding field the payload really is over
  // 3000 bytes long and is dropped like any over-long object.
  const std::string text = "$SPCNT,42\r\n";
  // The header sums to 28 bytes. An 11-byte line then leaves 3200 - 28 - 11 = 3161 bytes of
  // padding.
  const int header = 5 + 2 + 6 + 1 + 1 + 4 + 1 + 8;
  const uint32_t padding = static_cast<uint32_t>(asfbuild::kPacket - header - text.size());
  EXPECT_EQ(Run(File({SinglePacket(Line(text, 6000), padding)})), 0);
  EXPECT_EQ(Spcnt(), (Pairs{{6000, 42.f}}));

  info_.Clear();
  Payload whole = Line(text, 6000);
  // Without the 2-byte padding field the header is 26 bytes, so 3200 - 28 + 2 = 3174 bytes of data
  // fill the packet. That is far over 1024, so no record comes of it.
  whole.data.resize(asfbuild::kPacket - header + 2, '\0');
  EXPECT_EQ(Run(File({SinglePacket(whole, 0, false)})), 0);
  EXPECT_EQ(Records(), 0);

  // A packet length below 3200 ends the payload there.
  info_.Clear();
  std::string raw("\x82\0\0\x40\x5D", 5);
  const std::string payloadHead =
      std::string("\x03\x00\x00\x00\x00\x00\x08", 7) + std::string("\x0B\0\0\0\x70\x17\0\0", 8);
  // The packet length covers the header, the payload head and the line: 5 + 2 + 6 + 15 + 11 = 39.
  // The 100 'z' bytes after it fall outside the payload, so the line alone is read.
  const uint32_t packetLength = static_cast<uint32_t>(5 + 2 + 6 + payloadHead.size() + text.size());
  raw += static_cast<char>(packetLength & 0xFF);
  raw += static_cast<char>(packetLength >> 8);
  raw += std::string(6, '\0') + payloadHead + text + std::string(100, 'z');
  EXPECT_EQ(Run(File({RawPacket(raw)})), 0);
  EXPECT_EQ(Spcnt(), (Pairs{{6000, 42.f}}));
}

TEST_F(Walk, PacketsThatBreakTheirBoundsAreSkippedAndLogged) {
  // Hand-laid packets of several payloads: padding word 0, then payloads with a
  // byte stream number and media object number, a dword offset, and the
  // replicated data length as a byte (property flags 0x5D) or a dword (0x1F).
  auto head = [](int count, uint8_t property) {
    return std::string("\x82\0\0\x11", 4) + static_cast<char>(property) + std::string(8, '\0') +
           static_cast<char>(0x80 | count);
  };
  // Writes v as n little-endian bytes; le(20, 4) gives 14 00 00 00 in hex.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto payload = [&](int stream, int replicatedWidth, uint32_t replicated, const std::string& repData, uint32_t length,
                     const std::string& data) {
    return static_cast<char>(stream) + std::string("\x01", 1) + le(0, 4) + le(replicated, replicatedWidth) + repData +
           le(length, 2) + data;
  };
  // A stream-3 payload with 8 replicated bytes holding the object size and pts. width picks a
  // 1-byte or 4-byte replicated-length field to suit the property flags.
  auto line = [&](int width, const std::string& text, uint32_t size, uint32_t pts) {
    return payload(3, width, 8, le(size, 4) + le(pts, 4), static_cast<uint32_t>(text.size()), text);
  };
  // A whole line, then the first half of a 20-byte object.
  const std::string good = line(1, "$SPCNT,1\r\n", 10, 10000) + line(1, "$SPCNT,2\r\n", 20, 10000);
  // In both prefixes the first line is whole (size 10). The second names 20 bytes but holds 10, so
  // it is still being collected when the fault comes.
  const std::string goodWide = line(4, "$SPCNT,1\r\n", 10, 10000) + line(4, "$SPCNT,2\r\n", 20, 10000);
  // A stream-2 payload whose data fills the packet up to `at`.
  auto fillTo = [&](const std::string& before, size_t at) {
    // The header of a stream-2 payload with no replicated data is 9 bytes: stream, object number,
    // 4-byte offset, length byte and 2-byte payload length. Its data then brings the packet
    // exactly to at.
    const size_t overhead = 1 + 1 + 4 + 1 + 2;
    return payload(2, 1, 0, "", static_cast<uint32_t>(at - before.size() - overhead),
                   std::string(at - before.size() - overhead, 'f'));
  };
  std::string cut = head(4, 0x5D) + good;
  // The filler ends at 3197, leaving 3 bytes for the start of one more payload.
  cut += fillTo(cut, asfbuild::kPacket - 3);
  cut += std::string("\x03\x01\x00", 3);  // the offset field would run past the end
  struct Case {
    const char* name;
    std::string packet;
  };
  // In the last case the packet declares 63 payloads, but a 3000-byte filler uses up the room
  // after the first two.
  const Case cases[] = {
      {"payload length past the end", head(3, 0x5D) + good + payload(3, 1, 0, "", 0xFFFF, "")},
      {"replicated data past the end", head(3, 0x1F) + goodWide + payload(3, 4, 0xFFFFFFFF, "", 0, "")},
      {"payload header cut by the end", cut},
      {"more payloads than the packet holds",
       head(63, 0x5D) + good + payload(2, 1, 0, "", 3000, std::string(3000, 'v'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_.Clear();
    const size_t before = log_.Texts("Debug").size();
    // The second packet is whole, so its record at 11000 shows that a faulty packet does not end
    // the walk, which still returns 0.
    EXPECT_EQ(Run(File({RawPacket(c.packet), MultiPacket({Line("$SPCNT,3\r\n", 11000)})})), 0);
    const auto debug = log_.Texts("Debug");
    ASSERT_EQ(debug.size(), before + 1);
    EXPECT_EQ(debug.back(), PacketError(15));
    EXPECT_EQ(Spcnt(), (Pairs{{10000, 1.f}, {11000, 3.f}}))
        << "payloads before the fault are used, the object under way is dropped, the walk goes on";
  }
}

TEST_F(Walk, StreamInputWalksLikeTheFile) {
  const std::string bytes = File({MultiPacket({Line("$SPCNT,5\r\n", 100)}), MultiPacket({Line("$ENCNT,6\r\n", 200)})});
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
  // Rewound after writing, so the walk starts at the header rather than at the end of the stream.
  stream->SetPosition(0);
  TGetGPSFromASF reader;
  EXPECT_EQ(reader.GetGpsInfo(std::move(stream), UnicodeString("memory"), &info_), 0);
  EXPECT_EQ(Spcnt(), (Pairs{{100, 5.f}}));
  EXPECT_EQ(info_.m_EncntInfoList->Count(), 1);
  // The same reader walks again (a file this time).
  path_ = log_.app().path() + "/again.asf";
  WriteFileBytes(path_, bytes);
  EXPECT_EQ(reader.GetGpsInfo(UnicodeString(path_), &info_), 0);
  EXPECT_EQ(info_.m_SpcntInfoList->Count(), 2) << "the walk appends; clearing is the caller's";
}

// Recordings of the synthesizer: every line the independent walk finds becomes
// a record with its time, and the identity and trip lines carry what was asked.
TEST_F(Walk, SynthesizedRecordingGivesEveryLine) {
  // asfgen writes 12 seconds with an event, an identity and coefficients. Below, each list's times
  // are compared with those that asftest::WalkAsf finds for the matching line prefix.
  const std::string path = MakeRecording(log_.app().path(), "rec.asf",
                                         {"--seconds", "12", "--event", "7", "--serial", "SN445566", "--vehicle",
                                          "XY99", "--speed-coef", "637", "--engine-coef", "25"});
  EXPECT_EQ(RunPath(path), 0);
  const std::string bytes = ReadFileBytes(path);
  const asftest::Walk walk = asftest::WalkAsf(bytes);
  ASSERT_TRUE(walk.error.empty()) << walk.error;
  std::map<std::string, std::vector<uint32_t>> times;
  for (const asftest::Line& l : asftest::TelemetryLines(bytes, walk))
    times[l.text.substr(0, l.text.find(','))].push_back(l.ptsMs);
  // Generic over the eight list types; each m_Time is cast to uint32_t to compare with ptsMs.
  auto listTimes = [](auto* list) {
    std::vector<uint32_t> t;
    for (int i = 0; i < list->Count(); ++i) t.push_back(static_cast<uint32_t>(list->Item(i)->m_Time));
    return t;
  };
  EXPECT_EQ(listTimes(info_.m_GpsInfoList), times["$GPRMC"]);
  EXPECT_EQ(listTimes(info_.m_GSensorInfoList), times["$FB"]);
  EXPECT_EQ(listTimes(info_.m_PinInfoList), times["$PIN"]);
  EXPECT_EQ(listTimes(info_.m_SpcntInfoList), times["$SPCNT"]);
  EXPECT_EQ(listTimes(info_.m_EncntInfoList), times["$ENCNT"]);
  EXPECT_EQ(listTimes(info_.m_IdInfoList), times["$ID1"]);
  EXPECT_EQ(listTimes(info_.m_MaxspTripInfoList), times["$MAXSP"]);
  EXPECT_EQ(listTimes(info_.m_EventInfoList), times["$EVENT"]);
  EXPECT_EQ(info_.m_GpsInfoList->Count(), 12);
  ASSERT_EQ(info_.m_IdInfoList->Count(), 2);
  const TIdInfo* id = info_.m_IdInfoList->Item(0);
  EXPECT_EQ(id->m_Serial, UnicodeString("SN445566"));
  EXPECT_EQ(id->m_VehicleNo, UnicodeString("XY99"));
  EXPECT_EQ(id->m_SpeedCoef, 637.f);
  EXPECT_EQ(id->m_EngineCoef, 25.f);
  const TGpsInfo* gps = info_.m_GpsInfoList->Item(0);
  EXPECT_EQ(gps->m_Latitude, AnsiString("35.6666666666667"));
  EXPECT_EQ(gps->m_Longitude, AnsiString("139.75"));
  ASSERT_EQ(info_.m_EventInfoList->Count(), 1);
  const TEventInfo* ev = info_.m_EventInfoList->Item(0);
  EXPECT_GT(ev->m_Accel + ev->m_Brake + ev->m_Steering, 0.f) << "the event recording counts its G spikes";
  EXPECT_TRUE(log_.Texts("Error").empty()) << ::testing::PrintToString(log_.Texts("Error"));
  EXPECT_TRUE(log_.Texts("Debug").empty());
  EXPECT_FALSE(info_.m_Loaded.load()) << "the walk leaves the loaded flag to its caller";
}

// A walk for the identity alone ends after the packet of the first "$ID1"
// line: the same first record as a whole walk, far fewer records.
TEST_F(Walk, FirstIdentityOnlyStopsAfterTheFirstIdLine) {
  const std::string path =
      MakeRecording(log_.app().path(), "id.asf", {"--seconds", "25", "--serial", "SN7", "--vehicle", "KT123456"});
  TGetGPSFromASF reader;
  // With m_FirstIdOnly set, this reader ends after the packet holding the first identity line.
  reader.m_FirstIdOnly = true;
  TAsfFileInfo first;
  EXPECT_EQ(reader.GetGpsInfo(UnicodeString(path), &first), 0);
  EXPECT_FALSE(reader.m_Stream);
  ASSERT_EQ(first.m_IdInfoList->Count(), 1);
  EXPECT_EQ(first.m_IdInfoList->Item(0)->m_VehicleNo, UnicodeString("KT123456"));
  EXPECT_EQ(first.m_IdInfoList->Item(0)->m_Serial, UnicodeString("SN7"));
  // Only lines in or before that packet are read, so at most one GPS record comes before the stop.
  EXPECT_LE(first.m_GpsInfoList->Count(), 1);

  EXPECT_EQ(RunPath(path), 0);
  EXPECT_EQ(info_.m_IdInfoList->Count(), 3) << "a whole walk meets the line every 10 s";
  EXPECT_EQ(info_.m_GpsInfoList->Count(), 25);
}

// Plain and scrambled recordings of 4 seconds give the same record count, over 20, so scrambling
// does not change which telemetry is read.
TEST_F(Walk, ScramblingLeavesTheTelemetryAlone) {
  const std::string plain = MakeRecording(log_.app().path(), "p.asf", {"--seconds", "4"});
  const std::string scrambled = MakeRecording(log_.app().path(), "s.asf", {"--seconds", "4", "--scramble"});
  EXPECT_EQ(RunPath(plain), 0);
  const int records = Records();
  TAsfFileInfo other;
  TGetGPSFromASF reader;
  EXPECT_EQ(reader.GetGpsInfo(UnicodeString(scrambled), &other), 0);
  EXPECT_EQ(other.m_GpsInfoList->Count() + other.m_GSensorInfoList->Count() + other.m_SpcntInfoList->Count() +
                other.m_EncntInfoList->Count() + other.m_PinInfoList->Count() + other.m_IdInfoList->Count() +
                other.m_MaxspTripInfoList->Count() + other.m_EventInfoList->Count(),
            records);
  EXPECT_GT(records, 20);
}

TEST_F(Walk, FfmpegRecordingHasNoTelemetry) {
  const std::string path = MakeFfmpegRecording(log_.app().path(), "ff.asf", 2.0);
  const std::string bytes = ReadFileBytes(path);
  const asftest::Walk walk = asftest::WalkAsf(bytes);
  ASSERT_TRUE(walk.error.empty()) << walk.error;
  ASSERT_GT(walk.totalPackets, 5u);
  EXPECT_EQ(RunPath(path), 0);
  EXPECT_EQ(Records(), 0);
  // All() covers every level, so the walk logs nothing at all for a recording without telemetry.
  EXPECT_TRUE(log_.All().empty()) << ::testing::PrintToString(log_.All());
  // Cut inside its last data packet, the walk reaches the end of the file first.
  const std::string cut = log_.app().path() + "/cut.asf";
  // Keeps the file up to 100 bytes into the last packet: the first packet's offset, plus (total -
  // 1) * 3200, plus 100. The last packet cannot be read whole, so the walk returns 2.
  WriteFileBytes(cut, bytes.substr(0, walk.firstPacket + (walk.totalPackets - 1) * 3200 + 100));
  EXPECT_EQ(RunPath(cut), 2);
}
