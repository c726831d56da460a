/*
 * Installs the data decoder, then chooses between two paths for ffdshow. The quick path amends
 * another installation's configuration and, unless our own registration fails, points ffdshow's
 * path at our folder. The full path checks for our library, starts its registration, writes the
 * full configuration and the audio defaults while the tool runs, and then polls for the video
 * decoder. One full-access registry object serves every step, and COM stays initialised for the
 * whole run.
 */
#include "codecsetup/Registration.h"

#include <string>

#include <media/Com.h>
#include <media/FilterRegistration.h>
#include <rtl/DateTime.h>
#include <rtl/SysUtils.h>
#include <win/Windows.h>

#include "codecsetup/CodecSetup.h"
#include "codecsetup/FfdshowRegistry.h"
#include "shellcore/Globals.h"
#include "shellcore/SystemUtils.h"

namespace codecsetup {

namespace {

// The data decoder's parameter buffer for the registration tool, terminating
// zero included.
constexpr int DataDecoderParameterBuffer = 1024;
// Polling for the video decoder: attempts 100 ms apart.
constexpr int PollInterval = 100;
// 70 attempts of 100 ms wait about 7 seconds on the full path. 50 attempts give about 5 seconds on
// the quick path.
constexpr int FullPathAttempts = 70;
constexpr int QuickPathAttempts = 50;

// False when either file's time cannot be read, so a missing source never counts as up to date;
// the two times must match exactly.
bool SameModificationTime(const UnicodeString& a, const UnicodeString& b) {
  TDateTime ta, tb;
  return FileAge(a, ta) && FileAge(b, tb) && ta.Val == tb.Val;
}

// Copies source over target in one step: the copy goes to a temporary file
// beside the target, which then replaces it.
bool InstallFile(const UnicodeString& source, const UnicodeString& target) {
  // The process id keeps two runs from sharing a temporary name: target ".../Sarnette_01.ax" with
  // id 4321 gives ".../Sarnette_01.ax.4321.part". A leftover file of that name is overwritten.
  const UnicodeString part = target + u"." + UnicodeString(std::to_string(GetCurrentProcessId())) + u".part";
  if (!CopyFile(source, part, false)) {
    ReportFailure(u"\"" + source + u"\" cannot be copied to \"" + ExtractFileDir(target) + u"\": " +
                  SysErrorMessage(GetLastError()));
    return false;
  }
  if (!MoveFileEx(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // The error is taken before DeleteFile, which could change it. The temporary copy is removed
    // so nothing stays beside the target.
    const DWORD error = GetLastError();
    DeleteFile(part);
    ReportFailure(u"\"" + target + u"\" cannot be replaced: " + SysErrorMessage(error));
    return false;
  }
  return true;
}

// All three must hold: both keys under each root, a machine revision other than FfdshowRevision (a
// missing or non-DWORD revision reads 0, so it counts too), and a registered video decoder.
bool QuickPathHolds(TRegistry& reg) {
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const bool machine =
      reg.KeyExists(FfdshowKey) && reg.KeyExists(FfdshowAudioKey) && GetFfdshowRevision(reg) != FfdshowRevision;
  reg.SetRootKey(HKEY_CURRENT_USER);
  const bool user = reg.KeyExists(FfdshowKey) && reg.KeyExists(FfdshowAudioKey);
  const bool registered = AddFilterFromFriendlyName(VideoDecoderName) == 1;
  return machine && user && registered;
}

// Polls for the video decoder; gives up early once the registration that should
// bring it has failed or was never started.
bool WaitForVideoDecoder(int run, int attempts) {
  // Each attempt sleeps before it checks, so even an already registered decoder costs one
  // interval. A tool that is still running keeps the loop going to its last attempt.
  for (int i = 0; i < attempts; ++i) {
    Sleep(PollInterval);
    if (AddFilterFromFriendlyName(VideoDecoderName)) return true;
    const ToolState state = ToolRunState(run);
    if (state == ToolState::Failed || state == ToolState::NotStarted) return false;
  }
  return false;
}

int FullPath(TRegistry& reg) {
  const UnicodeString folder = FfdshowFolder();
  const UnicodeString library = folder + u"/" + FfdshowLibraryName;
  if (!DirectoryExists(folder) || !FileExists(library)) {
    ReportFailure(u"\"" + library + u"\" is missing: ffdshow is not registered and its configuration is not written");
    return 0;
  }
  int run = -1;
  RegisterFfdshowAx(folder, &run);
  WriteFullConfiguration(reg, folder);
  CustomFfdshow(reg);
  if (WaitForVideoDecoder(run, FullPathAttempts)) return 1;
  // The timeout is reported only while the tool still runs; a failed or never started tool ends
  // with 0 and no report here.
  if (ToolRunState(run) == ToolState::Running)
    ReportFailure(UnicodeString(u"\"") + VideoDecoderName + u"\" was not registered within " +
                  UnicodeString(std::to_string(FullPathAttempts * PollInterval / 1000)) + u" seconds");
  return 0;
}

}  // namespace

UnicodeString DataDecoderSourceFolder() { return FfdshowFolder() + u"/Sarnette"; }

int AddFilterFromFriendlyName(const UnicodeString& name) {
  if (!IsDriveReady(DriveLetter)) return 0;
  return media::IsFilterRegistered(name.str()) ? 1 : 0;
}

int RegisterFfdshowAx(const UnicodeString& folder, int* run) { return StartFfdshowRegistration(folder, false, run); }

int RegSarnette(const UnicodeString& sourceFolder) {
  if (!IsPathDriveReady(sourceFolder)) {
    ReportFailure(u"the drive of \"" + sourceFolder + u"\" is not ready: the data decoder is not installed");
    return 0;
  }
  char16_t buffer[DataDecoderParameterBuffer];
  const UINT length = GetSystemDirectory(buffer, DataDecoderParameterBuffer);
  // GetSystemDirectory returns 0 on failure. When the buffer is too small it returns the size it
  // needs, which is at least the buffer's length.
  if (length == 0 || length >= DataDecoderParameterBuffer) {
    ReportFailure(u"the installation's filter folder is not known: the data decoder is not installed");
    return 0;
  }
  const UnicodeString system(buffer);
  const UnicodeString target = system + u"/" + DataDecoderLibraryName;
  const UnicodeString source = sourceFolder + u"/" + DataDecoderLibraryName;

  // The copy counts as current only when it exists, the data decoder is registered and both files
  // share a modification time. Anything else reinstalls and starts the registration again.
  if (FileExists(target) && AddFilterFromFriendlyName(DataDecoderName) && SameModificationTime(target, source))
    return 1;

  UnicodeString problem;
  if (!CheckLibraryFile(source, &problem)) {
    ReportFailure(u"the data decoder \"" + source + u"\" is not installed: " + problem);
    return 0;
  }
  if (!DirectoryExists(system) && !ForceDirectories(system)) {
    ReportFailure(u"the filter folder \"" + system + u"\" cannot be made: " + SysErrorMessage(GetLastError()));
    return 0;
  }
  if (!InstallFile(source, target)) return 0;
  // A result above 32 is taken as a started registration.
  return StartRegistrationTool(false, target, DataDecoderParameterBuffer, SW_HIDE) > 32 ? 1 : 0;
}

void ChangePcFfdshowSet(TRegistry& reg) {
  const UnicodeString folder = FfdshowFolder();
  int run = -1;
  RegisterFfdshowAx(folder, &run);
  // The other installation's decoder is registered already, so finding one says
  // little: the wait is for our own registration, and ffdshow's path moves only
  // when it did not fail.
  ToolState state = ToolRunState(run);
  // The state is checked before each sleep. The loop ends early on failure, or on success with the
  // decoder found. After 50 polls a tool that is still running lets the path move, since only
  // Failed and NotStarted stop it.
  for (int i = 0; i < QuickPathAttempts; ++i) {
    if (state == ToolState::Failed || state == ToolState::NotStarted) break;
    if (state == ToolState::Succeeded && AddFilterFromFriendlyName(VideoDecoderName)) break;
    Sleep(PollInterval);
    state = ToolRunState(run);
  }
  if (state == ToolState::Failed || state == ToolState::NotStarted) {
    ReportFailure(u"ffdshow's path stays with the other installation, since \"" + folder + u"/" + FfdshowLibraryName +
                  u"\" was not registered");
    return;
  }
  PointFfdshowPath(reg, folder);
}

int FFDShowRegister(bool forceFullPath) {
  if (FAILED(CoInitialize(nullptr))) {
    ReportFailure(u"COM cannot be initialised: nothing is installed or registered");
    return 0;
  }
  int result = 0;
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    // Its result is not used: it reports its own failures, and the ffdshow steps run regardless.
    RegSarnette(DataDecoderSourceFolder());
    if (!forceFullPath && QuickPathHolds(reg)) {
      UpdateFfdshowRegistry(reg);
      CustomFfdshow(reg);
      ChangePcFfdshowSet(reg);
      reg.CloseKey();
      result = 1;
    } else {
      result = FullPath(reg);
    }
  } catch (const Exception& e) {
    ReportFailure(u"the registration stopped: " + e.Message);
    result = 0;
  }
  CoUninitialize();
  return result;
}

}  // namespace codecsetup
