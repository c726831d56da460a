// Lists, string lists, streams and threads of the runtime.
//
// Properties of the original classes are member functions here: a getter named
// like the property (Count(), Strings(i), Position()) and a setter with "Set"
// (SetCapacity(n), SetStrings(i, s), SetPosition(p)). Events are public
// std::function members (OnChange, OnTerminate).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Exception.h"
#include "SysUtils.h"
#include "System.h"

using TNotifyEvent = std::function<void(TObject* Sender)>;

// An object that can copy another of a compatible class. Assign with an
// incompatible source raises EConvertError "Cannot assign a <source> to a <dest>".
class TPersistent : public TObject {
 public:
  virtual void Assign(TPersistent* source);

 protected:
  virtual void AssignTo(TPersistent* dest);
};

// ---------------------------------------------------------------------------
// TList: a list of untyped pointers. It never frees what the pointers point to.
// Index errors raise EListError "List index out of bounds (<index>)".

using TListSortCompare = int (*)(void* item1, void* item2);

class TList : public TObject {
 public:
  TList() = default;
  ~TList() override;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  int Add(void* item);                 // the new index
  void Insert(int index, void* item);  // 0 .. Count
  void Delete(int index);
  // Removes the first occurrence; its former index, or -1.
  int Remove(void* item);
  // Removes the first occurrence and returns it; nullptr when absent.
  void* Extract(void* item);
  int IndexOf(void* item) const;
  virtual void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  // Sorts by compare (< 0 first, 0 equal, > 0 after).
  void Sort(TListSortCompare compare);
  // Any other callable int(void*, void*), for example a lambda that captures.
  template <typename F, typename = std::enable_if_t<!std::is_convertible_v<F, TListSortCompare>>>
  void Sort(F compare) {
    SortBy(std::function<int(void*, void*)>(std::move(compare)));
  }
  // Removes the nullptr items.
  void Pack();
  void Assign(TList* source);

  int Count() const { return static_cast<int>(items_.size()); }
  // Grows with nullptr items or cuts the list. Errors: "List count out of bounds (<n>)".
  void SetCount(int count);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  // Errors: "List capacity out of bounds (<n>)" (below Count).
  void SetCapacity(int capacity);

  void* Items(int index) const;
  void SetItems(int index, void* item);
  void* operator[](int index) const { return Items(index); }
  void* First() const;  // raises on an empty list
  void* Last() const;
  void** List() { return items_.data(); }

 private:
  void SortBy(const std::function<int(void*, void*)>& compare);
  std::vector<void*> items_;
};

// ---------------------------------------------------------------------------
// Streams

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
constexpr TSeekOrigin soBeginning = TSeekOrigin::soBeginning;
constexpr TSeekOrigin soCurrent = TSeekOrigin::soCurrent;
constexpr TSeekOrigin soEnd = TSeekOrigin::soEnd;
// Origins of the 32-bit Seek.
constexpr Word soFromBeginning = 0;
constexpr Word soFromCurrent = 1;
constexpr Word soFromEnd = 2;

class TStream : public TObject {
 public:
  // Bytes actually read or written (0 at the end or on failure).
  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  // The new position, or -1 when the stream refuses it.
  virtual long long Seek(long long offset, TSeekOrigin origin) = 0;
  // The 32-bit form of the original (origin soFromBeginning/Current/End).
  int Seek(int offset, Word origin);
  int Seek(long long offset, Word origin) = delete;  // would cut the offset

  long long Position();
  void SetPosition(long long position);
  virtual long long Size();
  // Raises EStreamError when the stream cannot change its size.
  virtual void SetSize(long long newSize);
  // Reads up to count bytes at offset and leaves the position where it was:
  // fewer at the end, -1 when the stream refuses the offset (a negative one
  // sets the last OS error). A file stream reads in place, without seeking.
  virtual int ReadAt(long long offset, void* buffer, int count);

