/*
 * Storage and start-up defaults for the viewer's program-wide values.
 */
#include "shellcore/Globals.h"

UnicodeString AppPath;
char DriveLetter = 'C';
bool StartupUnlocked = false;
int LayoutIndex = -1;
UnicodeString AppPathCopy;
const UnicodeString ViewerVersion(u"Q4LM07");
