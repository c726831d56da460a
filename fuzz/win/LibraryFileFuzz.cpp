// Arbitrary bytes as a library file: the check that reads only the headers it
// needs must agree with a plain check over the whole file in memory, and bytes
// appended to a whole library never make it refused.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <win/Process.h>

#include "fuzz/MemoryFile.h"

namespace {

using Wide = unsigned __int128;

MemoryFile& File() {
  static MemoryFile file("library.ax");
  return file;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Write(const uint8_t* data, size_t size) { return File().Set(data, size); }

template <typename T>
T At(const uint8_t* data, Wide offset) {
  T v;
  std::memcpy(&v, data + static_cast<size_t>(offset), sizeof v);
  return v;
}

// The plain check: every declared extent inside the buffer, in 128-bit sums.
bool Whole(const uint8_t* data, size_t size) {
  if (size < sizeof(Elf64_Ehdr) || std::memcmp(data, ELFMAG, SELFMAG) != 0) return false;
  const Elf64_Ehdr h = At<Elf64_Ehdr>(data, 0);
  if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_type != ET_DYN) return false;
  if (h.e_phnum == 0 || h.e_phentsize != sizeof(Elf64_Phdr)) return false;
  if (Wide(h.e_phoff) + Wide(h.e_phnum) * sizeof(Elf64_Phdr) > size) return false;
  for (Wide i = 0; i < h.e_phnum; ++i) {
    const Elf64_Phdr p = At<Elf64_Phdr>(data, h.e_phoff + i * sizeof(Elf64_Phdr));
    if (Wide(p.p_offset) + p.p_filesz > size) return false;
  }
  if (h.e_shoff == 0) return true;
  if (h.e_shentsize != sizeof(Elf64_Shdr) || Wide(h.e_shoff) + sizeof(Elf64_Shdr) > size) return false;
  const Wide count = h.e_shnum ? h.e_shnum : At<Elf64_Shdr>(data, h.e_shoff).sh_size;
  if (Wide(h.e_shoff) + count * sizeof(Elf64_Shdr) > size) return false;
  for (Wide i = 0; i < count; ++i) {
    const Elf64_Shdr s = At<Elf64_Shdr>(data, h.e_shoff + i * sizeof(Elf64_Shdr));
    if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && Wide(s.sh_offset) + s.sh_size > size) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static_assert(sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a 64-bit little-endian host");
  if (size > 65536 || !Write(data, size)) return 0;
  UnicodeString problem;
  const bool whole = CheckLibraryFile(UnicodeString(File().Path()), &problem);
  Check(whole == Whole(data, size));
  Check(whole == problem.IsEmpty());
  if (whole) {
    std::string longer(reinterpret_cast<const char*>(data), size);
    longer.append(64, '\0');
    if (!Write(reinterpret_cast<const uint8_t*>(longer.data()), longer.size())) return 0;
    Check(CheckLibraryFile(UnicodeString(File().Path()), nullptr));
  }
  return 0;
}
