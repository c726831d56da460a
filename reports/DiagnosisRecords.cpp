#include "reports/DiagnosisRecords.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

template <typename Items>
float Number(const Items& items, int index) {
  return telemetrytext::ToSingle(items[index]);
}

// Splits count bytes of a line and hands the items to use: as bytes when the
// items below `needed` lie in its ASCII beginning (the bytes after a line are
// often not text), else decoded from the system code page.
template <typename Use>
void WithItems(const uint8_t* bytes, int count, int needed, Use&& use) {
  thread_local telemetrytext::AsciiFields ascii;
  thread_local telemetrytext::Fields wide;
  if (ascii.SplitLeading(bytes, count, needed)) {
    use(ascii);
    return;
  }
  wide.SplitBytes(bytes, count);
  use(wide);
}

void AddIdentity(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  WithItems(bytes, count, 8, [info](const auto& items) {
    auto record = std::make_unique<TIdInfo>();
    record->m_Serial = telemetrytext::Text(items[1]);
    record->m_VehicleNo = telemetrytext::Text(items[3]);
    record->m_SpeedCoef = Number(items, 5);
    record->m_EngineCoef = Number(items, 7);
    info->AddIdInfo(record.release());
  });
}

void AddTrip(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  WithItems(bytes, count, 4, [info](const auto& items) {
    auto record = std::make_unique<TMaxspTripInfo>();
    record->m_MaxSpeed = Number(items, 1);
    record->m_Distance = Number(items, 3);
    info->AddMaxspTripInfo(record.release());
  });
}

void AddEvent(const uint8_t* bytes, int count, TAsfFileInfo* info) {
  WithItems(bytes, count, 7, [info](const auto& items) {
    auto record = std::make_unique<TEventInfo>();
    record->m_Steering = Number(items, 1);
    record->m_Accel = Number(items, 2);
    record->m_Brake = Number(items, 3);
    record->m_OverSpeed = Number(items, 4);
    record->m_OverRev = Number(items, 5);
    record->m_IdlingMin = Number(items, 6);
    info->AddEventInfo(record.release());
  });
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

// The reading itself, for a stream of the given size.
int ReadRecords(TStream& stream, int64_t size, TAsfFileInfo* info) {
  try {
    if (size < 0) return 1;
    uint8_t identity[IdentityLength];
    const int identityBytes = size > IdentityOffset ? ReadAt(stream, IdentityOffset, identity, IdentityLength) : 0;
    AddIdentity(identity, identityBytes, info);

    // Block n is the last n x 4096 bytes, so each block ends with the one
    // before it: the tail is read back to front, each part once.
    uint8_t tail[TailBlocks * TailBlockUnit];
    uint8_t* const end = tail + sizeof tail;
    int have = 0;  // bytes read, ending at `end`
    bool armed = false;
    for (int n = 1; n <= TailBlocks; ++n) {
      const int length = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(n) * TailBlockUnit, size));
      if (length > have) {
        const int want = length - have;
        if (ReadAt(stream, size - length, end - length, want) != want) return 1;
        have = length;
      }
      if (ScanBlock(end - length, length, armed, info)) break;
    }
    return 0;
  } catch (const Exception&) {
    return 1;
  }
}

}  // namespace

int ReadDiagnosisRecords(TStream& stream, TAsfFileInfo* info) {
  int64_t size = -1;
  try {
    size = stream.Size();
  } catch (const Exception&) {
    return 1;
  }
  return ReadRecords(stream, size, info);
}

int ReadDiagnosisRecords(const UnicodeString& path, TAsfFileInfo* info) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    // The open learnt the size; the reads follow at once.
    return ReadRecords(file, file.SizeAtOpen(), info);
  } catch (const Exception&) {
    return 1;
  }
}
