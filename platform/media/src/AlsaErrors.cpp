// The ALSA library's error handler, set once for the process.
#include <mutex>

#include <alsa/asoundlib.h>

#include "Internal.h"

namespace media::detail {

namespace {

void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaErrors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&Quiet); });
}

}  // namespace media::detail
