// Program-wide values of the viewer, set once at start-up.
#pragma once

#include <rtl/System.h>

// The application folder (the current folder at start-up); every file of the
// application is found below it.
extern UnicodeString AppPath;
// The drive of AppPath.
extern char DriveLetter;
// True once the user may work: no start-up password, or the right one typed.
extern bool StartupUnlocked;
// Screen-size class 0, 1 or 2 chosen by the main window from the work area.
extern int LayoutIndex;
// The viewer's version text.
extern const UnicodeString ViewerVersion;

// Names of the application's folders and files below AppPath, each spelled once.
namespace apppaths {
inline const char16_t* const IconFolder = u"/Icon";
inline const char16_t* const ViewerIniFile = u"/Icon/view";
inline const char16_t* const LogFile = u"/Icon/Log.log";
inline const char16_t* const WriteProbeFile = u"/Icon/.rd";

inline UnicodeString Icon() { return AppPath + IconFolder; }
inline UnicodeString ViewerIni() { return AppPath + ViewerIniFile; }
}  // namespace apppaths
