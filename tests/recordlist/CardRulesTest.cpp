// The card's rules in the delete, copy and AVI export commands: links planted
// on the card or below the chosen folder are never followed (nothing outside
// changes or is read), read-only files are neither deleted nor replaced, a
// recording already gone counts as deleted, names as long as names go are
// copied and exported, pipes, sockets and devices named like recordings are
// never waited on, and what a killed export left goes with the next one.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "FileOpsFixture.h"
#include "ThisMachine.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class CardRulesTest : public FileOpsTest {
 protected:
  std::string outside() const { return app->path() + "/outside"; }
  std::string copies() const { return app->path() + "/copies"; }
  std::string avi() const { return app->path() + "/avi"; }
  void Copy() {
    fs::create_directories(copies());
    hook->AnswerFolder(UnicodeString(copies()));
    list->ImageDownLoadClick();
  }
  void Convert() {
    fs::create_directories(avi());
    hook->AnswerFolder(UnicodeString(avi()));
    list->ImageConvertAVIClick();
  }
  // Every entry below a folder: a file as its size and a hash of its bytes, a
  // link as "-> target", a folder as "<folder>".
  static std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(e.path(), folder).string();
      if (e.is_symlink()) {
        files[name] = "-> " + fs::read_symlink(e.path()).string();
      } else if (e.is_regular_file()) {
        const std::string bytes = ReadFileBytes(e.path().string());
        files[name] = std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
      } else {
        files[name] = "<folder>";
      }
    }
    return files;
  }
};

TEST_F(CardRulesTest, LinksOnTheCardAreNeverFollowed) {
  const std::string box = U8(u"ファイルの削除が失敗しました。 ERROR:REC_1.asf");
  const std::string aviBox = U8(u"AVIファイルの作成が失敗しました。 エラー:REC_1.asf");
  // How the card is tampered with after the scan listed REC_1 and REC_2.
  const std::map<std::string, std::function<void()>> shapes = {
      {"REC_1 is a link to a file outside",
       [&] {
         fs::rename(Data("REC_1.asf"), outside() + "/REC_1.asf");
         fs::create_symlink(outside() + "/REC_1.asf", Data("REC_1.asf"));
       }},
      {"DATA is a link to a folder outside",
       [&] {
         fs::rename(Data(), outside() + "/DATA");
         fs::create_directory_symlink(outside() + "/DATA", Data());
       }},
      {"Data is a link to a folder outside", [&] { fs::create_directory_symlink(outside(), card() + "/Data"); }},
      {"FILE_DEL is a link to a file outside",
       [&] {
         WriteFileBytes(outside() + "/target", "outside");
         fs::create_symlink(outside() + "/target", Data("FILE_DEL"));
       }},
  };
  const struct {
    const char* shape;
    const char* command;  // "delete", "copy" or "export" of the row REC_1
    std::vector<int> messages;
    std::string errorBox;
  } rows[] = {
      {"REC_1 is a link to a file outside", "delete", {16}, box},
      {"REC_1 is a link to a file outside", "copy", {9}, ""},
      {"REC_1 is a link to a file outside", "export", {}, aviBox},
      {"DATA is a link to a folder outside", "delete", {16}, box},
      {"DATA is a link to a folder outside", "copy", {9}, ""},
      {"DATA is a link to a folder outside", "export", {}, aviBox},
      // Deleting REC_2 (a real file) writes the marker.
      {"Data is a link to a folder outside", "delete", {16, 11}, ""},
      {"FILE_DEL is a link to a file outside", "delete", {16}, ""},
  };
  const std::string recordings[] = {ReadFileBytes(Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1")),
                                    ReadFileBytes(Record("REC_2.asf", "2012-03-04 11:00:00", 1, "--vehicle V1"))};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.shape) + ", " + row.command);
    for (const std::string& folder : {card(), outside(), copies(), avi()}) fs::remove_all(folder);
    fs::create_directories(outside());
    fs::create_directories(Data());
    WriteFileBytes(Data("REC_1.asf"), recordings[0]);
    WriteFileBytes(Data("REC_2.asf"), recordings[1]);
    Refresh();
    ASSERT_EQ(Names(), (std::vector<std::string>{"REC_1.asf", "REC_2.asf"}));
    shapes.at(row.shape)();
    const auto before = Snapshot(outside());
    const bool marker = std::string(row.shape).find("Data ") == 0 || std::string(row.shape).find("FILE_DEL") == 0;
    Check({marker ? 1 : 0});
    ClearMessages();
    hook->ClearShown();
    const std::string command = row.command;
    if (command == "delete") list->RequestDeleteFile();
    if (command == "copy") Copy();
    if (command == "export") Convert();
    EXPECT_EQ(Messages(), row.messages);
    const auto boxes = ErrorBoxes();
    EXPECT_EQ(boxes.empty() ? "" : boxes[0], row.errorBox);
    EXPECT_EQ(Snapshot(outside()), before) << "nothing outside the card changes";
    for (const std::string& folder : {copies(), avi()})
      for (const auto& [name, bytes] : Snapshot(folder)) EXPECT_EQ(bytes, "<folder>") << name << " was made";
    EXPECT_FALSE(fs::exists(app->path() + "/ffdshow/args")) << "the converter never ran";
    EXPECT_TRUE(ConverterFolders().empty());
  }
}

