// What a benchmark program sets before its first window or page, as the test
// programs do: the browser engine without a GPU, and without its sandbox when
// run as root (the engine refuses to start as root with it). Values already in
// the environment are kept.
#pragma once

#include <unistd.h>

#include <cstdlib>

inline constexpr const char* kBrowserSandboxOff = "QTWEBENGINE_DISABLE_SANDBOX";

// Whether the browser engine must run without its sandbox here.
inline bool BrowserSandboxMustBeOff() { return geteuid() == 0; }

inline void SetBrowserEnv() {
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  if (BrowserSandboxMustBeOff()) setenv(kBrowserSandboxOff, "1", 0);
}
