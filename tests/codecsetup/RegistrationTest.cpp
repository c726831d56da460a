// The registration program: the choice between the quick and the full path, the
// data decoder's install and its up-to-date check, the quick path's amendments of
// another installation, and the failures it reports.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CodecInstall.h"
#include "codecsetup/CodecSetup.h"
#include "codecsetup/FfdshowRegistry.h"

namespace {

namespace fs = std::filesystem;
using codectest::CodecInstall;
using codectest::DumpRegistry;
using codectest::RegisteredLibrary;
using codectest::SetDword;
using codectest::SetText;

// Leading backslashes make TRegistry open these keys from the root.
const char16_t* const kVideo = u"\\SOFTWARE\\GNU\\ffdshow";
const char16_t* const kAudio = u"\\SOFTWARE\\GNU\\ffdshow_audio";
// Dump paths that end in '|', so appending a value name gives the exact key a Dump lookup uses.
const std::string kHklmVideo = "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU\\ffdshow|";
const std::string kHkcuVideo = "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow|";
const std::string kHkcuAudio = "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_audio|";
// Registering the build's own ffdshow.ax from here stands for another installation at a path other
// than the test's base folder.
const std::string kOtherInstallation = CORVALEN_LIB_DIR;

// "(missing)" cannot clash with a real entry, because every formatted value starts with its type.
std::string Value(const codectest::Dump& dump, const std::string& path) {
  auto it = dump.find(path);
  return it == dump.end() ? "(missing)" : it->second;
}

// A new inode after a run shows the file was written anew rather than left alone. The mtime shows
// whether the source's time was carried over.
struct FileState {
  ino_t inode = 0;
  timespec mtime{};
};
FileState StateOf(const std::string& path) {
  struct stat st {};
  // A file that cannot be stat'ed yields inode 0, which the tests read as "not there".
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim};
}
// Seconds and nanoseconds must both match, so a copy that took the current time fails.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void SetModificationTime(const std::string& path, int secondsFromNow) {
  // Shifts the file's time relative to now, so -3600 puts it an hour in the past.
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

// Which path a run takes, by what another installation left: its four keys, its
// revision and its registered video decoder.
struct PathRow {
  const char* name;
  bool hklmVideo, hklmAudio, hkcuVideo, hkcuAudio, registered;
  int revision;  // -1: none stored
  bool quick;
};
// Only the two rows with all four keys, a registered video decoder and a revision other than the
// 2528 of OurOwnEarlierConfiguration expect the quick path. Dropping any single key or the
// registration switches to the full path.
const PathRow kPathRows[] = {
    {"NothingInstalled", false, false, false, false, false, -1, false},
    {"AnotherInstallation", true, true, true, true, true, 2000, true},
    {"AnotherInstallationWithoutRevision", true, true, true, true, true, -1, true},
    {"OurOwnEarlierConfiguration", true, true, true, true, true, 2528, false},
    {"MachineVideoKeyMissing", false, true, true, true, true, 2000, false},
    {"MachineAudioKeyMissing", true, false, true, true, true, 2000, false},
    {"UserVideoKeyMissing", true, true, false, true, true, 2000, false},
    {"UserAudioKeyMissing", true, true, true, false, true, 2000, false},
    {"VideoDecoderNotRegistered", true, true, true, true, false, 2000, false},
};

class PathChoice : public ::testing::TestWithParam<PathRow> {};

