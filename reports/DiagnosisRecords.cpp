#include "reports/DiagnosisRecords.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <rtl/Exception.h>

#include "recording/TelemetryText.h"

using namespace diagnosisrecords;

namespace {

constexpr char TripTag[] = "$MAXSP";
constexpr char EventTag[] = "$EVENT";
constexpr int TagLength = 6;

// Reads up to count bytes at offset; fewer at the end of the stream.
int ReadAt(TStream& stream, int64_t offset, uint8_t* buffer, int count) {
  const int n = stream.ReadAt(offset, buffer, count);
  if (n < 0) throw EReadError(u"Stream seek error");
  return n;
}

float Number(const telemetrytext::Fields& items, int index) {
  return static_cast<float>(telemetrytext::ToFloat(items[index]));
}

void AddIdentity(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  telemetrytext::Fields items;
  items.SplitBytes(bytes, count);
  auto record = std::make_unique<TIdInfo>();
  record->m_Serial = UnicodeString(items[1]);
  record->m_VehicleNo = UnicodeString(items[3]);
  record->m_SpeedCoef = Number(items, 5);
  record->m_EngineCoef = Number(items, 7);
  info->AddIdInfo(record.release());
}

void AddTrip(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  telemetrytext::Fields items;
  items.SplitBytes(bytes, count);
  auto record = std::make_unique<TMaxspTripInfo>();
  record->m_MaxSpeed = Number(items, 1);
  record->m_Distance = Number(items, 3);
  info->AddMaxspTripInfo(record.release());
}

void AddEvent(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  telemetrytext::Fields items;
  items.SplitBytes(bytes, count);
  auto record = std::make_unique<TEventInfo>();
  record->m_Steering = Number(items, 1);
  record->m_Accel = Number(items, 2);
  record->m_Brake = Number(items, 3);
  record->m_OverSpeed = Number(items, 4);
  record->m_OverRev = Number(items, 5);
  record->m_IdlingMin = Number(items, 6);
  info->AddEventInfo(record.release());
}

// Scans one block; true when an event line was taken.
bool ScanBlock(const uint8_t* block, int length, bool& armed, TAsfFileInfo* info) {
  const int last = length - TagLength;  // the last position a tag fits at
  int p = 0;
  while (p <= last) {
    const void* dollar = std::memchr(block + p, '$', static_cast<size_t>(last - p + 1));
    if (!dollar) break;
    p = static_cast<int>(static_cast<const uint8_t*>(dollar) - block);
    if (std::memcmp(block + p, TripTag, TagLength) == 0) {
      AddTrip(block + p, std::min(TripLineLength, length - p), info);
      armed = true;
    } else if (armed && std::memcmp(block + p, EventTag, TagLength) == 0) {
      AddEvent(block + p, std::min(EventLineLength, length - p), info);
      return true;
    }
    ++p;
  }
  return false;
}

}  // namespace

int ReadDiagnosisRecords(TStream& stream, TAsfFileInfo* info) {
  try {
    const int64_t size = stream.Size();
    if (size < 0) return 1;
    uint8_t identity[IdentityLength];
    const int identityBytes = size > IdentityOffset ? ReadAt(stream, IdentityOffset, identity, IdentityLength) : 0;
    AddIdentity(identity, identityBytes, info);

    std::vector<uint8_t> block;
    bool armed = false;
    for (int n = 1; n <= TailBlocks; ++n) {
      const int64_t wanted = static_cast<int64_t>(n) * TailBlockUnit;
      const int length = static_cast<int>(std::min(wanted, size));
      block.resize(static_cast<size_t>(length));
      const int got = ReadAt(stream, size - length, block.data(), length);
      if (got != length) return 1;
      if (ScanBlock(block.data(), length, armed, info)) break;
    }
    return 0;
  } catch (const Exception&) {
    return 1;
  }
}

int ReadDiagnosisRecords(const UnicodeString& path, TAsfFileInfo* info) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
  } catch (const Exception&) {
    return 1;
  }
  return ReadDiagnosisRecords(*file, info);
}
