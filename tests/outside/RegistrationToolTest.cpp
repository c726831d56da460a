// The registration tool refuses a filter library that is cut short: it does not
// crash, says why, and registers nothing.
#include <elf.h>
#include <link.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <media/Com.h>
#include <media/FilterLookup.h>

#include "support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Runs the registration tool; its exit status, and what it printed in *out.
int Regsvr32(const std::string& arguments, std::string* out) {
  // The output goes through a temporary file because system gives only the status; the redirection
  // takes both streams.
  TempDir log;
  const std::string command =
      std::string(CORVALEN_BIN_DIR) + "/regsvr32 " + arguments + " >" + log.file("out") + " 2>&1";
  const int rc = std::system(command.c_str());
  *out = ReadFileBytes(log.file("out"));
  // A run ended by a signal gives -1 instead of an exit status.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(RegistrationTool, LibraryCutShortIsRefusedAndNothingIsRegistered) {
  TempDir dir;
  // The registry directory is set to the fresh temporary one for this test's scope.
  ScopedEnv registry{"CORVALEN_REGISTRY_DIR", dir.path()};
  const std::string whole = ReadFileBytes(std::string(CORVALEN_LIB_DIR) + "/ffdshow.ax");
  ElfW(Ehdr) header;
  ASSERT_GT(whole.size(), sizeof header);
  // The ELF header's e_shoff is the offset of the section header table, one of the cut points.
  std::memcpy(&header, whole.data(), sizeof header);
  struct Row {
    const char* name;
    size_t size;
  } rows[] = {
      {"cut in half", whole.size() / 2},
      {"cut where the section headers start", header.e_shoff},
      {"one byte short", whole.size() - 1},
  };
  const std::string library = dir.file("ffdshow.ax");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(library, whole.substr(0, row.size));
    std::string out;
    // Each cut must give status 3 both with and without /s, and with /s print nothing.
    EXPECT_EQ(Regsvr32(library, &out), 3);
    EXPECT_NE(out.find("nothing is registered"), std::string::npos) << out;
    EXPECT_EQ(Regsvr32("/s " + library, &out), 3);
    EXPECT_TRUE(out.empty()) << out;
    // S_FALSE means the friendly name is not found after a refused run.
    EXPECT_EQ(media::FindFilterByFriendlyName(u"ffdshow Video Decoder", nullptr), S_FALSE);
  }
  // The whole library then registers with status 0, showing the refusals came from the cuts and
  // not from the setup.
  WriteFileBytes(library, whole);
  std::string out;
  EXPECT_EQ(Regsvr32("/s " + library, &out), 0);
  EXPECT_EQ(media::FindFilterByFriendlyName(u"ffdshow Video Decoder", nullptr), S_OK);
}

}  // namespace
