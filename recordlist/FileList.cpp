// The recording scan: folder walk, header read, sort order.
#include "recordlist/FileList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/FileTime.h>

#include "recording/AsfHeader.h"
#include "recordlist/ListLog.h"
#include "shellcore/SystemUtils.h"

int32_t ScanFileCount = 0;

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// A recording's name: its first ".asf" (in any case) ends it.
bool IsRecordingName(const UnicodeString& name) {
  const std::u16string& s = name.str();
  for (size_t i = 0; i + 4 <= s.size(); ++i) {
    if (s[i] == u'.' && AsciiLower(s[i + 1]) == u'a' && AsciiLower(s[i + 2]) == u's' && AsciiLower(s[i + 3]) == u'f')
      return i + 4 == s.size();
  }
  return false;
}

// Writes value in decimal with at least `width` digits (zeros in front).
char16_t* PutNumber(char16_t* out, uint64_t value, int width) {
  char16_t digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) *out++ = u'0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Ordinal comparison of UTF-16 texts, four code units at a time while they agree.
int CompareOrdinal(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

namespace findtext {

UnicodeString StartText(uint64_t fileTime) {
  UnicodeString text;
  PutStartText(fileTime, text);
  return text;
}

void PutStartText(uint64_t fileTime, UnicodeString& out) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime);
  ft.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) st = SYSTEMTIME();
  // YYYY/MM/DD hh:mm:ss.zzz
  char16_t text[40];
  char16_t* p = PutNumber(text, st.wYear, 4);
  *p++ = u'/';
  p = PutNumber(p, st.wMonth, 2);
  *p++ = u'/';
  p = PutNumber(p, st.wDay, 2);
  *p++ = u' ';
  p = PutNumber(p, st.wHour, 2);
  *p++ = u':';
  p = PutNumber(p, st.wMinute, 2);
  *p++ = u':';
  p = PutNumber(p, st.wSecond, 2);
  *p++ = u'.';
  p = PutNumber(p, st.wMilliseconds, 3);
  out.str().assign(text, p);
}

void PutLengthText(uint64_t duration, UnicodeString& out) {
  const uint64_t seconds = duration / 10000000;
  char16_t text[40];
  char16_t* p = PutNumber(text, seconds / 3600, 2);
  *p++ = u':';
  p = PutNumber(p, seconds / 60 % 60, 2);
  *p++ = u':';
  p = PutNumber(p, seconds % 60, 2);
  out.str().assign(text, p);
}

UnicodeString LengthText(uint64_t duration) {
  UnicodeString text;
  PutLengthText(duration, text);
  return text;
}

}  // namespace findtext

TFindData::TFindData(const UnicodeString& folder, const TSearchRec& rec) { Refill(folder, rec); }

void TFindData::Refill(const UnicodeString& folder, const TSearchRec& rec) {
  DateTime.str().clear();
  Length.str().clear();
  Deleted = false;
  Played = -1;
  Duration = 0;
  try {
    Attr = rec.Attr;
    Size = rec.Size;
    Path.str().assign(folder.str()).append(rec.Name.str());
    if (!FoundNameIsText(rec))
      throw EEncodingError(UnicodeString("The name is not UTF-8 text and no path can spell it: ") + Path);
  } catch (const Exception& e) {
    LogListError("TFindData::TFindData", e);
  }
}

TFileList::TFileList() = default;

TFileList::~TFileList() { ClearList(); }

void TFileList::ClearList() {
  for (int i = 0; i < Count(); ++i) {
    FSpare.emplace_back(Item(i));
    SetItems(i, nullptr);
  }
  // The list keeps its room, and the next scan takes the spares in the order
  // they lie in memory (the lowest first), not in the order of the list.
  SetCount(0);
  std::sort(FSpare.begin(), FSpare.end(), [](const std::unique_ptr<TFindData>& a, const std::unique_ptr<TFindData>& b) {
    return std::greater<TFindData*>()(a.get(), b.get());
  });
}

TFindData* TFileList::NewEntry(const UnicodeString& folder, const TSearchRec& rec) {
  if (FSpare.empty()) return new TFindData(folder, rec);
  TFindData* entry = FSpare.back().release();
  FSpare.pop_back();
  entry->Refill(folder, rec);
  return entry;
}

void TFileList::CreateList(const UnicodeString& path, int depth, const TScanWatch& watch) {
  if (path.IsEmpty() || depth <= 0 || !IsPathDriveReady(path)) return;
  ScanFolder(path, depth, watch);
}

void TFileList::ScanFolder(const UnicodeString& path, int depth, const TScanWatch& watch) {
  if (depth <= 0) return;
  try {
    const UnicodeString folder = IncludeTrailingPathDelimiter(path);
    TSearchRec rec;
    // The entries' times are not shown: not asked for.
    if (FindFirst(folder + u"*.*", faAnyFile, rec, false) != 0) return;
    do {
      if (watch.Stopped && watch.Stopped()) return;
      // A link is never followed: what lies behind it may be outside the card.
      if (rec.Attr & faSymLink) continue;
      if (rec.Name == u"." || rec.Name == u"..") continue;
      if (rec.Attr & faDirectory) {
        ++FDirCount;
        ScanFolder(folder + rec.Name, FRemovable ? depth - 2 : depth - 1, watch);
        continue;
      }
      if (!IsRecordingName(rec.Name)) continue;
      ++ScanFileCount;
      if (ScanFileCount > MaxScanFiles) return;
      if (ScanFileCount % 10 == 0 && watch.Counted) watch.Counted(ScanFileCount);
      // The size the directory entry gave, whole: an empty file is skipped, a
      // file of 2 GiB or more is not.
      if (rec.Size <= 0) continue;
      // The header fields from the file's start; a file too short to hold the
      // creation date and play duration is skipped. The length counts from the
      // first picture (without the preroll); of a recording cut short (the
      // recorder's never is) or without a play duration, to where its last
      // packets' samples end.
      asfheader::ListFields fields;
      if (!asfheader::ReadListFields(
              [&](uint64_t at, uint8_t* buffer, int count) {
                return ReadFoundFile(rec, static_cast<long long>(at), buffer, count);
              },
              static_cast<uint64_t>(rec.Size), &fields))
        continue;
      const uint64_t duration = fields.length;
      TFindData* entry = NewEntry(folder, rec);
      findtext::PutStartText(fields.creationDate, entry->DateTime);
      findtext::PutLengthText(duration, entry->Length);
      entry->Duration = duration;
      TList::Add(entry);
    } while (FindNext(rec) == 0);
  } catch (const Exception& e) {
    LogListError("TFileList::CreateList", e);
  }
}

int CompareFindData(void* a, void* b) {
  const auto* x = static_cast<const TFindData*>(a);
  const auto* y = static_cast<const TFindData*>(b);
  const int byStart = CompareOrdinal(x->DateTime.str(), y->DateTime.str());
  return byStart != 0 ? byStart : CompareOrdinal(x->Path.str(), y->Path.str());
}
