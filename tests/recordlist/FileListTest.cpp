// The recording scan: which files are taken, what their entries hold, how deep
// the walk goes, the cap and the sort.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <rtl/SysUtils.h>

#include "app/AppFixture.h"
#include "recordlist/FileList.h"
#include "recordlist/RecordlistTestUtil.h"
#include "shellcore/MyLogModule.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

namespace {

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override { ScanFileCount = 0; }

  // Scans dir as the refresh does (depth 3) and sorts; twice, with the system
  // calls made one by one and batched where the system batches them, which
  // must give the same entries and counts.
  std::vector<TFindData> Scan(const std::string& dir, bool removable = false) {
    std::vector<TFindData> plain;
    int plainCount = 0, plainDirs = 0;
    {
      ScopedEnv oneByOne("CORVALEN_NO_IORING", "1");
      plain = ScanOnce(dir, removable);
      plainCount = ScanFileCount;
      plainDirs = list_.FDirCount;
    }
    std::vector<TFindData> out = ScanOnce(dir, removable);
    EXPECT_EQ(Fields(out), Fields(plain));
    EXPECT_EQ(ScanFileCount, plainCount);
    EXPECT_EQ(list_.FDirCount, plainDirs);
    return out;
  }
  std::vector<TFindData> ScanOnce(const std::string& dir, bool removable) {
    list_.ClearList();
    list_.FDirCount = 0;
    list_.FRemovable = removable;
    ScanFileCount = 0;
    list_.CreateList(UnicodeString(dir), 3);
    list_.Sort(CompareFindData);
    std::vector<TFindData> out;
    for (int i = 0; i < list_.Count(); ++i) out.push_back(*list_.Item(i));
    return out;
  }
  static std::vector<std::string> Fields(const std::vector<TFindData>& entries) {
    std::vector<std::string> out;
    for (const TFindData& d : entries)
      out.push_back(std::to_string(d.Attr) + " " + std::to_string(d.Size) + " " + d.DateTime.Utf8() + " " +
                    d.Length.Utf8() + " " + d.Path.Utf8() + " " + std::to_string(d.Deleted) + " " +
                    std::to_string(d.Played) + " " + std::to_string(d.Duration));
    return out;
  }
  std::string Name(const TFindData& d) { return ExtractFileName(d.Path).Utf8(); }

  AppFolder app_;
  testsupport::TempDir dir_;
  TFileList list_;
};

// The start and length texts of the list, digit by digit, at their widths and
// past them.
TEST(FindText, StartAndLengthTextsSpellEveryDigit) {
  struct Row {
    const char* name;
    uint64_t value;
    const char16_t* text;
  };
  const Row starts[] = {
      {"first_instant", 0, u"1601/01/01 00:00:00.000"},
      {"a_day_this_year", 134419143090070000ULL, u"2026/12/16 17:05:09.007"},
      {"last_millisecond_of_a_century", 125911583999990000ULL, u"1999/12/31 23:59:59.999"},
      {"a_year_of_five_digits", INT64_MAX, u"30828/09/14 02:48:05.477"},
      {"no_time_at_all", 1ULL << 63, u"0000/00/00 00:00:00.000"},
  };
  for (const Row& row : starts) EXPECT_EQ(findtext::StartText(row.value), UnicodeString(row.text)) << row.name;
  const Row lengths[] = {
      {"nothing", 0, u"00:00:00"},
      {"under_a_second", 9'999'999, u"00:00:00"},
      {"an_hour_less_a_second", 3599ULL * 10'000'000, u"00:59:59"},
      {"ten_hours_a_minute_a_second", 36061ULL * 10'000'000, u"10:01:01"},
      {"a_hundred_hours", 360000ULL * 10'000'000, u"100:00:00"},
      {"the_longest", UINT64_MAX, u"512409557:36:10"},
  };
  for (const Row& row : lengths) EXPECT_EQ(findtext::LengthText(row.value), UnicodeString(row.text)) << row.name;
}

