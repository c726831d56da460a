// What the two codec setup programs share: the log of failed steps and the exit
// status, the registration tool started by absolute path, and the names of
// ffdshow's files and registry keys.
//
// Both programs take their current folder as their base folder (AppPath and
// DriveLetter of the shell core, set by SetAppPathFromCurrentDir). They show
// nothing. A step that fails writes one line "<program>: <what failed>" to the
// standard error stream, the run goes on where the step allows it, and the exit
// status is 1; a run without failures ends with 0.
#pragma once

#include <rtl/System.h>
#include <win/Registry.h>

namespace codecsetup {

// --- the program entry and the exit status ---

// The entry of both programs: `name` starts each log line; the current folder
// becomes the base folder; `work` runs, then the program waits for the
// registration tool runs it started (at most 30 seconds). An exception that ends
// the work is reported. Returns the exit status.
int RunCodecProgram(const char* name, void (*work)());
// Logs a failed step; the exit status becomes 1.
void ReportFailure(const UnicodeString& text);
bool AnyFailure();
// 0 when no step failed, else 1.
int ExitStatus();
// Forgets the failures and the registration tool runs (for tests).
void ResetRun();

// --- names ---

// ffdshow's folder below the base folder, and its filter library in it.
UnicodeString FfdshowFolder();
inline const char16_t* const FfdshowLibraryName = u"ffdshow.ax";

// ffdshow's keys; each exists under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
inline const char16_t* const FfdshowKey = u"\\SOFTWARE\\GNU\\ffdshow";
inline const char16_t* const FfdshowAudioKey = u"\\SOFTWARE\\GNU\\ffdshow_audio";
inline const char16_t* const FfdshowVfwKey = u"\\SOFTWARE\\GNU\\ffdshow_vfw";

// "HKEY_LOCAL_MACHINE\SOFTWARE\..." for log lines.
UnicodeString KeyText(HKEY root, const UnicodeString& key);

// --- the registration tool ---

// The registration tool in the installation's bin folder.
UnicodeString RegistrationToolPath();

enum class ToolState { NotStarted, Running, Succeeded, Failed };

// Starts the registration tool on one library without waiting: the parameters are
// "/s" (with "/u" to unregister), a blank and the library's path in double
// quotes, as text in the system code page that must fit a buffer of `bufferSize`
// bytes with its terminating zero. A path that does not fit, that holds a double
// quote or that the code page cannot carry is refused, and nothing is started.
// Returns the shell's result (above 32 when started, 0 when refused); *run (when
// given) identifies the run for ToolRunState, or is -1.
int StartRegistrationTool(bool unregister, const UnicodeString& library, int bufferSize, int showCmd,
                          int* run = nullptr);
// Starts the registration tool on "<folder>/ffdshow.ax" ("/s", or "/s /u" to
// unregister), in a parameter buffer of 128 bytes. Returns the shell's result; 0
// and nothing started when the folder's drive is not ready or the path is refused.
int StartFfdshowRegistration(const UnicodeString& folder, bool unregister, int* run = nullptr);
// The state of a run, without waiting; a run that ended with a failure is
// reported once.
ToolState ToolRunState(int run);
// Waits for every run still going, up to `milliseconds` in all, and reports those
// that failed or did not end.
void FinishToolRuns(unsigned milliseconds);

// --- registry ---

// Sets the root key and opens the key, creating it when missing; a key that
// cannot be opened is reported and gives false.
bool OpenKeyForWriting(TRegistry& reg, HKEY root, const UnicodeString& key);

}  // namespace codecsetup
