// The file operations' rules without windows: start texts in their fixed form,
// the copy's vehicle and day folders, the AVI names and converter rates, and
// copying into place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "ThisMachine.h"
#include "recordlist/FileOps.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// ParseStartText reads only "yyyy/mm/dd hh:nn:ss" with two-digit fields and slash and colon
// separators, and throws EConvertError for anything else. Text after the seconds is dropped, so
// ".890" gives the same whole second as the plain form.
TEST(FileOps, StartTextsAreReadInTheirFixedFormOnly) {
  EXPECT_EQ(fileops::ParseStartText(u"2012/03/04 05:06:07"), EncodeDateTime(2012, 3, 4, 5, 6, 7, 0));
  EXPECT_EQ(fileops::ParseStartText(u"2012/03/04 05:06:07.890"), EncodeDateTime(2012, 3, 4, 5, 6, 7, 0))
      << "what follows the seconds is not read";
  struct Row {
    const char* name;
    const char16_t* text;
  } refused[] = {
      {"hour 25", u"2012/03/04 25:00:00"},
      {"minute 60", u"2012/03/04 05:60:00"},
      {"no 30 February", u"2012/02/30 05:06:07"},
      {"one-digit hour", u"2012/03/04 5:06:07"},
      {"day first", u"04/03/2012 05:06:07"},
      {"dashes", u"2012-03-04 05:06:07"},
      {"too short", u"2012/03/04 05:06"},
      {"blank inside a number", u"2012/03/04 05: 6:07"},
      {"empty", u""},
  };
  // The row's name is streamed into each failure, so a broken case names itself even though they
  // all share one loop.
  for (const Row& row : refused) EXPECT_THROW(fileops::ParseStartText(row.text), EConvertError) << row.name;
  // ParseDateText wants two-digit month and day too: "2012/3/4" is refused. DateText writes the
  // zero-padded form, so 2001-02-03 gives "2001/02/03".
  EXPECT_THROW(fileops::ParseDateText(u"2012/3/4"), EConvertError);
  EXPECT_EQ(fileops::DateText(EncodeDate(2001, 2, 3)), UnicodeString(u"2001/02/03"));
}

// CopyDayFolder moves a start before the given hour to the previous day. For example, 03:59:59
// with hour 4 lands on 03-03, while 04:00:00 stays on 03-04.
TEST(FileOps, CopyDayBeginsAtTheDayChangeHour) {
  struct Row {
    const char* name;
    const char16_t* start;
    int hour;
    const char16_t* folder;
  } rows[] = {
      {"a second before the change", u"2012/03/04 03:59:59", 4, u"2012_03_03"},
      {"at the change", u"2012/03/04 04:00:00", 4, u"2012_03_04"},
      {"hour 0 moves nothing", u"2012/03/04 00:00:00", 0, u"2012_03_04"},
      {"new year's morning", u"2013/01/01 02:00:00", 4, u"2012_12_31"},
      {"after a leap day", u"2012/03/01 01:00:00", 4, u"2012_02_29"},
      {"no leap day in 2013", u"2013/03/01 01:00:00", 4, u"2013_02_28"},
      {"leap day itself", u"2012/02/29 23:00:00", 23, u"2012_02_29"},
      {"hour 23", u"2012/02/29 22:59:59", 23, u"2012_02_28"},
      {"milliseconds are not read", u"2012/03/04 03:59:59.999", 4, u"2012_03_03"},
  };
  // These rows cover the calendar edges: the year boundary (2013/01/01 02:00 gives 2012_12_31), a
  // leap year (2012 goes back to 02_29) and a non-leap year (2013 goes back to 02_28).
  for (const Row& row : rows)
    EXPECT_EQ(fileops::CopyDayFolder(row.start, row.hour), UnicodeString(row.folder)) << row.name;
  // Only hours 0 to 23 are accepted; 24 and -1 throw. A start that parses as text but is no real
  // date (year 0, month 0) throws as well.
  EXPECT_THROW(fileops::CopyDayFolder(u"2012/03/04 05:00:00", 24), EConvertError);
  EXPECT_THROW(fileops::CopyDayFolder(u"2012/03/04 05:00:00", -1), EConvertError);
  EXPECT_THROW(fileops::CopyDayFolder(u"0000/00/00 00:00:00", 0), EConvertError);
}

