// The ASF reader on arbitrary bytes: header, packets, payload reassembly,
// key-frame scan and reading from a seek point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asf/AsfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace media::asf;
  // The packet parser alone, with the input as one packet.
  std::vector<Payload> payloads;
  if (size > 0 && size <= 65536) ParsePacket(data, static_cast<uint32_t>(size), &payloads);

  MemorySource source(data, size);
  FileInfo info;
  if (ParseFile(source, &info) != ParseError::None) return 0;
  int video = 0;
  for (const StreamInfo& s : info.streams)
    if (s.kind == StreamKind::Video && !video) video = s.number;
  ScanResult scan = ScanKeyFrames(source, info, video);

  Reader reader(source, info);
  MediaObject obj;
  size_t bytes = 0;
  while (reader.Next(&obj)) bytes += obj.data.size();
  if (!scan.keys.empty()) {
    reader.Seek(scan.keys[scan.keys.size() / 2].packet);
    while (reader.Next(&obj)) bytes += obj.data.size();
  }
  if (!info.index.empty()) {
    reader.Seek(info.index.back().packet);
    while (reader.Next(&obj)) bytes += obj.data.size();
  }
  return bytes == static_cast<size_t>(-1);
}