TEST_F(FileListTest, TakesNamesWhoseFirstAsfEndsThem) {
  struct Row {
    const char* name;
    bool taken;
  } rows[] = {
      {"REC.ASF", true},    {"a.asf", true},   {".asf", true}, {"Mixed.AsF", true}, {"a.asf.bak", false},
      {"a.asf.asf", false}, {"a.asfx", false}, {"asf", false}, {"a.avi", false},
  };
  for (const Row& r : rows) recfile::WriteHeader(dir_.file(r.name), recfile::At(2020, 5, 6, 7, 8, 9), 10'000'000);
  std::vector<std::string> names;
  for (const TFindData& d : Scan(dir_.path())) names.push_back(Name(d));
  for (const Row& r : rows) {
    const bool listed = std::find(names.begin(), names.end(), r.name) != names.end();
    EXPECT_EQ(listed, r.taken) << r.name;
  }
  // Every ".asf" name is counted, taken or not.
  EXPECT_EQ(ScanFileCount, 4);
}

TEST_F(FileListTest, SkipsEmptyAndShortFilesButCountsThem) {
  testsupport::WriteFileBytes(dir_.file("empty.asf"), "");
  testsupport::WriteFileBytes(dir_.file("short.asf"), std::string(101, 'x'));  // header fields not all there
  recfile::WriteHeader(dir_.file("whole.asf"), recfile::At(2020, 5, 6, 7, 8, 9), 10'000'000);
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Name(entries[0]), "whole.asf");
  EXPECT_EQ(ScanFileCount, 3);
}

TEST_F(FileListTest, EntryHoldsStartLengthAndWholeSizes) {
  // Start times are taken as written, whatever the machine's zone.
  ScopedEnv zone("TZ", "America/New_York");
  tzset();
  struct Row {
    const char* name;
    uint64_t creation;
    uint64_t duration;
    const char* start;
    const char* length;
  } rows[] = {
      {"millis.asf", recfile::At(2020, 5, 6, 7, 8, 9, 10), 3'079'000'000ULL, "2020/05/06 07:08:09.010", "00:05:07"},
      // 430 s no longer fits 32 bits; the whole duration is kept.
      {"long.asf", recfile::At(2021, 12, 31, 23, 59, 59), 4'300'000'000ULL, "2021/12/31 23:59:59.000", "00:07:10"},
      {"hours.asf", recfile::At(2000, 2, 29, 0, 0, 0), 36'610'000'000ULL, "2000/02/29 00:00:00.000", "01:01:01"},
      {"nodate.asf", 0x8000000000000000ULL, 0, "0000/00/00 00:00:00.000", "00:00:00"},
  };
  for (const Row& r : rows) recfile::WriteHeader(dir_.file(r.name), r.creation, r.duration);
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), std::size(rows));
  for (const Row& r : rows) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TFindData& d) { return Name(d) == r.name; });
    ASSERT_NE(it, entries.end()) << r.name;
    EXPECT_EQ(it->DateTime.Utf8(), r.start) << r.name;
    EXPECT_EQ(it->Length.Utf8(), r.length) << r.name;
    EXPECT_EQ(it->Duration, r.duration) << r.name;
    EXPECT_EQ(it->Path.Utf8(), dir_.file(r.name));
    EXPECT_EQ(it->Size, static_cast<int64_t>(fs::file_size(dir_.file(r.name))));
    EXPECT_EQ(it->Played, -1);
    EXPECT_FALSE(it->Deleted);
  }
}

TEST_F(FileListTest, ListsRecordingsOf2GiBAndMore) {
  // Sparse files: bit 31 of the size set, and a size whose low 32 bits are 0.
  for (auto [name, size] : {std::pair{"big.asf", (1ULL << 31) + 5}, std::pair{"huge.asf", 1ULL << 32}}) {
    recfile::WriteHeader(dir_.file(name), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
    fs::resize_file(dir_.file(name), size);
  }
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Size + entries[1].Size, static_cast<int64_t>((1ULL << 31) + 5 + (1ULL << 32)));
}

TEST_F(FileListTest, OpensPathsAsTheFileSystemNamesThem) {
  const std::string folder = dir_.file(UnicodeString(u"josé 〜 card").Utf8());
  fs::create_directories(folder);
  recfile::WriteHeader(folder + UnicodeString(u"/café〜.asf").Utf8(), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Path.Utf8(), folder + UnicodeString(u"/café〜.asf").Utf8());
}