TEST_P(PathChoice, TakesItsPathAndASecondRunChangesNothing) {
  const PathRow& row = GetParam();
  CodecInstall install;
  // pth is seeded only together with the machine video key, and its value is what vormelix must
  // hold after a quick run.
  if (row.hklmVideo) SetText(HKEY_LOCAL_MACHINE, kVideo, u"pth", u"/opt/other/ffdshow");
  if (row.hklmVideo && row.revision >= 0) SetDword(HKEY_LOCAL_MACHINE, kVideo, u"revision", row.revision);
  if (row.hklmAudio) codectest::MakeKey(HKEY_LOCAL_MACHINE, kAudio);
  if (row.hkcuVideo) codectest::MakeKey(HKEY_CURRENT_USER, kVideo);
  if (row.hkcuAudio) codectest::MakeKey(HKEY_CURRENT_USER, kAudio);
  if (row.registered) {
    // Registers the other installation's library, so the run must replace that registration with
    // its own.
    ASSERT_EQ(codectest::Regsvr32("/s " + kOtherInstallation + "/ffdshow.ax"), 0);
  }

  const CodecInstall::Result run = install.Run("Quenmoor");
  EXPECT_EQ(run.status, 0) << run.log;
  const codectest::Dump after = DumpRegistry();
  // Either way our own ffdshow is registered, and the data decoder installed.
  EXPECT_EQ(RegisteredLibrary(codectest::VideoDecoder), install.ffdshowLibrary());
  EXPECT_EQ(RegisteredLibrary(codectest::DataDecoder), install.installedDataDecoder());
  // The quick path keeps the other revision, writes no builddate, keeps the old pth in vormelix
  // and adds Quenmoor.exe to the whitelist. The full path writes its own revision and builddate
  // and neither of the other two.
  if (row.quick) {
    EXPECT_EQ(Value(after, kHklmVideo + "revision"),
              row.revision < 0 ? "(missing)" : "REG_DWORD " + std::to_string(row.revision));
    EXPECT_EQ(Value(after, kHklmVideo + "builddate"), "(missing)");
    EXPECT_EQ(Value(after, kHklmVideo + "vormelix"), "REG_SZ /opt/other/ffdshow");
    EXPECT_EQ(Value(after, kHkcuVideo + "whitelist"), "REG_SZ Quenmoor.exe;");
  } else {
    EXPECT_EQ(Value(after, kHklmVideo + "revision"), "REG_DWORD 2528");
    EXPECT_EQ(Value(after, kHklmVideo + "builddate"), "REG_DWORD 20081219");
    EXPECT_EQ(Value(after, kHklmVideo + "vormelix"), "(missing)");
    EXPECT_EQ(Value(after, kHkcuVideo + "whitelist"), "(missing)");
  }
  // On both paths, pth ends up naming this installation's ffdshow folder.
  EXPECT_EQ(Value(after, kHklmVideo + "pth"), "REG_SZ " + install.ffdshowFolder());

  const CodecInstall::Result again = install.Run("Quenmoor");
  EXPECT_EQ(again.status, 0) << again.log;
  // The second run must leave the registry exactly as the first one left it.
  EXPECT_EQ(DumpRegistry(), after);
}

