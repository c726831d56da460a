// Whether a recording's pictures are stored out of the order they are shown
// in, over outside input: the picture start read from the bytes themselves,
// and the picture walk over a whole recording; both end without a fault.
#include <cstdint>
#include <cstdlib>

#include <rtl/System.h>

#include "fuzz/MemoryFile.h"
#include "recording/AsfHeader.h"
#include "recording/PictureOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pictureorder::PredictedFromLater(data, size);
  static MemoryFile file("order.asf");
  if (!file.Set(data, size)) std::abort();
  const UnicodeString path(file.Path());
  pictureorder::Reordered(path, asfheader::ReadHeader(path), 50);
  return 0;
}
