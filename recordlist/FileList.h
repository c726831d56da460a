// The recording scan: the ".asf" recordings of a folder tree as one entry each,
// with the start time and the length read from the file's ASF header (the
// play duration less the preroll: from the first picture; of a recording cut
// short of its packets, where its last packets' samples end, the only case
// that reads more than the header's first bytes).
//
//   ScanFileCount = 0;
//   list->ClearList();
//   list->FRemovable = <the folder lies on a removable drive>;
//   TScanWatch watch;              // the caller's stop poll and count display
//   list->CreateList(folder, 3, watch);  // fixed drive: folder + 2 levels; removable: + 1
//   list->Sort(CompareFindData);   // oldest first, then by path
//
// A file is taken when its lower-cased name ends in its first ".asf", it is not
// empty and its header's two fields can be read. Sizes and durations are kept
// whole (64-bit): a recording over 2 GiB is listed, and a 430 s recording is
// 00:07:10 long. At most MaxScanFiles ".asf" names are counted per scan; the
// watch's stop poll ends the walk (the entries found stay). The scan knows no
// window: what it tells and asks goes through the watch.
//
// Links are never followed: a linked folder is not entered and a linked
// recording is neither counted nor listed, so nothing outside the scanned tree
// is listed. Each header is read relative to its folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <rtl/System.h>

#include "recording/AsfFileInfo.h"

struct TSearchRec;

// One scanned recording.
struct TFindData {
  TFindData() = default;
  // Attr, Size and Path (folder, which ends in "/", and the name) of the entry
  // the search gave last. A failure is logged ("TFindData::TFindData ERROR:")
  // and the entry stays usable: a name that is not UTF-8 text keeps the path
  // as far as it converts.
  TFindData(const UnicodeString& folder, const TSearchRec& rec);
  // The same into an entry of an earlier scan: every field as a new entry's,
  // the texts written into the room they have.
  void Refill(const UnicodeString& folder, const TSearchRec& rec);

  int32_t Attr = 0;        // attribute bits of the directory entry
  int64_t Size = 0;        // file size in bytes
  UnicodeString DateTime;  // start: YYYY/MM/DD hh:mm:ss.zzz (ASF creation date, no zone)
  UnicodeString Length;    // play length from the first picture: hh:mm:ss (Duration)
  UnicodeString Path;      // the scanned folder, "/", the file name
  bool Deleted = false;    // set by the deletion; such entries get no row
  int32_t Played = -1;     // -1 never played, 1 chosen for playing (the played mark)
  uint64_t Duration = 0;   // ASF play duration less the preroll (cut short: as played), 100-ns units
};

// What a scan asks and tells its caller between directory entries; an empty
// function is not called.
struct TScanWatch {
  // Asked before each directory entry: true ends the folder being walked. Each
  // folder still open above it asks again at its next entry (and ends too).
  std::function<bool()> Stopped;
  // Each 10th ".asf" name counted: ScanFileCount (of at most MaxScanFiles).
  std::function<void(int count)> Counted;
};

// Every recording of the last scan, owned (clearing or destroying frees them).
class TFileList : public TContainerList<TFindData> {
 public:
  TFileList();
  ~TFileList() override;

  // Appends the recordings under path (does not empty the list first). depth 3
  // searches path and two levels below it, one level when FRemovable is set.
  // Nothing when path's drive is not ready (asked once, for path). The watch
  // is polled and told as the walk goes.
  void CreateList(const UnicodeString& path, int depth, const TScanWatch& watch = {});
  // Frees every entry and empties the list. The entries' room is kept for the
  // next scan, which refills it (a refresh allocates nothing per recording).
  void ClearList();

  int32_t FDirCount = 0;  // folders entered by the last scan
  bool FRemovable = false;

 private:
  // One folder of the walk (its subfolders lie on the drive already checked).
  void ScanFolder(const UnicodeString& path, int depth, const TScanWatch& watch);
  // An entry for the search's last entry: one of an earlier scan when any is left.
  TFindData* NewEntry(const UnicodeString& folder, const TSearchRec& rec);

  std::vector<std::unique_ptr<TFindData>> FSpare;  // emptied entries of earlier scans
};

// The list's order: by start text, then by path (both ordinal, UTF-16 code units).
int CompareFindData(void* a, void* b);

// ".asf" names met by the current scan (empty and unreadable files included);
// the refresh sets it to 0 before each scan.
extern int32_t ScanFileCount;
constexpr int32_t MaxScanFiles = 10000;

// Texts of the header fields, as the scan writes them.
namespace findtext {
// A FILETIME (100-ns units since 1601-01-01) as YYYY/MM/DD hh:mm:ss.zzz, without
// any time-zone conversion; 0000/00/00 00:00:00.000 for a value that is no date.
UnicodeString StartText(uint64_t fileTime);
// A duration in 100-ns units as hh:mm:ss (minutes and seconds below 60).
UnicodeString LengthText(uint64_t duration);
// The same into an existing text, in the room it has.
void PutStartText(uint64_t fileTime, UnicodeString& out);
void PutLengthText(uint64_t duration, UnicodeString& out);
}  // namespace findtext
