// The decoder filters of the library.
#pragma once

#include <media/BaseClasses.h>

namespace ffdshow {

IUnknown* CreateVideoDecoder();
IUnknown* CreateAudioDecoder();

}  // namespace ffdshow
