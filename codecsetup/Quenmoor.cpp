// Quenmoor: prepares the computer for the viewer's playback chain. Started by the
// viewer (as administrator) with the application folder as its current folder,
// which is its base folder; reads no arguments and shows nothing. The base
// folder keeps its permissions: it is not opened to other users. Exit status 0
// when every step succeeded, 1 otherwise (each failure is logged on stderr).
#include "codecsetup/CodecSetup.h"
#include "codecsetup/Registration.h"

int main() {
  return codecsetup::RunCodecProgram("Quenmoor", [] { codecsetup::FFDShowRegister(false); });
}
