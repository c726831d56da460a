// The un-registration program's work: unregister the application's ffdshow and
// delete ffdshow's keys, with everything below them, under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER. The data-decoder filter stays installed and registered.
#pragma once

#include <rtl/System.h>

namespace codecsetup {

// Starts the un-registration of "<folder>/ffdshow.ax" (the shell's result; 0 when
// the folder's drive is not ready or the path is refused).
int UnregisterFfdshowAx(const UnicodeString& folder);

// The whole un-registration; nothing at all when the base folder's drive is not
// ready. A key that does not exist is passed over; one that stays is reported.
void FFDShowUnRegister();

}  // namespace codecsetup
