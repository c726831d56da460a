/*
 * Makes an unscrambled recording by rewriting a copy, or a given stream, in place. The constructor
 * derives m_Key once. CreateEncodeFile (after copying) or EncodeStream opens the stream and hands
 * it to WalkOpened, which runs Walk and closes the stream if an exception passes. Walk reads the
 * packet count and header layout, and writes the player's values over damaged header fields. It
 * rebuilds or cuts a truncated tail. It then reads each packet, judges each key-frame object of
 * the picture stream, and XORs scrambled payloads in the packet buffer or, for earlier packets,
 * directly in the file.
 */
#include "recording/AsfFileEncode.h"

#include <algorithm>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>
#include <win/Install.h>

#include "platform/asf/AsfLayout.h"
#include "recording/AsfHeader.h"
#include "recording/AsfPacket.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

namespace {

// Logs at Debug level the source and a result code, for packet trouble that does not stop the
// walk.
void LogPacketError(const UnicodeString& source, int code) {
  MyLogModule->DebugLog(AnsiString("CreateEncodeFile:") + AnsiString(source) + AnsiString(" Error:") +
                        AnsiString(std::to_string(code)));
}

}  // namespace

// The file is opened read-write and exclusive because the walk writes back into it. Read-ahead is
// off because the stream is written as well as read.
TAsfFileEncode::TAsfFileEncode()
    : TAsfFileAccess("TAsfFileEncode::", fmOpenReadWrite | fmShareExclusive, false), m_Key{} {
  AnsiString password = InstallDefaultDecodePassword();
  const UnicodeString ini = apppaths::ViewerIni();
  // The settings file replaces the installation's default password only when the file exists; if
  // the key is absent, the read returns that default.
  if (FileExists(ini)) {
    TIniFile settings(ini);
    password = AnsiString(
        settings.ReadString(viewerini::SectionSystem, viewerini::KeyDecodePassword, UnicodeString(password)));
  }
  m_Key = scramblekey::DeriveKey(InstallScrambleKeyBase(), password.str());
}

TAsfFileEncode::~TAsfFileEncode() = default;

int TAsfFileEncode::CreateEncodeFile(const UnicodeString& source, const UnicodeString& destination) {
  // The default packet size is used until Walk takes the size from the header.
  m_PacketSize = asfpacket::kPacketSize;
  // A failed copy must not leave an older file under the destination's name to
  // be taken for the copy.
  if (!CopyFile(source, destination, false)) {
    LogError("Open",
             UnicodeString("Cannot copy file \"") + source + UnicodeString("\". ") + SysErrorMessage(GetLastOSError()));
    return ASF_OPEN_ERROR;
  }
  return WalkOpened(Open(destination), source);
}

int TAsfFileEncode::EncodeStream(std::unique_ptr<TStream> stream, const AnsiString& name) {
  m_PacketSize = asfpacket::kPacketSize;
  return WalkOpened(OpenStream(std::move(stream)), name);
}

int TAsfFileEncode::WalkOpened(int opened, const UnicodeString& source) {
  if (opened != ASF_OK) return opened;
  try {
    return Walk(source);
  } catch (...) {
    Close();
    throw;
  }
}

// headerSize is the data object's offset, so the read covers the header object plus the data
// object header, capped at kMostHeaderBytes. An invalid header leaves the defaults: stream 1 and
// the default packet size.
TAsfFileEncode::Layout TAsfFileEncode::ReadLayout(uint64_t headerSize) {
  Layout layout;
  std::vector<uint8_t> header(static_cast<size_t>(
      std::min<uint64_t>(headerSize + asflayout::kDataObjectHeaderBytes, asfheader::kMostHeaderBytes)));
  const int got = header.empty() ? 0 : m_Stream->ReadAt(0, header.data(), static_cast<int>(header.size()));
  const asfheader::Header h = asfheader::ParseHeader(header.data(), got > 0 ? static_cast<size_t>(got) : 0);
  if (!h.valid) return layout;
  // Fields whose value as the player takes it differs from the stored value are collected for
  // CarryNumbers.
  for (const asfheader::Header::Bounded& b : h.bounded)
    if (b.taken != b.stored) layout.damaged.push_back(b);
  layout.packetSize = h.PacketSizeToRead();
  if (h.streams.empty()) return layout;
  const asfheader::Stream* picture = h.Picture();
  layout.stream = picture ? picture->number : 0;  // 0: none to unscramble
  return layout;
}

bool TAsfFileEncode::KeepWholePayloadsOfPart(long long at, long long size) {
  // The vector starts zeroed, so bytes past the partial packet are written as zeros. Example with
  // 3200-byte packets and 1000 bytes left: 1000 bytes are read, and a full 3200-byte packet is
  // written at `at`, which lengthens the file by 2200.
  std::vector<uint8_t> packet(static_cast<size_t>(m_PacketSize));
  const int present = static_cast<int>(size - at);
  if (m_Stream->ReadAt(at, packet.data(), present) != present ||
      asfpacket::KeepWholePayloads(packet.data(), present, m_PacketSize) == 0)
    return false;
  if (m_Stream->Seek(at, soBeginning) != at) return false;
  m_Stream->WriteBuffer(packet.data(), m_PacketSize);
  return true;
}

