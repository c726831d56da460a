// The read-only rule, whole-file writes with what killed writers leave, paths
// on a recorder's card, and what a hostile card may hold where a file is
// expected: names as long as names go, pipes, sockets and devices.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <rtl/Classes.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

UnicodeString U(const std::string& s) { return UnicodeString::FromUtf8(s); }

// The id of a process that has ended.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status;
  waitpid(pid, &status, 0);
  return pid;
}

// Every file below a folder with its bytes (links as "-> target").
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = ReadFileBytes(e.path().string());
  }
  return files;
}

TEST(CardFiles, AReadOnlyFileIsNeitherDeletedNorReplaced) {
  testsupport::TempDir dir;
  const std::string file = dir.file("locked"), source = dir.file("source");
  WriteFileBytes(source, "new");
  const struct {
    const char* name;
    std::function<bool()> call;
  } rows[] = {
      {"delete", [&] { return DeleteFile(U(file)); }},
      {"copy over it", [&] { return CopyFile(U(source), U(file), false); }},
      {"whole-file write", [&] { return WriteFileAtomically(U(file), "new", 3); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(file, "old");
    chmod(file.c_str(), 0444);
    EXPECT_TRUE(IsReadOnlyFile(U(file)));
    SetLastOSError(ERROR_SUCCESS);
    EXPECT_FALSE(row.call());
    EXPECT_EQ(GetLastOSError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFileBytes(file), "old");
    // With a write permission bit back, the same call goes through.
    chmod(file.c_str(), 0644);
    EXPECT_TRUE(row.call());
  }
  EXPECT_FALSE(IsReadOnlyFile(U(dir.path())));
}

TEST(CardFiles, AWholeFileWriteReplacesTheFileOrLeavesIt) {
  testsupport::TempDir dir, outside;
  const std::string file = dir.file("view");
  ASSERT_TRUE(WriteFileAtomically(U(file), "first", 5));
  EXPECT_EQ(ReadFileBytes(file), "first");
  chmod(file.c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomically(U(file), "second", 6));
  EXPECT_EQ(ReadFileBytes(file), "second");
  struct stat st;
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file keeps its permissions";

  // A link keeps naming the file it names; without following it, it is refused.
  const std::string target = outside.file("target"), link = dir.file("link");
  WriteFileBytes(target, "outside");
  fs::create_symlink(target, link);
  EXPECT_FALSE(WriteFileAtomically(U(link), "x", 1, false));
  EXPECT_EQ(GetLastOSError(), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_EQ(ReadFileBytes(target), "outside");
  EXPECT_TRUE(WriteFileAtomically(U(link), "through", 7));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "through");

  // A folder of that name, and a full disk, leave things as they were.
  fs::create_directory(dir.file("folder"));
  EXPECT_FALSE(WriteFileAtomically(U(dir.file("folder")), "x", 1));
  EXPECT_EQ(GetLastOSError(), ERROR_ACCESS_DENIED);
  {
    testsupport::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    const std::string big(10000, 'b');
    EXPECT_FALSE(WriteFileAtomically(U(file), big.data(), big.size()));
  }
  EXPECT_EQ(ReadFileBytes(file), "second");
  EXPECT_EQ(Snapshot(dir.path()).size(), 2u) << "no temporary file stays";
}

TEST(CardFiles, TheNextWriteRemovesOnlyWhatDeadWritersLeftForThatFile) {
  testsupport::TempDir dir, outside;
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(getppid());
  WriteFileBytes(outside.file("keep"), "outside");
  const struct {
    const char* name;
    const char* kind;  // "file", "link" (to a file outside), "folder"
    bool stays;
  } rows[] = {
      {".view.tmp@DEAD_3", "file", false},  {".view.tmp@DEAD_4", "link", false}, {".view.tmp@ALIVE_1", "file", true},
      {".view.tmp@DEAD_5", "folder", true}, {".other.tmp@DEAD_1", "file", true}, {".view.tmp@DEAD_x", "file", true},
      {"view.tmp@DEAD_1", "file", true},
  };
  auto nameOf = [&](std::string n) {
    for (const char* mark : {"@DEAD", "@ALIVE"}) {
      const size_t at = n.find(mark);
      if (at != std::string::npos) n.replace(at, std::string(mark).size(), mark[1] == 'D' ? dead : alive);
    }
    return n;
  };
  for (const auto& row : rows) {
    const std::string path = dir.file(nameOf(row.name));
    if (std::string(row.kind) == "file") WriteFileBytes(path, "left");
    if (std::string(row.kind) == "link") fs::create_symlink(outside.file("keep"), path);
    if (std::string(row.kind) == "folder") fs::create_directory(path);
  }
  ASSERT_TRUE(WriteFileAtomically(U(dir.file("view")), "text", 4));
  for (const auto& row : rows)
    EXPECT_EQ(fs::symlink_status(dir.file(nameOf(row.name))).type() != fs::file_type::not_found, row.stays) << row.name;
  EXPECT_EQ(ReadFileBytes(outside.file("keep")), "outside");
  EXPECT_EQ(TempFileName(u"/a/b.ini").Utf8().rfind("/a/.b.ini.tmp" + std::to_string(getpid()) + "_", 0), 0u);
}

TEST(CardFiles, CardNamesFindTheEntryWhateverItsCaseAndNeverALink) {
  testsupport::TempDir dir, outside;
  const std::string card = dir.file("card");
  fs::create_directories(card + "/DATA/sub");
  fs::create_directories(card + "/both/data");
  fs::create_directories(card + "/both/Data");
  WriteFileBytes(card + "/SETUP.INI", "x");
  WriteFileBytes(card + "/DATA/REC_1.asf", "x");
  WriteFileBytes(outside.file("secret"), "outside");
  fs::create_directory_symlink(outside.path(), card + "/DATA/linked");
  fs::create_directory_symlink(outside.path(), card + "/Linkdir");
  fs::create_symlink(outside.file("secret"), card + "/TIMESET.ini");
  const struct {
    const char* name;
    std::string path;
    std::string expected;  // "" for a refusal
    DWORD error;
  } rows[] = {
      {"the Data folder is the card's DATA", "Data/FILE_DEL", card + "/DATA/FILE_DEL", 0},
      {"setup.ini is the card's SETUP.INI", "setup.ini", card + "/SETUP.INI", 0},
      {"an exact name", card + "/DATA/REC_1.asf", card + "/DATA/REC_1.asf", 0},
      {"its own spelling first", "both/Data", card + "/both/Data", 0},
      {"a new entry keeps its spelling", "Data/New/File", card + "/DATA/New/File", 0},
      {"the root itself", card, card, 0},
      {"a linked folder on the way", "DATA/linked/secret", "", ERROR_CANT_RESOLVE_FILENAME},
      {"a linked folder found by its case", "linkDIR/secret", "", ERROR_CANT_RESOLVE_FILENAME},
      {"a linked file", "timeset.INI", "", ERROR_CANT_RESOLVE_FILENAME},
      {"out of the card", "DATA/../../x", "", ERROR_BAD_PATHNAME},
      {"another folder", outside.file("secret"), "", ERROR_BAD_PATHNAME},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastOSError(ERROR_SUCCESS);
    EXPECT_EQ(CardPath(U(card + "/"), U(row.path)).Utf8(), row.expected);
    if (row.expected.empty()) {
      EXPECT_EQ(GetLastOSError(), row.error);
    }
  }
  // A source that is a link is not copied when links are not to be followed.
  EXPECT_FALSE(CopyFile(U(card + "/TIMESET.ini"), U(dir.file("copy")), false, false));
  EXPECT_EQ(GetLastOSError(), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_FALSE(fs::exists(dir.file("copy")));
}

// A name of exactly `bytes` bytes ending in suffix: ASCII, or three-byte
// characters with ASCII to fill up.
std::string NameOfLength(size_t bytes, bool wide, const std::string& suffix) {
  std::string name;
  const std::string unit = wide ? "\xE3\x81\x82" : "n";  // "あ"
  while (name.size() + unit.size() + suffix.size() <= bytes) name += unit;
  while (name.size() + suffix.size() < bytes) name += "n";
  return name + suffix;
}

// Names of every length from 243 to 255 bytes (the longest a name may have):
// whole-file writes, the INI engine's writes and copies reach the file, each
// returning at once; the temporary names fit, keep their pattern, and what a
// killed writer left under one goes at the next write.
TEST(CardFiles, NamesAsLongAsNamesGoAreWrittenAndNeverStall) {
  testsupport::TempDir dir;
  const std::string dead = std::to_string(DeadPid()), self = std::to_string(getpid());
  WriteFileBytes(dir.file("source"), "copied");
  for (size_t length = 243; length <= 255; ++length) {
    for (const bool wide : {false, true}) {
      const std::string name = NameOfLength(length, wide, ".ini"), file = dir.file(name);
      ASSERT_EQ(name.size(), length);
      SCOPED_TRACE(std::to_string(length) + (wide ? " bytes, three-byte characters" : " bytes"));
      {
        testsupport::HangGuard guard("writes to a " + std::to_string(length) + "-byte name");
        EXPECT_TRUE(WriteFileAtomically(U(file), "new", 3));
        EXPECT_TRUE(WriteFileAtomically(U(file), "over", 4)) << "an existing file";
        EXPECT_EQ(ReadFileBytes(file), "over");
        TIniFile(U(file)).WriteString(u"S", u"k", u"v");
        EXPECT_EQ(TIniFile(U(file)).ReadString(u"S", u"k", u""), UnicodeString(u"v"));
        {
          TMemIniFile ini(U(file));
          ini.WriteString(u"S", u"m", u"w");
          ini.UpdateFile();
        }
        EXPECT_EQ(TIniFile(U(file)).ReadString(u"S", u"m", u""), UnicodeString(u"w"));
        EXPECT_TRUE(CopyFile(U(dir.file("source")), U(file), false));
        EXPECT_EQ(ReadFileBytes(file), "copied");
      }
      // The temporary name fits; the one a killed writer had goes with the next
      // write, one of a running writer stays.
      const std::string tmp = TempFileName(U(file), u".part").Utf8();
      ASSERT_FALSE(tmp.empty());
      const std::string tmpName = fs::path(tmp).filename().string();
      EXPECT_LE(tmpName.size(), 255u);
      EXPECT_EQ(tmpName.rfind("." + name.substr(0, 8), 0), 0u) << tmpName;
      const std::string mark = ".tmp" + self + "_";
      ASSERT_NE(tmpName.find(mark), std::string::npos) << tmpName;
      std::string left = tmpName, running = tmpName;
      left.replace(left.find(mark), mark.size(), ".tmp" + dead + "_");
      running.replace(running.find(mark), mark.size(), ".tmp" + std::to_string(getppid()) + "_");
      for (const std::string& n : {left, running}) WriteFileBytes(dir.file(n), "half");
      RemoveStaleTempFilesIn(U(dir.path()), u".part");
      EXPECT_FALSE(fs::exists(dir.file(left)));
      EXPECT_TRUE(fs::exists(dir.file(running)));
      fs::remove(dir.file(running));
      std::string leftNoExtension = fs::path(TempFileName(U(file)).Utf8()).filename().string();
      leftNoExtension.replace(leftNoExtension.find(mark), mark.size(), ".tmp" + dead + "_");
      WriteFileBytes(dir.file(leftNoExtension), "half");
      {
        testsupport::HangGuard guard("a write beside a killed writer's file");
        EXPECT_TRUE(WriteFileAtomically(U(file), "last", 4));
      }
      EXPECT_FALSE(fs::exists(dir.file(leftNoExtension)));
      fs::remove(file);
    }
  }
  EXPECT_EQ(Snapshot(dir.path()).size(), 1u) << "only the source stays";
  // A name with no room left for a temporary name is an error, never a loop.
  SetLastOSError(ERROR_SUCCESS);
  EXPECT_TRUE(TempFileName(U(dir.file("x")), UnicodeString(std::u16string(250, u'e'))).IsEmpty());
  EXPECT_EQ(GetLastOSError(), ERROR_FILENAME_EXCED_RANGE);
}

// The search for a free temporary name gives up after a few dozen taken names
// in a row: a folder crowded with them is an error, never a search without end.
TEST(CardFiles, TheSearchForAFreeTemporaryNameGivesUpOnACrowdedFolder) {
  testsupport::TempDir dir;
  const std::string file = dir.file("view.ini");
  // The next names this process makes, taken: far more than the search tries.
  const std::string first = fs::path(TempFileName(U(file)).Utf8()).filename().string();
  const std::string prefix = first.substr(0, first.rfind('_') + 1);
  const unsigned next = std::stoul(first.substr(prefix.size())) + 1;
  constexpr unsigned kTaken = 1000;
  for (unsigned n = next; n < next + kTaken; ++n) WriteFileBytes(dir.file(prefix + std::to_string(n)), "");
  testsupport::HangGuard guard("a temporary name in a crowded folder");
  SetLastOSError(ERROR_SUCCESS);
  const UnicodeString name = TempFileName(U(file));
  EXPECT_TRUE(name.IsEmpty()) << name.Utf8();
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(WriteFileAtomically(U(file), "x", 1));
  EXPECT_FALSE(fs::exists(file));
}

// A pipe, a socket or a device where a file is expected: every open of the file
// layer refuses it at once (a pipe is never waited on, a device never read
// without end), nothing is written, and the entry stays what it was.
TEST(CardFiles, PipesSocketsAndDevicesAreNeverWaitedOnOrRead) {
  testsupport::TempDir dir;
  const std::string source = dir.file("source");
  WriteFileBytes(source, "bytes");
  auto opens = [](const std::function<void()>& open) {
    try {
      open();
    } catch (const Exception&) {
      return false;
    }
    return true;
  };
  const struct {
    const char* name;
    std::function<bool(const UnicodeString& path)> refused;
  } uses[] = {
      {"file stream, read", [&](const UnicodeString& p) { return !opens([&] { TFileStream(p, fmOpenRead); }); }},
      {"file stream, read and write",
       [&](const UnicodeString& p) { return !opens([&] { TFileStream(p, fmOpenReadWrite); }); }},
      {"file stream, create", [&](const UnicodeString& p) { return !opens([&] { TFileStream(p, fmCreate); }); }},
      {"memory stream", [&](const UnicodeString& p) { return !opens([&] { TMemoryStream().LoadFromFile(p); }); }},
      {"string list", [&](const UnicodeString& p) { return !opens([&] { TStringList().LoadFromFile(p); }); }},
      {"INI read: the default",
       [](const UnicodeString& p) { return TIniFile(p).ReadString(u"S", u"k", u"d") == u"d"; }},
      {"INI text check", [&](const UnicodeString& p) { return !opens([&] { TIniFile(p).DamagedLine(); }); }},
      {"INI in memory", [&](const UnicodeString& p) { return !opens([&] { TMemIniFile ini(p); }); }},
      {"INI write", [&](const UnicodeString& p) { return !opens([&] { TIniFile(p).WriteString(u"S", u"k", u"v"); }); }},
      {"copy from it", [&](const UnicodeString& p) { return !CopyFile(p, U(dir.file("copy")), false); }},
      {"copy onto it", [&](const UnicodeString& p) { return !CopyFile(U(source), p, false); }},
      {"whole-file write over it", [](const UnicodeString& p) { return !WriteFileAtomically(p, "x", 1); }},
  };
  for (const testsupport::SpecialEntry kind : testsupport::kSpecialEntries) {
    const std::string entry = dir.file("entry");
    std::string why;
    if (!testsupport::MakeSpecialEntry(entry, kind, &why)) {
      std::cout << "[ SKIPPED  ] no " << testsupport::NameOf(kind) << ": " << why << "\n";
      continue;
    }
    const fs::file_type type = fs::symlink_status(entry).type();
    for (const auto& use : uses) {
      SCOPED_TRACE(std::string(testsupport::NameOf(kind)) + ", " + use.name);
      testsupport::HangGuard guard(std::string(use.name) + " of a " + testsupport::NameOf(kind));
      EXPECT_TRUE(use.refused(U(entry)));
      EXPECT_EQ(fs::symlink_status(entry).type(), type);
      EXPECT_FALSE(fs::exists(dir.file("copy")));
    }
    fs::remove(entry);
  }
  EXPECT_EQ(Snapshot(dir.path()).size(), 1u) << "nothing was written";
}

// An INI file holds a few hundred lines: a larger file is none, and reads as
// the default without being read into memory whole.
TEST(CardFiles, AnIniFileLargerThanAnyIsNotRead) {
  testsupport::TempDir dir;
  const std::string file = dir.file("big.ini");
  WriteFileBytes(file, "[S]\r\nk=v\r\n" + std::string(kMostIniBytes, ';'));
  EXPECT_EQ(TIniFile(U(file)).ReadString(u"S", u"k", u"d"), UnicodeString(u"d"));
  EXPECT_THROW(TMemIniFile ini(U(file)), EIniFileException);
  WriteFileBytes(file, "[S]\r\nk=v\r\n" + std::string(kMostIniBytes - 10, ';'));
  EXPECT_EQ(TIniFile(U(file)).ReadString(u"S", u"k", u"d"), UnicodeString(u"v"));
}

}  // namespace