// Each row's name becomes the test name, so names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Registration, PathChoice, ::testing::ValuesIn(kPathRows),
                         [](const ::testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

TEST(Registration, QuickPathAmendsTheOtherInstallationKeepingEntriesAndTypes) {
  CodecInstall install;
  SetDword(HKEY_LOCAL_MACHINE, kVideo, u"revision", 3000);
  SetText(HKEY_LOCAL_MACHINE, kVideo, u"pth", u"/opt/other/ffdshow");
  SetText(HKEY_LOCAL_MACHINE, kVideo, u"lang", u"1033");
  codectest::MakeKey(HKEY_LOCAL_MACHINE, kAudio);
  SetText(HKEY_CURRENT_USER, kVideo, u"useonlyin", u"player.exe\r\nother.exe");
  SetDword(HKEY_CURRENT_USER, kAudio, u"useonlyin", 0);
  // An expand-string list is seeded so the test can check that appending keeps REG_EXPAND_SZ.
  SetText(HKEY_CURRENT_USER, kAudio, u"whitelist", u"a.exe", rdExpandString);
  SetDword(HKEY_CURRENT_USER, kAudio, u"otherAdpcm", 0);
  ASSERT_EQ(codectest::Regsvr32("/s " + kOtherInstallation + "/ffdshow.ax"), 0);

  const CodecInstall::Result run = install.Run("Quenmoor");
  ASSERT_EQ(run.status, 0) << run.log;
  const codectest::Dump after = DumpRegistry();
  // A CRLF-separated list that does not end in CRLF gets one before the appended name.
  EXPECT_EQ(Value(after, kHkcuVideo + "useonlyin"), "REG_SZ player.exe\r\nother.exe\r\nQuenmoor.exe\r\n");
  EXPECT_EQ(Value(after, kHkcuVideo + "whitelist"), "REG_SZ Quenmoor.exe;");
  EXPECT_EQ(Value(after, kHkcuVideo + "h264"), "REG_DWORD 1");
  // A useonlyin of DWORD 0 is left as it is.
  EXPECT_EQ(Value(after, kHkcuAudio + "useonlyin"), "REG_DWORD 0");
  EXPECT_EQ(Value(after, kHkcuAudio + "whitelist"), "REG_EXPAND_SZ a.exe;Quenmoor.exe;");
  // otherAdpcm is raised from 0 to 1, and h264 above is written as 1.
  EXPECT_EQ(Value(after, kHkcuAudio + "otherAdpcm"), "REG_DWORD 1");
  EXPECT_EQ(Value(after, kHklmVideo + "pth"), "REG_SZ " + install.ffdshowFolder());
  EXPECT_EQ(Value(after, kHklmVideo + "vormelix"), "REG_SZ /opt/other/ffdshow");
  EXPECT_EQ(Value(after, kHklmVideo + "revision"), "REG_DWORD 3000");
  EXPECT_EQ(Value(after, kHklmVideo + "lang"), "REG_SZ 1033");
  // Nothing of the full configuration, but the 30 audio defaults.
  EXPECT_EQ(Value(after, kHklmVideo + "builddate"), "(missing)");
  // Four entries: the seeded revision, pth and lang, plus vormelix. Below does not count the
  // ffdshow_audio key here.
  EXPECT_EQ(codectest::Below(after, "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU\\ffdshow").size(), 4u);
  EXPECT_EQ(codectest::Below(after, "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow_audio\\default").size(), 30u);
  EXPECT_EQ(RegisteredLibrary(codectest::VideoDecoder), install.ffdshowLibrary());

  const CodecInstall::Result again = install.Run("Quenmoor");
  EXPECT_EQ(again.status, 0) << again.log;
  EXPECT_EQ(DumpRegistry(), after);
}

TEST(Registration, DataDecoderIsCopiedOnlyWhenNeededAndKeepsItsModificationTime) {
  CodecInstall install;
  const std::string source = install.dataDecoderSource(), target = install.installedDataDecoder();
  // Putting the source an hour back makes a copy that took the current time detectable.
  SetModificationTime(source, -3600);

  // Not installed: copied with the source's time, and registered there.
  ASSERT_EQ(install.Run("Quenmoor").status, 0);
  FileState installed = StateOf(target);
  // inode 0 would mean StateOf could not find the installed copy.
  ASSERT_NE(installed.inode, 0u);
  EXPECT_TRUE(SameTime(installed.mtime, StateOf(source).mtime));
  EXPECT_EQ(testsupport::ReadFileBytes(target), testsupport::ReadFileBytes(source));
  EXPECT_EQ(RegisteredLibrary(codectest::DataDecoder), target);

  // Up to date: left alone.
  ASSERT_EQ(install.Run("Quenmoor").status, 0);
  // An unchanged inode shows the up-to-date copy was not rewritten.
  EXPECT_EQ(StateOf(target).inode, installed.inode);

  struct Step {
    const char* name;
    int sourceTime;  // seconds from now; 0 keeps it
    bool unregister;
  } steps[] = {{"source newer", 60, false}, {"source older", -7200, false}, {"installed copy not registered", 0, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.sourceTime) SetModificationTime(source, step.sourceTime);
    if (step.unregister) {
      ASSERT_EQ(codectest::Regsvr32("/s /u " + target), 0);
    }
    installed = StateOf(target);
    const CodecInstall::Result run = install.Run("Quenmoor");
    EXPECT_EQ(run.status, 0) << run.log;
    // Each step must produce a fresh file with the source's time, registered at the same target.
    EXPECT_NE(StateOf(target).inode, installed.inode);
    EXPECT_TRUE(SameTime(StateOf(target).mtime, StateOf(source).mtime));
    EXPECT_EQ(RegisteredLibrary(codectest::DataDecoder), target);
  }
}

TEST(Registration, LibraryCutShortIsNeitherInstalledNorRegistered) {
  CodecInstall install;
  ASSERT_EQ(install.Run("Quenmoor").status, 0);
  const FileState installed = StateOf(install.installedDataDecoder());
  const std::string whole = testsupport::ReadFileBytes(install.dataDecoderSource());

  // A new data decoder that is cut short does not replace the installed one.
  testsupport::WriteFileBytes(install.dataDecoderSource(), whole.substr(0, whole.size() / 3));
  CodecInstall::Result run = install.Run("Quenmoor");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("Quenmoor: the data decoder \"" + install.dataDecoderSource() + "\" is not installed"),
            std::string::npos)
      << run.log;
  // The earlier installed copy survives the failed run, and it stays registered.
  EXPECT_EQ(StateOf(install.installedDataDecoder()).inode, installed.inode);
  EXPECT_EQ(RegisteredLibrary(codectest::DataDecoder), install.installedDataDecoder());

  // ffdshow cut short: refused by the registration tool, nothing of it registered.
  ASSERT_EQ(codectest::Regsvr32("/s /u " + install.ffdshowLibrary()), 0);
  const std::string ffdshow = testsupport::ReadFileBytes(install.ffdshowLibrary());
  testsupport::WriteFileBytes(install.ffdshowLibrary(), ffdshow.substr(0, ffdshow.size() / 3));
  run = install.Run("Quenmoor");
  EXPECT_EQ(run.status, 1);
  // The log carries the registration tool's exit status, 3 here.
  EXPECT_NE(run.log.find("could not register \"" + install.ffdshowLibrary() + "\" (exit status 3"), std::string::npos)
      << run.log;
  EXPECT_EQ(RegisteredLibrary(codectest::VideoDecoder), "");
}

