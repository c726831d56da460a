/*
 * Reads a recording's bytes by its own walk for the tests. U32 and U64 decode little-endian
 * fields. WalkAsf takes the header's size and the data object's packet count, steps through fixed
 * 3200-byte packets and records every payload. TelemetryLines joins the stream-3 payloads into
 * text lines. Quote, RunCommand and RunAsfgen run shell lines through popen and capture what they
 * print.
 */
#include "AsfWalk.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>

namespace asftest {

std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian: bytes 01 02 03 04 give 0x04030201, and at() throws std::out_of_range past the
  // end of the string.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

std::uint64_t U64(const std::string& b, std::size_t at) {
  return U32(b, at) | (static_cast<std::uint64_t>(U32(b, at + 4)) << 32);
}

namespace {

constexpr std::size_t kPacket = 3200;

struct Cursor {
  const std::string& b;
  std::size_t pos;
  std::size_t end;
  bool ok = true;
  std::uint32_t Field(int lengthType) {
    // Length types 0 to 3 select 0, 1, 2 or 4 bytes; a field that would pass end sets ok to false,
    // returns 0 and leaves pos where it was.
    static constexpr int kWidth[4] = {0, 1, 2, 4};
    const int n = kWidth[lengthType & 3];
    if (pos + n > end) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
    pos += n;
    return v;
  }
};

}  // namespace

Walk WalkAsf(const std::string& b) {
  Walk w;
  // The header object's size, after its 16-byte GUID, is where the data object starts; its packet
  // count lies 40 bytes in and packet 0 at 50.
  w.headerSize = U32(b, 16);
  w.totalPackets = U64(b, w.headerSize + 40);
  w.firstPacket = w.headerSize + 50;
  for (std::uint64_t i = 0; i < w.totalPackets; ++i) {
    const std::size_t start = w.firstPacket + i * kPacket;
    if (start + kPacket > b.size()) {
      w.error = "short file at packet " + std::to_string(i);
      return w;
    }
    const auto flags = static_cast<unsigned char>(b[start]);
    // The low four bits of the first byte must be 2 with bits 0x10 and 0x60 clear, and the next
    // byte must be zero; after the two error-correction bytes, parsing info starts at start + 3.
    if ((flags & 0x10) || (flags & 0x60) || (flags & 0x0F) != 2 || b[start + 1] != 0) {
      w.error = "error-correction test failed at packet " + std::to_string(i);
      return w;
    }
    Cursor c{b, start + 3, start + kPacket};
    const auto lengthFlags = static_cast<unsigned char>(b[c.pos++]);
    const auto property = static_cast<unsigned char>(b[c.pos++]);
    c.Field(lengthFlags >> 5);
    c.Field(lengthFlags >> 1);
    const std::uint32_t padding = c.Field(lengthFlags >> 3);
    // Skips the send time and duration that follow the packet length, sequence and padding fields.
    c.pos += 6;
    const bool multi = lengthFlags & 1;
    int count = 1, lengthType = 0;
    if (multi) {
      const auto pf = static_cast<unsigned char>(b[c.pos++]);
      count = pf & 0x3F;
      lengthType = pf >> 6;
    }
    for (int k = 0; k < count; ++k) {
      Payload p;
      p.packet = static_cast<std::uint32_t>(i);
      p.single = !multi;
      p.padding = padding;
      const auto s = static_cast<unsigned char>(b[c.pos++]);
      p.stream = s & 0x7F;
      p.key = s & 0x80;
      p.objectNumber = static_cast<int>(c.Field(property >> 4));
      p.offset = c.Field(property >> 2);
      const std::uint32_t r = c.Field(property);
      // Replicated data of at least 8 bytes starts with the object's size and then its time in
      // milliseconds.
      if (r >= 8 && c.pos + 8 <= c.end) {
        p.objectSize = U32(b, c.pos);
        p.ptsMs = U32(b, c.pos + 4);
      }
      c.pos += r;
      p.length = multi ? c.Field(lengthType) : static_cast<std::uint32_t>(c.end - c.pos);
      p.dataPos = c.pos;
      if (!c.ok || c.pos + p.length > c.end) {
        w.error = "payload out of bounds in packet " + std::to_string(i);
        return w;
      }
      c.pos += p.length;
      w.payloads.push_back(p);
    }
  }
  return w;
}

std::vector<Line> TelemetryLines(const std::string& b, const Walk& walk) {
  std::vector<Line> lines;
  std::string pending;
  for (const Payload& p : walk.payloads) {
    if (p.stream != 3) continue;
    if (pending.size() + p.length > 1024) {  // the reader's object buffer: the payload is lost
      pending.clear();
      continue;
    }
    pending.append(b, p.dataPos, p.length);
    // An object is complete once the joined bytes reach the latest payload's object size, and it
    // takes that payload's time.
    if (pending.size() >= p.objectSize) {
      Line l;
      l.ptsMs = p.ptsMs;
      l.text = pending.substr(0, pending.find('\0'));
      if (l.text.size() >= 2 && l.text.compare(l.text.size() - 2, 2, "\r\n") == 0) l.text.resize(l.text.size() - 2);
      lines.push_back(l);
      pending.clear();
    }
  }
  return lines;
}

std::string Quote(const std::string& arg) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int RunCommand(const std::string& command, std::string* out) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  std::string text;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) text.append(buf.data(), n);
  // release() leaves pclose to run once, here, to get the status; -1 also stands for a command
  // ended by a signal.
  const int status = pclose(pipe.release());
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunAsfgen(const std::vector<std::string>& args, std::string* output) {
  std::string cmd = Quote(std::string(CORVALEN_BIN_DIR) + "/asfgen");
  for (const std::string& a : args) cmd += " " + Quote(a);
  return RunCommand(cmd + " 2>&1", output);
}

}  // namespace asftest