// VehicleFolder builds one folder name. An unset ("00000000") or empty vehicle number falls back
// to "SN" plus the serial. Separators, control characters and the names "." and ".." become
// underscores, so the result can never climb out of the copy folder.
TEST(FileOps, VehicleFoldersStayOneLevelBelowTheCopyFolder) {
  struct Row {
    const char* name;
    const char16_t* serial;
    const char16_t* vehicle;
    const char16_t* folder;
  } rows[] = {
      {"vehicle number", u"1234567", u"KT123456", u"KT123456"},
      {"unset vehicle number", u"1234567", u"00000000", u"SN1234567"},
      {"empty vehicle number", u"1234567", u"", u"SN1234567"},
      {"separators", u"1", u"../../etc", u".._.._etc"},
      {"backslashes", u"1", u"..\\..\\x", u".._.._x"},
      {"dot", u"1", u".", u"_"},
      {"dot dot", u"1", u"..", u"__"},
      {"control characters", u"1",
       u"A\nB\x01"
       u"C\x7f",
       u"A_B_C_"},
      {"hostile serial", u"/../x", u"00000000", u"SN_.._x"},
      {"Japanese", u"1", u"品川500あ1234", u"品川500あ1234"},
  };
  // Non-ASCII letters such as the Japanese plate pass through unchanged; only separators, control
  // characters and dot-only names are rewritten.
  for (const Row& row : rows)
    EXPECT_EQ(fileops::VehicleFolder(row.serial, row.vehicle), UnicodeString(row.folder)) << row.name;
  // A 300-character vehicle number is cut to exactly MaxFolderNameLength.
  const UnicodeString longName = fileops::VehicleFolder(u"1", UnicodeString(u'A', 300));
  EXPECT_EQ(longName.Length(), fileops::MaxFolderNameLength);
  // Sanitising never yields an empty name, which would make the folder the copy folder itself: ""
  // becomes "_".
  EXPECT_EQ(fileops::SafeFolderName(u""), UnicodeString(u"_"));
}

TEST(FileOps, AviNamesAndConverterRates) {
  EXPECT_EQ(fileops::AviDayFolder(u"2012/03/04 05:06:07"), UnicodeString(u"AVI_20120304"));
  // The output name keeps the source's base name and replaces its extension with upper-case
  // ".AVI", whatever folders lead to it.
  EXPECT_EQ(fileops::AviOutputName(u"/card/DATA/REC_0001.asf"), UnicodeString(u"REC_0001.AVI"));
  EXPECT_EQ(fileops::AviOutputName(u"/card/X.asf"), UnicodeString(u"X.AVI"));

  // ConverterRateOf reads a little-endian bitrate (bits/s) and frame time (100-ns units) from a
  // StreamPropsSize block. Kbps is bitrate/1000, truncated, so 999 gives 0. Fps is 10^7/frameTime,
  // truncated: 666666 gives 15, but 666667 gives 14.
  struct Row {
    const char* name;
    uint32_t bitrate;
    uint64_t frameTime;
    uint32_t kbps, fps;
  } rows[] = {
      {"15 fps", 1000000, 666666, 1000, 15},          {"a hair slower than 15", 1000000, 666667, 1000, 14},
      {"30 fps", 2048000, 333333, 2048, 30},          {"a hair slower than 30", 2048000, 333334, 2048, 29},
      {"bitrate under 1 kbit/s", 999, 666666, 0, 15}, {"one frame a second", 500000, 10000000, 500, 1},
      {"frame time 0", 1000000, 0, 1024, 20},         {"frame time over a second", 1000000, 10000001, 1024, 20},
  };
  for (const Row& row : rows) {
    uint8_t block[fileops::StreamPropsSize] = {};
    // The fields are stored low byte first at their offsets; the rest of the block stays zero.
    for (int i = 0; i < 4; ++i) block[fileops::StreamPropsBitrateAt + i] = static_cast<uint8_t>(row.bitrate >> (8 * i));
    for (int i = 0; i < 8; ++i)
      block[fileops::StreamPropsFrameTimeAt + i] = static_cast<uint8_t>(row.frameTime >> (8 * i));
    // A frame time of 0 or over one second (10^7) makes the whole result fall back to 1024 kbps
    // and 20 fps. The bitrate is then ignored too, as the 1000000-bit rows show.
    const fileops::ConverterRate rate = fileops::ConverterRateOf(block, true);
    EXPECT_EQ(rate.Kbps, row.kbps) << row.name;
    EXPECT_EQ(rate.Fps, row.fps) << row.name;
    // With the flag false the block is not consulted at all: every row gives 1024/20.
    const fileops::ConverterRate unread = fileops::ConverterRateOf(block, false);
    EXPECT_EQ(unread.Kbps, 1024u) << row.name;
    EXPECT_EQ(unread.Fps, 20u) << row.name;
  }
}

