// The unscrambler's walk over a whole recording held in memory: every access
// stays inside the packet read, the result is one of its codes, and the stream
// and the read block are released after.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/System.h>

#include "fuzz/WalkResult.h"
#include "recording/AsfFileEncode.h"

namespace {

// One unscrambler for every input (its construction reads the settings files);
// the key is fixed so that runs repeat.
TAsfFileEncode& Encoder() {
  static TAsfFileEncode* encode = [] {
    auto* e = new TAsfFileEncode;
    e->m_Key = scramblekey::DeriveKey(0x5A3C9E71u, "1357");
    return e;
  }();
  return *encode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto memory = std::make_unique<TMemoryStream>();
  if (size) memory->WriteBuffer(data, static_cast<int>(size));
  memory->SetPosition(0);
  TAsfFileEncode& encode = Encoder();
  const int r = encode.EncodeStream(std::move(memory), AnsiString("fuzz.asf"));
  if (!IsWalkResult(r)) std::abort();
  if (encode.m_Stream || encode.m_ReadBuffer) std::abort();
  return 0;
}