  // Exactly count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int count);
  void WriteBuffer(const void* buffer, int count);
  // Copies count bytes from source's position; count 0 copies all of source from
  // its start. Returns the bytes copied; a short source raises EReadError.
  long long CopyFrom(TStream* source, long long count);
  long long CopyFrom(TStream& source, long long count) { return CopyFrom(&source, count); }
};

// Open modes of TFileStream: one access mode combined with one share mode.
constexpr Word fmCreate = 0xFF00;  // create or truncate, read and write
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;  // as fmShareExclusive
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// A stream over an open file descriptor (not owned).
class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle) : handle_(handle) {}
  using TStream::Seek;
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  long long Seek(long long offset, TSeekOrigin origin) override;
  // The file's size from the system in one call; the position does not move.
  long long Size() override;
  // Raises EOSError when the file cannot be cut or extended.
  void SetSize(long long newSize) override;
  int ReadAt(long long offset, void* buffer, int count) override;
  int Handle() const { return handle_; }

 protected:
  int handle_ = -1;
  // Set by an open that left O_NONBLOCK on a file to spare a call: a read that
  // answers EAGAIN all the same clears the flag and reads on.
  bool blockOnAgain_ = false;

 private:
  bool ClearNonBlock();
};

// A file opened with the original platform's rules. The share modes hold between
// every open of the same file (same device and inode) in this process, and against
// other processes that use the same advisory locks: an open is refused when it
// asks for an access that an earlier open's share mode denies, or when its own
// share mode denies an access an earlier open holds. fmCreate checks before it
// truncates. Only a regular file is opened: a folder, pipe, device or socket of
// that name fails (ERROR_ACCESS_DENIED) without being waited on. Errors:
// EFOpenError 'Cannot open file "<path>". <system text>' and EFCreateError
// 'Cannot create file "<path>". <system text>'; the last OS error is set
// (ERROR_SHARING_VIOLATION for a refused share). Positions are 64-bit.
class TFileStream : public THandleStream {
 public:
  TFileStream(const UnicodeString& fileName, Word mode);
  // rights: permission bits of a created file (before the umask); default 0666.
  TFileStream(const UnicodeString& fileName, Word mode, unsigned rights);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const UnicodeString& FileName() const { return fileName_; }
  // The file's size as the open found it, without asking the system again
  // (Size() does ask); for a reader that reads at once.
  long long SizeAtOpen() const { return sizeAtOpen_; }
  // The file's bytes from the current position up to the size the open found
  // (fewer when it shrank meanwhile); false, and nothing read, when that size
  // is over most.
  bool ReadAtOpenSize(std::string& bytes, long long most);

 private:
  void Open(Word mode, unsigned rights);
  UnicodeString fileName_;
  long long sizeAtOpen_ = 0;
  // This open's entry in the process's table of opens: the file's device and
  // inode and the rights asked (-1: no entry).
  unsigned long long shareDevice_ = 0, shareInode_ = 0;
  int shareRights_ = -1;
  int lockFd_ = -1;
};

// Bytes in memory; Memory() changes when the size grows.
class TCustomMemoryStream : public TStream {
 public:
  using TStream::Seek;
  int Read(void* buffer, int count) override;
  long long Seek(long long offset, TSeekOrigin origin) override;
  long long Size() override { return static_cast<long long>(data_.size()); }
  void* Memory() { return data_.data(); }
  const void* Memory() const { return data_.data(); }
  void SaveToStream(TStream* stream);
  void SaveToStream(TStream& stream) { SaveToStream(&stream); }
  // Raises EFCreateError when the file cannot be made.
  void SaveToFile(const UnicodeString& fileName);

 protected:
  std::vector<uint8_t> data_;
  long long position_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  int Write(const void* buffer, int count) override;
  // New bytes are zero; the position is kept unless it lies beyond the new end.
  void SetSize(long long newSize) override;
  void Clear();
  // Replaces the content with all of the stream from its start; position 0.
  void LoadFromStream(TStream* stream);
  void LoadFromStream(TStream& stream) { LoadFromStream(&stream); }
  void LoadFromFile(const UnicodeString& fileName);
  long long Capacity() const { return static_cast<long long>(data_.capacity()); }
  void SetCapacity(long long capacity);
};

