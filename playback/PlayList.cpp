// What the player asks of the recording list: its selection, the recording to
// open, its length text, the next and previous rows and the folder lock.
#include "playback/PlayControl.h"

#include "recordlist/ListControl.h"

bool TPlayControl::ListExists() const { return ListControl != nullptr; }

bool TPlayControl::ListHasSelection() const { return ListControl && ListControl->ListView1->ItemIndex != -1; }

UnicodeString TPlayControl::ListPlayFilePath() const {
  return ListControl ? ListControl->FPlayFilePath : UnicodeString();
}

UnicodeString TPlayControl::ListSelectedLength() const {
  if (!ListHasSelection()) return UnicodeString();
  TFindData* entry = ListControl->EntryOfRow(ListControl->ListView1->ItemIndex);
  return entry ? entry->Length : UnicodeString();
}

void TPlayControl::ListPlayNext() {
  if (ListControl) ListControl->PlayNextFile();
}

void TPlayControl::ListPlayPrev() {
  if (ListControl) ListControl->PlayPrevFile();
}

void TPlayControl::ListEnableFolderSelect(bool on) {
  if (ListControl) ListControl->EnableFolderSelect(on);
}
