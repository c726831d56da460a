// TPersistent and TList.
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "Classes.h"

namespace {

// Gives "nil" for a null object. Otherwise it demangles the type name. A nonzero status or a null
// result falls back to the raw mangled name. The demangled buffer is malloc'ed by the demangler
// and freed here after it has been copied into the string.
UnicodeString TypeName(const void* object, const std::type_info& type) {
  if (!object) return UnicodeString("nil");
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  UnicodeString r(status == 0 && name ? name : type.name());
  std::free(name);
  return r;
}

// Builds the message text and value in parentheses. For example, index 5 gives "List index out of
// bounds (5)".
[[noreturn]] void ListError(const char* text, int value) {
  throw EListError(UnicodeString(text) + UnicodeString(" (") + IntToStr(value) + UnicodeString(")"));
}

}  // namespace

[[noreturn]] static void AssignError(const UnicodeString& from, const UnicodeString& to) {
  throw EConvertError(UnicodeString("Cannot assign a ") + from + UnicodeString(" to a ") + to);
}

// A non-null source decides the copy through its AssignTo. With the base AssignTo that still
// raises, naming the source and this object's dynamic types. A null source raises with "nil" as
// the source.
void TPersistent::Assign(TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(UnicodeString("nil"), TypeName(this, typeid(*this)));
}

// This version always raises EConvertError with the dynamic type names of both sides; a null dest
// is named "nil".
void TPersistent::AssignTo(TPersistent* dest) {
  // Neither side knows the other.
  AssignError(TypeName(this, typeid(*this)), dest ? TypeName(dest, typeid(*dest)) : UnicodeString("nil"));
}

// ---------------------------------------------------------------------------
// TList

TList::~TList() { items_.clear(); }

// The new item is last, so its index is Count() - 1 after the push.
int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

// index == Count() is allowed and appends, unlike Delete, Exchange and SetItems, which need index
// < Count().
void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) ListError("List index out of bounds", index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  if (index < 0 || index >= Count()) ListError("List index out of bounds", index);
  items_.erase(items_.begin() + index);
}

// Only the first occurrence is deleted. The result is its former index, or -1 with the list
// unchanged.
int TList::Remove(void* item) {
  int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

// Returns nullptr both when the item is absent and when the extracted entry was itself nullptr.
void* TList::Extract(void* item) {
  int i = IndexOf(item);
  if (i < 0) return nullptr;
  void* p = items_[static_cast<size_t>(i)];
  Delete(i);
  return p;
}

// Linear search from the front, so duplicates give the lowest index.
int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Also releases the storage, unlike the destructor's plain clear.
void TList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
}

void TList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) ListError("List index out of bounds", index1);
  if (index2 < 0 || index2 >= Count()) ListError("List index out of bounds", index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

// Equal indexes return before any bounds check. curIndex is checked by Items() before the erase.
// newIndex counts positions after the removal, so [a,b,c] with Move(0,2) becomes [b,c] and then
// [b,c,a].
void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= Count()) ListError("List index out of bounds", newIndex);
  void* item = Items(curIndex);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, item);
}

namespace {

// A stable sort that keeps the runs the items already stand in order in and
// merges them two by two: a list in order costs one pass, a list of a few runs
// a few.
template <typename Less>
void SortRuns(std::vector<void*>& items, const Less& less) {
  // A run starts at each item that is less than the one before it. For example, [3,1,2,5,4] gives
  // bounds {0,1,4,5}. The first pass merges [3] with [1,2,5] and copies [4] alone, giving {0,4,5}.
  // The second pass merges everything, giving {0,5}.
  const size_t n = items.size();
  std::vector<size_t> bounds{0};  // where each run starts, then the end
  for (size_t i = 1; i < n; ++i)
    if (less(items[i], items[i - 1])) bounds.push_back(i);
  bounds.push_back(n);
  // An empty or already ordered list has bounds {0,n} and is left untouched.
  if (bounds.size() <= 2) return;
  std::vector<void*> other(n);
  std::vector<void*>* from = &items;
  std::vector<void*>* to = &other;
  while (bounds.size() > 2) {
    std::vector<size_t> merged{0};
    size_t k = 0;
    // std::merge takes from the first range on ties, which keeps equal items in their old order.
    for (; k + 2 < bounds.size(); k += 2) {
      std::merge(from->begin() + bounds[k], from->begin() + bounds[k + 1], from->begin() + bounds[k + 1],
                 from->begin() + bounds[k + 2], to->begin() + bounds[k], less);
      merged.push_back(bounds[k + 2]);
    }
    // The unpaired run is copied so that the target buffer holds every item before the buffers
    // swap roles.
    if (k + 1 < bounds.size()) {  // a last run without a partner
      std::copy(from->begin() + bounds[k], from->end(), to->begin() + bounds[k]);
      merged.push_back(n);
    }
    std::swap(from, to);
    bounds = std::move(merged);
  }
  // The result can end in the scratch vector. Swapping the vectors hands it back without copying.
  if (from != &items) items.swap(*from);
}

}  // namespace

// A null compare leaves the order unchanged. A negative compare result puts a before b.
void TList::Sort(TListSortCompare compare) {
  if (!compare) return;
  SortRuns(items_, [compare](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::SortBy(const std::function<int(void*, void*)>& compare) {
  if (!compare) return;
  SortRuns(items_, [&compare](void* a, void* b) { return compare(a, b) < 0; });
}

// Drops every nullptr entry and keeps the order of the rest.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

// Copies the pointers only. A null source or self-assignment does nothing.
void TList::Assign(TList* source) {
  if (!source || source == this) return;
  items_ = source->items_;
}

// Growing pads with nullptr entries, and shrinking drops the items from the end.
void TList::SetCount(int count) {
  if (count < 0) ListError("List count out of bounds", count);
  items_.resize(static_cast<size_t>(count), nullptr);
}

// Capacity only grows. A value at or above Count() that is below the current capacity leaves the
// storage as it is.
void TList::SetCapacity(int capacity) {
  if (capacity < Count()) ListError("List capacity out of bounds", capacity);
  items_.reserve(static_cast<size_t>(capacity));
}

void* TList::Items(int index) const {
  if (index < 0 || index >= Count()) ListError("List index out of bounds", index);
  return items_[static_cast<size_t>(index)];
}

void TList::SetItems(int index, void* item) {
  if (index < 0 || index >= Count()) ListError("List index out of bounds", index);
  items_[static_cast<size_t>(index)] = item;
}

// Both go through Items. On an empty list, First checks index 0 and Last checks index -1, and both
// raise EListError.
void* TList::First() const { return Items(0); }
void* TList::Last() const { return Items(Count() - 1); }
