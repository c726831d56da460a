/*
 * Defines the program-wide values declared in Globals.h with their start-up values.
 */
#include "app/Globals.h"

UnicodeString AppPath;
char DriveLetter = 'C';
bool StartupUnlocked = false;
int LayoutIndex = 0;
const UnicodeString ViewerVersion(u"Q4LM07");
