// The diagnosis record reader on hand-laid files (lines at chosen distances from
// the end, across the 4, 8 and 12 KB block starts) and on a synthesized
// recording, cross-checked against the telemetry walk.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <utility>
#include <vector>

#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "reports/DiagnosisRecords.h"
#include "support/TestSupport.h"
#include "tools/AsfWalk.h"

namespace {

using namespace std::string_literals;

const std::string Identity = "$ID1,SN0042,ID2,XY12ZW34,ID3,25.5,ID4,20\r\n";
const std::string Trip = "$MAXSP,120,0,987\r\n";
const std::string Event = "$EVENT,1,2,3,4,5,6\r\n";
const std::string OtherEvent = "$EVENT,7,7,7,7,7,7\r\n";

// A file of `size` filler bytes (no '$'), the identity line at 1113 and each
// line placed so that it starts `fromEnd` bytes before the end.
std::string Layout(size_t size, const std::vector<std::pair<size_t, std::string>>& lines,
                   const std::string& identity = Identity) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  if (size >= 1113 + identity.size()) bytes.replace(1113, identity.size(), identity);
  for (const auto& [fromEnd, text] : lines) {
    const size_t at = size - fromEnd;
    bytes.replace(at, std::min(text.size(), size - at), text.substr(0, size - at));
  }
  return bytes;
}

struct Read {
  int result = -1;
  std::vector<std::pair<float, float>> trips;  // max speed, distance
  std::vector<std::vector<float>> events;      // steering .. idling
  int ids = 0;
};

Read ReadBytes(const std::string& bytes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  testsupport::WriteFileBytes(path, bytes);
  TAsfFileInfo info;
  Read r;
  r.result = ReadDiagnosisRecords(UnicodeString(path.c_str()), &info);
  r.ids = info.m_IdInfoList->Count();
  for (int i = 0; i < info.m_MaxspTripInfoList->Count(); ++i) {
    auto* t = info.m_MaxspTripInfoList->Item(i);
    r.trips.emplace_back(t->m_MaxSpeed, t->m_Distance);
  }
  for (int i = 0; i < info.m_EventInfoList->Count(); ++i) {
    auto* e = info.m_EventInfoList->Item(i);
    r.events.push_back({e->m_Steering, e->m_Accel, e->m_Brake, e->m_OverSpeed, e->m_OverRev, e->m_IdlingMin});
  }
  return r;
}

struct BlockCase {
  const char* name;
  size_t size;
  std::vector<std::pair<size_t, std::string>> lines;
  int trips;
  std::vector<float> event;  // empty: no event record
};

class BlockScan : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockScan, TakesTheLinesItsBlocksHold) {
  const BlockCase& c = GetParam();
  const Read r = ReadBytes(Layout(c.size, c.lines));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.ids, 1);
  ASSERT_EQ(static_cast<int>(r.trips.size()), c.trips);
  for (const auto& t : r.trips) EXPECT_EQ(t, std::make_pair(120.0f, 987.0f));
  if (c.event.empty()) {
    EXPECT_TRUE(r.events.empty());
  } else {
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], c.event);
  }
}

const std::vector<float> Counts = {1, 2, 3, 4, 5, 6};
const std::vector<float> Sevens = {7, 7, 7, 7, 7, 7};

