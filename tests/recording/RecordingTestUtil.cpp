/*
 * Helpers shared by the recording tests. LogCapture puts its own log module in the global
 * MyLogModule for as long as it lives, and reads the logged lines back by label. The asfbuild
 * functions build ASF packets and files byte by byte in little-endian order. The Make functions
 * produce real recordings by running asfgen or ffmpeg into a directory. The LogCapture destructor
 * sets the global to TMyLogModule::Closed(); it does not put back any module that was there
 * before.
 */
#include "RecordingTestUtil.h"

#include <gtest/gtest.h>

#include <rtl/System.h>

#include "shellcore/MyLogModule.h"
#include "tools/AsfWalk.h"

// The capture owns the module and the global only points at it. The destructor body resets the
// global before log_ is destroyed, because member destruction runs after the body.
LogCapture::LogCapture() : log_(std::make_unique<TMyLogModule>()) { MyLogModule = log_.get(); }

LogCapture::~LogCapture() { MyLogModule = TMyLogModule::Closed(); }

namespace {

// "YYYY/MM/DD hh:nn:ss" then " [<label>]" and blanks, then the text.
bool Split(const std::string& line, std::string& level, std::string& text) {
  // Index 19 is the first character after the timestamp, which fills indices 0 to 18.
  if (line.size() < 21 || line[19] != ' ' || line[20] != '[') return false;
  const size_t close = line.find(']', 21);
  if (close == std::string::npos) return false;
  // The label is everything between the brackets, blanks included, so a wanted label must match
  // its exact spelling.
  level = line.substr(21, close - 21);
  size_t start = close + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  // The labels end in two or three blanks; a text may itself begin with blanks,
  // which the tests do not use.
  text = line.substr(start);
  return true;
}

}  // namespace

std::vector<std::string> LogCapture::Texts(const std::string& level) const {
  // The error label is logged spelled out with two blanks between its letters, so "Error" is
  // mapped to that form.
  const std::string want = level == "Error" ? "E  R  R  O  R" : level;
  std::vector<std::string> out;
  for (int i = 0; i < log_->LineCount(); ++i) {
    std::string lv, text;
    // Lines that do not have the timestamp-and-label shape are dropped.
    if (Split(log_->Line(i).Utf8(), lv, text) && lv == want) out.push_back(text);
  }
  return out;
}

std::vector<std::string> LogCapture::All() const {
  std::vector<std::string> out;
  for (int i = 0; i < log_->LineCount(); ++i) {
    std::string lv, text;
    // Keeps the text of every well-formed line, whatever its label.
    if (Split(log_->Line(i).Utf8(), lv, text)) out.push_back(text);
  }
  return out;
}

bool LogCapture::HasError(const std::string& text) const {
  for (const auto& t : Texts("Error"))
    if (t == text) return true;
  return false;
}

bool LogCapture::HasDebug(const std::string& text) const {
  for (const auto& t : Texts("Debug"))
    if (t == text) return true;
  return false;
}

namespace asfbuild {

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

// Writes the stream number in the low 7 bits, with 0x80 for a key object, then the object number,
// the 32-bit offset and the replicated length. A length of 8 or more starts with the object size
// and the presentation time, and any rest is zeros.
void PayloadHead(std::string& s, const Payload& p) {
  s.push_back(static_cast<char>((p.stream & 0x7F) | (p.key ? 0x80 : 0)));
  s.push_back(static_cast<char>(p.objectNumber));
  Put32(s, p.offset);
  s.push_back(static_cast<char>(p.replicatedLength));
  if (p.replicatedLength >= 8) {
    Put32(s, p.objectSize);
    Put32(s, p.pts);
    s.append(static_cast<size_t>(p.replicatedLength - 8), '\0');
  } else {
    s.append(static_cast<size_t>(p.replicatedLength), '\0');
  }
}

}  // namespace

std::string MultiPacket(const std::vector<Payload>& payloads, uint8_t ecFlags, uint8_t ec1) {
  std::string body;
  for (const Payload& p : payloads) {
    PayloadHead(body, p);
    // Each payload carries a 16-bit length because the packet holds several.
    Put16(body, static_cast<uint32_t>(p.data.size()));
    body += p.data;
  }
  // 5 bytes of error-correction and flag bytes, 2 for the padding length, 6 for send time and
  // duration, and 1 for the payload-count byte.
  const size_t head = 5 + 2 + 6 + 1;
  EXPECT_LE(head + body.size(), static_cast<size_t>(kPacket)) << "payloads do not fit one packet";
  std::string s;
  s.push_back(static_cast<char>(ecFlags));
  s.push_back(static_cast<char>(ec1));
  s.push_back('\0');
  s.push_back(0x11);  // multiple payloads, padding length as a word
  s.push_back(0x5D);
  // Padding is whatever is left; a 100-byte body leaves kPacket - 14 - 100.
  Put16(s, static_cast<uint32_t>(kPacket - head - body.size()));
  Put32(s, 0);  // send time
  Put16(s, 0);  // duration
  // The low six bits hold the payload count, with 0x80 set beside them.
  s.push_back(static_cast<char>(0x80 | (payloads.size() & 0x3F)));
  s += body;
  // Fills the padding with zeros up to the full packet length.
  s.resize(kPacket, '\0');
  return s;
}