int TAsfFileEncode::CarryNumbers(const std::vector<asfheader::Header::Bounded>& damaged) {
  // The position is saved and restored, so the walk goes on from where it was called, the first
  // packet.
  const long long back = m_Stream->Position();
  for (const asfheader::Header::Bounded& b : damaged) {
    const auto where = static_cast<long long>(b.at);
    if (m_Stream->Seek(where, soBeginning) != where) {
      LogError("Seek", UnicodeString("Cannot reach a header field."));
      return ASF_FILE_ERROR;
    }
    // Each field is written as the eight little-endian bytes of the value the player takes.
    uint8_t taken[8];
    for (int i = 0; i < 8; ++i) taken[i] = static_cast<uint8_t>(b.taken >> (8 * i));
    m_Stream->WriteBuffer(taken, sizeof taken);
  }
  if (m_Stream->Seek(back, soBeginning) != back) {
    LogError("Seek", UnicodeString("Cannot return to the first packet."));
    return ASF_FILE_ERROR;
  }
  return ASF_OK;
}

int TAsfFileEncode::XorAt(long long at, int length, uint64_t offsetInObject) {
  // The bytes lie in a packet already passed. They are read back from the file, XORed by their
  // offset in the object, written over themselves, and the loop's position is restored.
  const long long back = m_Stream->Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (m_Stream->ReadAt(at, bytes.data(), length) != length || m_Stream->Seek(at, soBeginning) != at) {
    LogError("Read", UnicodeString("Cannot read a payload again."));
    return ASF_FILE_ERROR;
  }
  scramblekey::XorBuffer(bytes.data(), bytes.size(), offsetInObject, m_Key);
  m_Stream->WriteBuffer(bytes.data(), length);
  if (m_Stream->Seek(back, soBeginning) != back) {
    LogError("Seek", UnicodeString("Cannot return to the packet read."));
    return ASF_FILE_ERROR;
  }
  return ASF_OK;
}

