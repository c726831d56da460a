// Streams: the base class, descriptor and file streams with share modes, memory streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Classes.h"
#include "RegularFile.h"

// ---------------------------------------------------------------------------
// TStream

int TStream::Seek(int offset, Word origin) {
  // Any origin other than soFromCurrent or soFromEnd counts as from the beginning, and the 64-bit
  // result is narrowed to int.
  TSeekOrigin o = origin == soFromCurrent ? soCurrent : (origin == soFromEnd ? soEnd : soBeginning);
  return static_cast<int>(Seek(static_cast<long long>(offset), o));
}

// A zero seek from the current place, so Position reports whatever the subclass's Seek returns,
// including its -1 on failure.
long long TStream::Position() { return Seek(0LL, soCurrent); }

void TStream::SetPosition(long long position) { Seek(position, soBeginning); }

// Finds the size by seeking to the end and back to the saved place, so it costs three seeks and
// needs a seekable stream.
long long TStream::Size() {
  long long pos = Seek(0LL, soCurrent);
  long long size = Seek(0LL, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Throws every time; only subclasses that override it can be resized.
void TStream::SetSize(long long) { throw EStreamError(UnicodeString("Stream size cannot be changed")); }

// Reads at offset without moving the visible position: saves Position, seeks, loops Read until
// count bytes or a zero result, then seeks back. Returns the bytes read, or -1 for a negative
// offset or when the seek does not land exactly on offset.
int TStream::ReadAt(long long offset, void* buffer, int count) {
  if (offset < 0) {
    SetLastOSError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  const long long position = Position();
  if (Seek(offset, soBeginning) != offset) return -1;
  auto* p = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    const int n = Read(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  // Restored after a short read too, so callers always see the position they had.
  Seek(position, soBeginning);
  return done;
}

// Unlike Read, every byte is required: a zero or negative Read before count is reached throws
// EReadError, so hitting the end of the stream is an error here.
void TStream::ReadBuffer(void* buffer, int count) {
  if (count <= 0) return;
  auto* p = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    int n = Read(p + done, count - done);
    if (n <= 0) throw EReadError(UnicodeString("Stream read error"));
    done += n;
  }
}

// A Write that returns zero or less before count is reached throws EWriteError; partial writes are
// continued from where they stopped.
void TStream::WriteBuffer(const void* buffer, int count) {
  if (count <= 0) return;
  auto* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < count) {
    int n = Write(p + done, count - done);
    if (n <= 0) throw EWriteError(UnicodeString("Stream write error"));
    done += n;
  }
}

// A count of 0 means the whole source: it is rewound and Size bytes are copied. The result is the
// count requested, because any shortfall throws from ReadBuffer or WriteBuffer instead of
// returning less.
long long TStream::CopyFrom(TStream* source, long long count) {
  if (!source) return 0;
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  long long result = count;
  // The buffer holds at most 1 << 20 bytes, so count 3000000 runs as 1048576, 1048576 and 902848;
  // the max with 1 keeps it non-empty, and a negative count copies nothing.
  std::vector<char> buf(static_cast<size_t>(std::min<long long>(std::max<long long>(count, 1), 1 << 20)));
  while (count > 0) {
    int n = static_cast<int>(std::min<long long>(count, static_cast<long long>(buf.size())));
    source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return result;
}

// ---------------------------------------------------------------------------
// THandleStream

namespace {

// Reads until count bytes, the end of the file or an error (last OS error set);
// readAt(at, n, done) is one system read of n bytes into at; again() is asked
// whether to read again after EAGAIN.
template <class F, class G>
int ReadFully(void* buffer, int count, F readAt, G again) {
  auto* p = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    ssize_t n = readAt(p + done, static_cast<size_t>(count - done), done);
    if (n < 0) {
      // EINTR always retries; EAGAIN retries only when again() agrees, otherwise the error is
      // recorded and the bytes read so far are returned.
      if (errno == EINTR || (errno == EAGAIN && again())) continue;
      SetLastOSErrorFromErrno(errno);
      break;
    }
    // Zero is the end of the file, so done may be below count.
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

}  // namespace

// Used on EAGAIN: a stream opened with its O_NONBLOCK kept gets the flag cleared once, so the
// retried read blocks. blockOnAgain_ is dropped first, so the switch is tried at most once; false
// when already tried or when fcntl fails ends the read.
bool THandleStream::ClearNonBlock() {
  if (!blockOnAgain_) return false;
  blockOnAgain_ = false;
  const int flags = ::fcntl(handle_, F_GETFL);
  return flags >= 0 && ::fcntl(handle_, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A short result means end of file or an error left in the last OS error.
int THandleStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  return ReadFully(
      buffer, count, [this](char* at, size_t n, int) { return ::read(handle_, at, n); },
      [this] { return ClearNonBlock(); });
}

// Retries EINTR and continues after partial writes; any other error stops the loop and returns the
// count so far.
int THandleStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  auto* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(handle_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastOSErrorFromErrno(errno);
      break;
    }
    done += static_cast<int>(n);
  }
  return done;
}

long long THandleStream::Seek(long long offset, TSeekOrigin origin) {
  int whence = origin == soCurrent ? SEEK_CUR : (origin == soEnd ? SEEK_END : SEEK_SET);
  off_t r = ::lseek(handle_, static_cast<off_t>(offset), whence);
  if (r < 0) {
    // EINVAL from lseek, such as a resulting negative offset, becomes ERROR_NEGATIVE_SEEK; other
    // errno values go through ErrnoToOSError.
    SetLastOSError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrnoToOSError(errno));
    return -1;
  }
  return static_cast<long long>(r);
}

// For a regular file, fstat gives the size without moving the position; other descriptors fall
// back to the seek-based base version.
long long THandleStream::Size() {
  struct stat st;
  if (::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long long>(st.st_size);
  return TStream::Size();
}

// Uses pread at offset + done, so the descriptor's position never moves and nothing has to be
// restored, unlike TStream::ReadAt.
int THandleStream::ReadAt(long long offset, void* buffer, int count) {
  if (offset < 0) {
    SetLastOSError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  return ReadFully(
      buffer, count,
      [this, offset](char* at, size_t n, int done) {
        return ::pread(handle_, at, n, static_cast<off_t>(offset + done));
      },
      [this] { return ClearNonBlock(); });
}

// ftruncate both shrinks and extends. A negative size records ERROR_INVALID_PARAMETER, a failing
// ftruncate records its errno code, and either is raised.
void THandleStream::SetSize(long long newSize) {
  if (newSize < 0 || ::ftruncate(handle_, static_cast<off_t>(newSize)) != 0) {
    DWORD code = newSize < 0 ? ERROR_INVALID_PARAMETER : SetLastOSErrorFromErrno(errno);
    SetLastOSError(code);
    RaiseLastOSError(code);
  }
  // Leaves the position at the new end of the file.
  Seek(newSize, soBeginning);
}

// ---------------------------------------------------------------------------
// TFileStream and its share modes

namespace {

// Bit flags shared by the access and share masks of Rights.
constexpr int kRead = 1, kWrite = 2;

// Access an open asks for and access it lets others have.
struct Rights {
  int access;  // kRead | kWrite
  int share;   // kRead | kWrite that others may have
};

// fmCreate always asks for read and write; otherwise the low two bits pick the access, any value
// but write or read-write meaning read. Any share value but the three deny modes shares nothing,
// e.g. fmOpenWrite | fmShareDenyWrite gives access kWrite and share kRead.
Rights RightsOf(Word mode) {
  Rights r{};
  if ((mode & fmCreate) == fmCreate) {
    r.access = kRead | kWrite;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: r.access = kWrite; break;
      case fmOpenReadWrite: r.access = kRead | kWrite; break;
      default: r.access = kRead; break;
    }
  }
  switch (mode & 0xF0) {
    case fmShareDenyWrite: r.share = kRead; break;
    case fmShareDenyRead: r.share = kWrite; break;
    case fmShareDenyNone: r.share = kRead | kWrite; break;
    default: r.share = 0; break;  // compatible and exclusive: nobody else
  }
  return r;
}

// Two opens fit only when each one's access lies within what the other shares. Read sharing
// read-write against write sharing read: 1 & ~1 = 0 and 2 & ~3 = 0, so allowed; a second write
// open then fails since 2 & ~1 = 2.
bool Compatible(const Rights& a, const Rights& b) { return (a.access & ~b.share) == 0 && (b.access & ~a.share) == 0; }

using FileKey = std::pair<dev_t, ino_t>;

// Guards Table; Open holds it from before the open to the recorded entry, and the destructor holds
// it while removing one.
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

// The opens of this process that hold a file: its key and the rights asked.
// Few at a time, so a list; its room is kept between opens.
struct TableEntry {
  FileKey key;
  Rights rights;
};

// Per-process list of live opens; Open scans every entry for the same key before adding its own.
std::vector<TableEntry>& Table() {
  static std::vector<TableEntry> t;
  return t;
}

// Packs rights into one int, access in bits 0–1 and share in bits 2–3: read sharing read-write
// gives 1 | 3 << 2 = 13. The destructor matches entries by this code.
int Code(const Rights& r) { return r.access | r.share << 2; }

// Advisory byte-range locks (open file description locks) far beyond any data:
// a shared lock on a byte says "an open of this file holds this right". Shared
// locks need only read access, so every open can take them.
constexpr off_t kLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
// One lock byte per right: two mark the access some open holds, two mark the share some open
// denies.
constexpr off_t kHasRead = kLockBase + 0, kHasWrite = kLockBase + 1, kDeniesRead = kLockBase + 2,
                kDeniesWrite = kLockBase + 3;

// A non-blocking shared lock on one byte through open file description locks, retried only on
// EINTR; any other failure returns false.
bool SharedLock(int fd, off_t at) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  int r;
  do {
    r = fcntl(fd, F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Whether another open file description holds a lock on the byte.
bool Held(int fd, off_t at) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Takes the cross-process locks for rights r on lockFd, then checks that no other
// open conflicts (taking first and checking after means two racing opens can both
// be refused, never both allowed). False on a conflict; the caller then closes
// lockFd, which drops the locks. A file system without these locks is not checked.
bool TakeProcessLocks(int lockFd, const Rights& r) {
  // The first failed lock clears supported and stops further attempts; the checks below are then
  // skipped and the open is allowed.
  bool supported = true;
  auto take = [&](off_t at) {
    if (supported && !SharedLock(lockFd, at)) supported = false;
  };
  if (r.access & kRead) take(kHasRead);
  if (r.access & kWrite) take(kHasWrite);
  if (!(r.share & kRead)) take(kDeniesRead);
  if (!(r.share & kWrite)) take(kDeniesWrite);
  if (!supported) return true;
  // Wanted access conflicts with another open's deny byte; a denied right conflicts with another
  // open's has byte.
  if ((r.access & kRead) && Held(lockFd, kDeniesRead)) return false;
  if ((r.access & kWrite) && Held(lockFd, kDeniesWrite)) return false;
  if (!(r.share & kRead) && Held(lockFd, kHasRead)) return false;
  if (!(r.share & kWrite) && Held(lockFd, kHasWrite)) return false;
  return true;
}

}  // namespace

// Default permission bits 0666 for a created file; the process umask still applies to them at
// open.
TFileStream::TFileStream(const UnicodeString& fileName, Word mode) : TFileStream(fileName, mode, 0666) {}

TFileStream::TFileStream(const UnicodeString& fileName, Word mode, unsigned rights)
    : THandleStream(-1), fileName_(fileName) {
  // Open does all the work and throws on failure, so a constructed stream always has a descriptor.
  Open(mode, rights);
}

// Converts the name to UTF-8, opens only a regular file, then checks sharing twice: against this
// process's table and, through byte locks, against other processes. State is recorded only after
// both pass and a create has truncated the file; each failure closes what was opened and throws
// EFCreateError or EFOpenError with the OS message.
void TFileStream::Open(Word mode, unsigned rights) {
  const bool create = (mode & fmCreate) == fmCreate;
  const Rights want = RightsOf(mode);
  // Sets the last OS error and throws, so it never returns and code after each call runs only on
  // success.
  auto fail = [&](DWORD code) {
    SetLastOSError(code);
    UnicodeString text = UnicodeString(create ? "Cannot create file \"" : "Cannot open file \"") + fileName_ +
                         UnicodeString("\". ") + SysErrorMessage(code);
    if (create) throw EFCreateError(text);
    throw EFOpenError(text);
  };
  thread_local std::string path;  // its room is kept between opens
  rtl_detail::Utf16ToUtf8(fileName_.str(), path);
  // An empty name fails as ERROR_PATH_NOT_FOUND before any system call.
  if (path.empty()) fail(ERROR_PATH_NOT_FOUND);
  int flags = 0;
  if (want.access == (kRead | kWrite))
    flags |= O_RDWR;
  else if (want.access == kWrite)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (create) flags |= O_CREAT;
  // An open for reading keeps the O_NONBLOCK it is made with: a regular file's
  // reads do not heed it, which spares the call that would clear it.
  const bool keepNonBlock = want.access == kRead && !create;
  if (keepNonBlock) flags |= O_NONBLOCK;

  // Held before the open and through the table insert, so two threads cannot both pass the table
  // check for one file before either records its entry.
  std::lock_guard<std::mutex> lock(TableMutex());
  struct stat st;
  // Only the permission bits of rights reach open.
  int fd = rtl_detail::OpenRegular(path.c_str(), flags, rights & 07777, st);
  if (fd < 0) {
    DWORD code = ErrnoToOSError(errno);
    // For a/b/c.txt with no folder a/b, stat of a/b fails and the code becomes
    // ERROR_PATH_NOT_FOUND; when a/b exists, or the name is like /x, the converted code stays.
    if (errno == ENOENT) {
      // A missing folder on the way is "path not found", as on the original platform.
      size_t slash = path.rfind('/');
      struct stat dirSt;
      if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &dirSt) != 0)
        code = ERROR_PATH_NOT_FOUND;
    }
    fail(code);
  }
  // Files are keyed by device and inode, so two names for the same file share one entry key.
  const FileKey key{st.st_dev, st.st_ino};
  for (const TableEntry& e : Table()) {
    if (e.key == key && !Compatible(e.rights, want)) {
      ::close(fd);
      fail(ERROR_SHARING_VIOLATION);
    }
  }
  int lockFd = -1;
  if (S_ISREG(st.st_mode)) {
    // Shared locks need a readable descriptor, so a write-only open gets a second read-only
    // descriptor just to hold them; if that open fails the cross-process check is skipped.
    lockFd = (want.access & kRead) ? fd : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lockFd >= 0 && !TakeProcessLocks(lockFd, want)) {
      if (lockFd != fd) ::close(lockFd);
      ::close(fd);
      fail(ERROR_SHARING_VIOLATION);
    }
  }
  // Truncation waits until both sharing checks pass, so a refused fmCreate never empties a file
  // another open holds.
  if (create && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    DWORD code = ErrnoToOSError(errno);
    if (lockFd >= 0 && lockFd != fd) ::close(lockFd);
    ::close(fd);
    fail(code);
  }
  // Fields are set only after every check; the share fields let the destructor find this open's
  // table entry.
  handle_ = fd;
  blockOnAgain_ = keepNonBlock;
  // The size seen at open, read back by ReadAtOpenSize.
  sizeAtOpen_ = create ? 0 : static_cast<long long>(st.st_size);
  // -1 when the main descriptor carries the locks, so the destructor never closes one descriptor
  // twice.
  lockFd_ = lockFd == fd ? -1 : lockFd;
  Table().push_back({key, want});
  shareDevice_ = static_cast<unsigned long long>(key.first);
  shareInode_ = static_cast<unsigned long long>(key.second);
  shareRights_ = Code(want);
}

// Reads from the current position up to the size seen at open; false and empty when that size
// exceeds most. A file that shrank yields fewer bytes and still true, and one that grew is cut at
// the old size.
bool TFileStream::ReadAtOpenSize(std::string& bytes, long long most) {
  bytes.clear();
  if (sizeAtOpen_ > most) return false;
  bytes.resize(static_cast<size_t>(sizeAtOpen_));
  size_t done = 0;
  while (done < bytes.size()) {
    const int n = Read(bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return true;
}

TFileStream::~TFileStream() {
  // No descriptor means there is neither a table entry nor locks to release.
  if (handle_ < 0) return;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (shareRights_ >= 0) {
    // Entries of one file with the same rights stand for the same thing: any one goes.
    std::vector<TableEntry>& table = Table();
    const FileKey key{static_cast<dev_t>(shareDevice_), static_cast<ino_t>(shareInode_)};
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].key == key && Code(table[i].rights) == shareRights_) {
        // The last entry is swapped into the gap, which reorders the table; Open scans every
        // entry, so order does not matter.
        table[i] = table.back();
        table.pop_back();
        break;
      }
    }
  }
  // Closing the descriptions also drops their locks.
  if (lockFd_ >= 0) ::close(lockFd_);
  ::close(handle_);
}

// ---------------------------------------------------------------------------
// Memory streams

int TCustomMemoryStream::Read(void* buffer, int count) {
  // Copies from position_ to the end; a position past the end, which Seek allows, reads 0. Size
  // 10, position 7, count 5 copies 3 bytes and leaves position 10.
  if (count <= 0 || position_ < 0) return 0;
  long long avail = static_cast<long long>(data_.size()) - position_;
  if (avail <= 0) return 0;
  int n = static_cast<int>(std::min<long long>(avail, count));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// Positions past the end are accepted; only a negative result fails, leaving position_ unchanged.
long long TCustomMemoryStream::Seek(long long offset, TSeekOrigin origin) {
  long long base = origin == soCurrent ? position_ : (origin == soEnd ? static_cast<long long>(data_.size()) : 0);
  long long p = base + offset;
  if (p < 0) {
    SetLastOSError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  position_ = p;
  return p;
}

// Writes all data from the start, not from position_, in chunks of at most 1 << 30 bytes so each
// count fits WriteBuffer's int.
void TCustomMemoryStream::SaveToStream(TStream* stream) {
  size_t done = 0;
  while (done < data_.size()) {
    int n = static_cast<int>(std::min<size_t>(data_.size() - done, 1 << 30));
    stream->WriteBuffer(data_.data() + done, n);
    done += static_cast<size_t>(n);
  }
}

void TCustomMemoryStream::SaveToFile(const UnicodeString& fileName) {
  // fmCreate truncates an existing file; f closes as it leaves scope.
  TFileStream f(fileName, fmCreate);
  SaveToStream(&f);
}

// Writing past the end grows data_ and zero-fills any gap left by a seek beyond it: size 4,
// position 6, count 2 gives size 8 with bytes 4 and 5 zero. A failed allocation returns 0.
int TMemoryStream::Write(const void* buffer, int count) {
  if (count <= 0 || position_ < 0) return 0;
  long long end = position_ + count;
  if (end > static_cast<long long>(data_.size())) {
    try {
      data_.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

// Growth zero-fills; shrinking pulls position_ back to the new end.
void TMemoryStream::SetSize(long long newSize) {
  if (newSize < 0) throw EStreamError(UnicodeString("Stream size cannot be negative"));
  try {
    data_.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(UnicodeString("Out of memory while expanding memory stream"));
  }
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  // Also asks the vector to give back its buffer, which resizing to 0 would keep.
  data_.shrink_to_fit();
  position_ = 0;
}

// Replaces the contents with the whole source read from its start, whatever its position, and
// leaves position_ at 0; a source yielding fewer bytes than its Size throws EReadError.
void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  long long count = stream->Size();
  SetSize(count);
  position_ = 0;
  size_t done = 0;
  while (done < data_.size()) {
    int n = static_cast<int>(std::min<size_t>(data_.size() - done, 1 << 30));
    stream->ReadBuffer(data_.data() + done, n);
    done += static_cast<size_t>(n);
  }
}

void TMemoryStream::LoadFromFile(const UnicodeString& fileName) {
  // Denies writers, so other opens through this runtime cannot write the file during the load.
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

// Only reserves more room; it never shrinks and never changes the size.
void TMemoryStream::SetCapacity(long long capacity) {
  if (capacity > static_cast<long long>(data_.capacity())) data_.reserve(static_cast<size_t>(capacity));
}

TBytesStream::TBytesStream(const TBytes& bytes) { data_.assign(bytes.begin(), bytes.end()); }

TStringStream::TStringStream(const UnicodeString& s, TEncoding* encoding)
    : encoding_(encoding ? encoding : TEncoding::Default) {
  TBytes b = encoding_->GetBytes(s);
  data_.assign(b.begin(), b.end());
}

// Decodes all of data_, regardless of position_.
UnicodeString TStringStream::DataString() const { return encoding_->GetString(data_.data(), data_.size()); }

// count is in bytes, not characters; decoding stops at the end of the data.
UnicodeString TStringStream::ReadString(int count) {
  if (count <= 0 || position_ < 0) return UnicodeString();
  long long avail = static_cast<long long>(data_.size()) - position_;
  if (avail <= 0) return UnicodeString();
  size_t n = static_cast<size_t>(std::min<long long>(avail, count));
  UnicodeString s = encoding_->GetString(data_.data() + position_, n);
  position_ += static_cast<long long>(n);
  return s;
}

void TStringStream::WriteString(const UnicodeString& s) {
  TBytes b = encoding_->GetBytes(s);
  // The count is the encoded byte length, written at the current position.
  if (!b.empty()) WriteBuffer(b.data(), static_cast<int>(b.size()));
}
