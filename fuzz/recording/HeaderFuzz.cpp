// The header reader over a whole recording: the header parsed from the bytes
// and read from the file agree, its streams are numbered 1..127 once each, the
// picture stream is a video stream, and the pictures' walk ends with a count
// within its limit and a rate within its range.
#include <cstdint>
#include <cstdlib>
#include <set>

#include <rtl/System.h>

#include "fuzz/MemoryFile.h"
#include "recording/AsfHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const asfheader::Header h = asfheader::ParseHeader(data, size);
  std::set<int> numbers;
  for (const asfheader::Stream& s : h.streams)
    if (s.number < 1 || s.number > 127 || !numbers.insert(s.number).second) std::abort();
  if (!h.valid && !h.streams.empty()) std::abort();
  if (const asfheader::Stream* picture = h.Picture(); picture && picture->kind != asfheader::StreamKind::Video)
    std::abort();
  if (h.Length() > h.playDuration) std::abort();

  static MemoryFile file("header.asf");
  if (!file.Set(data, size)) std::abort();
  const UnicodeString path(file.Path());
  const asfheader::Header read = asfheader::ReadHeader(path);
  if (size <= static_cast<size_t>(asfheader::kMostHeaderBytes) &&
      (read.valid != h.valid || read.streams.size() != h.streams.size() || read.playDuration != h.playDuration ||
       read.packetSize != h.packetSize))
    std::abort();
  const asfheader::Pictures pictures = asfheader::ScanPictures(path, read, 50);
  if (pictures.whole < 0 || pictures.whole > 50 || pictures.rate > asfheader::kMostRate) std::abort();
  return 0;
}
