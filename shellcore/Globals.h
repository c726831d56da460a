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
// Screen-size class 0, 1 or 2 chosen by the main window from the work area; -1
// while none is chosen (also after the work area fitted no layout).
extern int LayoutIndex;
// A second copy of AppPath, set when the main window lays itself out.
extern UnicodeString AppPathCopy;
// The viewer's version text.
extern const UnicodeString ViewerVersion;

// Names of the application's folders and files below AppPath, each spelled once.
namespace apppaths {
inline const char16_t* const IconFolder = u"/Icon";
inline const char16_t* const ViewerIniFile = u"/Icon/view";
inline const char16_t* const LogFile = u"/Icon/Log.log";
inline const char16_t* const WriteProbeFile = u"/Icon/.rd";
// The map page the map view shows (with what it loads in Icon/map/).
inline const char16_t* const MapPageFile = u"/Icon/googleMap.html";
// The decoder folder holds the decoder library, the data-decoder library's
// folder, the converter program and the dummy recording.
inline const char16_t* const DecoderFolder = u"/ffdshow";
inline const char16_t* const DummyRecordingName = u"DummyFile.ASF";

inline UnicodeString Icon() { return AppPath + IconFolder; }
inline UnicodeString ViewerIni() { return AppPath + ViewerIniFile; }
inline UnicodeString DummyRecording() { return AppPath + DecoderFolder + u"/" + DummyRecordingName; }
}  // namespace apppaths
