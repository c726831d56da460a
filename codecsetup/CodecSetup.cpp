/*
 * Keeps the failure flag and the list of registration tool runs that the codec setup programs
 * share. RunCodecProgram stores the program name for log lines and runs the work. FinishToolRuns
 * then waits on every run still going, and ExitStatus turns the flag into 0 or 1.
 * StartRegistrationTool checks the parameters, starts the tool without waiting and appends a
 * ToolRun; its index is what callers pass to ToolRunState. Settle moves a run out of Running,
 * closes its handle and logs a non-zero exit, so each settled failure is logged once; ResetRun
 * clears both pieces of state.
 */
#include "codecsetup/CodecSetup.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <win/Windows.h>

#include "shellcore/Globals.h"
#include "shellcore/SystemUtils.h"

namespace codecsetup {

namespace {

const char16_t* const RegistrationToolName = u"/regsvr32";
// The parameter buffer of ffdshow's registration, terminating zero included.
constexpr int FfdshowParameterBuffer = 128;
// How long a program waits at its end for the registration tool runs.
constexpr unsigned ToolRunsTimeout = 30000;

std::string g_programName = "codecsetup";
bool g_failed = false;

// One started registration tool process; Settle and ResetRun are where its handle is closed.
struct ToolRun {
  HANDLE process = nullptr;
  UnicodeString library;
  bool unregister = false;
  ToolState state = ToolState::Running;
};
// Run numbers handed out by StartRegistrationTool are indexes into this vector; entries are only
// appended, so a number stays valid until ResetRun clears it.
std::vector<ToolRun> g_runs;

// What the registration tool's exit status means.
const char* ToolExitText(DWORD code) {
  switch (code) {
    case 1: return "its parameters were refused";
    case 3: return "the library cannot be loaded";
    case 4: return "the library has no registration entry point";
    case 5: return "the library's registration entry point failed";
    default: return "it failed";
  }
}

// Both callers reach this only while the run is Running; leaving Running here keeps a later
// ToolRunState or FinishToolRuns from reporting it or closing its handle a second time.
void Settle(ToolRun& run, DWORD exitCode) {
  run.state = exitCode == 0 ? ToolState::Succeeded : ToolState::Failed;
  CloseHandle(run.process);
  run.process = nullptr;
  if (run.state == ToolState::Failed)
    ReportFailure(UnicodeString(u"the registration tool could not ") +
                  (run.unregister ? u"unregister \"" : u"register \"") + run.library + u"\" (exit status " +
                  UnicodeString(std::to_string(exitCode)) + u": " + UnicodeString(ToolExitText(exitCode)) + u")");
}

}  // namespace

int RunCodecProgram(const char* name, void (*work)()) {
  g_programName = name;
  try {
    SetAppPathFromCurrentDir();
    work();
  } catch (const Exception& e) {
    ReportFailure(u"stopped: " + e.Message);
  } catch (const std::exception& e) {
    ReportFailure(UnicodeString(u"stopped: ") + UnicodeString(e.what()));
  }
  // Reached after a caught exception too, so processes started before the work stopped are still
  // waited for and reported.
  FinishToolRuns(ToolRunsTimeout);
  return ExitStatus();
}

void ReportFailure(const UnicodeString& text) {
  g_failed = true;
  std::fprintf(stderr, "%s: %s\n", g_programName.c_str(), text.Utf8().c_str());
  std::fflush(stderr);
}

bool AnyFailure() { return g_failed; }

int ExitStatus() { return g_failed ? 1 : 0; }

void ResetRun() {
  g_failed = false;
  for (ToolRun& run : g_runs)
    if (run.process) CloseHandle(run.process);
  g_runs.clear();
}

UnicodeString FfdshowFolder() { return AppPath + apppaths::DecoderFolder; }

UnicodeString KeyText(HKEY root, const UnicodeString& key) {
  return UnicodeString(root == HKEY_LOCAL_MACHINE ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER") + key;
}

UnicodeString RegistrationToolPath() { return GetInstallBinDir() + RegistrationToolName; }

int StartRegistrationTool(bool unregister, const UnicodeString& library, int bufferSize, int showCmd, int* run) {
  if (run) *run = -1;
  const UnicodeString action = unregister ? u"unregister" : u"register";
  // Pos gives a position above zero when a quote is found; a quote inside the path would end the
  // quoted argument early.
  if (library.Pos(u"\"") > 0) {
    ReportFailure(u"cannot " + action + u" \"" + library +
                  u"\": a path with a double quote cannot be handed to the registration tool");
    return 0;
  }
  const UnicodeString parameters = UnicodeString(unregister ? u"/s /u \"" : u"/s \"") + library + u"\"";
  // Converting to the system code page and back shows characters it cannot hold: such a character
  // comes back changed and the comparison fails.
  const AnsiString ansi(parameters);
  if (UnicodeString(ansi) != parameters) {
    ReportFailure(u"cannot " + action + u" \"" + library + u"\": the system code page cannot express the path");
    return 0;
  }
  // The text plus its terminating zero must fit: with the ffdshow buffer of 128, a 127-byte
  // parameter string passes and a 128-byte one is refused.
  if (ansi.Length() + 1 > bufferSize) {
    ReportFailure(u"cannot " + action + u" \"" + library + u"\": the registration tool's parameters take at most " +
                  UnicodeString(std::to_string(bufferSize - 1)) + u" bytes, the path makes them " +
                  UnicodeString(std::to_string(ansi.Length())));
    return 0;
  }
  const UnicodeString tool = RegistrationToolPath();
  SHELLEXECUTEINFOW info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = tool.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = showCmd;
  // On failure hInstApp still holds the shell's error value, which is returned; no run is recorded
  // and *run stays -1.
  if (!ShellExecuteEx(&info)) {
    ReportFailure(u"the registration tool \"" + tool + u"\" cannot be started: " + SysErrorMessage(GetLastError()));
    return static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp));
  }
  // The handle stays open because of SEE_MASK_NOCLOSEPROCESS; ToolRunState and FinishToolRuns read
  // its exit code later.
  g_runs.push_back({info.hProcess, library, unregister, ToolState::Running});
  if (run) *run = static_cast<int>(g_runs.size()) - 1;
  return static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp));
}