class TBytesStream : public TMemoryStream {
 public:
  explicit TBytesStream(const TBytes& bytes = {});
  TBytes Bytes() const { return TBytes(data_.begin(), data_.end()); }
};

// Text in a memory stream, encoded with the given encoding (default: the system
// code page).
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const UnicodeString& s = UnicodeString(), TEncoding* encoding = nullptr);
  UnicodeString DataString() const;
  // Reads count bytes from the position and decodes them.
  UnicodeString ReadString(int count);
  void WriteString(const UnicodeString& s);
  TEncoding* Encoding() const { return encoding_; }

 private:
  TEncoding* encoding_;
};

// ---------------------------------------------------------------------------
// String lists

enum TDuplicates { dupIgnore, dupAccept, dupError };

// An abstract list of strings with an object per string. A descendant provides
// Count, Strings, Clear, Delete and Insert (and Objects/SetObjects to keep objects).
// Index errors raise EStringListError "List index out of bounds (<index>)".
class TStrings : public TPersistent {
 public:
  TStrings() = default;
  ~TStrings() override = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  virtual int Count() const = 0;
  virtual UnicodeString Strings(int index) const = 0;
  UnicodeString operator[](int index) const { return Strings(index); }
  // Default: replaces the string and keeps the object.
  virtual void SetStrings(int index, const UnicodeString& s);
  virtual TObject* Objects(int index) const;            // default nullptr
  virtual void SetObjects(int index, TObject* object);  // default: ignored
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Insert(int index, const UnicodeString& s) = 0;
  virtual void InsertObject(int index, const UnicodeString& s, TObject* object);
  virtual int Add(const UnicodeString& s);
  virtual int AddObject(const UnicodeString& s, TObject* object);
  void Append(const UnicodeString& s) { Add(s); }
  virtual void AddStrings(TStrings* strings);
  void Assign(TPersistent* source) override;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  virtual int Capacity() const { return Count(); }
  virtual void SetCapacity(int) {}

  // First index of s (case by CompareStrings), -1 when absent.
  virtual int IndexOf(const UnicodeString& s) const;
  int IndexOfName(const UnicodeString& name) const;
  int IndexOfObject(TObject* object) const;
  // Same count and the same strings in the same order (case-sensitive).
  bool Equals(TStrings* strings) const;