// The folders and files the commands add below the chosen folder are never
// reached through a link, whatever stands there: the step fails with the
// command's failure message, nothing outside changes, and nothing is written.
TEST_F(CardRulesTest, NothingBelowTheChosenFolderIsReachedThroughALink) {
  UseStandIn("ok");
  const std::string recording = ReadFileBytes(Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1"));
  const struct {
    const char* name;
    const char* command;  // "copy" or "export"
    std::string link;     // planted below the chosen folder
    bool toFile;          // the link names a file outside, else the outside folder
    std::vector<int> messages;
  } rows[] = {
      {"the vehicle folder", "copy", copies() + "/V1", false, {9}},
      {"the day folder", "copy", copies() + "/V1/2012_03_04", false, {9}},
      {"the copy itself", "copy", copies() + "/V1/2012_03_04/REC_1.asf", true, {9}},
      {"the day folder", "export", avi() + "/AVI_20120304", false, {10}},
      {"the output itself", "export", avi() + "/AVI_20120304/REC_1.AVI", true, {10}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.command) + ": " + row.name + " is a link");
    for (const std::string& folder : {outside(), copies(), avi()}) fs::remove_all(folder);
    fs::remove(app->path() + "/ffdshow/args");
    fs::create_directories(outside());
    WriteFileBytes(outside() + "/kept", "outside");
    WriteFileBytes(outside() + "/REC_1.asf", "outside");
    WriteFileBytes(outside() + "/REC_1.AVI", "outside");
    WriteFileBytes(Data("REC_1.asf"), recording);
    Refresh();
    fs::create_directories(fs::path(row.link).parent_path());
    fs::create_symlink(row.toFile ? outside() + "/" + fs::path(row.link).filename().string() : outside(), row.link);
    const auto before = Snapshot(outside());
    Check({0});
    ClearMessages();
    hook->ClearShown();
    if (std::string(row.command) == "copy") Copy();
    if (std::string(row.command) == "export") Convert();
    EXPECT_EQ(Messages(), row.messages);
    EXPECT_EQ(Snapshot(outside()), before) << "nothing outside changes";
    for (const std::string& folder : {copies(), avi()})
      for (const auto& [name, what] : Snapshot(folder))
        EXPECT_TRUE(what == "<folder>" || what.rfind("-> ", 0) == 0) << name << " was written";
    EXPECT_FALSE(fs::exists(app->path() + "/ffdshow/args")) << "the converter never ran";
    EXPECT_TRUE(ConverterFolders().empty());
  }
}

