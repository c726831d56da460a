// The telemetry walk over a whole recording held in memory, once read as it is
// and once through the read-ahead stream that files are read with: every packet
// read stays inside its bounds, the walk ends, the reader holds nothing after,
// and both readings give the same result and records.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <rtl/Classes.h>

#include "fuzz/WalkResult.h"
#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "recording/ReadAheadStream.h"

namespace {

int Walk(const uint8_t* data, size_t size, bool readAhead, TAsfFileInfo& info) {
  auto memory = std::make_unique<TMemoryStream>();
  if (size) memory->WriteBuffer(data, static_cast<int>(size));
  memory->SetPosition(0);
  std::unique_ptr<TStream> stream = std::move(memory);
  // A small block, so that packets straddle its end.
  if (readAhead) stream = std::make_unique<TReadAheadStream>(std::move(stream), 5000);
  TGetGPSFromASF reader;
  const int r = reader.GetGpsInfo(std::move(stream), UnicodeString("fuzz.asf"), &info);
  if (!IsWalkResult(r)) std::abort();
  if (reader.m_Stream || reader.m_ReadBuffer) std::abort();
  if (reader.m_ObjectFill < 0 || reader.m_ObjectFill > reader.m_ObjectCapacity) std::abort();
  return r;
}

int Records(const TAsfFileInfo& i) {
  return i.m_GpsInfoList->Count() + i.m_GSensorInfoList->Count() + i.m_SpcntInfoList->Count() +
         i.m_EncntInfoList->Count() + i.m_PinInfoList->Count() + i.m_IdInfoList->Count() +
         i.m_MaxspTripInfoList->Count() + i.m_EventInfoList->Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAsfFileInfo plain, ahead;
  if (Walk(data, size, false, plain) != Walk(data, size, true, ahead)) std::abort();
  if (Records(plain) != Records(ahead)) std::abort();
  return 0;
}
