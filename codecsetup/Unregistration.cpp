/*
 * Starts the un-registration of the base folder's ffdshow and then deletes the three ffdshow keys
 * under each root. The key deletion runs whatever that start returned.
 */
#include "codecsetup/Unregistration.h"

#include <win/Registry.h>
#include <win/Windows.h>

#include "codecsetup/CodecSetup.h"
#include "shellcore/Globals.h"
#include "shellcore/SystemUtils.h"

namespace codecsetup {

int UnregisterFfdshowAx(const UnicodeString& folder) { return StartFfdshowRegistration(folder, true, nullptr); }

void FFDShowUnRegister() {
  if (!IsDriveReady(DriveLetter)) {
    ReportFailure(u"the drive of \"" + AppPath + u"\" is not ready: nothing is unregistered");
    return;
  }
  try {
    UnregisterFfdshowAx(FfdshowFolder());
    TRegistry reg(KEY_ALL_ACCESS);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (const char16_t* key : {FfdshowKey, FfdshowAudioKey, FfdshowVfwKey}) {
        reg.SetRootKey(root);
        // A key that is already gone is no failure. A refused delete is reported, and the loop
        // goes on to the next key.
        if (reg.KeyExists(key) && !reg.DeleteKey(key))
          ReportFailure(u"the registry key " + KeyText(root, key) + u" cannot be deleted");
      }
    }
  } catch (const Exception& e) {
    ReportFailure(u"the un-registration stopped: " + e.Message);
  }
}

}  // namespace codecsetup
