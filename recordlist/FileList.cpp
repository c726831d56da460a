// The recording scan: folder walk, header read, sort order.
#include "recordlist/FileList.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/FileTime.h>
#include <win/Messages.h>

#include "app/ProgForm.h"
#include "app/core/SystemUtils.h"
#include "playback/PlayControl.h"
#include "recordlist/ListLog.h"

int32_t ScanFileCount = 0;

namespace {

// Header fields read by the scan: the File Properties Object's Creation Date at
// 78 and Play Duration at 94, both 64-bit little-endian, read in one block.
constexpr int kHeaderFieldsAt = 78;
constexpr int kCreationDateOffset = 0;
constexpr int kPlayDurationOffset = 16;
constexpr int kHeaderFieldsBytes = 24;

uint64_t ReadLE64(const Byte* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A recording's name: its first ".asf" (in any case) ends it.
bool IsRecordingName(const UnicodeString& name) {
  const int at = LowerCase(name).Pos(u".asf");
  return at > 0 && at + 3 == name.Length();
}

// Reads the two header fields with one read from the file's start; false when
// the file cannot be opened or is too short to hold them. The file is opened by
// its path as the file system names it, unbuffered (the read is the only one).
bool ReadHeaderFields(const UnicodeString& path, uint64_t& creation, uint64_t& duration) {
  std::FILE* file = std::fopen(path.Utf8().c_str(), "rb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  Byte head[kHeaderFieldsAt + kHeaderFieldsBytes];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got != sizeof head) return false;
  creation = ReadLE64(head + kHeaderFieldsAt + kCreationDateOffset);
  duration = ReadLE64(head + kHeaderFieldsAt + kPlayDurationOffset);
  return true;
}

UnicodeString Text(const char* format, auto... values) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return UnicodeString(buffer);
}

}  // namespace

namespace findtext {

UnicodeString StartText(uint64_t fileTime) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime);
  ft.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) st = SYSTEMTIME();
  return Text("%04d/%02d/%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
              st.wMilliseconds);
}

UnicodeString LengthText(uint64_t duration) {
  const uint64_t seconds = duration / 10000000;
  return Text("%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace findtext

TFileList::TFileList() = default;

TFileList::~TFileList() { ClearList(); }

void TFileList::ClearList() { DeleteAll(); }

void TFileList::CreateList(const UnicodeString& path, int depth) {
  if (path.IsEmpty() || depth <= 0 || !IsPathDriveReady(path)) return;
  try {
    const UnicodeString folder = IncludeTrailingPathDelimiter(path);
    TSearchRec rec;
    if (FindFirst(folder + u"*.*", faAnyFile, rec) != 0) return;
    do {
      if (ProgForm && ProgForm->FStopped) {
        ProgForm->Hide();
        if (PlayControl) PostMessage(PlayControl->Handle, WM_VIDEO_REPAINT, 1, 0);
        return;
      }
      if (rec.Name == u"." || rec.Name == u"..") continue;
      if (rec.Attr & faDirectory) {
        ++FDirCount;
        CreateList(folder + rec.Name, FRemovable ? depth - 2 : depth - 1);
        continue;
      }
      if (!IsRecordingName(rec.Name)) continue;
      ++ScanFileCount;
      if (ScanFileCount > MaxScanFiles) return;
      if (ScanFileCount % 10 == 0 && ProgForm) ProgForm->SetProgress(ScanFileCount, MaxScanFiles, 3);
      // The size the directory entry gave, whole: an empty file is skipped, a
      // file of 2 GiB or more is not.
      if (rec.Size <= 0) continue;
      const UnicodeString full = folder + rec.Name;
      uint64_t creation = 0, duration = 0;
      if (!ReadHeaderFields(full, creation, duration)) continue;
      auto* entry = new TFindData();
      entry->Attr = rec.Attr;
      entry->Size = rec.Size;
      entry->Path = full;
      entry->DateTime = findtext::StartText(creation);
      entry->Length = findtext::LengthText(duration);
      entry->Duration = duration;
      entry->Deleted = false;
      entry->Played = -1;
      TList::Add(entry);
    } while (FindNext(rec) == 0);
  } catch (const Exception& e) {
    LogListError("TFileList::CreateList", e);
  }
}

int CompareFindData(void* a, void* b) {
  const auto* x = static_cast<const TFindData*>(a);
  const auto* y = static_cast<const TFindData*>(b);
  if (x->DateTime != y->DateTime) return x->DateTime > y->DateTime ? 1 : -1;
  if (x->Path != y->Path) return x->Path > y->Path ? 1 : -1;
  return 0;
}
