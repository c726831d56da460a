/*
 * Reads telemetry from a recording. GetGpsInfo opens a file or stream through TAsfFileAccess. Walk
 * then reads the data packet count and handles packets of m_PacketSize bytes one at a time, taking
 * them in place from a TReadAheadStream when it can. Each packet must pass TestErrorCorrection,
 * and its stream 3 payloads go to Collect. Collect joins them in m_ObjectBuffer until an object's
 * size is reached and then parses the object. m_ObjectFill carries a partly collected object from
 * one packet to the next.
 */
#include "recording/GetGPSFromASF.h"

#include <cstring>
#include <string>

#include "recording/AsfPacket.h"
#include "recording/ReadAheadStream.h"
#include "shellcore/MyLogModule.h"

namespace {

void LogPacketError(const UnicodeString& path, int code) {
  MyLogModule->DebugLog(AnsiString("<GPS> File:") + AnsiString(path) + AnsiString(" Error:") +
                        AnsiString(std::to_string(code)));
}

}  // namespace

TGetGPSFromASF::TGetGPSFromASF()
    : TAsfFileAccess("TGetGPSFromASF::", fmOpenRead | fmShareDenyNone, true),
      m_ObjectBuffer{},
      m_ObjectCapacity(ObjectCapacity),
      m_ObjectFill(0) {}

TGetGPSFromASF::~TGetGPSFromASF() = default;

int TGetGPSFromASF::GetGpsInfo(const UnicodeString& path, TAsfFileInfo* info) {
  // Each walk starts at the recorder's packet size, with no partial object left from an earlier
  // walk.
  m_PacketSize = asfpacket::kPacketSize;
  m_ObjectFill = 0;
  const int opened = Open(path);
  if (opened != ASF_OK) return opened;
  return Walk(path, info);
}

int TGetGPSFromASF::GetGpsInfo(std::unique_ptr<TStream> stream, const UnicodeString& name, TAsfFileInfo* info) {
  m_PacketSize = asfpacket::kPacketSize;
  m_ObjectFill = 0;
  const int opened = OpenStream(std::move(stream));
  if (opened != ASF_OK) return opened;
  return Walk(name, info);
}

int TGetGPSFromASF::Walk(const UnicodeString& path, TAsfFileInfo* info) {
  uint64_t totalPackets = 0;
  int r = ReadPacketCount(&totalPackets);
  if (r != ASF_OK) {
    Close();
    return r;
  }

  // A file read ahead hands its packets out in place; anything else (and the
  // end of the file, with its error code and log line) goes through Read.
  auto* ahead = dynamic_cast<TReadAheadStream*>(m_Stream.get());
  // Counted before the walk because info is not cleared; m_FirstIdOnly compares against this
  // count.
  const int idsBefore = info->m_IdInfoList->Count();
  uint64_t packets = 0;
  for (;;) {
    // When View gives no packet, Read fills m_ReadBuffer, and a Read failure ends the walk with
    // its code.
    const Byte* packet = ahead ? ahead->View(m_PacketSize) : nullptr;
    if (packet) {
      m_ReadSize = m_PacketSize;
    } else {
      r = Read(m_PacketSize);
      if (r != ASF_OK) {
        Close();
        return r;
      }
      packet = m_ReadBuffer.get();
    }
    const int flags = asfpacket::TestErrorCorrection(packet);
    // A failed test ends the whole walk with code 12, 13 or 14, unlike a faulty packet below,
    // which the walk goes past.
    if (flags != 0) {
      Close();
      LogPacketError(path, flags);
      return flags;
    }
    asfpacket::PayloadReader payloads(packet, asfpacket::SinglePayload::WithoutPadding);
    asfpacket::Payload p;
    while (payloads.Next(p)) {
      if (p.stream == 3)
        Collect(packet + p.data, static_cast<uint32_t>(p.length), p.objectSize, p.presentationTime, info);
    }
    if (payloads.Faulty()) {
      // The object under way is dropped, since its parts past the fault were not collected.
      m_ObjectFill = 0;
      LogPacketError(path, asfpacket::kBoundsError);
    }
    ++packets;
    ReleaseReadBuffer();
    // The count is tested after a packet is handled, so one packet is read even when the count is
    // 0.
    if (packets >= totalPackets) break;
    if (m_FirstIdOnly && info->m_IdInfoList->Count() > idsBefore) break;
  }
  Close();
  return ASF_OK;
}

void TGetGPSFromASF::Collect(const Byte* data, uint32_t length, uint32_t objectSize, uint32_t time,
                             TAsfFileInfo* info) {
  const uint32_t fill = static_cast<uint32_t>(m_ObjectFill);
  // An object that would exceed the buffer is dropped along with what was gathered; e.g. fill 1000
  // and a 30-byte part give 1030, over 1024.
  if (fill + length > static_cast<uint32_t>(m_ObjectCapacity)) {
    m_ObjectFill = 0;  // the object does not fit: dropped
    return;
  }
  std::memcpy(m_ObjectBuffer + fill, data, length);
  m_ObjectFill = static_cast<int32_t>(fill + length);
  // An object is complete once the gathered bytes reach objectSize. With objectSize 0 (replicated
  // data shorter than 8 bytes) each part is parsed on its own.
  if (static_cast<uint32_t>(m_ObjectFill) >= objectSize) {
    ParseToGpsInfo(m_ObjectBuffer, m_ObjectFill, info, static_cast<int32_t>(time));
    m_ObjectFill = 0;
  }
}
