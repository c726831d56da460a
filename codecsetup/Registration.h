// The registration program's work: install and register the data-decoder
// filter, then either amend another ffdshow installation (the quick path) or
// register the application's own ffdshow and write its full configuration.
//
// The base folder is AppPath (the current folder at start). The installed
// data-decoder filter goes into the installation's filter folder (the program's
// "system folder"). The registration tool is started by absolute path from the
// installation's bin folder; the program waits for it before it ends (see
// FinishToolRuns) and reports what it could not register.
#pragma once

#include <rtl/System.h>
#include <win/Registry.h>

namespace codecsetup {

inline const char16_t* const VideoDecoderName = u"ffdshow Video Decoder";
inline const char16_t* const DataDecoderName = u"Corvalener DataDecoder Infinite Pin Tee";
inline const char16_t* const DataDecoderLibraryName = u"Sarnette_01.ax";
// The data decoder as shipped, below the base folder.
UnicodeString DataDecoderSourceFolder();

// 1 when a filter with exactly this friendly name is registered; 0 when none is,
// or the base folder's drive is not ready. COM must be initialised.
int AddFilterFromFriendlyName(const UnicodeString& name);

// Starts the registration of "<folder>/ffdshow.ax" (the shell's result; 0 when
// the folder's drive is not ready or the path is refused). *run as in
// StartRegistrationTool.
int RegisterFfdshowAx(const UnicodeString& folder, int* run = nullptr);

// Installs "<sourceFolder>/Sarnette_01.ax" into the filter folder and starts its
// registration, unless the installed copy is registered and has the source's
// modification time. The source must be a whole library; it replaces the
// installed copy in one step (a process that has the old one loaded keeps it)
// and keeps the source's modification time. 1 when up to date or installed and
// its registration started; 0 when the drive is not ready, the source is
// missing or not whole, or the copy or the start failed.
int RegSarnette(const UnicodeString& sourceFolder);

// The quick path's take-over: registers the application's ffdshow, waits for the
// registration, and points ffdshow's path at it (PointFfdshowPath) unless the
// registration failed.
void ChangePcFfdshowSet(TRegistry& reg);

// The whole registration. 1 when the quick path ran, or the full path ended with
// the video decoder registered; 0 when COM cannot be initialised, the full path
// finds no ffdshow library, a registry write is refused, or the video decoder
// does not appear within about 7 seconds.
int FFDShowRegister(bool forceFullPath);

}  // namespace codecsetup
