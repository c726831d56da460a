// The unscrambler's walk over a whole recording: it copies the input to a file
// and rewrites the copy; every access stays inside the packet read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <rtl/System.h>

#include "recording/AsfFileEncode.h"

namespace {
std::string folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/corvalen-unscramble-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  const std::string install = folder + "/install.ini";
  FILE* f = std::fopen(install.c_str(), "wb");
  if (!f) std::abort();
  std::fputs("[INSTALL]\r\nDefaultDecodePassword=1357\r\nScrambleKeyBase=0x5A3C9E71\r\n", f);
  std::fclose(f);
  setenv("CORVALEN_INSTALL", install.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string src = folder + "/src.asf", dst = folder + "/dst.asf";
  FILE* f = std::fopen(src.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  TAsfFileEncode encode;
  const int r = encode.CreateEncodeFile(AnsiString(src), AnsiString(dst));
  switch (r) {
    case 0: case 2: case 12: case 13: case 14: case 16: case 18: break;
    default: std::abort();
  }
  if (encode.m_Stream || encode.m_ReadBuffer) std::abort();
  return 0;
}