// Recordings whose names have every length from 243 to 255 bytes (the longest
// a name may have) are copied and exported like any other: each command ends
// with its closing message and leaves no temporary file.
TEST_F(CardRulesTest, NamesAsLongAsNamesGoAreCopiedAndExported) {
  UseStandIn("ok");
  const std::string recording = ReadFileBytes(Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1"));
  fs::remove(Data("REC_1.asf"));
  std::vector<std::string> names;
  for (size_t length = 243; length <= 255; ++length) {
    std::string name = std::to_string(length) + "_";
    name += std::string(length - name.size() - 4, 'n') + ".asf";
    WriteFileBytes(Data(name), recording);
    names.push_back(name);
  }
  Refresh();
  ASSERT_EQ(RowCount(), static_cast<int>(names.size()));
  std::vector<int> all;
  for (int i = 0; i < RowCount(); ++i) all.push_back(i);
  for (int r : all) list->ListView1->Items->Item[r]->Checked = true;
  {
    testsupport::HangGuard guard("copying recordings of long names");
    Copy();
  }
  EXPECT_EQ(Messages(), std::vector<int>{24});
  ClearMessages();
  {
    testsupport::HangGuard guard("exporting recordings of long names");
    Convert();
  }
  EXPECT_EQ(Messages(), std::vector<int>{43});
  EXPECT_TRUE(ErrorBoxes().empty()) << ErrorBoxes()[0];
  std::map<std::string, std::string> copied, converted;
  for (const std::string& name : names) {
    copied["V1/2012_03_04/" + name] =
        std::to_string(recording.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(recording));
    converted["AVI_20120304/" + name.substr(0, name.size() - 4) + ".AVI"] =
        "8 bytes, " + std::to_string(std::hash<std::string>{}("RIFF-AVI"));
  }
  copied["V1"] = copied["V1/2012_03_04"] = converted["AVI_20120304"] = "<folder>";
  EXPECT_EQ(Snapshot(copies()), copied) << "every recording copied, no temporary file left";
  EXPECT_EQ(Snapshot(avi()), converted) << "every recording exported, no temporary file left";
}

// Pipes, sockets and devices named like recordings, put on the card before or
// after the scan: the scan leaves them out, copy and export fail on them at
// once with their failure messages, and the deletion marker is not waited on.
TEST_F(CardRulesTest, PipesSocketsAndDevicesNamedLikeRecordingsAreNeverWaitedOn) {
  UseStandIn("ok");
  const std::string recording = ReadFileBytes(Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1"));
  for (const testsupport::SpecialEntry kind : testsupport::kSpecialEntries) {
    const std::string what = testsupport::NameOf(kind);
    SCOPED_TRACE(what);
    for (const std::string& folder : {card(), copies(), avi()}) fs::remove_all(folder);
    fs::create_directories(Data());
    std::string why;
    if (!testsupport::MakeSpecialEntry(Data("REC_0.asf"), kind, &why)) {
      std::cout << "[ SKIPPED  ] no " << what << ": " << why << "\n";
      continue;
    }
    WriteFileBytes(Data("REC_1.asf"), recording);
    WriteFileBytes(Data("REC_2.asf"), recording);
    {
      testsupport::HangGuard guard("a scan beside a " + what);
      Refresh();
    }
    ASSERT_EQ(Names(), (std::vector<std::string>{"REC_1.asf", "REC_2.asf"}));
    // Listed as a recording, then replaced.
    fs::remove(Data("REC_1.asf"));
    ASSERT_TRUE(testsupport::MakeSpecialEntry(Data("REC_1.asf"), kind));
    const struct {
      const char* command;
      std::vector<int> messages;
      std::string errorBox;
    } commands[] = {
        // Its identity cannot be read: the copy's failure box.
        {"copy", {}, U8(u"ファイルのコピーが失敗しました。 ERROR:識別情報($ID1)がありません: REC_1.asf")},
        {"export", {}, U8(u"AVIファイルの作成が失敗しました。 エラー:REC_1.asf")},
    };
    for (const auto& c : commands) {
      SCOPED_TRACE(c.command);
      Check({0});
      ClearMessages();
      hook->ClearShown();
      {
        testsupport::HangGuard guard(std::string(c.command) + " of a " + what);
        if (std::string(c.command) == "copy") Copy();
        if (std::string(c.command) == "export") Convert();
      }
      EXPECT_EQ(Messages(), c.messages);
      const auto boxes = ErrorBoxes();
      EXPECT_EQ(boxes.empty() ? "" : boxes[0], c.errorBox);
      for (const std::string& folder : {copies(), avi()})
        for (const auto& [name, bytes] : Snapshot(folder))
          if (name.find("REC_1") != std::string::npos) ADD_FAILURE() << name << " was written";
    }
    // The deletion marker's place holds one too: REC_2 is deleted, the marker
    // left as it stands.
    ASSERT_TRUE(testsupport::MakeSpecialEntry(Data("FILE_DEL"), kind));
    list->ListView1->Items->Item[0]->Checked = false;
    Check({1});
    ClearMessages();
    {
      testsupport::HangGuard guard("a deletion beside a " + what);
      list->RequestDeleteFile();
    }
    EXPECT_EQ(Messages(), std::vector<int>{16});
    EXPECT_FALSE(fs::exists(Data("REC_2.asf")));
    EXPECT_FALSE(fs::is_regular_file(Data("FILE_DEL")));
  }
}

// A partial export or copy that a killed viewer of this machine left in a day
// folder goes with the next export or copy into that folder, whatever recording
// it was for; one of a viewer still running stays, and so does one of another
// machine (a folder on the network), whatever its process id.
TEST_F(CardRulesTest, WhatAKilledExportOrCopyLeftGoesWithTheNextOne) {
  UseStandIn("ok");
  Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1");
  Refresh();
  const pid_t dead = DeadProcess();
  ThisMachineIs self({MachineIdA, "my_pc"});
  const std::string here = "@" + fileops::MachineTag({MachineIdA, "my_pc"}).Utf8(),
                    elsewhere = "@" + fileops::MachineTag({MachineIdB, "my_pc"}).Utf8();
  const std::string killed = std::to_string(dead), running = std::to_string(getppid());
  const struct {
    const char* command;
    std::string folder;
    std::string left;
    std::vector<std::string> kept;
  } rows[] = {
      {"export",
       avi() + "/AVI_20120304",
       ".REC_9.AVI.tmp" + killed + "_1" + here + ".AVI",
       {".REC_8.AVI.tmp" + running + "_1" + here + ".AVI", ".REC_7.AVI.tmp" + killed + "_1" + elsewhere + ".AVI"}},
      {"copy",
       copies() + "/V1/2012_03_04",
       ".REC_9.asf.tmp" + killed + "_0" + here + ".part",
       {".REC_8.asf.tmp" + running + "_0" + here + ".part", ".REC_7.asf.tmp" + killed + "_0" + elsewhere + ".part"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    fs::create_directories(row.folder);
    WriteFileBytes(row.folder + "/" + row.left, std::string(1536 * 1024, 'p'));
    for (const std::string& kept : row.kept) WriteFileBytes(row.folder + "/" + kept, "half");
    Check({0});
    ClearMessages();
    if (std::string(row.command) == "export") Convert();
    if (std::string(row.command) == "copy") Copy();
    EXPECT_EQ(Messages(), std::vector<int>{std::string(row.command) == "export" ? 43 : 24});
    EXPECT_FALSE(fs::exists(row.folder + "/" + row.left));
    for (const std::string& kept : row.kept) EXPECT_TRUE(fs::exists(row.folder + "/" + kept)) << kept;
  }
}

TEST_F(CardRulesTest, ReadOnlyFilesAreNeitherDeletedNorReplaced) {
  UseStandIn("ok");
  Record("REC_1.asf", "2012-03-04 10:00:00", 1, "--vehicle V1");
  Refresh();
  const std::string copied = copies() + "/V1/2012_03_04/REC_1.asf", converted = avi() + "/AVI_20120304/REC_1.AVI";
  const struct {
    const char* name;
    std::string file;  // made read-only, holding "old" unless it is the recording
    std::function<void()> command;
    std::vector<int> messages;
    std::string errorBox;
  } rows[] = {
      {"a read-only recording stays",
       Data("REC_1.asf"),
       [&] { list->RequestDeleteFile(); },
       {16},
       U8(u"ファイルの削除が失敗しました。 ERROR:REC_1.asf")},
      {"copy: yes over a read-only target", copied, [&] { Copy(); }, {12, 14, 24}, ""},
      {"export: yes over a read-only target", converted, [&] { Convert(); }, {13, 15, 43}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool recording = row.file == Data("REC_1.asf");
    fs::create_directories(fs::path(row.file).parent_path());
    if (!recording) WriteFileBytes(row.file, "old");
    const std::string before = ReadFileBytes(row.file);
    chmod(row.file.c_str(), 0444);
    Check({0});
    ClearMessages();
    hook->ClearShown();
    row.command();  // every question answered with its first button (はい)
    EXPECT_EQ(Messages(), row.messages);
    const auto boxes = ErrorBoxes();
    EXPECT_EQ(boxes.empty() ? "" : boxes[0], row.errorBox);
    EXPECT_EQ(ReadFileBytes(row.file), before);
    chmod(row.file.c_str(), 0644);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"REC_1.asf"});
}

TEST_F(CardRulesTest, ARecordingAlreadyGoneCountsAsDeleted) {
  Header("REC_1.asf", "2012-03-04 10:00:00");
  Header("REC_2.asf", "2012-03-04 10:01:00");
  Refresh();
  fs::remove(Data("REC_1.asf"));
  Check({0});
  list->RequestDeleteFile();
  EXPECT_EQ(Messages(), std::vector<int>{16});
  EXPECT_TRUE(ErrorBoxes().empty()) << ErrorBoxes()[0];
  EXPECT_EQ(Names(), std::vector<std::string>{"REC_2.asf"});
  EXPECT_TRUE(fs::exists(Data("FILE_DEL"))) << "it counts as deleted";
}

}  // namespace
