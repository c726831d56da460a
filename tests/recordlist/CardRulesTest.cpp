// The card's rules in the delete, copy and AVI export commands: links planted
// on the card are never followed (nothing outside the card changes or is
// read), read-only files are neither deleted nor replaced, and a recording
// already gone counts as deleted.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "FileOpsFixture.h"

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
