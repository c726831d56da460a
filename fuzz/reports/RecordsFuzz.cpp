// The summary-line scan over arbitrary bytes in memory: the result is 0 or 1,
// and on success the records agree with a plain scan that compares every
// position of every tail block byte by byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <rtl/Classes.h>

#include "reports/DiagnosisRecords.h"

namespace {

struct Plain {
  int trips = 0;
  int events = 0;
};

Plain PlainScan(const uint8_t* data, size_t size) {
  Plain p;
  bool armed = false;
  for (int n = 1; n <= diagnosisrecords::TailBlocks; ++n) {
    const size_t length = std::min<size_t>(static_cast<size_t>(n) * diagnosisrecords::TailBlockUnit, size);
    const uint8_t* block = data + size - length;
    for (size_t i = 0; i + 6 <= length; ++i) {
      if (std::memcmp(block + i, "$MAXSP", 6) == 0) {
        ++p.trips;
        armed = true;
      } else if (armed && std::memcmp(block + i, "$EVENT", 6) == 0) {
        ++p.events;
        return p;
      }
    }
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream memory;
  if (size) memory.WriteBuffer(data, static_cast<int>(size));
  TAsfFileInfo info;
  const int r = ReadDiagnosisRecords(memory, &info);
  if (r != 0 && r != 1) std::abort();
  if (info.m_IdInfoList->Count() > 1 || info.m_EventInfoList->Count() > 1) std::abort();
  if (r == 0) {
    const Plain p = PlainScan(data, size);
    if (info.m_IdInfoList->Count() != 1) std::abort();
    if (info.m_MaxspTripInfoList->Count() != p.trips || info.m_EventInfoList->Count() != p.events) std::abort();
  }
  return 0;
}