TEST(Registration, FailuresAreLoggedAndEndWithStatusOne) {
  {
    SCOPED_TRACE("ffdshow missing");
    CodecInstall install;
    fs::remove(install.ffdshowLibrary());
    const CodecInstall::Result run = install.Run("Quenmoor");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.log.find("\"" + install.ffdshowLibrary() + "\" is missing"), std::string::npos) << run.log;
    // Without ffdshow, nothing is written under GNU in either root, yet the data decoder is still
    // installed and registered.
    EXPECT_TRUE(codectest::Below(DumpRegistry(), "HKEY_CURRENT_USER\\SOFTWARE\\GNU").empty());
    EXPECT_TRUE(codectest::Below(DumpRegistry(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\GNU").empty());
    EXPECT_EQ(RegisteredLibrary(codectest::DataDecoder), install.installedDataDecoder());
  }
  {
    SCOPED_TRACE("data decoder missing");
    CodecInstall install;
    fs::remove(install.dataDecoderSource());
    const CodecInstall::Result run = install.Run("Quenmoor");
    EXPECT_EQ(run.status, 1);
    // Without the source, no copy appears, while ffdshow is still registered.
    EXPECT_FALSE(fs::exists(install.installedDataDecoder()));
    EXPECT_NE(run.log.find("is not installed"), std::string::npos) << run.log;
    EXPECT_EQ(RegisteredLibrary(codectest::VideoDecoder), install.ffdshowLibrary());
  }
}

// The programs run at every start of the viewer and show nothing: they load no
// GUI, sound or graph library (the dynamic loader lists what a program needs).
TEST(Registration, ProgramsLoadNoGuiLibrary) {
  for (const char* program : {"Quenmoor", "Tollbrack"}) {
    SCOPED_TRACE(program);
    const std::string command =
        std::string("LD_TRACE_LOADED_OBJECTS=1 '") + CORVALEN_BIN_DIR + "/" + program + "' 2>&1";
    std::string libraries;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe)) libraries += buffer;
      pclose(pipe);
    }
    // Finding libc confirms that the listing worked, so the absences checked below mean something.
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    // These are name prefixes matched as substrings, so any libQt6 module counts.
    for (const char* gui : {"libQt6", "libasound", "libavcodec", "libGL"})
      EXPECT_EQ(libraries.find(gui), std::string::npos) << gui << " in\n" << libraries;
  }
}