int TAsfFileEncode::Walk(const UnicodeString& source) {
  uint64_t totalPackets = 0;
  DataObject data;
  int r = ReadPacketCount(&totalPackets, &data);
  // A Total Data Packets of 0 closes the stream and returns 0, since r is still 0.
  if (r != ASF_OK || totalPackets == 0) {
    Close();
    return r;
  }
  const long long first = m_Stream->Position();
  Layout layout = ReadLayout(data.at);
  m_PacketSize = layout.packetSize;
  const long long size = m_Stream->Size();
  // This counts the whole packets after the first packet. Example: 10000 bytes with 3200-byte
  // packets gives 3, with 400 bytes left over.
  uint64_t present = size > first ? static_cast<uint64_t>(size - first) / static_cast<uint64_t>(m_PacketSize) : 0;
  // A damaged Total Data Packets: the player plays the packets that the Data
  // Object's size and the file hold.
  if (asftimes::DataPackets(totalPackets) != totalPackets) {
    // The field is recorded as damaged, so CarryNumbers writes the player's value over it.
    layout.damaged.push_back({data.totalPacketsAt, totalPackets, 0});
    // When the Data Object's size covers its own header, it also bounds the count. Example: a size
    // of the header plus 6400 bytes, with 3200-byte packets, allows 2 packets.
    if (data.size >= asftimes::kDataObjectHeader)
      present = std::min(present, (data.size - asftimes::kDataObjectHeader) / static_cast<uint64_t>(m_PacketSize));
    totalPackets = present;
  }
  // Header fields are rewritten before any packet, so they are in place however the walk ends.
  if (!layout.damaged.empty() && (r = CarryNumbers(layout.damaged)) != ASF_OK) {
    Close();
    return r;
  }

  // A recording cut short (the recorder lost power) ends before its Total Data
  // Packets: its whole packets are walked, and a part of a packet after them
  // becomes a packet of the whole payloads it holds (or goes from the copy
  // when it holds none).
  int result = ASF_OK;
  // This is reached only when the count was not damaged, so what follows end is shorter than one
  // packet.
  if (present < totalPackets) {
    result = ASF_SHORT_READ;
    LogPacketError(source, ASF_SHORT_READ);
    const long long end = first + static_cast<long long>(present) * m_PacketSize;
    if (size > end) {
      // A rebuilt tail becomes one more packet to walk. Otherwise the tail is cut away, and a
      // failed cut is only logged.
      if (KeepWholePayloadsOfPart(end, size)) {
        ++present;
      } else {
        try {
          m_Stream->SetSize(end);
        } catch (const Exception& e) {
          LogError("SetSize", e.Message);
        }
      }
    }
    totalPackets = present;
    if (m_Stream->Seek(first, soBeginning) != first) {
      LogError("Seek", UnicodeString("Cannot return to the first packet."));
      Close();
      return ASF_FILE_ERROR;
    }
  }
  // With nothing to unscramble (no packets, no picture stream, or a key that cannot scramble), the
  // copy is left as it is and 0 or 2 is returned.
  if (totalPackets == 0 || layout.stream == 0 || !scramblekey::CanScramble(m_Key)) {
    Close();
    return result;
  }

  // The key-frame object under way: judged scrambled or plain once its first
  // four bytes have arrived, whichever payloads and packets hold them; its
  // payloads seen before that wait (where they lie in the file) for the
  // verdict.
  struct Waiting {
    // These are the file offset of a payload's bytes, their length and their offset into the
    // object.
    long long at;
    int length;
    uint32_t offset;
  };
  enum class Verdict { Open, Plain, Scrambled };
  bool haveObject = false;
  uint32_t object = 0;
  Verdict verdict = Verdict::Open;
  uint8_t head[4] = {};
  unsigned headArrived = 0;  // bit i: head[i] arrived
  std::vector<Waiting> waiting;

  int damaged = ASF_OK;
  for (uint64_t packets = 0; packets < totalPackets; ++packets) {
    const long long packetAt = m_Stream->Position();
    r = Read(m_PacketSize);
    if (r != ASF_OK) {
      // The file's end was found before the walk: a packet that cannot be
      // read now is a failure, not the end.
      Close();
      return r == ASF_SHORT_READ ? ASF_FILE_ERROR : r;
    }
    Byte* packet = m_ReadBuffer.get();
    const int flags = asfpacket::TestErrorCorrection(packet);
    if (flags != 0) {
      // A damaged packet stays as it is; the walk goes on with the next, so
      // that what follows it is unscrambled too.
      LogPacketError(source, flags);
      // Only the first error-correction code is kept for the result. The packet's payloads are not
      // parsed, so no part of an object's head comes from it.
      if (damaged == ASF_OK) damaged = flags;
      ReleaseReadBuffer();
      continue;
    }
    bool rewritten = false;
    asfpacket::PayloadReader payloads(packet, asfpacket::SinglePayload::ToPacketEnd, m_PacketSize);
    asfpacket::Payload p;
    while (payloads.Next(p)) {
      if (p.stream != layout.stream || !p.keyFrame) continue;
      // A new object number resets the verdict, and payloads still waiting for the old object's
      // head are left as they are.
      if (!haveObject || p.objectNumber != object) {
        haveObject = true;
        object = p.objectNumber;
        verdict = Verdict::Open;
        headArrived = 0;
        waiting.clear();
      }
      // Once an object is judged scrambled, each further payload of it is XORed in the packet
      // buffer at its own offset.
      if (verdict == Verdict::Scrambled) {
        scramblekey::XorBuffer(packet + p.data, static_cast<size_t>(p.length), p.offset, m_Key);
        rewritten = true;
      }
      if (verdict != Verdict::Open) continue;
      // This copies the payload's bytes that fall within the object's first four. Example: offset
      // 2, length 5 fills head[2] and head[3]; a later payload at offset 0, length 2 fills the
      // rest, and headArrived becomes 0xF.
      for (uint32_t k = p.offset; k < 4 && k - p.offset < static_cast<uint32_t>(p.length); ++k) {
        head[k] = packet[p.data + static_cast<int>(k - p.offset)];
        headArrived |= 1u << k;
      }
      // The payload is recorded even when it completes the head, so it is XORed below along with
      // the earlier ones.
      waiting.push_back({packetAt + p.data, p.length, p.offset});
      if (headArrived != 0xF) continue;
      verdict = scramblekey::KeyFrameScrambled(head, m_Key) ? Verdict::Scrambled : Verdict::Plain;
      if (verdict == Verdict::Scrambled) {
        for (const Waiting& w : waiting) {
          // Payloads in the current packet are XORed in the buffer, which is written back below;
          // payloads in earlier packets are rewritten in the file through XorAt.
          if (w.at >= packetAt && w.at < packetAt + m_PacketSize) {
            scramblekey::XorBuffer(packet + (w.at - packetAt), static_cast<size_t>(w.length), w.offset, m_Key);
            rewritten = true;
          } else if ((r = XorAt(w.at, w.length, w.offset)) != ASF_OK) {
            Close();
            return r;
          }
        }
      }
      waiting.clear();
    }
    // A bounds fault is logged at Debug level only; it does not change the result.
    if (payloads.Faulty()) LogPacketError(source, asfpacket::kBoundsError);
    if (rewritten) {
      // Writing the whole packet at packetAt also leaves the position at the next packet.
      if (m_Stream->Seek(packetAt, soBeginning) != packetAt) {
        LogError("Seek", UnicodeString("Cannot return to the packet read."));
        Close();
        return ASF_FILE_ERROR;
      }
      m_Stream->WriteBuffer(packet, m_PacketSize);
    }
    ReleaseReadBuffer();
  }
  Close();
  // An error-correction code takes precedence over the short-file code 2.
  return damaged != ASF_OK ? damaged : result;
}
