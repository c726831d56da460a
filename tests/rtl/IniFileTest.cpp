/*
 * Tests the INI-file classes against files in a temporary folder. TIniFile reads and writes the
 * disk on every call, and TMemIniFile keeps changes in memory until UpdateFile. Each test seeds
 * raw bytes with WriteFileBytes, drives an object, then compares the exact file bytes. That way
 * line order, CR LF endings, encodings and untouched lines are all checked, not just the values
 * read back. FolderNames lists a folder so tests can show that failed or finished writes leave no
 * stray folders or temporary files.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <rtl/IniFiles.h>

#include "RtlTestUtil.h"
#include "support/TestSupport.h"

namespace {

using rtltest::Items;
using rtltest::U;
using rtltest::Utf8;

// Collects every entry of dir except "." and ".." in the order readdir yields them, unsorted; dir
// must exist.
std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> r;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") r.push_back(e->d_name);
  closedir(d);
  return r;
}

using V = std::vector<std::string>;

}  // namespace

// Two objects on one path share no cached text, so each read sees the bytes currently on disk,
// whoever wrote them.
TEST(IniFile, WritesGoThroughToOtherObjects) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  TIniFile a{UnicodeString(path)};
  TIniFile b{UnicodeString(path)};
  EXPECT_EQ(a.ReadString("SYSTEM", "OPENPATH", "default").Utf8(), "default");
  EXPECT_EQ(a.ReadInteger("SYSTEM", "screen", 4), 4);
  EXPECT_TRUE(testsupport::ReadFileBytes(path).empty());  // reading creates nothing

  a.WriteString("SYSTEM", "OPENPATH", "/media/sd");
  // The first write creates the file with the header and key line, each ended with CR LF.
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[SYSTEM]\r\nOPENPATH=/media/sd\r\n");
  // Section and key names match without regard to case, so b finds "OPENPATH" by "openpath".
  EXPECT_EQ(b.ReadString("system", "openpath", "").Utf8(), "/media/sd");
  b.WriteInteger("SYSTEM", "screen", 2);
  EXPECT_EQ(a.ReadInteger("SYSTEM", "SCREEN", 4), 2);
  // A change made to the file by anyone else is seen at once as well.
  testsupport::WriteFileBytes(path, "[SYSTEM]\r\nscreen=4\r\n");
  // The 4 written from outside replaces the 2 that b itself wrote a moment before, so nothing
  // stale from that write is kept.
  EXPECT_EQ(b.ReadInteger("SYSTEM", "screen", 0), 4);
  EXPECT_EQ(a.FileName().Utf8(), path);
  // On the per-key object UpdateFile has nothing pending; the test only needs it to return without
  // throwing.
  a.UpdateFile();
}

// A write under a folder that does not exist must fail with EIniFileException and must not create
// the folder.
TEST(IniFile, WriteErrorsAndNoFolderCreation) {
  testsupport::TempDir dir;
  const std::string path = dir.file("Icon/view");
  TIniFile ini{UnicodeString(path)};
  try {
    ini.WriteString("SYSTEM", "p_m", "");
    // Reached only if the write did not throw.
    ADD_FAILURE();
  } catch (const EIniFileException& e) {
    // The message is the path followed by a fixed suffix.
    EXPECT_EQ(e.Message, UnicodeString(path) + u" に書き込めません");
  }
  struct stat st;
  // stat failing shows the failed write made no Icon folder.
  EXPECT_NE(stat(dir.file("Icon").c_str(), &st), 0);
  // A folder in the file's place.
  mkdir(dir.file("Icon").c_str(), 0777);
  mkdir(path.c_str(), 0777);
  // With a folder at the file's path, writes still throw, but reads fall back to the default
  // instead of throwing.
  EXPECT_THROW(ini.WriteString("SYSTEM", "x", "1"), EIniFileException);
  EXPECT_EQ(ini.ReadString("SYSTEM", "x", "def").Utf8(), "def");
  // Names that cannot be written as one line.
  TIniFile ok{UnicodeString(dir.file("ok.ini"))};
  // A key holding '=', a key starting with ';', and a section name holding a line break are each
  // refused. The check after these writes shows nothing reached the file.
  EXPECT_THROW(ok.WriteString("S", "a=b", "1"), EIniFileException);
  EXPECT_THROW(ok.WriteString("S", ";k", "1"), EIniFileException);
  EXPECT_THROW(ok.WriteString("S\r\n[T]", "k", "1"), EIniFileException);
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.file("ok.ini")).empty());
}

// Values are replaced where they stand; a new key goes after the last key line of
// its section; a new section goes at the end; comments and blank lines stay.
TEST(IniFile, OrderCaseAndComments) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  testsupport::WriteFileBytes(path,
                              "; recorder settings\r\n"
                              "[KELVOR]\r\n"
                              "Speed=60\r\n"
                              "# limit\r\n"
                              "  Rpm = 3000  \r\n"
                              "\r\n"
                              "; next\r\n"
                              "[Other]\n"
                              "x=1");
  TIniFile ini{UnicodeString(path)};
  // "kelvor"/"SPEED" match "[KELVOR]"/"Speed", and the line keeps the file's own spelling "Speed"
  // with only the value changed.
  ini.WriteString("kelvor", "SPEED", "80");
  // Idle goes after the last key line ("  Rpm = 3000  "), ahead of the blank line and the "; next"
  // comment that follow it.
  ini.WriteString("KELVOR", "Idle", "5");
  ini.WriteString("New", "k", "v");
  // "[Other]" ended in LF alone and "x=1" had no line end. After the rewrite both end in CR LF,
  // and y=2 follows x=1.
  ini.WriteString("other", "y", "2");
  EXPECT_EQ(testsupport::ReadFileBytes(path),
            "; recorder settings\r\n"
            "[KELVOR]\r\n"
            "Speed=80\r\n"
            "# limit\r\n"
            "  Rpm = 3000  \r\n"
            "Idle=5\r\n"
            "\r\n"
            "; next\r\n"
            "[Other]\r\n"
            "x=1\r\n"
            "y=2\r\n"
            "[New]\r\n"
            "k=v\r\n");
  // Blanks around key and value are trimmed on read, so "  Rpm = 3000  " gives key Rpm with value
  // 3000.
  EXPECT_EQ(ini.ReadInteger("KELVOR", "rpm", 0), 3000);
  // A line starting with '#' is a comment like ';', so it is never found as a key.
  EXPECT_EQ(ini.ReadString("KELVOR", "# limit", "none").Utf8(), "none");
  TStringList keys;
  // ReadSection lists keys in file order with their spelling in the file, replacing the list's
  // earlier contents.
  ini.ReadSection("kelvor", &keys);
  EXPECT_EQ(Items(keys), (V{"Speed", "Rpm", "Idle"}));
  ini.ReadSections(&keys);
  EXPECT_EQ(Items(keys), (V{"KELVOR", "Other", "New"}));
  // ReadSectionValues gives trimmed name=value pairs, so the padded Rpm line comes back as
  // "Rpm=3000".
  ini.ReadSectionValues("KELVOR", &keys);
  EXPECT_EQ(Items(keys), (V{"Speed=80", "Rpm=3000", "Idle=5"}));
}

TEST(IniFile, TrimmingQuotesLimitsAndDuplicates) {
  testsupport::TempDir dir;
  const std::string path = dir.file("t.ini");
  std::string longValue(3000, 'x');
  testsupport::WriteFileBytes(path,
                              " [ SYSTEM ] \r\n"
                              "\tkey one\t=\t  value with spaces  \r\n"
                              "quoted=\"  kept  \"\r\n"
                              "single='a'\r\n"
                              "half=\"a\r\n"
                              "empty=\r\n"
                              "long=" +
                                  longValue +
                                  "\r\n"
                                  "dup=first\r\n"
                                  "dup=second\r\n"
                                  "[SYSTEM]\r\n"
                                  "later=1\r\n");
  TIniFile ini{UnicodeString(path)};
  // Spaces and tabs are trimmed around the header name, keys and values, and around the key asked
  // for.
  EXPECT_EQ(ini.ReadString("SYSTEM", " key one ", "").Utf8(), "value with spaces");
  // One pair of enclosing double quotes is removed and the blanks inside it are kept.
  EXPECT_EQ(ini.ReadString("SYSTEM", "quoted", "").Utf8(), "  kept  ");
  // Enclosing single quotes are removed too.
  EXPECT_EQ(ini.ReadString("SYSTEM", "single", "").Utf8(), "a");
  // A lone opening quote has no partner, so it stays in the value.
  EXPECT_EQ(ini.ReadString("SYSTEM", "half", "").Utf8(), "\"a");
  // A present but empty value wins over the default.
  EXPECT_EQ(ini.ReadString("SYSTEM", "empty", "def").Utf8(), "");  // present but empty
  // Values are cut at 2047 characters: the 3000-character value comes back at exactly that length.
  EXPECT_EQ(ini.ReadString("SYSTEM", "long", "").Length(), 2047);
  // With a key repeated in a section, the first line wins.
  EXPECT_EQ(ini.ReadString("SYSTEM", "dup", "").Utf8(), "first");
  EXPECT_EQ(ini.ReadString("SYSTEM", "later", "none").Utf8(), "none");  // only the first section counts
  ini.WriteString("SYSTEM", "new", "  padded  ");
  // Padding given to a write does not survive a read; only quotes would keep it.
  EXPECT_EQ(ini.ReadString("SYSTEM", "new", "").Utf8(), "padded");
  // A line break would start a line of its own: the value ends there.
  ini.WriteString("SYSTEM", "path", "a\r\n[SYSTEM]\r\np_k=");
  // Only "a" comes back, and p_k does not exist. The embedded "[SYSTEM]" and "p_k=" never became
  // lines of their own.
  EXPECT_EQ(ini.ReadString("SYSTEM", "path", "").Utf8(), "a");
  EXPECT_FALSE(ini.ValueExists("SYSTEM", "p_k"));
}

TEST(IniFile, TypedValues) {
  testsupport::TempDir dir;
  const std::string path = dir.file("v.ini");
  testsupport::WriteFileBytes(path,
                              "[S]\r\n"
                              "dec=12\r\nneg=-3\r\nhex=0x1F\r\ndollar=$10\r\nempty=\r\nword=abc\r\n"
                              "tail=12abc\r\nbare0x=0x\r\nbig=4294967296\r\n"
                              "f=12.5\r\nfbad=1,5\r\nb0=0\r\nb2=2\r\nwhen=2024/04/03 09:05:07\r\n");
  TIniFile ini{UnicodeString(path)};
  struct IntCase {
    const char* key;
    int value;
  } ints[] = {{"dec", 12},  {"neg", -3},  {"hex", 31},    {"dollar", 16}, {"empty", 99},
              {"word", 99}, {"tail", 99}, {"bare0x", 99}, {"big", 99},    {"missing", 99}};
  // Each key is read with default 99. "12", "-3", "0x1F" (31) and "$10" (16) parse. An empty
  // value, "abc", "12abc", a bare "0x", 4294967296 (beyond int range) and a missing key all give
  // the default.
  for (const auto& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.value);
  }
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 0), 12.5);
  // "1,5" uses a comma as the decimal mark, which the float reader does not accept, so the default
  // comes back.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "fbad", 100.0), 100.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "missing", 100.0), 100.0);
  // ReadBool gives false for "0" and true for another integer such as "2". For "word", which is no
  // integer, the assertion matches the default.
  EXPECT_FALSE(ini.ReadBool("S", "b0", true));
  EXPECT_TRUE(ini.ReadBool("S", "b2", false));
  EXPECT_TRUE(ini.ReadBool("S", "word", true));
  // Text in "yyyy/mm/dd hh:nn:ss" form parses, and formatting the result the same way gives the
  // original text back.
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", ini.ReadDateTime("S", "when", 0)).Utf8(), "2024/04/03 09:05:07");
  // Unparsable text gives the default date, compared through its Val number.
  EXPECT_EQ(ini.ReadDateTime("S", "word", 1.5).Val, 1.5);

  ini.WriteInteger("S", "w", -42);
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "u", false);
  // The float must be written with enough digits that 3.14159265358979 comes back as that exact
  // text.
  ini.WriteFloat("S", "pi", 3.14159265358979);
  EXPECT_EQ(ini.ReadString("S", "w", "").Utf8(), "-42");
  // Booleans are stored as "1" and "0".
  EXPECT_EQ(ini.ReadString("S", "t", "").Utf8(), "1");
  EXPECT_EQ(ini.ReadString("S", "u", "").Utf8(), "0");
  EXPECT_EQ(ini.ReadString("S", "pi", "").Utf8(), "3.14159265358979");
}

TEST(IniFile, BinaryValues) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  TIniFile ini{UnicodeString(path)};
  TMemoryStream out;
  const uint8_t bytes[] = {0x00, 0xAB, 0x10, 0xFF};
  out.WriteBuffer(bytes, 4);
  // WriteBinaryStream writes from the current position to the end and then puts the position back.
  // Here that is bytes 1 to 3, written as upper-case hex "AB10FF".
  out.SetPosition(1);  // from the position to the end
  ini.WriteBinaryStream("SYSTEM", "p_m", out);
  EXPECT_EQ(out.Position(), 1);
  EXPECT_EQ(ini.ReadString("SYSTEM", "p_m", "").Utf8(), "AB10FF");
  TMemoryStream none;
  // The pointer overload with an empty stream writes an empty value, still as a "p_k=" line.
  ini.WriteBinaryStream("SYSTEM", "p_k", &none);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[SYSTEM]\r\np_m=AB10FF\r\np_k=\r\n");

  // Each case writes text, then reads it as bytes, two hex digits per byte.
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"00AB10", {0x00, 0xAB, 0x10}},
      {"0a0Bff", {0x0A, 0x0B, 0xFF}},         // either case
      {"ABC", {0xAB}},                        // odd count: the last digit is ignored
      {"0102zz0405", {0x01, 0x02, 0, 0, 0}},  // stops at the bad pair, the rest zero
      {"0G", {0x00}},
      {"1", {}},
      {"", {}},
      {"4875767245787973", {'H', 'u', 'v', 'r', 'E', 'x', 'y', 's'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteString("B", "v", c.text);
    TMemoryStream m;
    // The stream already holds two bytes with its position at 2. Read bytes are written from there
    // on, and the position returns to 2, so the size becomes 2 plus the count.
    m.WriteBuffer("xy", 2);  // read bytes go at the position; the position stays
    int n = ini.ReadBinaryStream("B", "v", m);
    EXPECT_EQ(n, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(m.Position(), 2);
    EXPECT_EQ(m.Size(), 2 + static_cast<long long>(c.bytes.size()));
    std::vector<uint8_t> got(static_cast<const uint8_t*>(m.Memory()) + 2,
                             static_cast<const uint8_t*>(m.Memory()) + m.Size());
    EXPECT_EQ(got, c.bytes);
  }
  TMemoryStream m;
  // A missing key reads as zero bytes and writes nothing into the stream.
  EXPECT_EQ(ini.ReadBinaryStream("B", "missing", &m), 0);
  EXPECT_EQ(m.Size(), 0);
  // Another kind of stream moves past the bytes.
  ini.WriteString("B", "v", "414243");
  {
    // The inner scope closes the file stream, so its three bytes are on disk before the file is
    // read back below.
    TFileStream f(UnicodeString(dir.file("bin")), fmCreate);
    EXPECT_EQ(ini.ReadBinaryStream("B", "v", f), 3);
    EXPECT_EQ(f.Position(), 3);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("bin")), "ABC");
}

TEST(IniFile, SectionsKeysAndErasing) {
  testsupport::TempDir dir;
  const std::string path = dir.file("e.ini");
  testsupport::WriteFileBytes(path, "[A]\r\nk=1\r\n; c\r\n[Empty]\r\n; only a comment\r\n[B]\r\nm=2\r\nn=3\r\n");
  TIniFile ini{UnicodeString(path)};
  // SectionExists matches "a" to "[A]" regardless of case.
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // a section without keys counts as absent
  EXPECT_FALSE(ini.SectionExists("Z"));
  EXPECT_TRUE(ini.ValueExists("B", "N"));
  EXPECT_FALSE(ini.ValueExists("B", "k"));
  // DeleteKey removes only the matching key line. A missing key or a missing section leaves the
  // file unchanged.
  ini.DeleteKey("b", "M");
  ini.DeleteKey("b", "missing");
  ini.DeleteKey("nosection", "m");
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[A]\r\nk=1\r\n; c\r\n[Empty]\r\n; only a comment\r\n[B]\r\nn=3\r\n");
  // EraseSection drops the header and every line up to the next header, including the "; c"
  // comment. Erasing a missing section changes nothing.
  ini.EraseSection("a");
  ini.EraseSection("missing");
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[Empty]\r\n; only a comment\r\n[B]\r\nn=3\r\n");
  TStringList list;
  list.Add("stale");
  // ReadSection on a missing section still empties the list, so "stale" is gone.
  ini.ReadSection("missing", &list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(IniFile, SystemCodePageAndEncodings) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  TIniFile ini{UnicodeString(path)};
  ini.WriteString("SYSTEM", "SETEN1", U(u"接点１"));
  // By default values are stored in the system code page: the bytes equal what AnsiString makes of
  // the text.
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[SYSTEM]\r\nSETEN1=" + AnsiString(U(u"接点１")).str() + "\r\n");
  EXPECT_EQ(ini.ReadString("SYSTEM", "SETEN1", "").Utf8(), Utf8(u"接点１"));
  // Japanese section and key names, matched without regard to case of Latin letters.
  ini.WriteString(U(u"設定"), U(u"Ａkey"), "1");
  // The full-width Latin letter in the key matches across case too, while the Japanese characters
  // match as written.
  EXPECT_EQ(ini.ReadString(U(u"設定"), U(u"ａKEY"), "").Utf8(), "1");

  // A UTF-16 file stays UTF-16.
  const std::string wide = dir.file("wide.ini");
  // The UTF-16 byte-order mark FF FE is put in front of the encoded text by hand to make a UTF-16
  // file.
  TBytes w = TEncoding::Unicode->GetBytes(U(u"[S]\r\nk=値\r\n"));
  testsupport::WriteFileBytes(wide, "\xFF\xFE" + std::string(w.begin(), w.end()));
  TIniFile wideIni{UnicodeString(wide)};
  EXPECT_EQ(wideIni.ReadString("S", "k", "").Utf8(), Utf8(u"値"));
  wideIni.WriteString("S", "j", "2");
  std::string bytes = testsupport::ReadFileBytes(wide);
  ASSERT_GE(bytes.size(), 2u);
  // After a write the file still starts with FF FE and stays UTF-16, with j=2 appended in that
  // encoding.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(TEncoding::Unicode->GetString(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2).Utf8(),
            Utf8(u"[S]\r\nk=値\r\nj=2\r\n"));
}

// A file opened to keep every character: text CP932 cannot hold turns the whole
// file into UTF-8 with a byte-order mark and reads back exactly; text CP932
// holds leaves the bytes as the platform writes them. Without the rule such
// characters become '?', as on the platform.
TEST(IniFile, KeepingEveryCharacter) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  // The starting file is a comment, a header and a key, all as CP932 bytes made by AnsiString.
  const std::string cp932 =
      "; " + AnsiString(U(u"設定")).str() + "\r\n[SYSTEM]\r\nSETEN1=" + AnsiString(U(u"接点１")).str() + "\r\n";
  struct Row {
    const char* name;
    const char16_t* value;
    bool utf8;
  } rows[] = {
      {"CP932 text", u"/media/カード～", false},
      {"accented letter", u"/media/café", true},
      {"emoji", u"/media/📷", true},
      {"wave dash", u"波〜線", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts again from the same CP932 bytes.
    testsupport::WriteFileBytes(path, cp932);
    // The temporary object with KeepEveryCharacter does its one write and is gone at the end of
    // the statement.
    TIniFile(UnicodeString(path), TIniTextRule::KeepEveryCharacter).WriteString("SYSTEM", "OPENPATH", row.value);
    const std::string bytes = testsupport::ReadFileBytes(path);
    if (row.utf8) {
      // On conversion every line, old or new, is re-encoded as UTF-8 behind EF BB BF, not only the
      // line written.
      EXPECT_EQ(bytes, "\xEF\xBB\xBF; " + Utf8(u"設定") + "\r\n[SYSTEM]\r\nSETEN1=" + Utf8(u"接点１") +
                           "\r\nOPENPATH=" + UnicodeString(row.value).Utf8() + "\r\n");
    } else {
      EXPECT_EQ(bytes, cp932 + "OPENPATH=" + AnsiString(UnicodeString(row.value)).str() + "\r\n");
    }
    // An object with the default rule reads both the UTF-8 and the CP932 forms back exactly.
    TIniFile ini{UnicodeString(path)};
    EXPECT_EQ(ini.ReadString("SYSTEM", "OPENPATH", ""), UnicodeString(row.value));
    EXPECT_EQ(ini.ReadString("SYSTEM", "SETEN1", ""), U(u"接点１"));
    // A value replaced in place is kept the same way; later writes keep UTF-8.
    TIniFile(UnicodeString(path), TIniTextRule::KeepEveryCharacter).WriteString("SYSTEM", "SETEN1", row.value);
    // This default-rule write must not bring the UTF-8 file back to CP932 and lose characters; the
    // two reads after it check that.
    ini.WriteString("SYSTEM", "screen", "4");
    EXPECT_EQ(ini.ReadString("SYSTEM", "SETEN1", ""), UnicodeString(row.value));
    EXPECT_EQ(ini.ReadString("SYSTEM", "OPENPATH", ""), UnicodeString(row.value));
  }
  testsupport::WriteFileBytes(path, cp932);
  TIniFile(UnicodeString(path)).WriteString("SYSTEM", "OPENPATH", u"/media/café📷");
  EXPECT_EQ(testsupport::ReadFileBytes(path), cp932 + "OPENPATH=/media/caf??\r\n");
}

// Whether a file's text is one the engine writes or a person would edit.
TEST(IniFile, DamagedLine) {
  using namespace std::string_literals;
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  struct Row {
    const char* name;
    std::string bytes;  // "<none>": no file
    int line;
  } rows[] = {
      {"missing file", "<none>", 0},
      {"as the engine writes it", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", 0},
      {"edited: blanks, comments, LF ends, no last line end", "\n; c\n[A] \n k = 1\n\n# end", 0},
      {"UTF-16",
       "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0"
       "1\0"s,
       0},
      {"empty file", "", -1},
      {"comments only", "; c\r\n\r\n", -1},
      {"key before the first header", "k=1\r\n[A]\r\n", 1},
      {"cut header", "[A]\r\nk=1\r\n[B", 3},
      {"header without a name", "[]\r\nk=1\r\n", 1},
      {"line that is no key", "[A]\r\nk=1\r\nk2\r\n", 3},
      {"NUL in a line", "[A]\r\nk=\0\r\n"s, 2},
      {"NUL in UTF-16", "\xFF\xFE[\0A\0]\0\r\0\n\0\0\0"s, 2},
      {"section twice, other case", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n", 4},
      {"key twice in a section", "[A]\r\nk=1\r\nj=2\r\n K =3\r\n", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove(path.c_str());
    if (row.bytes != "<none>") testsupport::WriteFileBytes(path, row.bytes);
    EXPECT_EQ(TIniFile(UnicodeString(path)).DamagedLine(), row.line);
  }
  std::remove(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // A folder at the path throws instead of giving a line number.
  EXPECT_THROW(TIniFile(UnicodeString(path)).DamagedLine(), EIniFileException);
}

// Whether the value a read gives stands on the file's last line without a
// line end after it.
TEST(IniFile, ValueUnended) {
  using namespace std::string_literals;
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  // True only when the value found is on the last line with neither CR nor LF after it. Blanks
  // after the value still count as unended, and a trailing blank line does not.
  struct Row {
    const char* name;
    std::string bytes;  // "<none>": no file
    bool unended;
  } rows[] = {
      {"missing file", "<none>", false},
      {"CR LF after the value", "[A]\r\nk=12\r\n", false},
      {"LF after the value", "[A]\nk=12\n", false},
      {"CR after the value", "[A]\r\nk=12\r", false},
      {"no line end after the value", "[A]\r\nk=12", true},
      {"an empty value without a line end", "[A]\r\nk=", true},
      {"blanks after the value, no line end", "[A]\r\nk = 12  ", true},
      {"another line last", "[A]\r\nk=12\r\nj=3", false},
      {"a blank last line", "[A]\r\nk=12\r\n  ", false},
      {"missing key, other value last", "[A]\r\nj=3", false},
      {"the key last in a second section of that name", "[A]\r\nj=3\r\n[B]\r\n[A]\r\nk=12", false},
      {"UTF-8, no line end", "\xEF\xBB\xBF[A]\r\nk=12", true},
      {"UTF-16, no line end", "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0001\0"s, true},
      {"UTF-16, CR LF", "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0"s, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove(path.c_str());
    if (row.bytes != "<none>") testsupport::WriteFileBytes(path, row.bytes);
    // The lookup uses "a" and "K" to show that case is ignored here too.
    EXPECT_EQ(TIniFile(UnicodeString(path)).ValueUnended("a", "K"), row.unended);
  }
  // A write ends every line, the changed last one too.
  for (const char* section : {"B", "A"}) {
    testsupport::WriteFileBytes(path, "[A]\r\nk=12");
    // Whether the write goes to another section or replaces k itself, the rewrite ends the last
    // line with CR LF.
    TIniFile(UnicodeString(path)).WriteString(section, "k", "3");
    EXPECT_FALSE(TIniFile(UnicodeString(path)).ValueUnended("A", "k")) << section;
  }
  std::remove(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // A folder at the path throws rather than giving false.
  EXPECT_THROW(TIniFile(UnicodeString(path)).ValueUnended("A", "k"), EIniFileException);
}

TEST(IniFile, UntouchedLinesKeepTheirBytes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  // 0x81 0x20 does not decode as CP932; the lines holding it must survive writes.
  testsupport::WriteFileBytes(path,
                              "[A]\r\nk\x81\x20=old\r\nnote=\x81\x20"
                              "bad\r\n[\x81\x20sec]\r\nz=1\r\n");
  TIniFile ini{UnicodeString(path)};
  // These writes must leave the "note" line and the "[\x81\x20sec]" header byte for byte as they
  // were.
  ini.WriteString("A", "j", "1");
  // The key is named by its decoded text, "k", U+FFFD, space. The line it matches is rewritten, so
  // only that line's bytes change.
  ini.WriteString("A", UnicodeString(u"k\uFFFD "), "new");
  TStringList sections;
  ini.ReadSections(&sections);
  ASSERT_EQ(sections.Count(), 2);
  // The section name comes from ReadSections in its decoded form, yet it must still find the raw
  // header so y=2 goes under it.
  ini.WriteString(sections.Strings(1), "y", "2");
  EXPECT_EQ(testsupport::ReadFileBytes(path),
            "[A]\r\nk\x81=new\r\nnote=\x81\x20"
            "bad\r\nj=1\r\n[\x81\x20sec]\r\nz=1\r\ny=2\r\n");
  EXPECT_EQ(ini.ReadString(sections.Strings(1), "y", "").Utf8(), "2");
}

TEST(IniFile, WritesReplaceTheFileWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  testsupport::WriteFileBytes(path, "[SYSTEM]\r\nscreen=4\r\n");
  chmod(path.c_str(), 0640);
  // This descriptor holds the file as it was. If writes replaced the file rather than rewriting
  // it, the old file's link count drops to 0.
  int old = open(path.c_str(), O_RDONLY);  // the file as it was
  ASSERT_GE(old, 0);
  TIniFile ini{UnicodeString(path)};
  for (int i = 0; i < 20; ++i) ini.WriteInteger("SYSTEM", "screen", i);
  struct stat after, held;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The replacement keeps the old file's permission bits, 0640.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  ASSERT_EQ(fstat(old, &held), 0);
  EXPECT_EQ(held.st_nlink, 0u);  // replaced by a new file, never rewritten in place
  close(old);
  EXPECT_EQ(FolderNames(dir.path()), V{"view"});  // no temporary files left
  // A link to the settings file stays a link; the file it names changes.
  ASSERT_EQ(symlink(path.c_str(), dir.file("link").c_str()), 0);
  // Writes through a symbolic link change the file it names, and the link itself stays a link, as
  // lstat shows.
  TIniFile viaLink{UnicodeString(dir.file("link"))};
  viaLink.WriteString("SYSTEM", "screen", "2");
  struct stat lst;
  ASSERT_EQ(lstat(dir.file("link").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(ini.ReadInteger("SYSTEM", "screen", 0), 2);
  // Writing the value a key already has leaves the file alone.
  old = open(path.c_str(), O_RDONLY);
  // The value is already 2, so the file is not replaced and the held descriptor still has one
  // link.
  ini.WriteString("SYSTEM", "screen", "2");
  ASSERT_EQ(fstat(old, &held), 0);
  EXPECT_EQ(held.st_nlink, 1u);
  close(old);
}

TEST(IniFile, EveryChangeIsSeenAlsoWithinOneTickOfTheFileClock) {
  testsupport::TempDir dir;
  const std::string path = dir.file("view");
  TIniFile ini{UnicodeString(path)};
  // Rewrites in place with the same size, faster than file times advance: only
  // the bytes tell these versions apart.
  for (int i = 0; i < 50; ++i) {
    char line[32];
    // "%04d" gives every version the same length, so only the content differs between rewrites.
    std::snprintf(line, sizeof line, "[SYSTEM]\r\nscreen=%04d\r\n", i);
    testsupport::WriteFileBytes(path, line);
    ASSERT_EQ(ini.ReadInteger("SYSTEM", "screen", -1), i);
    // Reading a second time with no change between must give the same value.
    ASSERT_EQ(ini.ReadInteger("SYSTEM", "screen", -1), i);
  }
  // A file that turns unreadable (a folder in its place) gives defaults, and
  // its old text is not used.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // With a folder in the file's place the read gives -1, not the last good value, and a write
  // throws.
  EXPECT_EQ(ini.ReadInteger("SYSTEM", "screen", -1), -1);
  EXPECT_THROW(ini.WriteInteger("SYSTEM", "screen", 1), EIniFileException);
}

// The in-memory file follows the same rules as the file written key by key:
// the same changes give the same bytes, written only by UpdateFile.
TEST(MemIniFile, SameRulesAsTheFileWrittenKeyByKey) {
  testsupport::TempDir dir;
  const std::string start =
      "; written by the recorder\r\n[OTHER]\r\nx=1\r\n[kelvor]\r\n Z_KEY = 3 \r\nCAM_MODE=1\r\n\r\n[LAST]\r\ny=2\r\n";
  const std::string a = dir.file("a.ini"), b = dir.file("b.ini");
  testsupport::WriteFileBytes(a, start);
  testsupport::WriteFileBytes(b, start);
  TIniFile perKey{UnicodeString(a)};
  TMemIniFile whole{UnicodeString(b)};
  // The same calls run on both objects through the base class, so any difference lies in how each
  // stores them.
  for (TCustomIniFile* ini : {static_cast<TCustomIniFile*>(&perKey), static_cast<TCustomIniFile*>(&whole)}) {
    ini->WriteInteger("KELVOR", "VIDEO_QSEL", 2);
    ini->WriteInteger("KELVOR", "cam_mode", 0);
    ini->WriteString("KELVOR", "ID2", "KX4711ZQ");
    ini->WriteString("NEW", "k", "v");
    ini->DeleteKey("OTHER", "x");
    ini->EraseSection("LAST");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(b), start);  // nothing written yet
  // Reads from the memory object see its pending changes, with names matched regardless of case.
  EXPECT_EQ(whole.ReadInteger("kelvor", "VIDEO_QSEL", -1), 2);
  EXPECT_EQ(whole.ReadInteger("KELVOR", "Z_KEY", -1), 3);
  whole.UpdateFile();
  EXPECT_EQ(testsupport::ReadFileBytes(b), testsupport::ReadFileBytes(a));
  // Deleting x leaves an empty "[OTHER]". CAM_MODE is changed in place, and the new keys follow
  // the last key line ahead of the blank line. "[LAST]" and y=2 are gone, and "[NEW]" is appended.
  EXPECT_EQ(testsupport::ReadFileBytes(b),
            "; written by the recorder\r\n[OTHER]\r\n[kelvor]\r\n Z_KEY = 3 \r\nCAM_MODE=0\r\nVIDEO_QSEL=2\r\n"
            "ID2=KX4711ZQ\r\n\r\n[NEW]\r\nk=v\r\n");
}

TEST(MemIniFile, WholeOrNothing) {
  testsupport::TempDir dir;
  // A missing file reads empty and is created by UpdateFile.
  const std::string fresh = dir.file("setup.ini");
  TMemIniFile ini{UnicodeString(fresh)};
  ini.WriteInteger("KELVOR", "VIDEO_QSEL", 0);
  ini.WriteInteger("KELVOR", "CAM_MODE", 0);
  // UpdateFile creates the missing file, keeping sections and keys in the order they were written.
  ini.UpdateFile();
  EXPECT_EQ(testsupport::ReadFileBytes(fresh), "[KELVOR]\r\nVIDEO_QSEL=0\r\nCAM_MODE=0\r\n");
  // A file that cannot be read is never overwritten from an empty copy.
  const std::string folder = dir.file("folder.ini");
  mkdir(folder.c_str(), 0755);
  // The constructor throws when the path is a folder, so there is no empty copy that UpdateFile
  // could later write over it.
  EXPECT_THROW(TMemIniFile{UnicodeString(folder)}, EIniFileException);
  // A folder that is gone: the whole write fails and says so.
  TMemIniFile gone{UnicodeString(dir.file("gone/setup.ini"))};
  gone.WriteInteger("KELVOR", "VIDEO_QSEL", 1);
  try {
    // Changes are kept in memory and only UpdateFile touches the disk, so the failure shows up
    // here with the same message form as TIniFile.
    gone.UpdateFile();
    ADD_FAILURE();
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message, UnicodeString(dir.file("gone/setup.ini")) + u" に書き込めません");
  }
  // Only two entries remain: the failed write made no "gone" folder and left no temporary file.
  EXPECT_EQ(FolderNames(dir.path()), (V{"folder.ini", "setup.ini"}));
}
