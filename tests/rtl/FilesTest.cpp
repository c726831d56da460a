#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include <string>
#include <vector>

#include <rtl/SysUtils.h>

#include "support/TestSupport.h"

namespace {

UnicodeString U(const std::string& s) { return UnicodeString::FromUtf8(s); }

std::vector<std::string> Search(const std::string& pattern, int attr) {
  std::vector<std::string> names;
  TSearchRec rec;
  if (FindFirst(U(pattern), attr, rec) == 0) {
    do {
      names.push_back(rec.Name.Utf8());
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  return names;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Files, PathParts) {
  struct Case {
    const char* path;
    const char* filePath;
    const char* fileDir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/app/Icon/view", "/app/Icon/", "/app/Icon", "view", ""},
      {"/data/SAV1_0001.ASF", "/data/", "/data", "SAV1_0001.ASF", ".ASF"},
      {"rel/a.b.c", "rel/", "rel", "a.b.c", ".c"},
      {"/dir.x/file", "/dir.x/", "/dir.x", "file", ""},
      {"/file", "/", "/", "file", ""},
      {"name", "", "", "name", ""},
      {"/app/Icon/", "/app/Icon/", "/app/Icon", "", ""},
      {".rd", "", "", ".rd", ".rd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path).Utf8(), c.filePath);
    EXPECT_EQ(ExtractFileDir(c.path).Utf8(), c.fileDir);
    EXPECT_EQ(ExtractFileName(c.path).Utf8(), c.name);
    EXPECT_EQ(ExtractFileExt(c.path).Utf8(), c.ext);
  }
  EXPECT_EQ(ChangeFileExt("/a/rec.asf", ".avi").Utf8(), "/a/rec.avi");
  EXPECT_EQ(ChangeFileExt("/a.d/rec", ".avi").Utf8(), "/a.d/rec.avi");
  EXPECT_EQ(ChangeFileExt("/a/rec.asf", "").Utf8(), "/a/rec");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a").Utf8(), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/").Utf8(), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//").Utf8(), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/").Utf8(), "/");
  EXPECT_EQ(ExpandFileName("/a/./b/../c/").Utf8(), "/a/c/");
  EXPECT_EQ(ExpandFileName("/../x").Utf8(), "/x");
  EXPECT_EQ(ExpandFileName("x").Utf8(), IncludeTrailingPathDelimiter(GetCurrentDir()).Utf8() + "x");
}

TEST(Files, CreateRenameCopyDelete) {
  testsupport::TempDir dir;
  const std::string deep = dir.file("a/b/c");
  EXPECT_FALSE(DirectoryExists(U(deep)));
  EXPECT_TRUE(ForceDirectories(U(deep + "/")));
  EXPECT_TRUE(DirectoryExists(U(deep)));
  EXPECT_TRUE(ForceDirectories(U(deep)));  // already there
  EXPECT_THROW(ForceDirectories(UnicodeString()), EInOutError);
  EXPECT_FALSE(CreateDir(U(deep)));
  EXPECT_EQ(GetLastOSError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(FileExists(U(deep)));  // a folder is not a file

  const std::string f = dir.file("a/data.txt");
  testsupport::WriteFileBytes(f, "payload");
  EXPECT_TRUE(FileExists(U(f)));
  EXPECT_FALSE(DirectoryExists(U(f)));
  EXPECT_FALSE(RemoveDir(U(dir.file("a"))));
  EXPECT_EQ(GetLastOSError(), ERROR_DIR_NOT_EMPTY);

  // Copy keeps content and time; with failIfExists an existing target stays.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, f.c_str(), old, 0);
  const std::string g = dir.file("a/copy.txt");
  EXPECT_TRUE(CopyFile(U(f), U(g), true));
  EXPECT_EQ(testsupport::ReadFileBytes(g), "payload");
  struct stat sf, sg;
  stat(f.c_str(), &sf);
  stat(g.c_str(), &sg);
  EXPECT_EQ(sg.st_mtime, sf.st_mtime);
  testsupport::WriteFileBytes(g, "other");
  EXPECT_FALSE(CopyFile(U(f), U(g), true));
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(testsupport::ReadFileBytes(g), "other");
  EXPECT_TRUE(CopyFile(U(f), U(g), false));
  EXPECT_EQ(testsupport::ReadFileBytes(g), "payload");
  EXPECT_TRUE(CopyFile(U(f), U(f), false));  // onto itself: nothing lost
  EXPECT_EQ(testsupport::ReadFileBytes(f), "payload");
  EXPECT_FALSE(CopyFile(U(dir.file("missing")), U(g), false));
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_NOT_FOUND);

  // Renaming never replaces an existing file.
  EXPECT_FALSE(RenameFile(U(f), U(g)));
  EXPECT_EQ(GetLastOSError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(testsupport::ReadFileBytes(g), "payload");
  EXPECT_TRUE(RenameFile(U(f), U(dir.file("a/moved.txt"))));
  EXPECT_FALSE(FileExists(U(f)));

  EXPECT_TRUE(DeleteFile(U(g)));
  EXPECT_FALSE(DeleteFile(U(g)));
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFile(U(deep)));
  EXPECT_EQ(GetLastOSError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(RemoveDir(U(deep)));

  TDateTime age;
  ASSERT_TRUE(FileAge(U(dir.file("a/moved.txt")), age));
  time_t stamp = 1000000000;
  tm local;
  localtime_r(&stamp, &local);
  char expected[32];
  strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S", &local);
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", age).Utf8(), expected);
  EXPECT_FALSE(FileAge(U(dir.file("nothing")), age));
  EXPECT_EQ(FileAge(U(dir.file("nothing"))), -1);
  EXPECT_EQ(FileGetAttr(U(dir.file("a"))) & faDirectory, faDirectory);
  EXPECT_EQ(FileGetAttr(U(dir.file("nothing"))), -1);

  std::string cwd = GetCurrentDir().Utf8();
  EXPECT_TRUE(SetCurrentDir(U(dir.path())));
  EXPECT_EQ(GetCurrentDir().Utf8(), dir.path());
  EXPECT_FALSE(SetCurrentDir(U(dir.file("nothing"))));
  EXPECT_EQ(GetLastOSError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(SetCurrentDir(U(cwd)));
}

TEST(Files, FindFirstAndNext) {
  testsupport::TempDir dir;
  mkdir(dir.file("DATA").c_str(), 0777);
  for (const char* n : {"b.asf", "A.ASF", "c.txt", ".hidden.asf", "noext", "SAV1_0001.asf"})
    testsupport::WriteFileBytes(dir.file(std::string("DATA/") + n), n);
  mkdir(dir.file("DATA/sub.asf").c_str(), 0777);
  const std::string data = dir.file("DATA/");

  EXPECT_EQ(Search(data + "*.asf", faAnyFile & ~faDirectory & ~faHidden), (V{"A.ASF", "b.asf", "SAV1_0001.asf"}));
  EXPECT_EQ(Search(data + "*.asf", faAnyFile), (V{".hidden.asf", "A.ASF", "b.asf", "SAV1_0001.asf", "sub.asf"}));
  EXPECT_EQ(Search(data + "*.*", faDirectory),
            (V{".", "..", "A.ASF", "b.asf", "c.txt", "noext", "SAV1_0001.asf", "sub.asf"}));
  EXPECT_EQ(Search(data + "?.asf", 0), (V{"A.ASF", "b.asf"}));
  EXPECT_EQ(Search(data + "SAV?_*.ASF", 0), (V{"SAV1_0001.asf"}));
  EXPECT_EQ(Search(data + "*.", 0), (V{"noext"}));
  EXPECT_EQ(Search(data + "c.txt", 0), (V{"c.txt"}));

  TSearchRec rec;
  ASSERT_EQ(FindFirst(U(data + "c.txt"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr & faArchive, faArchive);
  EXPECT_EQ(rec.Attr & faDirectory, 0);
  EXPECT_NE(rec.Time, 0);
  EXPECT_EQ(FindNext(rec), static_cast<int>(ERROR_NO_MORE_FILES));
  FindClose(rec);
  ASSERT_EQ(FindFirst(U(data + "sub.asf"), faDirectory, rec), 0);
  EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
  EXPECT_EQ(rec.Size, 0);
  EXPECT_EQ(FindFirst(U(data + "*.avi"), faAnyFile, rec), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirst(U(dir.file("nope/*.*")), faAnyFile, rec), static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetLastOSError(), ERROR_PATH_NOT_FOUND);

  // A 5 GiB sparse file reports its 64-bit size.
  const std::string big = data + "big.asf";
  FILE* fp = fopen(big.c_str(), "w");
  ASSERT_TRUE(fp);
  ASSERT_EQ(ftruncate(fileno(fp), 5LL << 30), 0);
  fclose(fp);
  ASSERT_EQ(FindFirst(U(big), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Size, 5LL << 30);
}

// Names are listed by their upper-case spelling, then by their bytes: the
// listing's order against one worked out here, for names alike in their first
// 16 bytes or past them, prefixes of each other, and marks between the
// upper- and lower-case letters.
TEST(Files, ASearchListsNamesByTheirUpperCaseThenByTheirBytes) {
  struct Row {
    const char* what;
    V names;
  };
  const Row rows[] = {
      {"case_only", {"abc", "ABC", "Abc", "aBc", "abC"}},
      {"prefixes", {"REC_", "rec", "RE", "REC_0", "R"}},
      {"sixteen_bytes_and_more",
       {"0123456789abcdef", "0123456789ABCDEF", "0123456789abcdeg", "0123456789abcde", "0123456789abcdef0"}},
      {"alike_past_sixteen_bytes",
       {"REC_20260101_0000b.asf", "rec_20260101_0000A.asf", "REC_20260101_0000a.ASF", "REC_20260101_0000.asf",
        "REC_20260101_000", "REC_20260101_0000_.asf"}},
      {"marks_between_the_cases", {"a_", "AZ", "a[", "A@", "a`", "a~", "a{"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::TempDir dir;
    for (const std::string& n : row.names) testsupport::WriteFileBytes(dir.file(n), n);
    V expected = row.names;
    const auto upper = [](std::string n) {
      for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return n;
    };
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
      return upper(a) != upper(b) ? upper(a) < upper(b) : a < b;
    });
    EXPECT_EQ(Search(dir.file("*.*"), faAnyFile & ~faDirectory), expected);
  }
}

namespace {

// A name's bytes: its text in UTF-8.
std::string Bytes(const char16_t* text) { return UnicodeString(text).Utf8(); }

// The bytes of the files a search finds, in its order: each file holds its
// name's bytes, which rec.Name may not spell (bytes that are no text).
V FoundContents(const std::string& pattern) {
  V found;
  TSearchRec rec;
  if (FindFirst(U(pattern), faAnyFile & ~faDirectory, rec) != 0) return found;
  do {
    char bytes[256];
    const int n = ReadFoundFile(rec, 0, bytes, sizeof bytes);
    found.emplace_back(bytes, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(rec.Name, U(found.back()));
  } while (FindNext(rec) == 0);
  return found;
}

}  // namespace

// Names that are not all ASCII are listed by their UTF-16 code units upper-cased
// as the wildcard match folds them, then by their bytes: kana and kanji,
// full-width letters and digits, accented Latin, Greek and Cyrillic, names alike
// but for case, ASCII and other names alike in their first 16 bytes or fewer,
// characters past the basic plane (their surrogates order them below the
// full-width forms, unlike their code points) and bytes that are no text. Each
// row lists its names in the order the listing must give; the files are made in
// the reverse one.
TEST(Files, ASearchListsOtherNamesByTheirUpperCaseUtf16UnitsThenByTheirBytes) {
  struct Row {
    const char* what;
    V names;  // in listing order
  };
  const Row rows[] = {
      {"kana_and_kanji",
       {"zz", Bytes(u"あ"), Bytes(u"あa"), Bytes(u"あB"), Bytes(u"あい"), Bytes(u"いろは"), Bytes(u"ア"),
        Bytes(u"アイ"), Bytes(u"亜"), Bytes(u"録画"), Bytes(u"録画0001"), Bytes(u"録画_0001")}},
      {"full_width_letters_and_digits",
       {"A", Bytes(u"０１"), Bytes(u"１"), Bytes(u"Ａ"), Bytes(u"ａ"), Bytes(u"ａｂ"), Bytes(u"Ｂ"), Bytes(u"ｚ"),
        Bytes(u"Ｚ１")}},
      {"accented_latin",
       {"eclair", "Eclat", "Ubahn", "Zebra", Bytes(u"Ètre"), Bytes(u"École"), Bytes(u"école"), Bytes(u"Élan"),
        Bytes(u"ÉTÉ"), Bytes(u"été"), Bytes(u"über"), Bytes(u"Ōsaka"), Bytes(u"ōtsu"), Bytes(u"ÿ"), Bytes(u"Ÿa")}},
      {"alike_in_sixteen_bytes_or_fewer",
       {"REC_20260101_0000.asf", "rec_20260101_0000a.asf", "REC_20260101_0000B.asf", Bytes(u"REC_20260101_0000É.asf"),
        Bytes(u"rec_20260101_0000é.asf"), Bytes(u"REC_20260101_0000録.asf"), "REC_2026_", Bytes(u"REC_2026é"),
        Bytes(u"Réc"), Bytes(u"RÉC_1"), Bytes(u"録画_20260101_0000a.asf"), Bytes(u"録画_20260101_0000B.asf")}},
      {"alike_but_for_case",
       {"ABC", "abc", Bytes(u"ÀÉÎ"), Bytes(u"ÀÉî"), Bytes(u"àéî"), Bytes(u"ΑΒΓ"), Bytes(u"αβγ"), Bytes(u"ΑΒΔ"),
        Bytes(u"Жук"), Bytes(u"жук"), Bytes(u"ЖУЛ"), Bytes(u"ＡＢ"), Bytes(u"ａｂ")}},
      {"past_the_basic_plane",
       {Bytes(u"亜"), Bytes(u"\U0001F600"), Bytes(u"\U0001F600a"), Bytes(u"\U0001F600B"), Bytes(u"\U0002000B"),
        Bytes(u"ｚ")}},
      // Each byte that is no UTF-8 reads as U+FFFD: alike, then by their bytes.
      {"bytes_that_are_no_text",
       {Bytes(u"ｚ"), Bytes(u"\uFFFD"), "\xfe", "\xff", std::string("\xff") + "a", Bytes(u"\uFFFDB")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::TempDir dir;
    for (auto n = row.names.rbegin(); n != row.names.rend(); ++n) testsupport::WriteFileBytes(dir.file(*n), *n);
    EXPECT_EQ(FoundContents(dir.file("*.*")), row.names);
  }
}

// A file whose time the system cannot take apart into a local date (a year past
// what it counts) is listed, with a time of 0. The file system of the temporary
// folder may not hold such a time; a memory file system's usually does.
TEST(Files, AFileWhoseTimeHasNoLocalDateIsListedWithATimeOf0) {
  const timespec never[2] = {{1LL << 60, 0}, {1LL << 60, 0}};
  std::string folder;
  testsupport::TempDir dir;
  std::vector<std::string> places{dir.path()};
  char shm[] = "/dev/shm/corvalen-files-XXXXXX";
  const bool inMemory = mkdtemp(shm) != nullptr;
  if (inMemory) places.push_back(shm);
  const auto cleanUp = [&] {
    if (inMemory) std::filesystem::remove_all(shm);
  };
  for (const std::string& place : places) {
    testsupport::WriteFileBytes(place + "/far.asf", "far");
    struct stat st;
    if (utimensat(AT_FDCWD, (place + "/far.asf").c_str(), never, 0) == 0 &&
        stat((place + "/far.asf").c_str(), &st) == 0 && st.st_mtime == never[1].tv_sec) {
      folder = place;
      break;
    }
  }
  if (folder.empty()) {
    cleanUp();
    GTEST_SKIP() << "no file system here holds a time of 2^60 s";
  }
  TSearchRec rec;
  ASSERT_EQ(FindFirst(U(folder + "/far.asf"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, u"far.asf");
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(rec.Time, 0);
  EXPECT_EQ(rec.TimeStamp.Val, 0.0);
  FindClose(rec);
  cleanUp();
}

// A search that does not ask for the times leaves them 0, and gives all else
// as one that does.
TEST(Files, ASearchWithoutTimesGivesAllElse) {
  testsupport::TempDir dir;
  for (const char* n : {"b.asf", "A.ASF", "c.txt"}) testsupport::WriteFileBytes(dir.file(n), n);
  mkdir(dir.file("sub").c_str(), 0777);
  const auto list = [&](bool times) {
    V out;
    TSearchRec rec;
    if (FindFirst(U(dir.file("*.*")), faAnyFile, rec, times) != 0) return out;
    do {
      char bytes[8] = {};
      const int got = ReadFoundFile(rec, 0, bytes, sizeof bytes);
      out.push_back(rec.Name.Utf8() + " " + std::to_string(rec.Attr) + " " + std::to_string(rec.Size) + " " +
                    std::to_string(got) + " " + std::string(bytes, got > 0 ? got : 0) + " " +
                    (rec.Time != 0 && rec.TimeStamp.Val != 0 ? "timed" : "untimed"));
    } while (FindNext(rec) == 0);
    return out;
  };
  const V timed = list(true);
  V untimed = list(false);
  ASSERT_EQ(timed.size(), 6u);  // ".", "..", A.ASF, b.asf, c.txt, sub
  for (std::string& line : untimed) {
    ASSERT_EQ(line.substr(line.size() - 8), " untimed");
    line.replace(line.size() - 8, 8, " timed");
  }
  EXPECT_EQ(untimed, timed);
}

namespace {

// Each entry a search gives: name, the link-related attributes, size, time and
// what a read of 16 bytes of it gives.
std::vector<std::string> Entries(const std::string& pattern) {
  std::vector<std::string> out;
  TSearchRec rec;
  if (FindFirst(U(pattern), faAnyFile, rec) != 0) return out;
  do {
    if (rec.Name == u"." || rec.Name == u"..") continue;
    char bytes[16];
    out.push_back(rec.Name.Utf8() + " " + std::to_string(rec.Attr & (faSymLink | faSysFile | faDirectory | faArchive)) +
                  " " + std::to_string(rec.Size) + " " + std::to_string(rec.Time) + " " +
                  std::to_string(ReadFoundFile(rec, 0, bytes, sizeof bytes)));
  } while (FindNext(rec) == 0);
  return out;
}

}  // namespace

// A link is listed as itself and never followed, by the search or by the read
// of a found entry; the same whether the system batches the calls or not.
TEST(Files, FindListsLinksAsThemselves) {
  testsupport::TempDir dir;
  mkdir(dir.file("DATA").c_str(), 0777);
  mkdir(dir.file("elsewhere").c_str(), 0777);
  testsupport::WriteFileBytes(dir.file("DATA/real.asf"), "real");
  testsupport::WriteFileBytes(dir.file("elsewhere/far.asf"), "far away");
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("DATA/folder").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere/far.asf").c_str(), dir.file("DATA/file.asf").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nothing").c_str(), dir.file("DATA/gone.asf").c_str()), 0);
  const std::string data = dir.file("DATA/");
  struct Row {
    const char* name;
    int attr;  // of faSymLink, faSysFile, faDirectory, faArchive
    int read;  // ReadFoundFile of 16 bytes
  } rows[] = {
      {"file.asf", faSymLink | faSysFile, -1},
      {"folder", faSymLink | faSysFile | faDirectory, -1},
      {"gone.asf", faSymLink | faSysFile, -1},
      {"real.asf", faArchive, 4},
  };
  const std::vector<std::string> entries = Entries(data + "*.*");
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::istringstream fields(entries[i]);
    std::string name;
    int attr = 0, read = 0;
    long long size = 0, time = 0;
    fields >> name >> attr >> size >> time >> read;
    EXPECT_EQ(name, rows[i].name);
    EXPECT_EQ(attr, rows[i].attr) << name;
    EXPECT_EQ(read, rows[i].read) << name;
  }
  // The calls made one by one give the same.
  {
    testsupport::ScopedEnv plain("CORVALEN_NO_IORING", "1");
    EXPECT_EQ(Entries(data + "*.*"), entries);
  }
  // Searches that do not ask for system entries do not see links.
  EXPECT_EQ(Search(data + "*.*", 0), (V{"real.asf"}));
}

// A listed entry whose state cannot be taken is left out, never listed with a
// state it does not have: in a folder that may be read but not searched, and
// removed between the listing and its turn. The same whether the system batches
// the calls or not.
TEST(Files, AListedEntryWhoseStateCannotBeTakenIsLeftOut) {
  testsupport::TempDir dir;
  const std::string data = dir.file("DATA/");
  struct Row {
    const char* name;
    mode_t folderMode;
    bool removeB;             // b.asf removed once the search has given a.asf
    std::vector<V> outcomes;  // allowed lists of names; one by one, the first
  } rows[] = {
      {"not searchable", 0600, false, {V{}}},
      // Batched, the states were taken with the listing: b.asf as it was then.
      {"removed after the listing", 0700, true, {V{"a.asf", "c.asf"}, V{"a.asf", "b.asf", "c.asf"}}},
  };
  for (const bool batched : {true, false}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (batched ? ", batched" : ", one by one"));
      std::filesystem::remove_all(data);
      mkdir(data.c_str(), 0700);
      for (const char* n : {"a.asf", "b.asf", "c.asf"}) testsupport::WriteFileBytes(data + n, n);
      chmod(data.c_str(), r.folderMode);
      V names;
      std::vector<long long> sizes;
      const bool ran = testsupport::RunWithoutPrivileges([&] {
        std::unique_ptr<testsupport::ScopedEnv> plain;
        if (!batched) plain = std::make_unique<testsupport::ScopedEnv>("CORVALEN_NO_IORING", "1");
        TSearchRec rec;
        if (FindFirst(U(data + "*.*"), faAnyFile & ~faDirectory, rec) != 0) return;
        do {
          names.push_back(rec.Name.Utf8());
          sizes.push_back(rec.Size);
          if (r.removeB && names.size() == 1) unlink((data + "b.asf").c_str());
        } while (FindNext(rec) == 0);
      });
      chmod(data.c_str(), 0700);
      ASSERT_TRUE(ran) << "the thread's capabilities could not be dropped";
      if (!batched) {
        EXPECT_EQ(names, r.outcomes.front());
      }
      EXPECT_NE(std::find(r.outcomes.begin(), r.outcomes.end(), names), r.outcomes.end())
          << ::testing::PrintToString(names);
      for (long long size : sizes) EXPECT_EQ(size, 5);
    }
  }
}

namespace {

int OpenDescriptors() {
  int n = 0;
  TSearchRec rec;
  if (FindFirst(U("/proc/self/fd/*"), faAnyFile, rec) == 0) {
    do n += rec.Name != u"." && rec.Name != u"..";
    while (FindNext(rec) == 0);
  }
  return n;
}

}  // namespace

// A found file changed after the search read it (ahead, with the file before
// it) gives its bytes of then or of now, or nothing: never a link's target, and
// a pipe put in its place is not waited on. No search leaves a descriptor open,
// read to its end or given up halfway. Both with batched calls and one by one.
TEST(Files, AFoundFileChangedBeforeItsReadGivesThenOrNowNeverALinksTarget) {
  testsupport::TempDir dir;
  const std::string data = dir.file("DATA/");
  const std::string outside = dir.file("outside.asf");
  const std::string before(16, 'b'), after(16, 'B');
  struct Row {
    const char* name;
    void (*change)(const std::string& file, const std::string& outside);
    std::vector<std::string> outcomes;  // allowed: "then", "now", "none"
  } rows[] = {
      {"rewritten",
       [](const std::string& f, const std::string&) { testsupport::WriteFileBytes(f, std::string(16, 'B')); },
       {"then", "now"}},
      {"removed", [](const std::string& f, const std::string&) { unlink(f.c_str()); }, {"then", "none"}},
      {"replaced by a link",
       [](const std::string& f, const std::string& o) {
         unlink(f.c_str());
         ASSERT_EQ(symlink(o.c_str(), f.c_str()), 0);
       },
       {"then", "none"}},
      {"replaced by a pipe",
       [](const std::string& f, const std::string&) {
         unlink(f.c_str());
         ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
       },
       {"then", "none"}},
  };
  testsupport::WriteFileBytes(outside, std::string(16, 'o'));
  OpenDescriptors();  // the thread's batching ring, made by its first search, stays
  const int descriptors = OpenDescriptors();
  for (const bool batched : {true, false}) {
    std::unique_ptr<testsupport::ScopedEnv> plain;
    if (!batched) plain = std::make_unique<testsupport::ScopedEnv>("CORVALEN_NO_IORING", "1");
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (batched ? ", batched" : ", one by one"));
      std::filesystem::remove_all(data);
      mkdir(data.c_str(), 0777);
      testsupport::WriteFileBytes(data + "a.asf", std::string(16, 'a'));
      testsupport::WriteFileBytes(data + "b.asf", before);
      TSearchRec rec;
      ASSERT_EQ(FindFirst(U(data + "*.asf"), faAnyFile, rec), 0);
      char bytes[16];
      ASSERT_EQ(ReadFoundFile(rec, 0, bytes, sizeof bytes), 16);
      EXPECT_EQ(std::string(bytes, 16), std::string(16, 'a'));
      r.change(data + "b.asf", outside);
      std::string outcome = "none";
      if (FindNext(rec) == 0) {
        EXPECT_EQ(rec.Name, u"b.asf");
        const int got = ReadFoundFile(rec, 0, bytes, sizeof bytes);
        const std::string read = got > 0 ? std::string(bytes, static_cast<size_t>(got)) : "";
        outcome = read == before ? "then" : read == after ? "now" : got <= 0 ? "none" : read;
      }
      FindClose(rec);
      EXPECT_NE(std::find(r.outcomes.begin(), r.outcomes.end(), outcome), r.outcomes.end()) << outcome;
      // Given up halfway, after a read.
      ASSERT_EQ(FindFirst(U(data + "*.asf"), faAnyFile, rec), 0);
      EXPECT_EQ(ReadFoundFile(rec, 0, bytes, sizeof bytes), 16);
      FindClose(rec);
      EXPECT_EQ(OpenDescriptors(), descriptors);
    }
  }
}

// A search whose found files are read, of more files than are read ahead or
// closed together: every entry with its own state and bytes (a file that may
// not be read is listed, its read fails), and no descriptor left open at its
// end, also where the process may open only a few more. Both with batched calls
// and one by one.
TEST(Files, ASearchReadingManyFilesGivesEachItsStateAndBytesAndLeavesNoDescriptor) {
  testsupport::TempDir dir;
  const std::string data = dir.file("DATA/");
  mkdir(data.c_str(), 0700);
  constexpr int kFiles = 150;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.asf", i);
    testsupport::WriteFileBytes(data + name,
                                std::string(static_cast<size_t>(i % 7 + 1), static_cast<char>('a' + i % 26)));
  }
  chmod((data + "f010.asf").c_str(), 0200);  // not to be read
  mkdir((data + "f020.dir").c_str(), 0700);
  struct Row {
    const char* name;
    bool batched;
    int spareDescriptors;  // more the process may open; 0: no limit set
  } rows[] = {
      {"batched", true, 0},
      {"one by one", false, 0},
      {"one by one, few descriptors", false, 6},
  };
  OpenDescriptors();  // the thread's batching ring, made by its first search, stays
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> got;
    int descriptors = 0, after = 0;
    const bool ran = testsupport::RunWithoutPrivileges([&] {
      std::unique_ptr<testsupport::ScopedEnv> plain;
      if (!r.batched) plain = std::make_unique<testsupport::ScopedEnv>("CORVALEN_NO_IORING", "1");
      OpenDescriptors();
      descriptors = OpenDescriptors();
      struct rlimit saved {};
      getrlimit(RLIMIT_NOFILE, &saved);
      if (r.spareDescriptors > 0) {
        struct rlimit few = saved;
        few.rlim_cur = static_cast<rlim_t>(descriptors + r.spareDescriptors);
        setrlimit(RLIMIT_NOFILE, &few);
      }
      TSearchRec rec;
      if (FindFirst(U(data + "*.*"), faAnyFile & ~faHidden, rec) == 0) {
        do {
          if (rec.Name == u"." || rec.Name == u"..") continue;
          char bytes[16];
          const int n = ReadFoundFile(rec, 0, bytes, sizeof bytes);
          got.push_back(rec.Name.Utf8() + " " + std::to_string(rec.Attr & (faDirectory | faArchive)) + " " +
                        std::to_string(rec.Size) + " " + (n < 0 ? "-" : std::string(bytes, static_cast<size_t>(n))));
        } while (FindNext(rec) == 0);
      }
      FindClose(rec);
      setrlimit(RLIMIT_NOFILE, &saved);
      after = OpenDescriptors();
    });
    ASSERT_TRUE(ran) << "the thread's capabilities could not be dropped";
    ASSERT_EQ(got.size(), static_cast<size_t>(kFiles + 1));
    for (int i = 0, k = 0; i < kFiles; ++i, ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.asf", i);
      const std::string bytes(static_cast<size_t>(i % 7 + 1), static_cast<char>('a' + i % 26));
      EXPECT_EQ(got[static_cast<size_t>(k)], std::string(name) + " " + std::to_string(faArchive) + " " +
                                                 std::to_string(bytes.size()) + " " + (i == 10 ? "-" : bytes));
      if (i == 20) {
        EXPECT_EQ(got[static_cast<size_t>(++k)], "f020.dir " + std::to_string(faDirectory) + " 0 -");
      }
    }
    EXPECT_EQ(after, descriptors);
  }
}

TEST(Files, OsErrorCodesAndTexts) {
  struct Case {
    int err;
    DWORD code;
  } cases[] = {{0, ERROR_SUCCESS},
               {ENOENT, ERROR_FILE_NOT_FOUND},
               {ENOTDIR, ERROR_PATH_NOT_FOUND},
               {EACCES, ERROR_ACCESS_DENIED},
               {EPERM, ERROR_ACCESS_DENIED},
               {EBADF, ERROR_INVALID_HANDLE},
               {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
               {ENOMEDIUM, ERROR_NOT_READY},
               {EBUSY, ERROR_SHARING_VIOLATION},
               {ENOSPC, ERROR_DISK_FULL},
               {EEXIST, ERROR_FILE_EXISTS},
               {EINVAL, ERROR_INVALID_PARAMETER},
               {EROFS, ERROR_WRITE_PROTECT},
               {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
               {12345, ERROR_GEN_FAILURE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrnoToOSError(c.err), c.code);
  }
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND).Utf8(), "The system cannot find the file specified.");
  EXPECT_EQ(SysErrorMessage(ERROR_PATH_NOT_FOUND).Utf8(), "The system cannot find the path specified.");
  EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED).Utf8(), "Access is denied.");
  EXPECT_EQ(SysErrorMessage(ERROR_HANDLE_DISK_FULL).Utf8(), "The disk is full.");
  EXPECT_EQ(SysErrorMessage(ERROR_ALREADY_EXISTS).Utf8(), "Cannot create a file when that file already exists.");
  EXPECT_EQ(SysErrorMessage(ERROR_MOD_NOT_FOUND).Utf8(), "The specified module could not be found.");
  EXPECT_EQ(SysErrorMessage(ERROR_INVALID_WINDOW_HANDLE).Utf8(), "Invalid window handle.");
  EXPECT_EQ(SysErrorMessage(99999).Utf8(), "System error code 99999.");

  // The last error belongs to the thread.
  SetLastOSError(ERROR_NOT_READY);
  DWORD other = 1;
  std::thread([&] { other = GetLastOSError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastOSError(), ERROR_NOT_READY);
  try {
    RaiseLastOSError();
    ADD_FAILURE();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_NOT_READY);
    EXPECT_EQ(e.Message.Utf8(), "System Error.  Code: 21.\r\nThe device is not ready.");
  }
}

TEST(Files, DiskSizes) {
  EXPECT_GT(DiskSize(3), 0);  // C: is the root file system
  EXPECT_GE(DiskFree(0), 0);  // the current folder's drive
  EXPECT_EQ(DiskSize(26), -1);
  testsupport::TempDir dir;
  SetDriveRootResolver([&](int drive) { return drive == 5 ? U(dir.path()) : UnicodeString(); });
  EXPECT_GT(DiskSize(5), 0);
  EXPECT_EQ(DiskSize(3), -1);
  SetDriveRootResolver(nullptr);
  EXPECT_GT(DiskSize(3), 0);
}
