// The ASF reader on arbitrary bytes: header, packets (a packet cut short
// too), payload reassembly, key-frame scan and reading from a seek point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asf/AsfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace media::asf;
  // The packet parser alone, with the input as one packet, whole and cut
  // short (then every payload lies in the bytes it holds).
  std::vector<Payload> payloads;
  if (size > 0 && size <= 65536) {
    ParsePacket(data, static_cast<uint32_t>(size), &payloads);
    const uint32_t present = static_cast<uint32_t>(size) / 2;
    payloads.clear();
    ParsePacket(data, static_cast<uint32_t>(size), &payloads, present);
    for (const Payload& p : payloads)
      if (p.data < data || p.data + p.size > data + present) __builtin_trap();
  }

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
  bool videoInOrder = true;  // video times never go back (no reordered frames)
  uint32_t lastVideo = 0;
  while (reader.Next(&obj)) {
    bytes += obj.data.size();
    if (obj.stream == video) {
      if (obj.ptsMs < lastVideo) videoInOrder = false;
      lastVideo = obj.ptsMs;
    }
  }
  if (!scan.keys.empty()) {
    reader.Seek(scan.keys[scan.keys.size() / 2].packet);
    while (reader.Next(&obj)) bytes += obj.data.size();
  }
  if (!info.index.empty()) {
    reader.Seek(info.index.back().packet);
    while (reader.Next(&obj)) bytes += obj.data.size();
  }
  // The index seek finds the key frame the plain scan finds, whenever the index
  // agrees with the packets (each entry names the key frame at or before its slot).
  if (!info.index.empty() && info.indexInterval > 0 && !scan.keys.empty()) {
    bool consistent = videoInOrder;
    for (uint64_t i = 0; i < info.index.size() && consistent; ++i) {
      const uint64_t slotMs = i * info.indexInterval / 10000;
      uint64_t expected = 0;
      for (const KeyFrame& k : scan.keys)
        if (k.ptsMs <= slotMs) expected = k.packet;
      consistent = info.index[i].packet == expected;
    }
    for (const KeyFrame& probe : scan.keys) {
      if (!consistent) break;
      for (uint32_t delta : {0u, 1u, 250u}) {
        const uint32_t target = probe.ptsMs + delta;
        uint64_t plain = 0;
        for (const KeyFrame& k : scan.keys)
          if (k.ptsMs <= target) plain = k.packet;
        auto fast = IndexedKeyFramePacket(source, info, video, target);
        if (fast && *fast != plain) __builtin_trap();
      }
    }
  }
  return bytes == static_cast<size_t>(-1);
}
