#include "recording/AsfFileEncode.h"

#include <algorithm>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>
#include <win/Install.h>

#include "recording/AsfHeader.h"
#include "recording/AsfPacket.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

namespace {

constexpr int kDataObjectHeaderBytes = 50;

void LogPacketError(const UnicodeString& source, int code) {
  MyLogModule->DebugLog(AnsiString("CreateEncodeFile:") + AnsiString(source) + AnsiString(" Error:") +
                        AnsiString(std::to_string(code)));
}

}  // namespace

TAsfFileEncode::TAsfFileEncode()
    : TAsfFileAccess("TAsfFileEncode::", fmOpenReadWrite | fmShareExclusive, false), m_Key{} {
  AnsiString password = InstallDefaultDecodePassword();
  const UnicodeString ini = apppaths::ViewerIni();
  if (FileExists(ini)) {
    TIniFile settings(ini);
    password = AnsiString(
        settings.ReadString(viewerini::SectionSystem, viewerini::KeyDecodePassword, UnicodeString(password)));
  }
  m_Key = scramblekey::DeriveKey(InstallScrambleKeyBase(), password.str());
}

TAsfFileEncode::~TAsfFileEncode() = default;

int TAsfFileEncode::CreateEncodeFile(const UnicodeString& source, const UnicodeString& destination) {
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

TAsfFileEncode::Pictures TAsfFileEncode::ReadPictures(uint64_t headerSize) {
  Pictures pictures;
  std::vector<uint8_t> header(static_cast<size_t>(std::min<uint64_t>(headerSize, asfheader::kMostHeaderBytes)));
  const int got = header.empty() ? 0 : m_Stream->ReadAt(0, header.data(), static_cast<int>(header.size()));
  const asfheader::Header h = asfheader::ParseHeader(header.data(), got > 0 ? static_cast<size_t>(got) : 0);
  if (!h.valid) return pictures;
  pictures.packetSize = h.PacketSizeToRead();
  if (h.streams.empty()) return pictures;
  const asfheader::Stream* picture = h.Picture();
  pictures.mayBeScrambled = picture && scramblekey::CodecMayBeScrambled(picture->codec);
  if (picture) pictures.stream = picture->number;
  return pictures;
}

int TAsfFileEncode::Walk(const UnicodeString& source) {
  uint64_t totalPackets = 0;
  int r = ReadPacketCount(&totalPackets);
  if (r != ASF_OK || totalPackets == 0) {
    Close();
    return r;
  }
  const long long first = m_Stream->Position();
  const Pictures pictures = ReadPictures(static_cast<uint64_t>(first) - kDataObjectHeaderBytes);
  m_PacketSize = pictures.packetSize;

  // A recording cut short (the recorder lost power) ends before its Total Data
  // Packets: its whole packets are walked, and a part of a packet after them
  // goes from the copy.
  int result = ASF_OK;
  const long long size = m_Stream->Size();
  const uint64_t present = size > first ? static_cast<uint64_t>(size - first) / static_cast<uint64_t>(m_PacketSize) : 0;
  if (present < totalPackets) {
    totalPackets = present;
    result = ASF_SHORT_READ;
    LogPacketError(source, ASF_SHORT_READ);
    const long long end = first + static_cast<long long>(present) * m_PacketSize;
    if (size > end) {
      try {
        m_Stream->SetSize(end);
      } catch (const Exception& e) {
        LogError("SetSize", e.Message);
      }
    }
    if (m_Stream->Seek(first, soBeginning) != first) {
      LogError("Seek", UnicodeString("Cannot return to the first packet."));
      Close();
      return ASF_FILE_ERROR;
    }
  }
  if (!pictures.mayBeScrambled || totalPackets == 0) {
    Close();
    return result;
  }

  int damaged = ASF_OK;
  uint64_t packets = 0;
  bool havePrevious = false;
  uint32_t previousObject = 0;
  uint64_t offset = 0;  // bytes of the current object's key-frame payloads seen so far
  bool scrambled = false;
  for (; packets < totalPackets; ++packets) {
    r = Read(m_PacketSize);
    if (r != ASF_OK) {
      Close();
      return r;
    }
    Byte* packet = m_ReadBuffer.get();
    const int flags = asfpacket::TestErrorCorrection(packet);
    if (flags != 0) {
      // A damaged packet stays as it is; the walk goes on with the next, so
      // that what follows it is unscrambled too.
      LogPacketError(source, flags);
      if (damaged == ASF_OK) damaged = flags;
      ReleaseReadBuffer();
      continue;
    }
    asfpacket::PayloadReader payloads(packet, asfpacket::SinglePayload::ToPacketEnd, m_PacketSize);
    asfpacket::Payload p;
    while (payloads.Next(p)) {
      if (p.stream != pictures.stream || !p.keyFrame) continue;
      if (!havePrevious || p.objectNumber != previousObject) {
        scrambled = false;
        offset = 0;
      }
      // An object is judged at its first payload, by its first four bytes
      // (inside the packet), as the data decoder judges it in playback.
      if (offset == 0) {
        const bool plain = p.data + 4 <= m_PacketSize && !scramblekey::KeyFrameScrambled(packet + p.data, 4, m_Key);
        if (!plain) scrambled = true;
      }
      if (scrambled) {
        scramblekey::XorBuffer(packet + p.data, static_cast<size_t>(p.length), offset, m_Key);
        const long long end = m_Stream->Position();
        r = Seek(-m_PacketSize, soFromCurrent);
        if (r == ASF_OK && m_Stream->Position() != end - m_PacketSize) {
          LogError("Seek", UnicodeString("Cannot return to the packet read."));
          r = ASF_FILE_ERROR;
        }
        if (r != ASF_OK) {
          Close();
          return r;
        }
        m_Stream->WriteBuffer(packet, m_PacketSize);
      }
      offset += static_cast<uint64_t>(p.length);
      previousObject = p.objectNumber;
      havePrevious = true;
    }
    if (payloads.Faulty()) LogPacketError(source, asfpacket::kBoundsError);
    ReleaseReadBuffer();
  }
  Close();
  return damaged != ASF_OK ? damaged : result;
}
