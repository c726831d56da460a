#include "recording/AsfFileEncode.h"

#include <string>

#include <rtl/IniFiles.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>
#include <win/Install.h>

#include "app/core/Globals.h"
#include "app/core/MyLogModule.h"
#include "app/core/ViewerIni.h"
#include "recording/AsfPacket.h"

namespace {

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

int TAsfFileEncode::Walk(const UnicodeString& source) {
  uint64_t totalPackets = 0;
  int r = ReadPacketCount(&totalPackets);
  if (r != ASF_OK || totalPackets == 0) {
    Close();
    return r;
  }

  uint64_t packets = 0;
  bool havePrevious = false;
  uint32_t previousObject = 0;
  uint64_t offset = 0;  // bytes of the current object's key-frame payloads seen so far
  bool scrambled = false;
  for (;;) {
    r = Read(m_PacketSize);
    if (r != ASF_OK) {
      Close();
      return r;
    }
    Byte* packet = m_ReadBuffer.get();
    const int flags = asfpacket::TestErrorCorrection(packet);
    if (flags != 0) {
      Close();
      LogPacketError(source, flags);
      return flags;
    }
    asfpacket::PayloadReader payloads(packet, asfpacket::SinglePayload::ToPacketEnd);
    asfpacket::Payload p;
    while (payloads.Next(p)) {
      if (p.stream != 1 || !p.keyFrame) continue;
      if (!havePrevious || p.objectNumber != previousObject) {
        scrambled = false;
        offset = 0;
      }
      // An object is judged at its first payload, by its first four bytes
      // (inside the packet), as the data decoder judges it in playback.
      if (offset == 0) {
        const bool plain =
            p.data + 4 <= asfpacket::kPacketSize && !scramblekey::KeyFrameScrambled(packet + p.data, 4, m_Key);
        if (!plain) scrambled = true;
      }
      if (scrambled) {
        scramblekey::XorBuffer(packet + p.data, static_cast<size_t>(p.length), offset, m_Key);
        const long long end = m_Stream->Position();
        r = Seek(-asfpacket::kPacketSize, soFromCurrent);
        if (r == ASF_OK && m_Stream->Position() != end - asfpacket::kPacketSize) {
          LogError("Seek", UnicodeString("Cannot return to the packet read."));
          r = ASF_FILE_ERROR;
        }
        if (r != ASF_OK) {
          Close();
          return r;
        }
        m_Stream->WriteBuffer(packet, asfpacket::kPacketSize);
      }
      offset += static_cast<uint64_t>(p.length);
      previousObject = p.objectNumber;
      havePrevious = true;
    }
    if (payloads.Faulty()) LogPacketError(source, asfpacket::kBoundsError);
    ReleaseReadBuffer();
    ++packets;
    if (packets >= totalPackets) break;
  }
  Close();
  return ASF_OK;
}
