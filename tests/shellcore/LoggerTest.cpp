/*
 * Tests the logger that keeps its last three hundred lines in a ring and saves them to Log.log in
 * the application's Icon folder. Opening a logger reads any existing file, keeps its last three
 * hundred lines and resumes writing just after the line with the latest stamp. Debug and info
 * lines stay in the ring until a later save; error and warning lines, and closing the logger,
 * write the whole ring out. A save that fails leaves the previous file and the ring untouched and
 * never throws, and concurrent writers each get their own ring slot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include <rtl/System.h>
#include <win/Windows.h>

#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "tests/app/AppFixture.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  // Every line, including the last, ends with CRLF, matching the file the logger writes.
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string Stamp(int second) {
  char buf[32];
  // A fixed date with only the seconds varying, so the stamps order by the given second.
  std::snprintf(buf, sizeof buf, "2024/04/03 09:05:%02d", second);
  return buf;
}

}  // namespace

TEST(Logger, ResumesAfterTheLatestStamp) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int expected;
  };
  std::vector<std::string> full(300, Stamp(1) + " [Debug]  x");
  // The latest stamp is on the last line, so resuming after it wraps to index 0.
  full[299] = Stamp(9) + " [Debug]  newest";
  std::vector<std::string> mid(40, Stamp(1) + " [Debug]  x");
  mid[17] = Stamp(30) + " [Debug]  newest";
  std::vector<std::string> equal = {Stamp(5) + " a", Stamp(5) + " b", Stamp(4) + " c"};
  // Comparison is on the text: a line starting with a letter counts as later than any digit-led
  // stamp, so index 1 wins and resuming is at 2.
  std::vector<std::string> letter = {Stamp(59) + " x", "Something else entirely", Stamp(58) + " y"};
  std::vector<std::string> shortLines = {"a", "bb", "ccc", "dddd", "eeeee"};
  const Case cases[] = {
      {"latest on the last ring line", full, 0},
      {"latest on line 17", mid, 18},
      {"equal stamps take the later line", equal, 2},
      {"a line starting with a letter outranks dates", letter, 2},
      {"only short lines", shortLines, 1},
      {"empty file", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new application folder for each case, so no case reads another's Log.log.
    AppFolder app;
    WriteFileBytes(app.icon("Log.log"), Lines(c.lines));
    TMyLogModule log;
    EXPECT_EQ(log.LogIndex(), c.expected);
  }
  AppFolder app;
  // With no Log.log the logger starts at index 0.
  TMyLogModule log;  // no file at all
  EXPECT_EQ(log.LogIndex(), 0);
}

TEST(Logger, LineFormatAndSaveRules) {
  AppFolder app;
  {
    TMyLogModule log;
    log.DebugLog("first debug");
    log.InfoLog("some info");
    // Debug and info lines only go into the ring; with no save, no file exists yet.
    EXPECT_FALSE(std::filesystem::exists(app.icon("Log.log"))) << "debug and info lines wait for a save";
    // An error line saves the whole ring, so the file then holds all three lines in order.
    log.ErrorLog(AnsiString(UnicodeString(u"TPlayControl::PlayFile ERROR:読めません")));
    std::string file = ReadFileBytes(app.icon("Log.log"));
    // Each line is a stamp, then a padded level tag, then the text; note the two spaces after
    // [Debug] and three after [Info] and the spaced-out ERROR tag.
    std::regex re(
        "^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\[Debug\\]  first debug\r\n"
        "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\[Info\\]   some info\r\n"
        "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\[E  R  R  O  R\\]   TPlayControl::PlayFile ERROR:.*\r\n$");
    EXPECT_TRUE(std::regex_match(file, re)) << file;
    // The text is written in the system code page.
    EXPECT_NE(file.find(AnsiString(UnicodeString(u"読めません")).str()), std::string::npos);
    // Level 2 gives the spaced-out WARNING tag and saves at once, like an error.
    log.WriteLog("a warning", 2, false);
    EXPECT_NE(ReadFileBytes(app.icon("Log.log")).find(" [W A R N I N G]   a warning\r\n"), std::string::npos);
    log.DebugLog("last debug");
  }
  // Closing saves whatever is in the ring.
  EXPECT_NE(ReadFileBytes(app.icon("Log.log")).find("last debug"), std::string::npos);
}

TEST(Logger, RingOfThreeHundredLines) {
  AppFolder app;
  TMyLogModule log;
  for (int i = 0; i < 300; ++i) log.DebugLog(AnsiString(("line " + std::to_string(i)).c_str()));
  EXPECT_EQ(log.LineCount(), 300);
  // 300 lines fill the ring without wrapping: the index points one past the last slot.
  EXPECT_EQ(log.LogIndex(), 300);
  log.DebugLog("line 300");
  EXPECT_EQ(log.LineCount(), 300);
  // The 301st line overwrites slot 0, so the index becomes 1 and the count stays 300.
  EXPECT_EQ(log.LogIndex(), 1);
  EXPECT_NE(log.Line(0).Pos("line 300"), 0);
  EXPECT_NE(log.Line(1).Pos("line 1"), 0);
}

TEST(Logger, LongerFileKeepsItsLastThreeHundredLines) {
  AppFolder app;
  std::vector<std::string> lines(320, Stamp(1) + " old");
  lines[5] = Stamp(2) + " head line that goes";
  lines[310] = "1999/01/01 00:00:00 tail line that stays";
  lines[250] = Stamp(50) + " newest";
  WriteFileBytes(app.icon("Log.log"), Lines(lines));
  {
    TMyLogModule log;
    EXPECT_EQ(log.LineCount(), 300);
    EXPECT_EQ(log.LogIndex(), 231);  // after "newest", now line 230
    EXPECT_NE(log.Line(290).Pos("tail line that stays"), 0);
    for (int i = 0; i < 80; ++i) log.DebugLog("new");
    EXPECT_EQ(log.LineCount(), 300);
    // 231 + 80 = 311 passes the end of the ring, wrapping to 11.
    EXPECT_EQ(log.LogIndex(), 11);  // wrapped at 300, never past line 299
  }
  std::string file = ReadFileBytes(app.icon("Log.log"));
  EXPECT_EQ(file.find("head line that goes"), std::string::npos);
  size_t count = 0;
  for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++count;
  EXPECT_EQ(count, 300u);
}

// A save that cannot be completed (the disk full) leaves the last one whole.
TEST(Logger, ASaveCutShortLeavesTheLastSavedLog) {
  AppFolder app;
  TMyLogModule log;
  log.ErrorLog("saved whole");
  const std::string saved = ReadFileBytes(app.icon("Log.log"));
  ASSERT_NE(saved.find("saved whole\r\n"), std::string::npos);
  {
    // The limit leaves room for 100 more bytes, less than the 400-character line needs, so this
    // save cannot complete.
    testsupport::ScopedFileSizeLimit limit(saved.size() + 100);
    ASSERT_TRUE(limit.active());
    EXPECT_NO_THROW(log.ErrorLog(std::string(400, 'x').c_str()));
  }
  EXPECT_EQ(ReadFileBytes(app.icon("Log.log")), saved);
  EXPECT_EQ(log.LineCount(), 2) << "the ring keeps the line for the next save";
}

TEST(Logger, NoSaveWithoutTheApplicationFolderAndNeverRaises) {
  AppFolder app;
  TMyLogModule log;
  std::filesystem::remove_all(app.path() + "/Icon");
  // With the folder gone the error save has nowhere to write; it must not throw and must not
  // recreate the folder.
  std::filesystem::remove_all(app.path());
  EXPECT_NO_THROW(log.ErrorLog("lost for now"));
  EXPECT_FALSE(std::filesystem::exists(app.icon("Log.log")));
  EXPECT_EQ(log.LineCount(), 1);
  // A logger that was never opened drops everything.
  EXPECT_NO_THROW(TMyLogModule::Closed()->ErrorLog("dropped"));
  EXPECT_EQ(TMyLogModule::Closed()->LineCount(), 0);
}

TEST(Logger, MessageLogShowsTheBoxBeforeTheLine) {
  AppFolder app;
  TMyLogModule log;
  int linesAtBox = -1;
  UnicodeString caption;
  auto old = SetMessageBoxHandler([&](HWND, const UnicodeString&, const UnicodeString& c, UINT) {
    // The line count is taken inside the box handler to show the line is added only after the box
    // is shown.
    linesAtBox = log.LineCount();
    caption = c;
    return IDOK;
  });
  log.MessageLog("shown first", 2);
  SetMessageBoxHandler(old);
  EXPECT_EQ(linesAtBox, 0);
  // Level 2 gives the box the "エラー" caption.
  EXPECT_EQ(caption, UnicodeString(u"エラー"));
  EXPECT_EQ(log.LineCount(), 1);
}

TEST(Logger, ConcurrentWritersLoseNoLine) {
  AppFolder app;
  TMyLogModule log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      // 4 threads each write 50 lines across the four levels; every one of the 200 must arrive,
      // and 200 fit without wrapping the ring.
      for (int i = 0; i < 50; ++i) log.WriteLog(AnsiString(("t" + std::to_string(t)).c_str()), i % 4, false);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(log.LineCount(), 200);
  EXPECT_EQ(log.LogIndex(), 200);
}