// The converter's rate is the recording's own: the spacing of its pictures,
// or its time per frame where the two agree or the spacing tells nothing, or
// the length of its one picture; the block's whole rate when nothing tells it.
TEST(FileOps, TheConvertersFrameRateIsTheRecordingsOwn) {
  // The second Spacing member is left as given; none is default-constructed and stands for spacing
  // that tells nothing. The last argument, 20, is the fallback rate used in the "nothing tells it"
  // rows.
  const asfheader::Spacing none, fifteen{666656, 1.0 / 19933}, ntsc{333679, 1.0 / 9977}, uneven{666000, 0.01};
  struct Row {
    const char* name;
    asfheader::Spacing spacing;
    uint64_t frameTime, singleLength;
    const char16_t* text;
  } rows[] = {
      {"the recorder's 15, both telling it", fifteen, 666666, 0, u"15"},
      {"the spacing alone", fifteen, 0, 0, u"15"},
      {"29.97 by the spacing", ntsc, 0, 0, u"30000/1001"},
      {"29.97 by the time per frame", ntsc, 333667, 0, u"30000/1001"},
      {"a time per frame the spacing refutes", ntsc, 333333, 0, u"30000/1001"},
      {"uneven pictures", uneven, 0, 0, u"15"},
      {"one picture of the recorder's", none, 666666, 670000, u"15"},
      {"one picture of 15 by its length", none, 0, 670000, u"15"},
      {"one picture of 29.97 by its time per frame", none, 333667, 330000, u"30000/1001"},
      {"one picture of 12.5 by its length", none, 0, 800000, u"25/2"},
      {"nothing tells it", none, 0, 0, u"20"},
      {"a length of over a minute tells nothing", none, 0, 600000001, u"20"},
  };
  for (const Row& r : rows) {
    // For a single picture the length decides: 10^7/800000 = 12.5 is written as "25/2".
    // Near-standard values snap to 15 or 30000/1001, for example 670000 (about 14.93 fps) gives
    // "15". A length over 600000000 (one minute) is ignored.
    const asfheader::Rate rate = fileops::ConverterFrameRate(r.spacing, r.frameTime, r.singleLength, 20);
    EXPECT_EQ(fileops::RateText(rate), UnicodeString(r.text)) << r.name;
  }
}

