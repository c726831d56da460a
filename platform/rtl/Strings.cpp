// TStrings and TStringList.
#include <algorithm>
#include <memory>
#include <numeric>

#include "Classes.h"

namespace {

// Error replaces %d with the number, so these are templates rather than printf formats.
constexpr const char* kIndexError = "List index out of bounds (%d)";
constexpr const char* kSortedError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateError = "String list does not allow duplicates";

// Joins items with the delimiter, quoting an item that holds the quote, the delimiter or, unless
// strict, a character at or below space. A list of one empty item gives two quote characters so it
// splits back into one item; items a and b c with ',' and '"' give a,"b c".
std::u16string JoinDelimited(const TStrings& list, char16_t delimiter, char16_t quote, bool strict) {
  const int n = list.Count();
  if (n == 1 && list.Strings(0).IsEmpty()) return std::u16string(2, quote);
  std::u16string r;
  for (int i = 0; i < n; ++i) {
    UnicodeString s = list.Strings(i);
    bool quoted = false;
    for (char16_t c : s.str()) {
      // A NUL stops the scan for quoting, though the characters after it are still written.
      if (c == 0) break;
      if (c == quote || c == delimiter || (!strict && c <= u' ')) {
        quoted = true;
        break;
      }
    }
    r += quoted ? AnsiQuotedStr(s, quote).str() : s.str();
    if (i < n - 1) r.push_back(delimiter);
  }
  return r;
}

// Parses up to the first NUL; unless strict, blanks around items are skipped and also end an
// unquoted item. Inside quotes a doubled quote is one quote. A delimiter at the very end adds an
// empty item, but not one followed by blanks. Non-strict ` a , "b""c" ,` gives a, b"c and an empty
// item.
void SplitDelimited(TStrings& list, const std::u16string& t, char16_t delimiter, char16_t quote, bool strict) {
  // The update bracket, closed on every path, turns the many Adds into one change notification.
  list.BeginUpdate();
  try {
    list.Clear();
    size_t end = t.find(u'\0');
    if (end == std::u16string::npos) end = t.size();
    auto blank = [&](size_t i) { return i < end && t[i] >= 1 && t[i] <= u' '; };
    size_t p = 0;
    if (!strict)
      while (blank(p)) ++p;
    while (p < end) {
      std::u16string item;
      if (t[p] == quote) {
        ++p;
        while (p < end) {
          if (t[p] == quote) {
            if (p + 1 < end && t[p + 1] == quote) {
              item.push_back(quote);
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item.push_back(t[p++]);
        }
      } else {
        size_t start = p;
        while (p < end && (strict || t[p] > u' ') && t[p] != delimiter) ++p;
        item = t.substr(start, p - start);
      }
      list.Add(UnicodeString(std::move(item)));
      if (!strict)
        while (blank(p)) ++p;
      if (p < end && t[p] == delimiter) {
        if (p + 1 >= end) list.Add(UnicodeString());
        do {
          ++p;
        } while (!strict && blank(p));
      }
    }
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings

void TStrings::Error(const UnicodeString& messageFormat, int data) const {
  // Throws EStringListError after putting data in place of %d.
  throw EStringListError(StringReplace(messageFormat, u"%d", IntToStr(data), TReplaceFlags()));
}

void TStrings::CheckIndex(int index, int limit) const {
  // Valid indexes run from 0 to limit - 1.
  if (index < 0 || index >= limit) Error(kIndexError, index);
}

// Generic replacement: the object survives by being read first and reinserted at the same index.
void TStrings::SetStrings(int index, const UnicodeString& s) {
  TObject* obj = Objects(index);
  Delete(index);
  InsertObject(index, s, obj);
}

// The base list stores no objects: Objects is always null and SetObjects ignores its argument.
TObject* TStrings::Objects(int) const { return nullptr; }
void TStrings::SetObjects(int, TObject*) {}

void TStrings::InsertObject(int index, const UnicodeString& s, TObject* object) {
  Insert(index, s);
  SetObjects(index, object);
}

// Appends by inserting at Count and returns that index.
int TStrings::Add(const UnicodeString& s) {
  int i = Count();
  Insert(i, s);
  return i;
}

int TStrings::AddObject(const UnicodeString& s, TObject* object) {
  int i = Add(s);
  SetObjects(i, object);
  return i;
}

// A null source is ignored; strings are added with the same object pointers.
void TStrings::AddStrings(TStrings* strings) {
  if (!strings) return;
  BeginUpdate();
  try {
    const int n = strings->Count();
    for (int i = 0; i < n; ++i) AddObject(strings->Strings(i), strings->Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TStrings*>(source);
  if (!src) {
    // Non-list sources go to TPersistent::Assign.
    TPersistent::Assign(source);
    return;
  }
  // Self-assignment must return here, since Clear would otherwise empty the source before it is
  // copied.
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    delimiter_ = src->delimiter_;
    quoteChar_ = src->quoteChar_;
    // Formatting settings are copied along with the lines; encodings and the BOM flag are not.
    nameValueSeparator_ = src->nameValueSeparator_;
    strictDelimiter_ = src->strictDelimiter_;
    lineBreak_ = src->lineBreak_;
    AddStrings(src);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    UnicodeString s = Strings(index1);
    TObject* o = Objects(index1);
    SetStrings(index1, Strings(index2));
    SetObjects(index1, Objects(index2));
    SetStrings(index2, s);
    SetObjects(index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// newIndex counts positions after the removal: moving 0 to 2 in a, b, c deletes a, then inserts it
// at 2, giving b, c, a.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    UnicodeString s = Strings(curIndex);
    TObject* o = Objects(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A linear scan using CompareStrings, so case rules follow the subclass.
int TStrings::IndexOf(const UnicodeString& s) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

// The name is everything before the first separator; a line without one has no name and never
// matches.
int TStrings::IndexOfName(const UnicodeString& name) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    UnicodeString s = Strings(i);
    int p = s.Pos(UnicodeString(nameValueSeparator_));
    if (p != 0 && CompareStrings(s.SubString(1, p - 1), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (Objects(i) == object) return i;
  return -1;
}

bool TStrings::Equals(TStrings* strings) const {
  if (!strings) return false;
  const int n = Count();
  if (n != strings->Count()) return false;
  for (int i = 0; i < n; ++i)
    if (Strings(i) != strings->Strings(i)) return false;
  return true;
}

UnicodeString TStrings::Names(int index) const {
  UnicodeString s = Strings(index);
  int p = s.Pos(UnicodeString(nameValueSeparator_));
  return p != 0 ? s.SubString(1, p - 1) : UnicodeString();
}

UnicodeString TStrings::Values(const UnicodeString& name) const {
  int i = IndexOfName(name);
  if (i < 0) return UnicodeString();
  // Skips the name and one separator in 1-based positions: name key and line key=val start at 3 +
  // 2 = 5, giving val.
  return Strings(i).SubString(name.Length() + 2, INT32_MAX);
}

// Everything after the first separator; a line without one gives an empty string.
UnicodeString TStrings::ValueFromIndex(int index) const {
  UnicodeString s = Strings(index);
  int p = s.Pos(UnicodeString(nameValueSeparator_));
  return p != 0 ? s.SubString(p + 1, INT32_MAX) : UnicodeString();
}

namespace {
// Replaces line i (or appends when i < 0) with text, also in a sorted list.
void PutLine(TStrings& list, int i, const UnicodeString& text) {
  auto* sl = dynamic_cast<TStringList*>(&list);
  if (i < 0) {
    list.Add(text);
  } else if (sl && sl->Sorted()) {
    list.BeginUpdate();
    list.Delete(i);
    list.Add(text);
    list.EndUpdate();
  } else {
    list.SetStrings(i, text);
  }
}
}  // namespace

// An empty value removes the line if present instead of storing a bare name; a missing name with a
// value is appended.
void TStrings::SetValues(const UnicodeString& name, const UnicodeString& value) {
  int i = IndexOfName(name);
  if (!value.IsEmpty())
    PutLine(*this, i, name + UnicodeString(nameValueSeparator_) + value);
  else if (i >= 0)
    Delete(i);
}

// index < 0 appends a line with an empty name, so value v adds the separator followed by v.
void TStrings::SetValueFromIndex(int index, const UnicodeString& value) {
  if (!value.IsEmpty()) {
    UnicodeString name = index >= 0 ? Names(index) : UnicodeString();
    PutLine(*this, index, name + UnicodeString(nameValueSeparator_) + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

// Every line, the last included, is followed by lineBreak_; an empty list gives empty text.
UnicodeString TStrings::Text() const {
  std::u16string r;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    r += Strings(i).str();
    r += lineBreak_.str();
  }
  return UnicodeString(std::move(r));
}

// Splits at CR, LF or CR LF whatever lineBreak_ is; LF then CR counts as two breaks, so a LF CR b
// gives a, an empty line and b. A final break adds no empty line, so Text round-trips with a CR,
// LF or CR LF break.
void TStrings::SetText(const UnicodeString& text) {
  BeginUpdate();
  try {
    Clear();
    const std::u16string& t = text.str();
    size_t p = 0;
    while (p < t.size()) {
      size_t start = p;
      while (p < t.size() && t[p] != u'\r' && t[p] != u'\n') ++p;
      Add(UnicodeString(t.substr(start, p - start)));
      if (p < t.size() && t[p] == u'\r') ++p;
      if (p < t.size() && t[p] == u'\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

UnicodeString TStrings::DelimitedText() const {
  return UnicodeString(JoinDelimited(*this, delimiter_, quoteChar_, strictDelimiter_));
}

void TStrings::SetDelimitedText(const UnicodeString& text) {
  SplitDelimited(*this, text.str(), delimiter_, quoteChar_, strictDelimiter_);
}

// Always comma, double quote and non-strict, ignoring the delimiter properties.
UnicodeString TStrings::CommaText() const { return UnicodeString(JoinDelimited(*this, u',', u'"', false)); }

void TStrings::SetCommaText(const UnicodeString& text) { SplitDelimited(*this, text.str(), u',', u'"', false); }

// Null restores TEncoding::Default.
void TStrings::SetDefaultEncoding(TEncoding* e) { defaultEncoding_ = e ? e : TEncoding::Default; }

// Reads from the current position to the end; more than INT32_MAX bytes throws EOutOfMemory.
// Without an encoding a BOM picks it and is skipped, else defaultEncoding_; a given encoding skips
// its own preamble only when the bytes start with it. The choice is kept in encoding_ for saving.
void TStrings::LoadFromStream(TStream* stream, TEncoding* encoding) {
  long long size = stream->Size() - stream->Position();
  if (size < 0) size = 0;
  if (size > INT32_MAX) throw EOutOfMemory(UnicodeString("Out of memory"));
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  if (size > 0) stream->ReadBuffer(buf.data(), static_cast<int>(size));
  size_t pre = 0;
  TEncoding* e = encoding;
  if (!e) {
    e = TEncoding::DetectBom(buf.data(), buf.size(), &pre);
    if (!e) e = defaultEncoding_;
  } else {
    TBytes mark = e->GetPreamble();
    if (!mark.empty() && buf.size() >= mark.size() && std::equal(mark.begin(), mark.end(), buf.begin()))
      pre = mark.size();
  }
  encoding_ = e;
  SetText(e->GetString(buf.data() + pre, buf.size() - pre));
}

void TStrings::SaveToStream(TStream* stream, TEncoding* encoding) {
  // Encoding order: argument, then the one remembered by LoadFromStream, then the default.
  TEncoding* e = encoding ? encoding : (encoding_ ? encoding_ : defaultEncoding_);
  TBytes bytes;
  // The preamble is written only when writeBOM_ is set; chunks of 1 << 30 keep each count within
  // int.
  if (writeBOM_) bytes = e->GetPreamble();
  TBytes text = e->GetBytes(Text());
  bytes.insert(bytes.end(), text.begin(), text.end());
  size_t done = 0;
  while (done < bytes.size()) {
    int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 30));
    stream->WriteBuffer(bytes.data() + done, chunk);
    done += static_cast<size_t>(chunk);
  }
}

void TStrings::LoadFromFile(const UnicodeString& fileName, TEncoding* encoding) {
  // Denies writers for the duration of the read.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream, encoding);
}

void TStrings::SaveToFile(const UnicodeString& fileName, TEncoding* encoding) {
  // fmCreate truncates any existing file before saving.
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream, encoding);
}

// Only the outermost BeginUpdate and its matching EndUpdate call SetUpdateState, so nested updates
// notify once; an unmatched EndUpdate is ignored.
void TStrings::BeginUpdate() {
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ <= 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

// The base comparison ignores case.
int TStrings::CompareStrings(const UnicodeString& a, const UnicodeString& b) const { return AnsiCompareText(a, b); }

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  // Owned objects are deleted directly, with no change events.
  if (ownsObjects_)
    for (auto& item : items_) delete item.obj;
}

UnicodeString TStringList::Strings(int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<size_t>(index)].s;
}

void TStringList::SetStrings(int index, const UnicodeString& s) {
  // Sorted lists refuse in-place replacement, since the new string could break the order.
  if (sorted_) Error(kSortedError, 0);
  CheckIndex(index, Count());
  Changing();
  items_[static_cast<size_t>(index)].s = s;
  Changed();
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<size_t>(index)].obj;
}

void TStringList::SetObjects(int index, TObject* object) {
  CheckIndex(index, Count());
  Changing();
  items_[static_cast<size_t>(index)].obj = object;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Items are moved out before owned objects are deleted, so those deletions see an already empty
  // list; an empty list fires no events.
  old.swap(items_);
  if (ownsObjects_)
    for (auto& item : old) delete item.obj;
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  // The pointer is taken before the erase and deleted only after the item is gone.
  TObject* obj = items_[static_cast<size_t>(index)].obj;
  items_.erase(items_.begin() + index);
  if (ownsObjects_) delete obj;
  Changed();
}

void TStringList::Insert(int index, const UnicodeString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const UnicodeString& s, TObject* object) {
  if (sorted_) Error(kSortedError, 0);
  // index may equal Count to append; sorted lists must go through Add.
  if (index < 0 || index > Count()) Error(kIndexError, index);
  InsertItem(index, s, object);
}

// No checks: AddObject uses it to insert at the place Find chose, which the sorted check in
// InsertObject would refuse.
void TStringList::InsertItem(int index, const UnicodeString& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

int TStringList::Add(const UnicodeString& s) { return AddObject(s, nullptr); }

// Unsorted lists append. Sorted ones insert where Find says; an existing match is returned
// unchanged with dupIgnore, throws with dupError, and otherwise the new item goes at the found
// index.
int TStringList::AddObject(const UnicodeString& s, TObject* object) {
  int index;
  if (!sorted_) {
    index = Count();
  } else if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error(kDuplicateError, 0);
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Exchange(int index1, int index2) {
  // Swaps whole items with no sorted check, unlike SetStrings.
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

int TStringList::IndexOf(const UnicodeString& s) const {
  // Sorted lists use the binary search instead of a scan.
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::SetCapacity(int capacity) {
  // A capacity below Count throws; otherwise it only reserves room.
  if (capacity < Count()) Error("List capacity out of bounds (%d)", capacity);
  items_.reserve(static_cast<size_t>(capacity));
}

// Binary search, valid only when items are in CompareStrings order; index gets where s belongs.
// Without dupAccept it stops at the first match found; with it, it goes on to the first equal
// item. In a, b, b, c, looking for b, mid 1 matches, then mid 0 is less, so index is 1.
bool TStringList::Find(const UnicodeString& s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(items_[static_cast<size_t>(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // Orders by CompareStrings, so case sensitivity follows caseSensitive_.
  SortBy([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[static_cast<size_t>(a)].s, list->items_[static_cast<size_t>(b)].s);
  });
}

void TStringList::CustomSort(TStringListSortCompare compare) {
  // A null comparison is ignored.
  if (!compare) return;
  SortBy(std::function<int(TStringList*, int, int)>(compare));
}

void TStringList::SortBy(const std::function<int(TStringList*, int, int)>& compare) {
  // A sorted list is left as it is; stable_sort keeps equal items in their present order.
  if (sorted_ || items_.size() < 2 || !compare) return;
  Changing();
  // Sort positions: the comparison sees the list unchanged while it runs.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Items are moved, not copied, into their new order.
  for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool v) {
  if (v == sorted_) return;
  // Sorting runs before sorted_ is set, since SortBy returns at once for a sorted list; switching
  // off keeps the current order.
  if (v) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  // Re-sorts under the new comparison, dropping sorted_ for the call for the same reason.
  if (sorted_) {
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

// BeginUpdate calls this while the count is still zero and EndUpdate after it returns to zero, so
// these calls pass the count check and fire once per batch.
void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(const UnicodeString& a, const UnicodeString& b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::Changed() {
  // Inside an update, per-change notifications are suppressed.
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}
