// Printing with no printer: each print is a new PDF in the desktop's documents
// folder (made when missing; the home folder when it cannot be made), named
// after the title and the time, never over an earlier print, and the log says
// where it went.
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <vcl/Dialogs.h>
#include <vcl/Printers.h>
#include <vcl/TestHook.h>

#include "app/AppFixture.h"
#include "reports/KYTSheet.h"
#include "reports/PrintPage.h"
#include "shellcore/MyLogModule.h"

namespace fs = std::filesystem;

namespace {

struct FolderCase {
  const char* name;
  const char16_t* userDirs;  // the desktop's user-dirs.dirs; nullptr: none
  const char16_t* folder;    // where the prints go, below HOME (u"" HOME itself); nullptr: nowhere
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

std::string Utf8(const char16_t* text) { return UnicodeString(text).Utf8(); }

// "<title>_yyyyMMdd_HHmmss<suffix>.pdf"
bool PrintName(const fs::path& file, const char* suffix) {
  return std::regex_match(file.filename().string(),
                          std::regex(Utf8(u"KYTシート") + "_[0-9]{8}_[0-9]{6}" + suffix + "\\.pdf"));
}

std::vector<fs::path> Pdfs(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  return files;
}

class PrintFolder : public testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is configured here";
    MyLogModule = new TMyLogModule();
  }
  void TearDown() override {
    if (MyLogModule == TMyLogModule::Closed()) return;
    delete MyLogModule;
    MyLogModule = TMyLogModule::Closed();
  }
  bool Logged(const fs::path& pdf) {
    const UnicodeString line = UnicodeString(u"Printed to ") + UnicodeString(pdf.string().c_str());
    for (int i = 0; i < MyLogModule->LineCount(); ++i)
      if (MyLogModule->Line(i).Pos(line) > 0) return true;
    return false;
  }

  AppFolder app;
  vcl_test::DialogHook hook;
};

TEST_P(PrintFolder, EveryPrintIsANewFileTheLogNames) {
  const FolderCase& c = GetParam();
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("file"), "not a folder");
  // An account with nothing in its home folder; the last row's home cannot exist.
  const std::string home = c.folder ? dir.file("home") : dir.file("file/home");
  fs::create_directories(dir.file("config"));
  if (c.folder) fs::create_directories(home);
  if (c.userDirs) testsupport::WriteFileBytes(dir.file("config/user-dirs.dirs"), Utf8(c.userDirs));
  testsupport::ScopedEnv homeEnv("HOME", home);
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  testsupport::ScopedEnv noPdf("CORVALEN_PRINT_PDF", "");

  std::unique_ptr<TBitmap> page = BlankPage(300, 400);
  page->Canvas->Rectangle(10, 10, 290, 390);
  TPrintDialog dialog(nullptr);
  auto print = [&] {
    hook.AnswerPrint(true);
    return PrintPagePicture(&dialog, page.get(), u"KYTシート", KytPrintRect);
  };

  if (!c.folder) {
    try {
      print();
      ADD_FAILURE() << "printed with no place for the file";
    } catch (const EPrinter& e) {
      EXPECT_GT(e.Message.Pos(UnicodeString(home.c_str())), 0) << UnicodeString(e.Message).Utf8();
    }
    EXPECT_FALSE(Printer()->Printing);
    return;
  }

  const fs::path folder = fs::path(home) / Utf8(c.folder);
  ASSERT_TRUE(print());
  std::vector<fs::path> first = Pdfs(folder);
  ASSERT_EQ(first.size(), 1u);
  const std::string bytes = testsupport::ReadFileBytes(first[0].string());
  EXPECT_EQ(bytes.substr(0, 4), "%PDF");
  EXPECT_TRUE(PrintName(first[0], "")) << first[0];
  EXPECT_EQ(UnicodeString(Printer()->LastOutputFile).Utf8(), first[0].string());
  EXPECT_TRUE(Logged(first[0]));

  // Printed again (within the same second, or not): a second file, the first untouched.
  ASSERT_TRUE(print());
  std::vector<fs::path> both = Pdfs(folder);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(testsupport::ReadFileBytes(first[0].string()), bytes);
  const fs::path second = both[0] == first[0] ? both[1] : both[0];
  EXPECT_TRUE(PrintName(second, "(_2)?")) << second;
  EXPECT_EQ(testsupport::ReadFileBytes(second.string()).substr(0, 4), "%PDF");
  EXPECT_TRUE(Logged(second));
}

INSTANTIATE_TEST_SUITE_P(
    Print, PrintFolder,
    testing::Values(FolderCase{"no_documents_folder", nullptr, u"Documents"},
                    FolderCase{"the_desktops_documents_folder", u"XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n", u"書類"},
                    FolderCase{"documents_folder_cannot_be_made", u"XDG_DOCUMENTS_DIR=\"/dev/null/Documents\"\n", u""},
                    FolderCase{"no_folder_at_all", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