// An AVI may hold the frames its recording's length spans at its rate, and one
// more.
TEST(FileOps, MostPicturesOfAnAvi) {
  // MostAviPictures rounds length × rate up to whole frames and adds one. For 4 s (40000000) at 15
  // that is 60 + 1 = 61, and one more 100-ns unit gives 61 + 1 = 62. For 100 s at 30000/1001 it
  // gives 2997.002 rounded up to 2998, plus 1, which is 2999.
  struct Row {
    const char* name;
    uint64_t length;
    asfheader::Rate rate;
    uint64_t most;
  } rows[] = {
      {"4 s at 15", 40000000, {15, 1}, 61},
      {"a hair over 4 s at 15", 40000001, {15, 1}, 62},
      {"100 s at 29.97", 1000000000, {30000, 1001}, 2999},
      {"one frame at 15", 666666, {15, 1}, 2},
      {"nothing", 0, {15, 1}, 1},
      {"the longest length", UINT64_MAX, {240, 1}, 442721857769031},
  };
  // The UINT64_MAX row makes length × 240 overflow 64 bits. The expected 442721857769031
  // (442721857769029.24 rounded up, plus one) holds only if the count is computed without that
  // overflow.
  for (const Row& r : rows) EXPECT_EQ(fileops::MostAviPictures(r.length, r.rate), r.most) << r.name;
}

// The pictures an AVI holds by its header; nothing for a file that is no AVI.
TEST(FileOps, PicturesAnAviHolds) {
  testsupport::TempDir dir;
  const std::string avi = dir.path() + "/a.avi";
  // A real 17-frame AVI is made with the system's ffmpeg, and its output is kept for the assertion
  // message. Its bytes are then reused to build the broken variants.
  const std::string out = testsupport::CommandOutput(
      "/usr/bin/ffmpeg -v error -nostdin -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 17 -f avi -y '" + avi +
      "' 2>&1");
  ASSERT_TRUE(fs::exists(avi)) << out;
  EXPECT_EQ(fileops::AviPictures(UnicodeString(avi)), std::optional<uint64_t>(17));
  const std::string bytes = ReadFileBytes(avi);
  struct Row {
    const char* name;
    std::string bytes;
  } others[] = {
      {"empty", ""},
      {"the converter's stand-in", "RIFF-AVI"},
      {"a WAVE file", "RIFF" + bytes.substr(4, 4) + "WAVE" + bytes.substr(12)},
      {"cut inside the header list", bytes.substr(0, 200)},
  };
  for (const Row& r : others) {
    WriteFileBytes(dir.path() + "/x.avi", r.bytes);
    EXPECT_EQ(fileops::AviPictures(UnicodeString(dir.path() + "/x.avi")), std::nullopt) << r.name;
  }
  // A missing file gives nullopt like a malformed one; no exception is expected.
  EXPECT_EQ(fileops::AviPictures(UnicodeString(dir.path() + "/missing.avi")), std::nullopt);
}

// Each test gets a fresh temporary folder holding a 200000-byte source REC.asf and an empty "to"
// folder as the target's home.
class CopyIntoPlace : public ::testing::Test {
 protected:
  // The target folder's names, hidden ones included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The names are sorted so the vector comparisons do not depend on the order the directory is
    // listed in. Hidden partials such as ".REC.asf.tmp…" show up here, so a leftover partial fails
    // the check.
    for (const auto& e : fs::directory_iterator(dir.path() + "/to")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void SetUp() override {
    fs::create_directories(dir.path() + "/to");
    WriteFileBytes(source, std::string(200000, 'n'));
  }
  // Self's tag, "my_5Fpc~" plus MachineIdA, is what the partial-name test expects. That test
  // relies on the member self making Self() this machine's identity.
  static MachineIdentity Self() { return {MachineIdA, "my_pc"}; }
  // The name a copy of target by process pid on machine takes.
  std::string Partial(pid_t pid, const MachineIdentity& machine) const {
    // The partial's pattern is a dot, the target's file name, ".tmp", the pid, "_0@", the machine
    // tag and the suffix. Building it by hand lets a test plant partials that look like other
    // processes' copies.
    return dir.path() + "/to/.REC.asf.tmp" + std::to_string(pid) + "_0@" + fileops::MachineTag(machine).Utf8() +
           ".part";
  }
  testsupport::TempDir dir;
  ThisMachineIs self{Self()};
  const std::string source = dir.path() + "/REC.asf";
  const std::string target = dir.path() + "/to/REC.asf";
};

TEST_F(CopyIntoPlace, CopiesReplacesOnlyWhenAskedAndLeavesNoTemporaryFile) {
  // With replace false the copy still succeeds while no target exists. The second call shows that
  // an existing target is then refused with CopyFailed and left as it was.
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), false), fileops::CopyResult::Done);
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(source));

  WriteFileBytes(target, "old");
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), false),
            fileops::CopyResult::CopyFailed)
      << "a target that appeared is not replaced without the user's yes";
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), true), fileops::CopyResult::Done);
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(source));

  // A folder in the target's place is never replaced.
  fs::remove(target);
  // A directory at the target path gets ReplaceFailed even with replace true. A missing source
  // gets CopyFailed, and neither case leaves a partial behind.
  fs::create_directory(target);
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), true),
            fileops::CopyResult::ReplaceFailed);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(dir.path() + "/missing.asf"), UnicodeString(target), true),
            fileops::CopyResult::CopyFailed);
  EXPECT_EQ(Names(), std::vector<std::string>{"REC.asf"});
}

