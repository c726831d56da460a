// The last packet of a recording cut short, of which only its first bytes
// arrived: the payloads that lie wholly in them are kept, a single payload
// when all of it but its padding arrived.
#include <gtest/gtest.h>

#include <string>

#include "RecordingTestUtil.h"
#include "recording/AsfPacket.h"

namespace {

TEST(Packet, TheWholePayloadsOfAPacketCutShortAreKept) {
  using asfbuild::Payload;
  // A single payload of 100 bytes: its data from 28 (13 bytes of packet
  // header, 15 of payload header) to 128, then 3072 bytes of padding.
  const std::string single = asfbuild::SinglePacket({.objectSize = 100, .data = std::string(100, 'a')}, 3072);
  // Two payloads of 50 bytes: their data from 31 to 81 and from 98 to 148.
  const std::string two = asfbuild::MultiPacket({{.objectSize = 50, .data = std::string(50, 'b')},
                                                 {.objectNumber = 1, .objectSize = 50, .data = std::string(50, 'c')}});
  struct Row {
    const char* name;
    const std::string& packet;
    int present;
    int kept;
  } rows[] = {
      {"a single payload whose last byte arrived", single, 128, 1},
      {"a single payload a byte short", single, 127, 0},
      {"a single payload with all but a byte of its padding", single, 3199, 1},
      {"the packet header alone", single, 13, 0},
      {"two payloads whole", two, 148, 2},
      {"the second a byte short", two, 147, 1},
      {"the first whole, the second's header not", two, 81, 1},
      {"the first a byte short", two, 80, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string packet = r.packet;
    EXPECT_EQ(asfpacket::KeepWholePayloads(reinterpret_cast<uint8_t*>(packet.data()), r.present), r.kept);
  }
}

}  // namespace