std::string SinglePacket(const Payload& payload, uint32_t padding, bool writePadding) {
  std::string s;
  // With writePadding false the packet has no padding-length field. The single payload has no
  // length field, so its data runs up to the padding.
  s.push_back(static_cast<char>(0x82));
  s.push_back('\0');
  s.push_back('\0');
  s.push_back(writePadding ? 0x10 : 0x00);
  s.push_back(0x5D);
  if (writePadding) Put16(s, padding);
  Put32(s, 0);
  Put16(s, 0);
  PayloadHead(s, payload);
  s += payload.data;
  // The caller must pick padding so that the header, the payload and the padding add up to exactly
  // kPacket.
  EXPECT_EQ(s.size() + padding, static_cast<size_t>(kPacket)) << "single payload and padding must fill the packet";
  s.resize(kPacket, '\0');
  return s;
}

// Pads the given bytes with zeros to exactly one packet, or cuts them to it.
std::string RawPacket(const std::string& bytes) {
  std::string s = bytes;
  s.resize(kPacket, '\0');
  return s;
}

// The header object is 16 filler id bytes and its size, then zeros up to headerSize. Then come the
// data object's filler id, its size, a filler file id, the total packet count, the reserved 0x0101
// and the packets.
std::string File(const std::vector<std::string>& packets, uint64_t totalPackets, uint32_t headerSize) {
  std::string s(16, '\x11');  // object id: not read
  Put64(s, headerSize);
  s.resize(headerSize, '\0');
  s.append(16, '\x22');
  // 50 = 16 (id) + 8 (size) + 16 (file id) + 8 (packet count) + 2 (reserved), the data object's
  // own header before the packets.
  Put64(s, 50 + packets.size() * static_cast<uint64_t>(kPacket));
  s.append(16, '\x33');
  // totalPackets is written as given, so it may differ from the number of packets appended.
  Put64(s, totalPackets);
  Put16(s, 0x0101);
  for (const std::string& p : packets) s += p;
  return s;
}

// A telemetry line as one whole object on stream 3; fields not set here keep the Payload defaults.
Payload Line(const std::string& text, uint32_t pts, uint8_t objectNumber) {
  Payload p;
  p.stream = 3;
  p.objectNumber = objectNumber;
  p.objectSize = static_cast<uint32_t>(text.size());
  p.pts = pts;
  p.data = text;
  return p;
}

}  // namespace asfbuild

std::string MakeRecording(const std::string& dir, const std::string& name, std::vector<std::string> args) {
  const std::string path = dir + "/" + name;
  // --quiet and the output path come after the caller's arguments.
  args.push_back("--quiet");
  args.push_back(path);
  std::string out;
  const int rc = asftest::RunAsfgen(args, &out);
  // A failing run fails the test, but the path is still returned.
  EXPECT_EQ(rc, 0) << out;
  return path;
}

std::string MakeFfmpegRecording(const std::string& dir, const std::string& name, double seconds) {
  const std::string path = dir + "/" + name;
  // std::to_string writes six decimals, so 2 becomes "2.000000".
  const std::string t = std::to_string(seconds);
  std::string out;
  // Makes mpeg4 video at 320x240 and 15 frames per second, with wmav2 audio, in 3200-byte packets;
  // 2>&1 puts any error text into out.
  const int rc = asftest::RunCommand(
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi "
      "-i sine=frequency=1000:sample_rate=16000 -t " +
          t + " -c:v mpeg4 -c:a wmav2 -f asf -packet_size 3200 " + asftest::Quote(path) + " 2>&1",
      &out);
  EXPECT_EQ(rc, 0) << out;
  return path;
}

std::string MakeFfmpegRecordingWith(const std::string& dir, const std::string& name, const std::string& options) {
  const std::string path = dir + "/" + name;
  std::string out;
  // Both sources end after two seconds. The caller's options go between the inputs and the output,
  // so they can choose codecs and mapping.
  EXPECT_EQ(asftest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc=size=320x240:rate=15:duration=2 -f lavfi -i "
                                "sine=frequency=1000:sample_rate=16000:duration=2 " +
                                    options + " -f asf " + asftest::Quote(path) + " 2>&1",
                                &out),
            0)
      << out;
  return path;
}
