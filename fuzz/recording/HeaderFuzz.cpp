// The header reader over a whole recording: the header parsed from the bytes
// and read from the file agree, its numbers are within their bounds, its
// streams are numbered 1..127 once each, the picture stream is a video stream,
// the pictures' walk ends with a count within its limit and a rate within its
// range, and the length a file cut short plays is no more than its header's.
// The player's container reader takes the same header: it refuses it for
// what the header reader does not take, and where it takes it, it has the
// same play duration, preroll, streams, packet count and answer to whether the
// file is cut short.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include <rtl/System.h>

#include "asf/AsfParser.h"
#include "fuzz/MemoryFile.h"
#include "recording/AsfHeader.h"

namespace {

// The player's container reader on the same bytes.
void SameAsThePlayers(const uint8_t* data, size_t size, const asfheader::Header& h) {
  media::asf::MemorySource source(data, size);
  media::asf::FileInfo info;
  const media::asf::ParseError e = media::asf::ParseFile(source, &info);
  using media::asf::ParseError;
  const bool headerTaken = e != ParseError::NotAsf && e != ParseError::BadHeader && e != ParseError::TooLarge;
  if (headerTaken != h.valid) std::abort();
  if (e != ParseError::None) return;
  if (info.playDuration != h.playDuration || info.prerollMs != h.prerollMs || info.streams.size() != h.streams.size() ||
      info.declaredPackets != h.packets || info.cutShort != h.CutShort(size) || info.headerSize != h.headerSize)
    std::abort();
  for (size_t i = 0; i < h.streams.size(); ++i)
    if (info.streams[i].number != h.streams[i].number || info.streams[i].avgTimePerFrame != h.streams[i].frameTime ||
        info.streams[i].bitrate != h.streams[i].bitrate)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const asfheader::Header h = asfheader::ParseHeader(data, size);
  std::set<int> numbers;
  for (const asfheader::Stream& s : h.streams)
    if (s.number < 1 || s.number > 127 || !numbers.insert(s.number).second) std::abort();
  if (!h.valid && !h.streams.empty()) std::abort();
  if (const asfheader::Stream* picture = h.Picture(); picture && picture->kind != asfheader::StreamKind::Video)
    std::abort();
  if (h.Length() > h.playDuration) std::abort();
  if (h.valid && (h.headerSize != asftimes::HeaderSize(h.headerSize) || h.playDuration > asftimes::kMostDuration ||
                  h.dataPackets > asftimes::kMostDataPackets))
    std::abort();
  for (const asfheader::Stream& s : h.streams)
    if (s.frameTime > asftimes::kMostFrameTime) std::abort();

  SameAsThePlayers(data, size, h);

  static MemoryFile file("header.asf");
  if (!file.Set(data, size)) std::abort();
  const UnicodeString path(file.Path());
  const asfheader::Header read = asfheader::ReadHeader(path);
  if (size <= static_cast<size_t>(asfheader::kMostHeaderBytes) &&
      (read.valid != h.valid || read.streams.size() != h.streams.size() || read.playDuration != h.playDuration ||
       read.packetSize != h.packetSize || read.packets != h.packets))
    std::abort();
  const asfheader::Pictures pictures = asfheader::ScanPictures(path, read, 50);
  if (pictures.whole < 0 || pictures.whole > 50 || pictures.rate.den == 0 ||
      pictures.rate.num > uint64_t{asfheader::kMostRate} * pictures.rate.den)
    std::abort();
  // The length a file cut short plays is never more than its header's.
  const asfheader::ReadAt bytes = [&](uint64_t at, uint8_t* buffer, int count) {
    if (at >= size || count <= 0) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(count), size - static_cast<size_t>(at));
    std::memcpy(buffer, data + at, n);
    return static_cast<int>(n);
  };
  if (h.Length() > 0 && asfheader::PlayedLength(bytes, size, h.Length()) > h.Length()) std::abort();
  return 0;
}
