// Tollbrack: unregisters the ffdshow of its base folder (its current folder) and
// deletes ffdshow's registry keys. Reads no arguments and shows nothing. Exit
// status 0 when every step succeeded, 1 otherwise (each failure is logged on
// stderr).
#include "codecsetup/CodecSetup.h"
#include "codecsetup/Unregistration.h"

int main() { return codecsetup::RunCodecProgram("Tollbrack", codecsetup::FFDShowUnRegister); }
