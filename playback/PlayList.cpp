// What the player asks of the recording list: its selection, the recording to
// open, its length text, the next and previous rows and the folder lock.
#include "playback/PlayControl.h"

// Until the list is built the player sees no list: no selection, no rows.

bool TPlayControl::ListExists() const { return false; }
bool TPlayControl::ListHasSelection() const { return false; }
UnicodeString TPlayControl::ListPlayFilePath() const { return UnicodeString(); }
UnicodeString TPlayControl::ListSelectedLength() const { return UnicodeString(); }
void TPlayControl::ListPlayNext() {}
void TPlayControl::ListPlayPrev() {}
void TPlayControl::ListEnableFolderSelect(bool) {}