TEST(Registration, BaseFolderMustFitTheRegistrationToolsParameters) {
  // "/s "<base>/ffdshow/ffdshow.ax"" in 128 bytes with the zero: a base folder of
  // at most 103 bytes; "/s /u ..." leaves 100. A double quote cannot be passed.
  struct Row {
    const char* name;
    int baseLength;
    const char* folderName;
    int quenmoor, tollbrack;
  } rows[] = {
      {"100 bytes", 100, nullptr, 0, 0}, {"101 bytes", 101, nullptr, 0, 1},          {"103 bytes", 103, nullptr, 0, 1},
      {"104 bytes", 104, nullptr, 1, 1}, {"a double quote", 0, "with\"quote", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CodecInstall install;
    std::string base = row.folderName ? install.root() + "/" + row.folderName : install.root() + "/";
    // Pads with 'b' until the whole path is baseLength bytes. The temporary root plus '/' must
    // therefore be shorter than 100 bytes.
    if (!row.folderName) base += std::string(static_cast<size_t>(row.baseLength) - base.size(), 'b');
    fs::create_directories(base);
    // Run treats the given folder as the base, so the ffdshow tree must exist under it.
    fs::copy(install.ffdshowFolder(), base + "/ffdshow", fs::copy_options::recursive);
    CodecInstall::Result run = install.Run("Quenmoor", base);
    EXPECT_EQ(run.status, row.quenmoor) << run.log;
    // When Quenmoor fails, no video decoder is registered at all. When it succeeds, the decoder is
    // registered at the padded base.
    EXPECT_EQ(RegisteredLibrary(codectest::VideoDecoder), row.quenmoor ? "" : base + "/ffdshow/ffdshow.ax");
    if (row.quenmoor) {
      EXPECT_NE(run.log.find("cannot register \"" + base + "/ffdshow/ffdshow.ax\""), std::string::npos) << run.log;
    }
    run = install.Run("Tollbrack", base);
    EXPECT_EQ(run.status, row.tollbrack) << run.log;
    if (row.tollbrack) {
      EXPECT_NE(run.log.find("cannot unregister"), std::string::npos) << run.log;
    }
    EXPECT_TRUE(codectest::Below(DumpRegistry(), "HKEY_CURRENT_USER\\SOFTWARE\\GNU\\ffdshow").empty());
  }
}

// "0" marks a list as switched off and is left alone. An empty useonlyin stays empty, while an
// empty whitelist receives the name. The match is case-sensitive, so "quenmoor.exe" does not
// count.
TEST(ProgramLists, NameJoinsAsAnEntryOfItsOwn) {
  using codecsetup::AddToProgramList;
  using codecsetup::ProgramList;
  struct Row {
    const char* name;
    ProgramList kind;
    const char16_t* list;
    const char16_t* expected;
  } rows[] = {
      {"useonlyin switched off", ProgramList::UseOnlyIn, u"0", u"0"},
      {"useonlyin empty", ProgramList::UseOnlyIn, u"", u""},
      {"useonlyin ended", ProgramList::UseOnlyIn, u"a.exe\r\n", u"a.exe\r\nQuenmoor.exe\r\n"},
      {"useonlyin not ended", ProgramList::UseOnlyIn, u"a.exe\r\nb.exe", u"a.exe\r\nb.exe\r\nQuenmoor.exe\r\n"},
      {"useonlyin holding the name", ProgramList::UseOnlyIn, u"Quenmoor.exe\r\na.exe", u"Quenmoor.exe\r\na.exe"},
      {"useonlyin holding it in lower case", ProgramList::UseOnlyIn, u"quenmoor.exe\r\n",
       u"quenmoor.exe\r\nQuenmoor.exe\r\n"},
      {"whitelist switched off", ProgramList::WhiteList, u"0", u"0"},
      {"whitelist empty", ProgramList::WhiteList, u"", u"Quenmoor.exe;"},
      {"whitelist ended", ProgramList::WhiteList, u"a.exe;", u"a.exe;Quenmoor.exe;"},
      {"whitelist not ended", ProgramList::WhiteList, u"a.exe", u"a.exe;Quenmoor.exe;"},
      {"whitelist holding the name", ProgramList::WhiteList, u"a.exe;Quenmoor.exe;", u"a.exe;Quenmoor.exe;"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(AddToProgramList(row.kind, row.list).Utf8(), UnicodeString(row.expected).Utf8()) << row.name;
}

TEST(ProgramLists, ValueThatIsNotTextKeepsItsTypeAndIsReported) {
  CodecInstall install;
  SetDword(HKEY_CURRENT_USER, kVideo, u"useonlyin", 5);
  // ResetRun clears the failure state before the update and again at the end, so AnyFailure
  // reflects only this update and nothing carries over to other tests.
  codecsetup::ResetRun();
  TRegistry reg(KEY_ALL_ACCESS);
  codecsetup::UpdateFfdshowRegistry(reg);
  EXPECT_TRUE(codecsetup::AnyFailure());
  const codectest::Dump after = DumpRegistry();
  // The DWORD keeps its type and value, the failure is reported, and both whitelists are still
  // updated.
  EXPECT_EQ(Value(after, kHkcuVideo + "useonlyin"), "REG_DWORD 5");
  EXPECT_EQ(Value(after, kHkcuVideo + "whitelist"), "REG_SZ Quenmoor.exe;");
  EXPECT_EQ(Value(after, kHkcuAudio + "whitelist"), "REG_SZ Quenmoor.exe;");
  codecsetup::ResetRun();
}

// vormelix keeps the first other folder seen. A text "0" or a DWORD 0 counts as nothing kept and
// is replaced by the old pth. With no pth, vormelix becomes an empty REG_SZ. An expandable pth
// keeps REG_EXPAND_SZ. When pth is ours already, no vormelix is written.
TEST(KeptPath, OtherInstallationsFolderIsKeptOnceWithItsType) {
  const std::u16string ours = u"/app/ffdshow";
  struct Row {
    const char* name;
    const char16_t* kept;  // nullptr: missing
    bool keptIsDword;
    const char16_t* path;  // nullptr: missing
    bool pathExpands;
    std::string expected;  // vormelix afterwards
  } rows[] = {
      {"nothing kept yet", nullptr, false, u"/other", false, "REG_SZ /other"},
      {"kept text 0", u"0", false, u"/other", false, "REG_SZ /other"},
      {"kept DWORD 0", nullptr, true, u"/other", false, "REG_SZ /other"},
      {"a folder kept already", u"/first", false, u"/other", false, "REG_SZ /first"},
      {"no path to keep", nullptr, false, nullptr, false, "REG_SZ "},
      {"a path that expands", nullptr, false, u"%ProgramFiles%/ffdshow", true, "REG_EXPAND_SZ %ProgramFiles%/ffdshow"},
      {"the path is ours already", nullptr, false, u"/app/ffdshow", false, "(missing)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CodecInstall install;
    codectest::MakeKey(HKEY_LOCAL_MACHINE, kVideo);
    if (row.kept) SetText(HKEY_LOCAL_MACHINE, kVideo, u"vormelix", row.kept);
    if (row.keptIsDword) SetDword(HKEY_LOCAL_MACHINE, kVideo, u"vormelix", 0);
    if (row.path) SetText(HKEY_LOCAL_MACHINE, kVideo, u"pth", row.path, row.pathExpands ? rdExpandString : rdString);
    TRegistry reg(KEY_ALL_ACCESS);
    codecsetup::PointFfdshowPath(reg, ours);
    codectest::Dump after = DumpRegistry();
    EXPECT_EQ(Value(after, kHklmVideo + "vormelix"), row.expected);
    EXPECT_EQ(Value(after, kHklmVideo + "pth"), "REG_SZ /app/ffdshow");
    // Again: nothing changes.
    codecsetup::PointFfdshowPath(reg, ours);
    EXPECT_EQ(DumpRegistry(), after);
  }
}

}  // namespace