// A partial's name says whose it is: the process and this machine's tag.
TEST_F(CopyIntoPlace, APartialNameCarriesTheProcessAndThisMachine) {
  // PartialName only returns a name and creates nothing, as the fs::exists check below shows; the
  // "_" after the pid is followed by something the test does not pin.
  const std::string partial = fileops::PartialName(UnicodeString(target), u".part").Utf8();
  EXPECT_EQ(partial.rfind(dir.path() + "/to/.REC.asf.tmp" + std::to_string(getpid()) + "_", 0), 0u) << partial;
  EXPECT_TRUE(partial.ends_with("@my_5Fpc~" + MachineIdA + ".part")) << partial;
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(CopyIntoPlace, ReadOnlyTargetsLinkedSourcesAndWhatKilledCopiesLeft) {
  // A partial copy of a copier on this machine that was killed, one of a
  // running copier, and one of another machine's copier (whose process ids say
  // nothing here) with the same id as the killed one.
  const pid_t dead = DeadProcess();
  // The stale partial belongs to a pid with no running process, and running uses the parent's pid,
  // which lives as long as this test. otherMachine reuses the dead pid under MachineIdB, so only
  // the machine tag tells it apart from stale.
  const std::string stale = Partial(dead, Self());
  const std::string running = Partial(getppid(), Self());
  const std::string otherMachine = Partial(dead, {MachineIdB, "my_pc"});
  for (const std::string& partial : {stale, running, otherMachine}) WriteFileBytes(partial, "half");

  WriteFileBytes(target, "old");
  chmod(target.c_str(), 0444);
  // The 0444 target makes the replace step fail. The same call still sweeps this machine's stale
  // partial, which is why stale is gone afterwards while the other two survive.
  EXPECT_EQ(fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), true),
            fileops::CopyResult::ReplaceFailed);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(otherMachine));

  // A source reached through a symbolic link is refused with CopyFailed, and no target file is
  // made.
  fs::create_symlink(source, dir.path() + "/link.asf");
  EXPECT_EQ(
      fileops::CopyIntoPlace(UnicodeString(dir.path() + "/link.asf"), UnicodeString(dir.path() + "/to/x.asf"), false),
      fileops::CopyResult::CopyFailed);
  EXPECT_FALSE(fs::exists(dir.path() + "/to/x.asf"));
  // The planted live partials are removed by hand so that Names() can show that the copies
  // themselves left nothing else.
  fs::remove(running);
  fs::remove(otherMachine);
  EXPECT_EQ(Names(), std::vector<std::string>{"REC.asf"});
}

// The tag names one machine: two identities that differ never give one tag,
// and the tag is a short run of characters every file system takes.
struct TagCase {
  const char* name;
  MachineIdentity one, other;
  std::string oneTag, otherTag;  // "" where only the difference counts
};

class MachineTags : public testing::TestWithParam<TagCase> {};

