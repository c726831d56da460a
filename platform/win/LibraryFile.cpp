// The check of a library file against what its ELF headers declare, made before
// the system's loader maps it: the loader maps segments without comparing them to
// the file's size, and touching a page past the end of the file kills the process
// with SIGBUS.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <win/Process.h>

#include "Internal.h"

using namespace win_detail;

namespace {

class File {
 public:
  // A pipe of that name is not waited on (the type is checked on the descriptor).
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Reads exactly `size` bytes at `offset`.
  bool ReadAt(uint64_t offset, void* buffer, size_t size) const {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t n = pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// Whether [offset, offset + length) lies inside a file of `fileSize` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

// A table of `count` entries of `entrySize` bytes at `offset`.
bool TableInside(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t fileSize) {
  if (entrySize != 0 && count > UINT64_MAX / entrySize) return false;
  return Inside(offset, count * entrySize, fileSize);
}

std::string Number(uint64_t n) { return std::to_string(n); }

bool Refuse(UnicodeString* problem, const std::string& text) {
  if (problem) *problem = UnicodeString(text);
  return false;
}

}  // namespace

bool CheckLibraryFile(const UnicodeString& path, UnicodeString* problem) {
  const std::string name = path.Utf8();
  File file(name);
  if (!file.IsOpen()) return Refuse(problem, "the file cannot be opened: " + std::string(std::strerror(errno)));
  struct stat st;
  if (fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(problem, "it is not a regular file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  ElfW(Ehdr) header;
  if (size < sizeof header || !file.ReadAt(0, &header, sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return Refuse(problem, "it is not an ELF file");
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_ident[EI_DATA] != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB))
    return Refuse(problem, "it is an ELF file of another word size or byte order");
  if (header.e_type != ET_DYN) return Refuse(problem, "it is not a shared object");

  // Program headers and the segments they declare.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
    return Refuse(problem, "its program header table is missing or malformed");
  if (!TableInside(header.e_phoff, header.e_phnum, header.e_phentsize, size))
    return Refuse(problem, "its program header table ends past the end of the file (" + Number(size) + " bytes)");
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!file.ReadAt(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr))))
    return Refuse(problem, "its program header table cannot be read");
  for (size_t i = 0; i < segments.size(); ++i) {
    if (!Inside(segments[i].p_offset, segments[i].p_filesz, size))
      return Refuse(problem, "segment " + Number(i) + " declares bytes " + Number(segments[i].p_offset) + " to " +
                                 Number(segments[i].p_offset + segments[i].p_filesz) + " but the file has only " +
                                 Number(size) + " bytes");
  }

  // Section headers and the sections that occupy file space.
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(ElfW(Shdr))) return Refuse(problem, "its section header table is malformed");
    uint64_t count = header.e_shnum;
    ElfW(Shdr) first;
    if (!Inside(header.e_shoff, sizeof first, size) || !file.ReadAt(header.e_shoff, &first, sizeof first))
      return Refuse(problem, "its section header table ends past the end of the file (" + Number(size) + " bytes)");
    if (count == 0) count = first.sh_size;  // extended numbering: the count is in section 0
    if (!TableInside(header.e_shoff, count, header.e_shentsize, size))
      return Refuse(problem, "its section header table ends past the end of the file (" + Number(size) + " bytes)");
    std::vector<ElfW(Shdr)> sections(count);
    if (!file.ReadAt(header.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr))))
      return Refuse(problem, "its section header table cannot be read");
    for (size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].sh_type == SHT_NOBITS || sections[i].sh_type == SHT_NULL) continue;
      if (!Inside(sections[i].sh_offset, sections[i].sh_size, size))
        return Refuse(problem, "section " + Number(i) + " declares bytes " + Number(sections[i].sh_offset) + " to " +
                                   Number(sections[i].sh_offset + sections[i].sh_size) + " but the file has only " +
                                   Number(size) + " bytes");
    }
  }
  if (problem) *problem = UnicodeString();
  return true;
}