  // Name-value lines "name=value" (separator NameValueSeparator, default '=').
  UnicodeString Names(int index) const;  // "" for a line without the separator
  // The value of the first line named name ("" when none). Setting an empty value
  // deletes that line; setting another value replaces it or appends "name=value".
  UnicodeString Values(const UnicodeString& name) const;
  void SetValues(const UnicodeString& name, const UnicodeString& value);
  UnicodeString ValueFromIndex(int index) const;  // "" for a line without the separator
  void SetValueFromIndex(int index, const UnicodeString& value);
  char16_t NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char16_t c) { nameValueSeparator_ = c; }

  // Every line followed by LineBreak (CR LF). Setting splits at CR LF, LF or CR; a
  // final line break adds no empty line.
  virtual UnicodeString Text() const;
  virtual void SetText(const UnicodeString& text);
  const UnicodeString& LineBreak() const { return lineBreak_; }
  void SetLineBreak(const UnicodeString& s) { lineBreak_ = s; }

  // Delimited text. Reading: items joined by Delimiter; an item is quoted with
  // QuoteChar (inner quote characters doubled) when it holds the delimiter, the
  // quote character or (StrictDelimiter false) a character <= ' '; a list of one
  // empty string gives two quote characters. Writing: the text ends at a #0; with
  // StrictDelimiter false, characters <= ' ' before an item, after it and after a
  // delimiter are skipped and also end an unquoted item; an item starting with the
  // quote character runs to the next single quote character (doubled ones stand for
  // one; without a closing one it takes the rest); empty items between delimiters
  // count, and a delimiter at the very end adds an empty last item.
  UnicodeString DelimitedText() const;
  void SetDelimitedText(const UnicodeString& text);
  // The same with ',' '"' and StrictDelimiter false, whatever the settings are.
  UnicodeString CommaText() const;
  void SetCommaText(const UnicodeString& text);
  char16_t Delimiter() const { return delimiter_; }
  void SetDelimiter(char16_t c) { delimiter_ = c; }
  char16_t QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char16_t c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool v) { strictDelimiter_ = v; }

  // Loading: a UTF-8, UTF-16LE or UTF-16BE byte-order mark chooses that encoding;
  // otherwise `encoding`, or DefaultEncoding (the system code page) when nullptr.
  // An explicit encoding skips its own mark. The list is replaced.
  // Saving: lines with CR LF in `encoding` (or DefaultEncoding), with the
  // encoding's byte-order mark first when WriteBOM (true) and it has one.
  virtual void LoadFromFile(const UnicodeString& fileName, TEncoding* encoding = nullptr);
  virtual void SaveToFile(const UnicodeString& fileName, TEncoding* encoding = nullptr);
  virtual void LoadFromStream(TStream* stream, TEncoding* encoding = nullptr);
  virtual void SaveToStream(TStream* stream, TEncoding* encoding = nullptr);
  TEncoding* DefaultEncoding() const { return defaultEncoding_; }
  void SetDefaultEncoding(TEncoding* e);
  // The encoding of the last load (nullptr before any).
  TEncoding* Encoding() const { return encoding_; }
  bool WriteBOM() const { return writeBOM_; }
  void SetWriteBOM(bool v) { writeBOM_ = v; }

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

 protected:
  // Called with true by the first BeginUpdate and false by the last EndUpdate.
  virtual void SetUpdateState(bool /*updating*/) {}
  // Comparison used by IndexOf and IndexOfName: ignores the case (AnsiCompareText).
  virtual int CompareStrings(const UnicodeString& a, const UnicodeString& b) const;
  [[noreturn]] void Error(const UnicodeString& messageFormat, int data) const;
  void CheckIndex(int index, int limit) const;

 private:
  char16_t delimiter_ = u',';
  char16_t quoteChar_ = u'"';
  char16_t nameValueSeparator_ = u'=';
  bool strictDelimiter_ = false;
  bool writeBOM_ = true;
  UnicodeString lineBreak_ = UnicodeString(u"\r\n");
  TEncoding* defaultEncoding_ = TEncoding::Default;
  TEncoding* encoding_ = nullptr;
  int updateCount_ = 0;
};

class TStringList;
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

// The string list. Sorted keeps the strings in CompareStrings order (Insert and
// SetStrings then raise EStringListError "Operation not allowed on sorted list");
// Add follows Duplicates: dupIgnore keeps the list as it is and returns the index of
// the existing string, dupError raises "String list does not allow duplicates".
// CaseSensitive (false) chooses between AnsiCompareStr and AnsiCompareText.
// OnChange and OnChanging fire around every change outside BeginUpdate/EndUpdate.
// With OwnsObjects the list deletes the objects of deleted strings.
class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  using TStrings::Assign;
  int Count() const override { return static_cast<int>(items_.size()); }
  UnicodeString Strings(int index) const override;
  void SetStrings(int index, const UnicodeString& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const UnicodeString& s) override;
  void InsertObject(int index, const UnicodeString& s, TObject* object) override;
  int Add(const UnicodeString& s) override;
  int AddObject(const UnicodeString& s, TObject* object) override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const UnicodeString& s) const override;
  int Capacity() const override { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int capacity) override;

  // Binary search of a sorted list: true when found; index gets the first match or
  // the place where s belongs.
  virtual bool Find(const UnicodeString& s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(TStringListSortCompare compare);
  // Any other callable int(TStringList*, int, int), for example a lambda that captures.
  template <typename F, typename = std::enable_if_t<!std::is_convertible_v<F, TStringListSortCompare>>>
  void CustomSort(F compare) {
    SortBy(std::function<int(TStringList*, int, int)>(std::move(compare)));
  }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool v) { ownsObjects_ = v; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(const UnicodeString& a, const UnicodeString& b) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    UnicodeString s;
    TObject* obj = nullptr;
  };
  void InsertItem(int index, const UnicodeString& s, TObject* object);
  void SortBy(const std::function<int(TStringList*, int, int)>& compare);
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