// Each row pins a tag only where its string is non-empty; every row checks that the two tags
// differ, stay within 121 characters and use only letters, digits and "._~-".
TEST_P(MachineTags, TwoMachinesNeverShareATag) {
  const TagCase& c = GetParam();
  const std::string one = fileops::MachineTag(c.one).Utf8(), other = fileops::MachineTag(c.other).Utf8();
  if (!c.oneTag.empty()) {
    EXPECT_EQ(one, c.oneTag);
  }
  if (!c.otherTag.empty()) {
    EXPECT_EQ(other, c.otherTag);
  }
  EXPECT_NE(one, other);
  for (const std::string& tag : {one, other}) {
    EXPECT_LE(tag.size(), 121u) << tag;
    EXPECT_EQ(tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._~-"),
              std::string::npos)
        << tag;
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A host name near the longest the system allows (64 bytes), in Japanese.
std::string LongHost(const char* last) { return Repeat(UnicodeString(u"山").Utf8(), 20) + last; }

// Underscore is the escape character, so "_" itself becomes "_5F": "my_5Fpc" escapes again to
// "my_5F5Fpc" and cannot collide with "my_pc". The machine id follows "~".
INSTANTIATE_TEST_SUITE_P(
    Rows, MachineTags,
    testing::Values(TagCase{"my_pc_against_my_pc_with_a_dash", {"", "my_pc"}, {"", "my-pc"}, "my_5Fpc", "my-pc"},
                    TagCase{"my_pc_against_my_pc_with_a_dash_one_machine_id",
                            {MachineIdA, "my_pc"},
                            {MachineIdA, "my-pc"},
                            "my_5Fpc~" + MachineIdA,
                            "my-pc~" + MachineIdA},
                    TagCase{
                        "an_escape_against_the_name_it_spells", {"", "my_5Fpc"}, {"", "my_pc"}, "my_5F5Fpc", "my_5Fpc"},
                    TagCase{"one_host_name_two_machine_ids",
                            {MachineIdA, "localhost"},
                            {MachineIdB, "localhost"},
                            "localhost~" + MachineIdA,
                            "localhost~" + MachineIdB},
                    TagCase{"a_machine_id_against_none", {MachineIdA, "localhost"}, {"", "localhost"}, "", "localhost"},
                    TagCase{"neither_against_a_host_name", {"", ""}, {"", "pc1"}, "", "pc1"},
                    TagCase{"neither_against_a_machine_id", {"", ""}, {MachineIdA, ""}, "", "~" + MachineIdA},
                    TagCase{"letters_of_two_cases", {"", "PC1"}, {"", "pc1"}, "PC1", "pc1"},
                    TagCase{"long_names_one_byte_apart",
                            {MachineIdA, LongHost("ab")},
                            {MachineIdA, LongHost("ac")},
                            "__" + Repeat("5bGx", 20) + "YWI~" + MachineIdA,
                            "__" + Repeat("5bGx", 20) + "YWM~" + MachineIdA},
                    TagCase{"a_long_name_against_its_escape", {"", LongHost("ab")}, {"", "_E5_B1_B1"}, "", ""},
                    TagCase{"kept_letters_digits_and_signs_against_their_neighbours",
                            {"", "azAZ09-."},
                            {"", "`{@[/:,"},
                            "azAZ09-.",
                            "_60_7B_40_5B_2F_3A_2C"},
                    TagCase{"the_longest_host_names_as_they_are",
                            {MachineIdA, std::string(63, 'a') + "b"},
                            {MachineIdA, std::string(63, 'a') + "c"},
                            std::string(63, 'a') + "b~" + MachineIdA,
                            std::string(63, 'a') + "c~" + MachineIdA},
                    TagCase{"an_escape_of_64_characters_against_one_of_65",
                            {"", std::string(61, 'a') + "_"},
                            {"", std::string(62, 'a') + "_"},
                            std::string(61, 'a') + "_5F",
                            "__" + Repeat("YWFh", 20) + "YWFf"}),
    [](const auto& info) { return std::string(info.param.name); });

// Which partials this machine's sweep (the first name a copy or an export asks
// for) removes: its own of viewers no longer running; never one of a running
// viewer, never another machine's, whatever its process id here; none at all
// when this machine has no machine-id (its host name may be another's too).
struct SweepCase {
  const char* name;
  MachineIdentity self, other;
  bool sweeps;
};

class PartialSweep : public testing::TestWithParam<SweepCase> {};

// The sweep runs inside PartialName; the ASSERT makes sure it returned a name, so the existence
// checks afterwards judge what that call removed.
TEST_P(PartialSweep, KeepsWhatIsNotThisMachinesOfAViewerGone) {
  const SweepCase& c = GetParam();
  testsupport::TempDir dir;
  ThisMachineIs self(c.self);
  const pid_t dead = DeadProcess();
  // The other machine's copy runs there under a process id that is free here.
  const std::string target = dir.path() + "/REC_X.AVI";
  auto partial = [&](pid_t pid, const MachineIdentity& machine) {
    return dir.path() + "/.REC_X.AVI.tmp" + std::to_string(pid) + "_0@" + fileops::MachineTag(machine).Utf8() + ".AVI";
  };
  // Killed and othersLive share the dead pid and differ only in their machine. A sweep that keyed
  // on pid alone would therefore remove othersLive as well.
  const std::string killed = partial(dead, c.self), running = partial(getppid(), c.self),
                    othersLive = partial(dead, c.other);
  for (const std::string& p : {killed, running, othersLive}) WriteFileBytes(p, "half");
  ASSERT_FALSE(fileops::PartialName(UnicodeString(target), u".AVI").IsEmpty());
  // The killed partial disappears only in rows marked sweeps: those where this machine has a
  // machine id.
  EXPECT_EQ(fs::exists(killed), !c.sweeps);
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(othersLive));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PartialSweep,
    testing::Values(
        SweepCase{"a_host_name_alone_sweeps_nothing", {"", "my_pc"}, {"", "my-pc"}, false},
        SweepCase{"two_machines_of_one_host_name_without_machine_ids", {"", "pc1"}, {"", "pc1"}, false},
        SweepCase{"this_machine_without_a_machine_id_the_other_with", {"", "pc1"}, {MachineIdA, "pc1"}, false},
        SweepCase{"a_machine_id_without_a_host_name", {MachineIdA, ""}, {MachineIdB, ""}, true},
        SweepCase{"one_host_name_another_machine_id", {MachineIdA, "localhost"}, {MachineIdB, "localhost"}, true},
        SweepCase{"one_machine_id_another_host_name", {MachineIdA, "my_pc"}, {MachineIdA, "my-pc"}, true},
        SweepCase{
            "this_machine_with_a_machine_id_the_other_without", {MachineIdA, "localhost"}, {"", "localhost"}, true},
        SweepCase{"neither_sweeps_nothing", {"", ""}, {"", "pc1"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file-size limit makes the copy's writes fail half-way, also for root.
TEST_F(CopyIntoPlace, ACopyThatFailsHalfWayLeavesTheOldTargetByteIdentical) {
  // The 65536-byte file-size limit sits well below the 200000-byte source, so the copy's writes
  // fail part-way.
  WriteFileBytes(target, "old recording bytes");
  fileops::CopyResult result;
  {
    testsupport::ScopedFileSizeLimit limit(65536);
    // If the limit could not be set, the test stops here rather than passing without ever failing
    // a write.
    ASSERT_TRUE(limit.active());
    result = fileops::CopyIntoPlace(UnicodeString(source), UnicodeString(target), true);
  }
  // The failure is reported as CopyFailed. The old target keeps its bytes, and Names() shows the
  // partial from the cut-off write was removed.
  EXPECT_EQ(result, fileops::CopyResult::CopyFailed);
  EXPECT_EQ(ReadFileBytes(target), "old recording bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"REC.asf"});
}

}  // namespace
