// The telemetry walk over a whole recording held in memory: every packet read
// stays inside its bounds, the walk ends, and the reader holds nothing after.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <rtl/Classes.h>

#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = std::make_unique<TMemoryStream>();
  if (size) stream->WriteBuffer(data, static_cast<int>(size));
  stream->SetPosition(0);
  TAsfFileInfo info;
  TGetGPSFromASF reader;
  const int r = reader.GetGpsInfo(std::move(stream), UnicodeString("fuzz.asf"), &info);
  switch (r) {
    case 0: case 2: case 12: case 13: case 14: case 16: case 18: break;
    default: std::abort();
  }
  if (reader.m_Stream || reader.m_ReadBuffer) std::abort();
  if (reader.m_ObjectFill < 0 || reader.m_ObjectFill > reader.m_ObjectCapacity) std::abort();
  return 0;
}