// ---------------------------------------------------------------------------
// Threads

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
using TThreadMethod = std::function<void()>;

// A thread of the runtime: derive, override Execute, and start it.
//
// C++ gives a base class no moment after a derived constructor has finished, so a
// thread runs only once Start() (or Resume()) is called, also when constructed with
// createSuspended false: call Start() at the end of the derived constructor, or
// after creating the object. ThreadID is the Linux thread id (gettid), known once
// Start has returned. An exception escaping Execute is kept (FatalException).
// The destructor of a started, unfinished thread sets Terminated and waits for it;
// a derived class whose members Execute uses must wait in its own destructor
// (Terminate(); WaitFor();), before those members are gone.
// With FreeOnTerminate the object deletes itself when Execute has ended; do not
// touch it after Start then.
class TThread : public TObject {
 public:
  explicit TThread(bool createSuspended);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the thread; EThread "Cannot call Start on a running or suspended thread"
  // when it was started before.
  void Start();
  void Resume() { Start(); }
  // Sets Terminated; Execute is expected to look at it and end.
  void Terminate();
  // Waits until Execute has ended and returns ReturnValue. Called on the main thread
  // it runs synchronized methods while it waits (CheckSynchronize). Raises EThread
  // for a thread that was never started or that frees itself.
  unsigned WaitFor();

  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool v) { freeOnTerminate_ = v; }
  bool Finished() const { return finished_.load(); }
  bool Started() const { return started_; }
  bool Suspended() const { return !started_; }
  DWORD ThreadID() const { return threadId_.load(); }
  int ReturnValue() const { return returnValue_; }
  // The exception that escaped Execute, or none.
  std::exception_ptr FatalException() const { return fatalException_; }
  // Its message (Exception::Message or what()); "" when none.
  UnicodeString FatalExceptionMessage() const;
  TThreadPriority Priority() const { return priority_; }
  // Best effort (the nice value of the thread); the value is kept either way.
  void SetPriority(TThreadPriority priority);

  // Runs on the main thread (through Synchronize) after Execute has ended.
  TNotifyEvent OnTerminate;

  static DWORD CurrentThreadId();
  // Runs method on the main thread and waits for it; an exception it raises is
  // raised again in the caller. Called on the main thread, it runs at once.
  static void Synchronize(TThread* thread, TThreadMethod method);
  // Hands method to the main thread without waiting (runs at once on the main thread).
  static void Queue(TThread* thread, TThreadMethod method);

 protected:
  virtual void Execute() = 0;
  bool Terminated() const { return terminated_.load(); }
  void SetReturnValue(int v) { returnValue_ = v; }
  void Synchronize(TThreadMethod method) { Synchronize(this, std::move(method)); }
  void Queue(TThreadMethod method) { Queue(this, std::move(method)); }
  // Runs OnTerminate through Synchronize.
  virtual void DoTerminate();
  // Called by Terminate, after Terminated is set.
  virtual void TerminatedSet() {}

 private:
  struct Control;
  static void* Run(void* arg);
  std::shared_ptr<Control> control_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<DWORD> threadId_{0};
  bool started_ = false;
  bool freeOnTerminate_ = false;
  int returnValue_ = 0;
  TThreadPriority priority_ = tpNormal;
  std::exception_ptr fatalException_;
};

// The main thread's id (the process id).
extern const DWORD MainThreadID;

// Runs the methods other threads handed to the main thread (Synchronize, Queue);
// waits up to timeoutMs for one when none is pending. True when any ran. Call it
// from the main thread's loop.
bool CheckSynchronize(int timeoutMs = 0);
// A function called (on the handing thread) whenever a method waits for the main
// thread; the forms layer uses it to wake its loop, which then calls CheckSynchronize.
void SetWakeMainThread(std::function<void()> wake);