INSTANTIATE_TEST_SUITE_P(
    Reader, BlockScan,
    testing::Values(BlockCase{"both_in_last_4k", 40000, {{300, Trip}, {200, Event}}, 1, Counts},
                    // An event before the trip line is passed over in block 1; block 2 starts
                    // armed and takes it.
                    BlockCase{"event_before_trip_taken_by_block_2", 40000, {{300, Event}, {200, Trip}}, 1, Counts},
                    BlockCase{"no_event_takes_the_trip_three_times", 40000, {{200, Trip}}, 3, {}},
                    // The event 4 to 8 KB before the end comes before the trip line in block
                    // 2, so block 2 ends on it before it meets the trip line again.
                    BlockCase{"event_in_block_2_only", 40000, {{6000, Event}, {200, Trip}}, 1, Counts},
                    // Tags whose "$" lies just outside a block are not seen in it.
                    BlockCase{"trip_across_4k_start", 40000, {{4098, Trip}, {3000, Event}}, 1, Counts},
                    BlockCase{"event_across_8k_start", 40000, {{8194, Event}, {200, Trip}}, 2, Counts},
                    BlockCase{"trip_across_8k_start", 40000, {{8194, Trip}, {7000, Event}}, 1, Counts},
                    BlockCase{"trip_across_12k_start_never_seen", 40000, {{12290, Trip}, {200, Event}}, 0, {}},
                    BlockCase{"event_across_12k_start_never_seen", 40000, {{12290, Event}, {200, Trip}}, 3, {}},
                    // The first armed event wins.
                    BlockCase{
                        "first_event_after_trip", 40000, {{300, Trip}, {250, Event}, {100, OtherEvent}}, 1, Counts},
                    // A recording shorter than a block: every block is the whole file.
                    BlockCase{"file_shorter_than_4k", 2500, {{300, Trip}, {200, Event}}, 1, Counts},
                    BlockCase{"file_shorter_than_8k_trip_beyond_4k", 6000, {{5000, Trip}}, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, IdentityItemsAndCoefficients) {
  TAsfFileInfo info;
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("a.asf"), Layout(20000, {{300, Trip}, {200, Event}}));
  ASSERT_EQ(ReadDiagnosisRecords(UnicodeString(dir.file("a.asf").c_str()), &info), 0);
  ASSERT_EQ(info.m_IdInfoList->Count(), 1);
  const TIdInfo* id = info.m_IdInfoList->Item(0);
  EXPECT_EQ(id->m_Serial, UnicodeString(u"SN0042"));
  EXPECT_EQ(id->m_VehicleNo, UnicodeString(u"XY12ZW34"));
  EXPECT_EQ(id->m_SpeedCoef, 25.5f);
  EXPECT_EQ(id->m_EngineCoef, 20.0f);
  EXPECT_EQ(id->m_Time, 0);
  EXPECT_EQ(info.m_EventInfoList->Item(0)->m_Time, 0);
}

struct FailCase {
  const char* name;
  std::string bytes;
  int ids, trips, events;  // what stays appended
};

class ReaderFailure : public testing::TestWithParam<FailCase> {};

TEST_P(ReaderFailure, ReturnsOneAndKeepsWhatWasAppended) {
  const FailCase& c = GetParam();
  const Read r = ReadBytes(c.bytes);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.ids, c.ids);
  EXPECT_EQ(static_cast<int>(r.trips.size()), c.trips);
  EXPECT_EQ(static_cast<int>(r.events.size()), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderFailure,
    testing::Values(
        FailCase{"coefficient_of_letters", Layout(20000, {{200, Trip}}, "$ID1,1,ID2,2,ID3,abc,ID4,20\r\n"), 0, 0, 0},
        FailCase{"identity_short_of_items", Layout(20000, {{200, Trip}}, "$ID1,1,ID2,2\r\n\0\0\0\0"s), 0, 0, 0},
        FailCase{"file_ends_before_identity", std::string(1100, 'x'), 0, 0, 0},
        // A line cut by the file's end: never read past the block.
        FailCase{"trip_line_cut_by_the_end", Layout(20000, {{10, Trip}}), 1, 0, 0},
        FailCase{"event_count_not_a_number", Layout(20000, {{300, Trip}, {200, "$EVENT,1,x,3,4,5,6\r\n"}}), 1, 1, 0},
        // A number beyond the range of its record's field fails as one that is no number.
        FailCase{"coefficient_beyond_the_double", Layout(20000, {{200, Trip}}, "$ID1,1,ID2,2,ID3,-1e400,ID4,20\r\n"), 0,
                 0, 0},
        FailCase{"trip_speed_beyond_the_double", Layout(20000, {{300, "$MAXSP,1e400,0,987\r\n"}, {200, Event}}), 1, 0,
                 0},
        FailCase{"event_count_beyond_the_single", Layout(20000, {{300, Trip}, {200, "$EVENT,1,2,3,4,5,1e39\r\n"}}), 1,
                 1, 0},
        // Items end at any byte up to the blank, a run counting once.
        FailCase{"event_short_of_items", Layout(20000, {{300, Trip}, {200, "$EVENT,1,2,3\r\n\0\0\0\0\0\0\0"s}}), 1, 1,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, MissingFileAppendsNothing) {
  TAsfFileInfo info;
  EXPECT_EQ(ReadDiagnosisRecords(UnicodeString(u"/nonexistent/rec.asf"), &info), 1);
  EXPECT_EQ(info.m_IdInfoList->Count(), 0);
}

// A pipe, socket or device named like a recording fails at once, appending
// nothing: never waited on, never read without end.
TEST(Reader, WhatIsNoFileFailsAtOnce) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rec.asf");
  testsupport::ForEachSpecialEntry(path, "the diagnosis read of a", [&](testsupport::SpecialEntry) {
    TAsfFileInfo info;
    EXPECT_EQ(ReadDiagnosisRecords(UnicodeString(path), &info), 1);
    EXPECT_EQ(info.m_IdInfoList->Count(), 0);
  });
}

// A synthesized recording: the raw reader finds the records the packet walk
// finds (the summary lines lie in the last packet).
TEST(Reader, AgreesWithTheTelemetryWalkOnASynthesizedRecording) {
  testsupport::TempDir dir;
  const std::string path = dir.file("trip.asf");
  std::string out;
  ASSERT_EQ(asftest::RunAsfgen({"--seconds", "12", "--cameras", "2", "--event", "3", "--quiet", path}, &out), 0) << out;
  TAsfFileInfo raw, walked;
  ASSERT_EQ(ReadDiagnosisRecords(UnicodeString(path.c_str()), &raw), 0);
  TGetGPSFromASF reader;
  ASSERT_EQ(reader.GetGpsInfo(UnicodeString(path.c_str()), &walked), 0);
  ASSERT_GE(walked.m_IdInfoList->Count(), 1);
  ASSERT_EQ(walked.m_MaxspTripInfoList->Count(), 1);
  ASSERT_EQ(walked.m_EventInfoList->Count(), 1);
  ASSERT_EQ(raw.m_MaxspTripInfoList->Count(), 1);
  ASSERT_EQ(raw.m_EventInfoList->Count(), 1);
  const TIdInfo *a = raw.m_IdInfoList->Item(0), *b = walked.m_IdInfoList->Item(0);
  EXPECT_EQ(a->m_Serial, b->m_Serial);
  EXPECT_EQ(a->m_VehicleNo, b->m_VehicleNo);
  EXPECT_EQ(a->m_SpeedCoef, b->m_SpeedCoef);
  EXPECT_EQ(a->m_EngineCoef, b->m_EngineCoef);
  const TMaxspTripInfo *ta = raw.m_MaxspTripInfoList->Item(0), *tb = walked.m_MaxspTripInfoList->Item(0);
  EXPECT_EQ(ta->m_MaxSpeed, tb->m_MaxSpeed);
  EXPECT_EQ(ta->m_Distance, tb->m_Distance);
  EXPECT_GT(ta->m_Distance, 0.0f);
  const TEventInfo *ea = raw.m_EventInfoList->Item(0), *eb = walked.m_EventInfoList->Item(0);
  EXPECT_EQ(ea->m_Accel, eb->m_Accel);
  EXPECT_EQ(ea->m_Brake, eb->m_Brake);
  EXPECT_EQ(ea->m_Steering, eb->m_Steering);
  EXPECT_EQ(ea->m_IdlingMin, eb->m_IdlingMin);
  EXPECT_GT(ea->m_Accel + ea->m_Brake, 0.0f);
}

}  // namespace