int StartFfdshowRegistration(const UnicodeString& folder, bool unregister, int* run) {
  if (run) *run = -1;
  // Checked first, so an unready drive gives this one message and the tool is not started.
  if (!IsPathDriveReady(folder)) {
    ReportFailure(u"the drive of \"" + folder + u"\" is not ready: ffdshow is not " +
                  (unregister ? u"unregistered" : u"registered"));
    return 0;
  }
  return StartRegistrationTool(unregister, folder + u"/" + FfdshowLibraryName, FfdshowParameterBuffer, SW_SHOW, run);
}

ToolState ToolRunState(int run) {
  // A number never handed out, including the -1 of a refused or failed start, reads as NotStarted.
  if (run < 0 || run >= static_cast<int>(g_runs.size())) return ToolState::NotStarted;
  ToolRun& r = g_runs[static_cast<size_t>(run)];
  DWORD code = 0;
  // Polls without waiting; a process still going keeps Running and its handle.
  if (r.state == ToolState::Running && GetExitCodeProcess(r.process, &code) && code != STILL_ACTIVE) Settle(r, code);
  return r.state;
}

void FinishToolRuns(unsigned milliseconds) {
  // One deadline for all runs: each wait gets what is left, e.g. with 30000 ms and 25000 already
  // spent the next run gets 5000 ms, and once the budget is used up later runs are only checked
  // with a zero timeout.
  const DWORD start = GetTickCount();
  for (ToolRun& run : g_runs) {
    if (run.state != ToolState::Running) continue;
    DWORD spent = GetTickCount() - start;
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(run.process, spent < milliseconds ? milliseconds - spent : 0) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(run.process, &code) && code != STILL_ACTIVE) {
      Settle(run, code);
      continue;
    }
    ReportFailure(UnicodeString(u"the registration tool did not finish ") +
                  (run.unregister ? u"unregistering \"" : u"registering \"") + run.library + u"\" within " +
                  UnicodeString(std::to_string(milliseconds / 1000)) + u" seconds");
    // Marked Failed without Settle, so its handle is closed only by ResetRun.
    run.state = ToolState::Failed;
  }
}

bool OpenKeyForWriting(TRegistry& reg, HKEY root, const UnicodeString& key) {
  reg.SetRootKey(root);
  if (reg.OpenKey(key, true)) return true;
  // The registry object keeps no error code; asking once more gives it.
  HKEY probe = nullptr;
  // RegCreateKeyEx takes a path relative to root, so the leading backslash of the key names is
  // dropped.
  std::u16string path = key.str().substr(key.str().starts_with(u'\\') ? 1 : 0);
  LSTATUS status =
      RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, reg.Access(), nullptr, &probe, nullptr);
  // The retry may succeed where OpenKey failed; then the probe key is closed and the line carries
  // no error text.
  if (status == ERROR_SUCCESS) RegCloseKey(probe);
  ReportFailure(u"the registry key " + KeyText(root, key) + u" cannot be opened for writing" +
                (status == ERROR_SUCCESS ? UnicodeString() : u": " + SysErrorMessage(static_cast<DWORD>(status))));
  return false;
}

}  // namespace codecsetup
