/*
 * Starts the registration program only when the user is an administrator, and keeps the process of
 * an early start until the player takes it or the entry waits for it. The pair g_earlyTried and
 * g_early is the shared state. LaunchRegistrationProgramEarly fills the pair once, and later calls
 * do nothing until it is taken. TakeEarlyRegistrationProgram empties it, so a second take returns
 * false with a null process.
 */
#include "playback/RegistrationProgram.h"

#include <rtl/System.h>
#include <win/Handles.h>
#include <win/Install.h>
#include <win/Process.h>

namespace {

const char16_t* const RegistrationProgramName = u"Quenmoor";

// The program entry's start: tried, and its process not yet taken.
bool g_earlyTried = false;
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
  if (g_earlyTried) return;
  g_earlyTried = true;
  g_early = LaunchRegistrationProgram();
}

bool TakeEarlyRegistrationProgram(HANDLE& process) {
  const bool tried = g_earlyTried;
  process = g_early;
  g_earlyTried = false;
  g_early = nullptr;
  return tried;
}

void WaitForEarlyRegistrationProgram() {
  HANDLE process = nullptr;
  if (!TakeEarlyRegistrationProgram(process) || !process) return;
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}
