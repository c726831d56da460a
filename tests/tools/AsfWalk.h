// An independent reading of the synthesizer's output for the tests: the fixed
// header fields, every payload of every data packet, and running asfgen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asftest {

std::uint32_t U32(const std::string& b, std::size_t at);
std::uint64_t U64(const std::string& b, std::size_t at);

struct Payload {
  std::uint32_t packet = 0;
  int stream = 0;
  bool key = false;
  int objectNumber = 0;
  std::uint32_t offset = 0;      // offset into the media object
  std::uint32_t objectSize = 0;  // from the replicated data
  std::uint32_t ptsMs = 0;
  std::size_t dataPos = 0;   // file offset of the payload data
  std::uint32_t length = 0;  // a single payload runs to the packet's end, padding included
  bool single = false;
  std::uint32_t padding = 0;  // padding length of the packet
};

struct Walk {
  std::uint32_t headerSize = 0;
  std::uint64_t totalPackets = 0;
  std::size_t firstPacket = 0;  // file offset of packet 0
  std::vector<Payload> payloads;
  std::string error;  // empty when every packet parsed
};

// Walks the data packets as the recording reader does (3200-byte packets,
// error-correction tests, length types), keeping every payload in bounds.
Walk WalkAsf(const std::string& file);

// The stream-3 objects reassembled as the reader does, with their times (in a
// 1024-byte buffer: a payload that does not fit is dropped).
struct Line {
  std::uint32_t ptsMs = 0;
  std::string text;  // up to the first zero byte, CR LF removed
};
std::vector<Line> TelemetryLines(const std::string& file, const Walk& walk);

// Runs the asfgen program with the arguments; returns its exit status and
// puts what it printed (both streams) into output.
int RunAsfgen(const std::vector<std::string>& args, std::string* output = nullptr);

// Runs a shell command line; returns the exit status and the standard output.
int RunCommand(const std::string& command, std::string* out);

std::string Quote(const std::string& arg);

}  // namespace asftest
