// Library files checked against their ELF headers: a library cut short is
// refused before the loader maps it (which would end the process with SIGBUS),
// and files are replaced in one step.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>

#include <win/Windows.h>

#include "support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

struct Layout {
  size_t size = 0;
  size_t programHeadersEnd = 0;
  size_t lastSegmentMiddle = 0;  // inside the last loadable segment's file bytes
  size_t sectionHeaders = 0;
};

// Copies the ELF header out of the string and walks the program header table in place, so the
// string must hold at least one whole header for this platform's word size. For each PT_LOAD entry
// with file bytes, that entry's midpoint overwrites the last one, so the final such entry in table
// order wins. For example, p_offset 0x2000 with p_filesz 0x400 gives 0x2200.
Layout LayoutOf(const std::string& elf) {
  Layout l;
  l.size = elf.size();
  ElfW(Ehdr) h;
  std::memcpy(&h, elf.data(), sizeof h);
  // The table ends at e_phoff plus count times entry size; the cast makes the product a size_t.
  l.programHeadersEnd = h.e_phoff + static_cast<size_t>(h.e_phnum) * h.e_phentsize;
  for (int i = 0; i < h.e_phnum; ++i) {
    ElfW(Phdr) p;
    std::memcpy(&p, elf.data() + h.e_phoff + static_cast<size_t>(i) * h.e_phentsize, sizeof p);
    if (p.p_type == PT_LOAD && p.p_filesz > 0) l.lastSegmentMiddle = p.p_offset + p.p_filesz / 2;
  }
  l.sectionHeaders = h.e_shoff;
  return l;
}

// The problem text starts as "unset", so finding it empty afterwards shows a successful check
// clears it rather than leaving it alone.
TEST(LibraryFile, WholeLibraryPassesAndLoads) {
  UnicodeString problem(u"unset");
  EXPECT_TRUE(CheckLibraryFile(UnicodeString(WIN_TEST_FILTER), &problem));
  EXPECT_TRUE(problem.IsEmpty());
  HMODULE m = LoadLibrary(UnicodeString(WIN_TEST_FILTER).c_str());
  // The fixed sized assertion above guarantees a whole ELF header to read; this one guarantees at
  // least one loadable segment with file bytes, and the next puts the section headers after its
  // middle, so the first two rows below really cut where their names say.
  ASSERT_NE(m, nullptr);
  FreeLibrary(m);
}

TEST(LibraryFile, FilesThatAreNotWholeLibrariesAreRefusedBeforeLoading) {
  const std::string whole = ReadFileBytes(WIN_TEST_FILTER);
  ASSERT_GT(whole.size(), sizeof(ElfW(Ehdr)));
  const Layout l = LayoutOf(whole);
  ASSERT_GT(l.lastSegmentMiddle, 0u);
  ASSERT_GT(l.sectionHeaders, l.lastSegmentMiddle);
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"cut inside a loaded segment", whole.substr(0, l.lastSegmentMiddle)},
      {"cut where the section headers start", whole.substr(0, l.sectionHeaders)},
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"cut inside the program headers", whole.substr(0, l.programHeadersEnd - 1)},
      {"ELF header only", whole.substr(0, sizeof(ElfW(Ehdr)))},
      {"shorter than an ELF header", whole.substr(0, 16)},
      {"empty", ""},
      {"text", "not a library\n"},
  };
  // Every row writes to the same path, so each check and load sees only that row's bytes.
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.file("cut.ax");
    WriteFileBytes(path, row.bytes);
    UnicodeString problem;
    EXPECT_FALSE(CheckLibraryFile(UnicodeString(path), &problem));
    EXPECT_FALSE(problem.IsEmpty());
    // The last error is cleared first so that ERROR_BAD_EXE_FORMAT below can only come from this
    // LoadLibrary, which must refuse the cut file itself.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary(UnicodeString(path).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  }
  UnicodeString problem;
  // A path that does not exist and a directory both fail the check; the problem text is reused
  // without being checked here.
  EXPECT_FALSE(CheckLibraryFile(UnicodeString(dir.file("missing.ax")), &problem));
  EXPECT_FALSE(CheckLibraryFile(UnicodeString(dir.path()), &problem));
  // A pipe, socket or device of a library's name is refused at once.
  const std::string entry = dir.file("entry.ax");
  // The lambda runs once for each special entry the helper sets up at the entry path, and the
  // check must fail every time.
  testsupport::ForEachSpecialEntry(entry, "the library check of a", [&](testsupport::SpecialEntry) {
    EXPECT_FALSE(CheckLibraryFile(UnicodeString(entry), &problem));
  });
}

// Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
// ERROR_ALREADY_EXISTS and leaves the target untouched. With the flag the replacement happens in
// one step, so a descriptor opened beforehand still reads "old" while the path now reads "new".
TEST(LibraryFile, MoveFileExReplacesInOneStepOnlyWhenAsked) {
  TempDir dir;
  const std::string target = dir.file("target.ax"), next = dir.file("next.ax");
  WriteFileBytes(target, "old");
  WriteFileBytes(next, "new");
  EXPECT_FALSE(MoveFileEx(UnicodeString(next).c_str(), UnicodeString(target).c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadFileBytes(target), "old");

  // A reader of the old file keeps it.
  int fd = open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(MoveFileEx(UnicodeString(next).c_str(), UnicodeString(target).c_str(), MOVEFILE_REPLACE_EXISTING));
  char buf[4] = {};
  EXPECT_EQ(pread(fd, buf, 3, 0), 3);
  close(fd);
  EXPECT_STREQ(buf, "old");
  EXPECT_EQ(ReadFileBytes(target), "new");
  // The source name is gone after the move, and reading it gives nothing.
  EXPECT_TRUE(ReadFileBytes(next).empty());
  // A second replace finds no source and reports ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileEx(UnicodeString(next).c_str(), UnicodeString(target).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
