#include "playback/RegistrationProgram.h"

#include <rtl/System.h>
#include <win/Handles.h>
#include <win/Install.h>
#include <win/Process.h>

namespace {

const char16_t* const RegistrationProgramName = u"Quenmoor";

// Started by the program entry, not yet waited for.
HANDLE g_early = nullptr;

}  // namespace

HANDLE LaunchRegistrationProgram() {
  bool admin = true;
  try {
    admin = IsUserAnAdmin() != FALSE;
  } catch (...) {
    admin = true;
  }
  if (!admin) return nullptr;
  UnicodeString program = GetInstallBinDir() + u"/" + RegistrationProgramName;
  SHELLEXECUTEINFOW info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = program.c_str();
  info.lpParameters = u"";
  info.nShow = SW_SHOW;
  ShellExecuteEx(&info);
  return info.hProcess;
}

void LaunchRegistrationProgramEarly() {
  if (!g_early) g_early = LaunchRegistrationProgram();
}

HANDLE TakeEarlyRegistrationProgram() {
  HANDLE process = g_early;
  g_early = nullptr;
  return process;
}