// A card that holds links was made by someone else: no link on it is followed,
// so nothing outside the card is listed (or counted).
TEST_F(FileListTest, FollowsNoLinkOnTheCard) {
  const std::string outside = dir_.file("outside");
  fs::create_directories(outside + "/folder");
  recfile::WriteHeader(outside + "/folder/far.asf", recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  recfile::WriteHeader(outside + "/far.asf", recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  const std::string card = dir_.file("card");
  struct Row {
    const char* shape;
    const char* link;  // in the card
    std::string target;
  } rows[] = {
      {"linked folder", "DATA/sub", outside + "/folder"},
      {"linked recording", "DATA/far.asf", outside + "/far.asf"},
      {"link loop", "DATA/loop", card + "/DATA"},
      {"link to itself", "DATA/self.asf", card + "/DATA/self.asf"},
      {"dangling link", "DATA/gone.asf", outside + "/gone.asf"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shape);
    fs::remove_all(card);
    fs::create_directories(card + "/DATA");
    recfile::WriteHeader(card + "/DATA/own.asf", recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
    fs::create_symlink(r.target, card + "/" + r.link);
    std::vector<std::string> paths;
    for (const TFindData& d : Scan(card)) paths.push_back(d.Path.Utf8());
    EXPECT_EQ(paths, std::vector<std::string>{card + "/DATA/own.asf"});
    EXPECT_EQ(ScanFileCount, 1);
    EXPECT_EQ(list_.FDirCount, 1);
  }
}

// A name whose bytes are not UTF-8 text: no path can spell it, which the entry
// logs; it is still listed with its header's start and length.
TEST_F(FileListTest, ANameThatIsNoTextIsLoggedAndStillListed) {
  TMyLogModule log;
  TMyLogModule* const before = std::exchange(MyLogModule, &log);
  recfile::WriteHeader(dir_.file("\xff\xfe.asf"), recfile::At(2020, 5, 6, 7, 8, 9), 20'000'000);
  auto entries = Scan(dir_.path());
  MyLogModule = before;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Path.Utf8(), dir_.file(UnicodeString(u"\uFFFD\uFFFD.asf").Utf8()));
  EXPECT_EQ(entries[0].DateTime.Utf8(), "2020/05/06 07:08:09.000");
  EXPECT_EQ(entries[0].Length.Utf8(), "00:00:02");
  int lines = 0;
  for (int i = 0; i < log.LineCount(); ++i)
    lines += log.Line(i).Utf8().find("TFindData::TFindData ERROR:") != std::string::npos;
  EXPECT_EQ(lines, 2);  // once a scan: Scan() scans twice
}

TEST_F(FileListTest, DepthStepsOnFixedAndRemovableDrives) {
  for (const char* rel : {"r0.asf", "a/r1.asf", "a/b/r2.asf", "a/b/c/r3.asf"}) {
    fs::create_directories(fs::path(dir_.file(rel)).parent_path());
    recfile::WriteHeader(dir_.file(rel), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  }
  auto names = [&](bool removable) {
    std::vector<std::string> out;
    for (const TFindData& d : Scan(dir_.path(), removable)) out.push_back(Name(d));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(false), (std::vector<std::string>{"r0.asf", "r1.asf", "r2.asf"}));
  EXPECT_EQ(list_.FDirCount, 3);  // a, a/b and a/b/c are counted; a/b/c is not searched
  EXPECT_EQ(names(true), (std::vector<std::string>{"r0.asf", "r1.asf"}));
}

TEST_F(FileListTest, NothingForAnEmptyPathNoDepthOrADriveNotReady) {
  recfile::WriteHeader(dir_.file("r.asf"), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  list_.CreateList(UnicodeString(), 3);
  list_.CreateList(UnicodeString(dir_.path()), 0);
  {
    // The folder's drive does not answer.
    ScopedEnv drives("CORVALEN_DRIVES", "C=/nonexistent-root;E=/nonexistent-card:removable");
    list_.CreateList(UnicodeString(dir_.path()), 3);
  }
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(ScanFileCount, 0);
}

TEST_F(FileListTest, SortsByStartThenPathOrdinally) {
  for (const char* sub : {"a", "B"}) fs::create_directories(dir_.file(sub));
  recfile::WriteHeader(dir_.file("a/x.asf"), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  recfile::WriteHeader(dir_.file("B/x.asf"), recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  recfile::WriteHeader(dir_.file("z.asf"), recfile::At(2019, 12, 31, 23, 59, 59, 999), 10'000'000);
  recfile::WriteHeader(dir_.file("y.asf"), recfile::At(2020, 1, 1, 0, 0, 0, 1), 10'000'000);
  auto entries = Scan(dir_.path());
  std::vector<std::string> paths;
  for (const TFindData& d : entries) paths.push_back(d.Path.Utf8().substr(dir_.path().size() + 1));
  EXPECT_EQ(paths, (std::vector<std::string>{"z.asf", "B/x.asf", "a/x.asf", "y.asf"}));
}

TEST_F(FileListTest, StopsCountingAtTheCapButStillEntersLaterFolders) {
  // 6000 + 6000 recordings and one more folder after them.
  const std::string header = recfile::HeaderBytes(recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  for (const char* sub : {"a", "b"}) {
    fs::create_directories(dir_.file(sub));
    for (int i = 0; i < 6000; ++i)
      testsupport::WriteFileBytes(dir_.file(std::string(sub) + "/r" + std::to_string(i) + ".asf"), header);
  }
  fs::create_directories(dir_.file("c"));
  testsupport::WriteFileBytes(dir_.file("c/late.asf"), header);
  auto entries = Scan(dir_.path());
  EXPECT_EQ(entries.size(), static_cast<size_t>(MaxScanFiles));
  EXPECT_EQ(list_.FDirCount, 3);
  // The first name over the cap ends its folder; every later one still counts.
  EXPECT_EQ(ScanFileCount, MaxScanFiles + 2);
  for (const TFindData& d : entries) EXPECT_NE(Name(d), "late.asf");
}

// The scan tells its caller each 10th ".asf" name it counts, in every folder
// it enters, and asks it before each directory entry whether to go on: a stop
// ends the walk at once (each folder still open asks once more and ends), the
// entries found stay, nothing more is counted or told.
TEST_F(FileListTest, TheWatchIsToldEachTenthCountAndItsStopEndsTheWalk) {
  const std::string header = recfile::HeaderBytes(recfile::At(2020, 1, 1, 0, 0, 0), 10'000'000);
  fs::create_directories(dir_.file("a/b"));
  for (const char* sub : {"", "a/", "a/b/"})
    for (int i = 0; i < 12; ++i)
      testsupport::WriteFileBytes(dir_.file(std::string(sub) + "r" + std::to_string(i) + ".asf"), header);

  std::vector<int> told;
  int asked = 0;
  TScanWatch watch;
  watch.Stopped = [&] {
    ++asked;
    return false;
  };
  watch.Counted = [&](int count) { told.push_back(count); };
  list_.CreateList(UnicodeString(dir_.path()), 3, watch);
  EXPECT_EQ(list_.Count(), 36);
  EXPECT_EQ(told, (std::vector<int>{10, 20, 30}));
  EXPECT_GE(asked, 36 + 2) << "asked before each entry, the folders' too";

  // Stopped from the 20th question on.
  list_.ClearList();
  ScanFileCount = 0;
  told.clear();
  asked = 0;
  int stoppedAnswers = 0, countedAfterStop = 0;
  watch.Stopped = [&] {
    if (++asked < 20) return false;
    ++stoppedAnswers;
    return true;
  };
  watch.Counted = [&](int count) {
    told.push_back(count);
    if (stoppedAnswers > 0) ++countedAfterStop;
  };
  list_.CreateList(UnicodeString(dir_.path()), 3, watch);
  EXPECT_GT(list_.Count(), 0);
  EXPECT_LT(list_.Count(), 20);
  EXPECT_EQ(list_.Count(), ScanFileCount) << "every name counted before the stop is listed";
  EXPECT_GE(stoppedAnswers, 1);
  EXPECT_LE(stoppedAnswers, 3) << "once for each open folder";
  EXPECT_EQ(countedAfterStop, 0);

  // Without a watch the scan runs to its end.
  list_.ClearList();
  ScanFileCount = 0;
  list_.CreateList(UnicodeString(dir_.path()), 3);
  EXPECT_EQ(list_.Count(), 36);
}

TEST_F(FileListTest, ReadsTheHeaderOfASynthesizedRecording) {
  const std::string path =
      recfile::Synthesize(dir_.file("REC_0001.asf"), {"--seconds", "2", "--start", "2023-05-17 08:30:05"});
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].DateTime.Utf8(), "2023/05/17 08:30:05.000");
  EXPECT_EQ(entries[0].Length.Utf8(), "00:00:02");
  EXPECT_EQ(entries[0].Duration, 20'000'000u);
}

// The length counts from the first picture: a writer's preroll (which the
// play duration includes and no picture fills) is not part of it.
TEST_F(FileListTest, TheLengthOfARecordingWithAPrerollCountsFromTheFirstPicture) {
  std::string out;
  ASSERT_EQ(asftest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc=size=160x120:rate=15:duration=4 -c:v libx264 -preset ultrafast -f asf " +
                                    asftest::Quote(dir_.file("ffmpeg.asf")) + " 2>&1",
                                &out),
            0)
      << out;
  recfile::Synthesize(dir_.file("plain.asf"), {"--seconds", "2", "--size", "160x120"});
  recfile::Synthesize(dir_.file("preroll.asf"), {"--seconds", "4", "--size", "160x120", "--preroll", "3100"});
  struct Row {
    const char* name;
    const char* length;
    uint64_t duration;
  } rows[] = {
      {"plain.asf", "00:00:02", 20'000'000},
      {"preroll.asf", "00:00:04", 40'000'000},
      {"ffmpeg.asf", "00:00:04", 40'000'000},  // 3.1 s of preroll in a play duration of 7.1 s
  };
  auto entries = Scan(dir_.path());
  ASSERT_EQ(entries.size(), std::size(rows));
  for (const Row& r : rows) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TFindData& d) { return Name(d) == r.name; });
    ASSERT_NE(it, entries.end()) << r.name;
    EXPECT_EQ(it->Length.Utf8(), r.length) << r.name;
    EXPECT_EQ(it->Duration, r.duration) << r.name;
  }
}

// A refresh refills the entries of the scan before (the list keeps their
// room): each is as a new one, whatever the list did with it meanwhile.
TEST_F(FileListTest, ARescanGivesNewEntriesWhateverTheLastOnesBecame) {
  recfile::WriteHeader(dir_.file("a.asf"), recfile::At(2020, 5, 6, 7, 8, 9), 10'000'000);
  recfile::WriteHeader(dir_.file("bb.asf"), recfile::At(2021, 5, 6, 7, 8, 9), 620'000'000);
  std::filesystem::create_directories(dir_.file("sub"));
  recfile::WriteHeader(dir_.file("sub/a-much-longer-name-than-the-others.asf"), recfile::At(2022, 1, 2, 3, 4, 5),
                       1'000'000);
  // What a list that never scanned before makes of the folder.
  auto fresh = [&] {
    TFileList other;
    ScanFileCount = 0;
    other.CreateList(UnicodeString(dir_.path()), 3);
    other.Sort(CompareFindData);
    std::vector<TFindData> out;
    for (int i = 0; i < other.Count(); ++i) out.push_back(*other.Item(i));
    return Fields(out);
  };
  ASSERT_EQ(Fields(Scan(dir_.path())), fresh());
  ASSERT_EQ(list_.Count(), 3);
  for (int i = 0; i < list_.Count(); ++i) {
    TFindData* d = list_.Item(i);
    d->Deleted = true;
    d->Played = 1;
    d->DateTime = u"x";
    d->Length = u"a text longer than any length";
    d->Duration = 1;
  }
  EXPECT_EQ(Fields(Scan(dir_.path())), fresh());
  // Fewer recordings, then more: the entries left over and new ones alike.
  std::filesystem::remove(dir_.file("bb.asf"));
  EXPECT_EQ(Fields(Scan(dir_.path())), fresh());
  recfile::WriteHeader(dir_.file("bb.asf"), recfile::At(2021, 5, 6, 7, 8, 9), 620'000'000);
  recfile::WriteHeader(dir_.file("c.asf"), recfile::At(2023, 5, 6, 7, 8, 9), 20'000'000);
  EXPECT_EQ(Fields(Scan(dir_.path())), fresh());
  EXPECT_EQ(list_.Count(), 4);
}

// A recording cut short (its file ends before the packets its header counts)
// is as long as it plays: to the end of its last whole picture, those of its
// last, short packet included, read from its last packets. A recording whose
// file holds all its packets (an index after them) keeps its header's length,
// and so does one whose packets hold no whole picture.
TEST_F(FileListTest, ARecordingCutShortIsAsLongAsItPlays) {
  testsupport::TempDir made;
  struct Source {
    std::string bytes;
    asftest::Walk walk;
    uint64_t prerollMs;
  };
  auto make = [&](const std::string& name, std::vector<std::string> args, uint64_t prerollMs) {
    Source s;
    s.bytes = testsupport::ReadFileBytes(recfile::Synthesize(made.file(name), std::move(args)));
    s.walk = asftest::WalkAsf(s.bytes);
    EXPECT_TRUE(s.walk.error.empty()) << s.walk.error;
    s.prerollMs = prerollMs;
    return s;
  };
  const Source plain = make("plain.asf", {"--seconds", "10", "--size", "160x120", "--index"}, 0);
  const Source preroll = make("preroll.asf", {"--seconds", "10", "--size", "160x120", "--preroll", "3100"}, 3100);
  // Where picture n's bytes end in the file, and its time.
  struct Picture {
    size_t end;
    uint32_t ptsMs;
  };
  auto pictures = [](const Source& s) {
    std::vector<Picture> out;
    for (const asftest::Payload& p : s.walk.payloads) {
      if (p.stream != 1) continue;
      const size_t end = p.dataPos + p.length - (p.single ? p.padding : 0);
      if (p.offset == 0) out.push_back({end, p.ptsMs});
      out.back().end = std::max(out.back().end, end);
    }
    return out;
  };
  const std::vector<Picture> plainPictures = pictures(plain);
  ASSERT_EQ(plainPictures.size(), 150u);
  // The end of a picture a second before the end that ends inside its packet.
  size_t insidePacket = 0;
  for (size_t i = 0; i + 15 < plainPictures.size(); ++i)
    if ((plainPictures[i].end - plain.walk.firstPacket) % 3200 != 0) insidePacket = plainPictures[i].end;
  ASSERT_NE(insidePacket, 0u);
  const size_t dataEnd = plain.walk.firstPacket + plain.walk.totalPackets * 3200;
  ASSERT_LT(dataEnd, plain.bytes.size()) << "an index after the packets";

  constexpr uint64_t kFrame = 666666;  // the recordings' time per picture
  struct Row {
    const char* name;
    const Source& source;
    size_t keep;         // bytes of the file kept
    const char* length;  // the row's text (null: as its duration)
    bool headerLength;   // the header's length, 10 s
  } rows[] = {
      {"cut at 61 %", plain, plain.walk.firstPacket + (dataEnd - plain.walk.firstPacket) * 61 / 100, "00:00:06", false},
      {"cut at 95 %, with a preroll", preroll,
       preroll.walk.firstPacket + (preroll.bytes.size() - preroll.walk.firstPacket) * 95 / 100, "00:00:09", false},
      {"cut right after a picture inside its packet", plain, insidePacket, nullptr, false},
      {"whole, an index after its packets", plain, plain.bytes.size(), "00:00:10", true},
      {"cut inside its first packet", plain, plain.walk.firstPacket + 1000, "00:00:10", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = std::string(r.name).substr(0, 3) + std::to_string(r.keep) + ".asf";
    testsupport::WriteFileBytes(dir_.file(name), r.source.bytes.substr(0, r.keep));
    const auto entries = Scan(dir_.path());
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TFindData& d) { return Name(d) == name; });
    ASSERT_NE(it, entries.end());
    if (r.length) {
      EXPECT_EQ(it->Length.Utf8(), r.length);
    }
    if (r.headerLength) {
      EXPECT_EQ(it->Duration, 100'000'000u);
    } else {
      // The end of the last whole picture, from the first one (or of a whole
      // sound or telemetry object a little after it).
      uint64_t lastEnd = 0;
      for (const Picture& p : pictures(r.source))
        if (p.end <= r.keep) lastEnd = (p.ptsMs - r.source.prerollMs) * 10000 + kFrame;
      EXPECT_GE(it->Duration, lastEnd);
      EXPECT_LT(it->Duration, lastEnd + 5'000'000);
      if (r.keep == insidePacket) {
        EXPECT_EQ(it->Duration, lastEnd) << "the short packet's picture";
        EXPECT_EQ(it->Length, findtext::LengthText(lastEnd));
      }
    }
    std::filesystem::remove(dir_.file(name));
  }
}

}  // namespace
