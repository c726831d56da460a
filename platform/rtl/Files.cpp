// File and folder helpers, directory search, disk sizes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Exception.h"
#include "IoRing.h"
#include "RegularFile.h"
#include "SysUtils.h"

namespace rtl_detail {
char16_t FoldUpper(char16_t c);

// The status flags an open sets that F_SETFL keeps or changes: those asked for
// are what the open set, so O_NONBLOCK is cleared without reading them back.
constexpr int kStatusFlags = O_APPEND | O_DIRECT | O_NOATIME;

int OpenRegular(const char* path, int flags, mode_t mode, struct stat& st) {
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EACCES;
  else if (!(flags & O_NONBLOCK))
    fcntl(fd, F_SETFL, flags & kStatusFlags);
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace rtl_detail

namespace {

std::string Native(const UnicodeString& path) { return path.Utf8(); }

bool Fail(int err) {
  SetLastOSErrorFromErrno(err);
  return false;
}

bool StatPath(const UnicodeString& path, struct stat& st, bool follow) {
  if (path.IsEmpty()) {
    errno = ENOENT;
    return false;
  }
  std::string p = Native(path);
  return (follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st)) == 0;
}

// The local time of t; 0 for a time the system cannot take apart.
TDateTime LocalTimeOf(time_t t, long nsec) {
  tm local;
  TDateTime r;
  if (!localtime_r(&t, &local)) return r;
  TryEncodeDateTime(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                    static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                    static_cast<Word>(std::min(local.tm_sec, 59)), static_cast<Word>(nsec / 1000000), r);
  return r;
}

// The read-only attribute: no write permission bit at all.
bool ReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int AttrOf(const std::string& name, const struct stat& st) {
  int a = 0;
  if (S_ISDIR(st.st_mode))
    a |= faDirectory;
  else if (S_ISREG(st.st_mode))
    a |= faArchive;
  else
    a |= faSysFile;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= faReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= faHidden;
  return a;
}

}  // namespace

bool FileExists(const UnicodeString& fileName, bool followLink) {
  struct stat st;
  if (!StatPath(fileName, st, followLink)) return Fail(errno);
  return !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const UnicodeString& dir, bool followLink) {
  struct stat st;
  if (!StatPath(dir, st, followLink)) return Fail(errno);
  return S_ISDIR(st.st_mode);
}

bool CreateDir(const UnicodeString& dir) {
  if (dir.IsEmpty()) return Fail(ENOENT);
  if (mkdir(Native(dir).c_str(), 0777) != 0) {
    if (errno == EEXIST) {
      SetLastOSError(ERROR_ALREADY_EXISTS);
      return false;
    }
    return Fail(errno);
  }
  return true;
}

bool ForceDirectories(const UnicodeString& dir) {
  if (dir.IsEmpty()) throw EInOutError(UnicodeString("Unable to create directory"));
  UnicodeString d = ExcludeTrailingPathDelimiter(dir);
  if (DirectoryExists(d)) return true;
  UnicodeString parent = ExtractFileDir(d);
  if (!parent.IsEmpty() && parent != d && !ForceDirectories(parent)) return false;
  if (CreateDir(d)) return true;
  return DirectoryExists(d);  // made meanwhile by someone else
}

bool RemoveDir(const UnicodeString& dir) {
  if (rmdir(Native(dir).c_str()) != 0) return Fail(errno);
  return true;
}

bool IsReadOnlyFile(const UnicodeString& fileName) {
  struct stat st;
  return StatPath(fileName, st, false) && ReadOnly(st);
}

bool DeleteFile(const UnicodeString& fileName) {
  struct stat st;
  std::string p = Native(fileName);
  if (lstat(p.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ReadOnly(st))) return Fail(EACCES);
  if (unlink(p.c_str()) != 0) return Fail(errno);
  return true;
}

bool RenameFile(const UnicodeString& oldName, const UnicodeString& newName) {
  std::string from = Native(oldName), to = Native(newName);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    SetLastOSError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
  // A file system without the no-replace rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    SetLastOSError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return true;
}

bool CopyFile(const UnicodeString& existingName, const UnicodeString& newName, bool failIfExists, bool followLink) {
  std::string from = Native(existingName), to = Native(newName);
  // Files only, on both sides: a pipe, device or socket is never waited on.
  struct stat st;
  int in = rtl_detail::OpenRegular(from.c_str(), O_RDONLY | (followLink ? 0 : O_NOFOLLOW), 0, st);
  if (in < 0) return Fail(errno == EISDIR ? EACCES : errno);
  // Not truncated on open: the target may be the source itself under another name.
  struct stat before;
  const bool existed = stat(to.c_str(), &before) == 0;
  int flags = O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : 0);
  struct stat ost;
  int out = rtl_detail::OpenRegular(to.c_str(), flags, st.st_mode & 07777, ost);
  if (out < 0) {
    int err = errno;
    close(in);
    if (err == EEXIST) {
      SetLastOSError(ERROR_FILE_EXISTS);
      return false;
    }
    return Fail(err);
  }
  if (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino) {
    // Copying a file onto itself: nothing to do (and truncating would lose it).
    close(in);
    close(out);
    return true;
  }
  if (existed && ReadOnly(ost)) {
    close(in);
    close(out);
    return Fail(EACCES);
  }
  if (ftruncate(out, 0) != 0) {
    int err = errno;
    close(in);
    close(out);
    return Fail(err);
  }
  // The kernel copies the file within itself where it can; a file system or
  // pair of them that cannot (nothing copied yet) takes the read and write loop.
  int err = 0;
  bool copied = false;
  for (off_t done = 0;;) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0) {
      err = errno;
      copied = true;
      break;
    }
    if (n == 0) {
      copied = true;
      break;
    }
    done += n;
  }
  std::vector<char> buf(copied ? 0 : 1 << 16);
  while (!copied) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += w;
    }
    if (err) break;
  }
  if (!err) {
    fchmod(out, st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  if (close(out) != 0 && !err) err = errno;
  close(in);
  if (err) {
    unlink(to.c_str());
    return Fail(err);
  }
  return true;
}

UnicodeString ExtractFilePath(const UnicodeString& fileName) {
  return fileName.SubString(1, fileName.LastDelimiter(u"/"));
}

UnicodeString ExtractFileDir(const UnicodeString& fileName) {
  int i = fileName.LastDelimiter(u"/");
  if (i == 1) return UnicodeString(u"/");
  return fileName.SubString(1, i - 1);
}

UnicodeString ExtractFileName(const UnicodeString& fileName) {
  return fileName.SubString(fileName.LastDelimiter(u"/") + 1, fileName.Length());
}

UnicodeString ExtractFileExt(const UnicodeString& fileName) {
  int i = fileName.LastDelimiter(u"/.");
  if (i > 0 && fileName[i] == u'.') return fileName.SubString(i, fileName.Length());
  return UnicodeString();
}

UnicodeString ChangeFileExt(const UnicodeString& fileName, const UnicodeString& ext) {
  int i = fileName.LastDelimiter(u"/.");
  if (i == 0 || fileName[i] != u'.') i = fileName.Length() + 1;
  return fileName.SubString(1, i - 1) + ext;
}

UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s) {
  if (!s.IsEmpty() && s[s.Length()] == u'/') return s;
  return s + UnicodeString(u"/");
}

UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s) {
  UnicodeString r = s;
  while (r.Length() > 1 && r[r.Length()] == u'/') r.SetLength(r.Length() - 1);
  return r;
}

UnicodeString ExpandFileName(const UnicodeString& fileName) {
  std::u16string p = fileName.str();
  if (p.empty() || p[0] != u'/') p = IncludeTrailingPathDelimiter(GetCurrentDir()).str() + p;
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(u'/', i);
    if (j == std::u16string::npos) j = p.size();
    std::u16string part = p.substr(i, j - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string r;
  for (auto& part : parts) r += u"/" + part;
  if (r.empty() || (!p.empty() && p.back() == u'/' && !parts.empty())) r += u"/";
  return UnicodeString(r);
}

UnicodeString GetCurrentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) {
      SetLastOSErrorFromErrno(errno);
      return UnicodeString();
    }
    buf.resize(buf.size() * 2);
  }
  return UnicodeString::FromUtf8(buf.data());
}

bool SetCurrentDir(const UnicodeString& dir) {
  if (chdir(Native(dir).c_str()) != 0) return Fail(errno);
  return true;
}

bool FileAge(const UnicodeString& fileName, TDateTime& fileDateTime) {
  struct stat st;
  if (!StatPath(fileName, st, true)) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(ENOENT);
  fileDateTime = LocalTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

int FileAge(const UnicodeString& fileName) {
  TDateTime t;
  if (!FileAge(fileName, t)) return -1;
  return DateTimeToFileDate(t);
}

int FileGetDate(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  return DateTimeToFileDate(LocalTimeOf(st.st_mtim.tv_sec, 0));
}

int FileSetDate(const UnicodeString& fileName, int fileDate) {
  TDateTime t;
  try {
    t = FileDateToDateTime(fileDate);
  } catch (const EConvertError&) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  local.tm_isdst = -1;
  time_t secs = mktime(&local);
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = secs;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, Native(fileName).c_str(), times, 0) != 0)
    return static_cast<int>(SetLastOSErrorFromErrno(errno));
  return 0;
}

int FileGetAttr(const UnicodeString& fileName) {
  struct stat st;
  if (!StatPath(fileName, st, true)) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(fileName)).Utf8(), st);
}

// ---------------------------------------------------------------------------
// Disk sizes

namespace {
// Constructed on first use, so the system layer may install its resolver while
// the program's statics are being initialised.
struct Resolver {
  std::mutex mutex;
  std::function<UnicodeString(int)> fn;
};
Resolver& DriveResolver() {
  static Resolver resolver;
  return resolver;
}

UnicodeString DriveRoot(Byte drive) {
  {
    Resolver& r = DriveResolver();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.fn) {
      if (drive == 0) return GetCurrentDir();
      return r.fn(drive);
    }
  }
  if (drive == 0) return GetCurrentDir();
  if (drive == 3) return UnicodeString(u"/");
  return UnicodeString();
}

bool DiskStat(Byte drive, struct statvfs& vfs) {
  UnicodeString root = DriveRoot(drive);
  if (root.IsEmpty()) {
    SetLastOSError(ERROR_INVALID_DRIVE);
    return false;
  }
  if (statvfs(Native(root).c_str(), &vfs) != 0) {
    SetLastOSErrorFromErrno(errno);
    return false;
  }
  return true;
}
}  // namespace

void SetDriveRootResolver(std::function<UnicodeString(int drive)> resolver) {
  Resolver& r = DriveResolver();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.fn = std::move(resolver);
}

long long DiskSize(Byte drive) {
  struct statvfs vfs;
  if (!DiskStat(drive, vfs)) return -1;
  return static_cast<long long>(vfs.f_blocks) * static_cast<long long>(vfs.f_frsize);
}

long long DiskFree(Byte drive) {
  struct statvfs vfs;
  if (!DiskStat(drive, vfs)) return -1;
  return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
}

// ---------------------------------------------------------------------------
// Directory search

namespace {

// One search: the folder, open while the search lasts (its entries are looked
// at and opened relative to it, never through a link), and the matching names
// in listing order with the type the listing gave each (DT_UNKNOWN: none).
struct SearchState {
  DIR* dir = nullptr;
  std::vector<std::string> names;
  std::vector<unsigned char> types;
  // The entries' states (st_mode 0: none), all taken at once where the system
  // batches the reads of found files, so that a read can pick the regular
  // files listed after it; else each is taken when its turn comes.
  std::vector<struct stat> stats;
  // The last batch of reads: offset and count, the entries read, their
  // answers (bytes read or -errno) and bytes, in the same order.
  struct ReadAhead {
    long long offset = -1;
    unsigned count = 0;
    std::vector<size_t> entries;
    std::vector<int> results;
    std::vector<char> bytes;
  } ahead;
  // One by one, once the caller has read a found file: each regular entry is
  // opened when its turn comes, its state taken on the descriptor, which its
  // reads use; the descriptors of the entries left behind are closed in groups.
  bool reads = false;
  int file = -1;  // the open file of entry fileEntry, or -1
  size_t fileEntry = SIZE_MAX;
  std::vector<int> leftBehind;  // to close
  size_t next = 0;              // the next name to look at
  size_t current = SIZE_MAX;    // the entry the record holds
  int excludeAttr = 0;
  bool times = true;  // the entries' local times asked for
  SearchState() = default;
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;
  ~SearchState();
};

// How many descriptors of entries left behind are kept before they are closed.
constexpr size_t kCloseGroup = 32;

// Closes the descriptors left behind: each run of consecutive numbers (all of
// them this search's own) in one call.
void CloseLeftBehind(SearchState& s) {
  std::vector<int>& fds = s.leftBehind;
  std::sort(fds.begin(), fds.end());
  for (size_t i = 0; i < fds.size();) {
    size_t j = i + 1;
    while (j < fds.size() && fds[j] == fds[j - 1] + 1) ++j;
    if (j - i == 1 || close_range(static_cast<unsigned>(fds[i]), static_cast<unsigned>(fds[j - 1]), 0) != 0) {
      for (size_t k = i; k < j; ++k) close(fds[k]);
    }
    i = j;
  }
  fds.clear();
}

// Leaves the open file behind (its entry is done with).
void LeaveFile(SearchState& s) {
  if (s.file < 0) return;
  s.leftBehind.push_back(s.file);
  s.file = -1;
  s.fileEntry = SIZE_MAX;
  if (s.leftBehind.size() >= kCloseGroup) CloseLeftBehind(s);
}

SearchState::~SearchState() {
  LeaveFile(*this);
  CloseLeftBehind(*this);
  if (dir) closedir(dir);
}

// Wildcard match of UTF-16 text without regard to case.
bool Match(const std::u16string& pat, const std::u16string& name) {
  size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && (pat[p] == u'?' || rtl_detail::FoldUpper(pat[p]) == rtl_detail::FoldUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

bool MatchName(const std::u16string& pat, const std::u16string& name) {
  // "name." asks for a name without an extension, as on the original platform.
  if (pat.size() > 1 && pat.back() == u'.' && pat.find_first_of(u"*?") != std::u16string::npos) {
    if (name.find(u'.') != std::u16string::npos && name != u"." && name != u"..") return false;
    return Match(pat.substr(0, pat.size() - 1), name);
  }
  return Match(pat, name);
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A name as text: ASCII widened as it is, anything else decoded from UTF-8.
// Put into out, whose room is kept.
void PutNameText(std::string_view name, UnicodeString& out) {
  if (!IsAscii(name)) {
    out = UnicodeString::FromUtf8(name);
    return;
  }
  std::u16string& text = out.str();
  text.resize(name.size());
  for (size_t i = 0; i < name.size(); ++i) text[i] = static_cast<unsigned char>(name[i]);
}

UnicodeString NameText(std::string_view name) {
  UnicodeString text;
  PutNameText(name, text);
  return text;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The listing order of two names: by name without regard to case, then by
// their bytes. ASCII names through their upper-case copies, others through
// UTF-16 folded as the wildcard match folds. Each name's type goes with it.
void SortNames(std::vector<std::string>& names, std::vector<unsigned char>& types) {
  bool ascii = true;
  for (const std::string& n : names) ascii = ascii && IsAscii(n);
  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (ascii) {
    // Each upper-case name's first 16 bytes as two numbers that order as the
    // bytes do (no name holds a 0 byte, so a shorter name's padding orders it
    // first); names that agree there are compared whole.
    struct Key {
      uint64_t high = 0, low = 0;
      size_t name = 0;
    };
    std::vector<Key> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& n = names[i];
      unsigned char bytes[16] = {};
      for (size_t k = 0; k < std::min<size_t>(16, n.size()); ++k)
        bytes[k] = static_cast<unsigned char>(AsciiUpper(n[k]));
      for (size_t k = 0; k < 8; ++k) {
        keys[i].high = keys[i].high << 8 | bytes[k];
        keys[i].low = keys[i].low << 8 | bytes[8 + k];
      }
      keys[i].name = i;
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
      if (x.high != y.high) return x.high < y.high;
      if (x.low != y.low) return x.low < y.low;
      const std::string& a = names[x.name];
      const std::string& b = names[y.name];
      for (size_t i = 16; i < std::min(a.size(), b.size()); ++i) {
        const unsigned char p = static_cast<unsigned char>(AsciiUpper(a[i]));
        const unsigned char q = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (p != q) return p < q;
      }
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].name;
  } else {
    std::vector<std::u16string> keys;  // upper-case names
    keys.reserve(names.size());
    for (const std::string& n : names) {
      std::u16string key = UnicodeString::FromUtf8(n).str();
      for (auto& c : key) c = rtl_detail::FoldUpper(c);
      keys.push_back(std::move(key));
    }
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return keys[x] != keys[y] ? keys[x] < keys[y] : names[x] < names[y]; });
  }
  std::vector<std::string> sortedNames(names.size());
  std::vector<unsigned char> sortedTypes(names.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sortedNames[i] = std::move(names[order[i]]);
    sortedTypes[i] = types[order[i]];
  }
  names = std::move(sortedNames);
  types = std::move(sortedTypes);
}

// Not through a link, and never waiting on a pipe put in the file's place.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens entry index for reading (kReadFlags), relative to the folder: its
// descriptor or -1 (errno set). Where the descriptors run out, those left
// behind are closed first.
int OpenEntry(SearchState& s, size_t index) {
  int fd = openat(dirfd(s.dir), s.names[index].c_str(), kReadFlags);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !s.leftBehind.empty()) {
    CloseLeftBehind(s);
    fd = openat(dirfd(s.dir), s.names[index].c_str(), kReadFlags);
  }
  return fd;
}

// The state of entry index, not following a link: the one taken with the
// others, the one of the entry's open file (a listed regular file, once the
// caller reads what it finds; the file is kept for its reads), or asked now.
bool EntryState(SearchState& s, size_t index, struct stat& st) {
  if (!s.stats.empty()) {
    st = s.stats[index];
    return st.st_mode != 0;
  }
  if (s.reads && s.types[index] == DT_REG) {
    const int fd = OpenEntry(s, index);
    if (fd >= 0) {
      if (fstat(fd, &st) == 0) {
        s.file = fd;
        s.fileEntry = index;
        return true;
      }
      s.leftBehind.push_back(fd);
    }
  }
  return fstatat(dirfd(s.dir), s.names[index].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Fills rec from the state's next acceptable entry; false when none is left.
// Entries are looked at without following links.
bool NextEntry(SearchState& s, TSearchRec& rec) {
  const int folder = dirfd(s.dir);
  while (s.next < s.names.size()) {
    LeaveFile(s);
    const size_t index = s.next++;
    const std::string& name = s.names[index];
    struct stat st;
    if (!EntryState(s, index, st)) continue;
    int attr = AttrOf(name, st);
    if (S_ISLNK(st.st_mode)) {
      attr |= faSymLink;
      struct stat target;
      if (fstatat(folder, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) attr |= faDirectory;
    }
    if (attr & s.excludeAttr) continue;
    s.current = index;
    PutNameText(name, rec.Name);
    rec.Attr = attr;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size);
    if (s.times) {
      rec.TimeStamp = LocalTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      rec.Time = DateTimeToFileDate(rec.TimeStamp);
    } else {
      rec.TimeStamp = TDateTime();
      rec.Time = 0;
    }
    return true;
  }
  LeaveFile(s);
  CloseLeftBehind(s);
  s.current = SIZE_MAX;
  return false;
}

// The search's entry that rec holds, or nullptr (last error set).
SearchState* CurrentEntry(const TSearchRec& rec) {
  auto* state = static_cast<SearchState*>(rec.FindHandle.get());
  if (!state || state->current >= state->names.size()) {
    SetLastOSError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return state;
}

}  // namespace

int FindFirst(const UnicodeString& path, int attr, TSearchRec& rec, bool times) {
  FindClose(rec);
  auto state = std::make_shared<SearchState>();
  state->times = times;
  UnicodeString dir = ExtractFilePath(path);
  std::u16string pattern = ExtractFileName(path).str();
  state->excludeAttr = ~attr & (faHidden | faSysFile | faDirectory);
  state->dir = opendir(dir.IsEmpty() ? "." : Native(dir).c_str());
  if (!state->dir) {
    SetLastOSError(ERROR_PATH_NOT_FOUND);
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  const bool everything = pattern == u"*.*" || pattern == u"*";
  std::vector<std::string> dots, others;
  std::vector<unsigned char> otherTypes;
  while (dirent* e = readdir(state->dir)) {
    std::string_view name = e->d_name;
    if (!everything && !MatchName(pattern, UnicodeString::FromUtf8(name).str())) continue;
    if (name == "." || name == "..") {
      dots.emplace_back(name);
    } else {
      others.emplace_back(name);
      otherTypes.push_back(e->d_type);
    }
  }
  std::sort(dots.begin(), dots.end());
  SortNames(others, otherTypes);
  state->names = std::move(dots);
  state->types.assign(state->names.size(), DT_DIR);
  state->names.insert(state->names.end(), std::make_move_iterator(others.begin()),
                      std::make_move_iterator(others.end()));
  state->types.insert(state->types.end(), otherTypes.begin(), otherTypes.end());
  // Where the system batches the reads, every entry's state at once, in this
  // thread: the ring would hand each state call to a kernel worker thread,
  // which costs more than the call.
  if (rtl_detail::IoRing::OfThread()) {
    state->stats.resize(state->names.size());
    for (size_t i = 0; i < state->names.size(); ++i)
      if (fstatat(dirfd(state->dir), state->names[i].c_str(), &state->stats[i], AT_SYMLINK_NOFOLLOW) != 0)
        state->stats[i] = {};
  }
  rec.ExcludeAttr = state->excludeAttr;
  if (!NextEntry(*state, rec)) {
    SetLastOSError(ERROR_FILE_NOT_FOUND);
    return static_cast<int>(ERROR_FILE_NOT_FOUND);
  }
  rec.FindHandle = state;
  return 0;
}

int FindNext(TSearchRec& rec) {
  auto* state = static_cast<SearchState*>(rec.FindHandle.get());
  if (!state || !NextEntry(*state, rec)) {
    SetLastOSError(ERROR_NO_MORE_FILES);
    return static_cast<int>(ERROR_NO_MORE_FILES);
  }
  return 0;
}

bool FoundNameIsText(const TSearchRec& rec) {
  const SearchState* state = CurrentEntry(rec);
  if (!state) return false;
  const std::string& name = state->names[state->current];
  return IsAscii(name) || NameText(name).Utf8() == name;
}

namespace {

// The largest read that the files after it are read ahead for.
constexpr int kReadAheadMost = static_cast<int>(rtl_detail::IoRing::kReadMost);

// The answer read ahead for the state's current entry (same offset and count):
// true, with the bytes copied, or false when there is none.
bool ReadAheadAnswer(const SearchState& s, long long offset, void* buffer, int count, int& answer) {
  const SearchState::ReadAhead& a = s.ahead;
  if (a.offset != offset || a.count != static_cast<unsigned>(count)) return false;
  for (size_t k = 0; k < a.entries.size(); ++k) {
    if (a.entries[k] != s.current) continue;
    answer = a.results[k];
    if (answer > 0) std::memcpy(buffer, a.bytes.data() + k * a.count, static_cast<size_t>(answer));
    return true;
  }
  return false;
}

// A small read of a regular entry reads the same bytes of the regular entries
// listed after it as well, in one call into the system; false when it was not
// made so (no ring, a large read, an entry not known to be a regular file).
bool ReadAheadBatch(SearchState& s, long long offset, int count) {
  SearchState::ReadAhead& a = s.ahead;
  a.entries.clear();
  if (s.stats.empty() || count > kReadAheadMost || !S_ISREG(s.stats[s.current].st_mode)) return false;
  rtl_detail::IoRing* ring = rtl_detail::IoRing::OfThread();
  if (!ring) return false;
  std::vector<const char*> names;
  for (size_t i = s.current; i < s.names.size() && names.size() < rtl_detail::IoRing::kReadBatch; ++i) {
    if (i != s.current && !S_ISREG(s.stats[i].st_mode)) continue;
    a.entries.push_back(i);
    names.push_back(s.names[i].c_str());
  }
  a.offset = offset;
  a.count = static_cast<unsigned>(count);
  a.results.assign(a.entries.size(), 0);
  if (!ring->ReadFiles(dirfd(s.dir), names.data(), static_cast<unsigned>(names.size()), kReadFlags, offset, a.count,
                       a.results.data())) {
    a.entries.clear();
    return false;
  }
  a.bytes.assign(ring->ReadBytes(), ring->ReadBytes() + a.entries.size() * a.count);
  return true;
}

}  // namespace

int ReadFoundFile(const TSearchRec& rec, long long offset, void* buffer, int count) {
  SearchState* state = CurrentEntry(rec);
  if (!state) return -1;
  if (offset < 0 || count < 0) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  int got = 0;
  if (ReadAheadAnswer(*state, offset, buffer, count, got) ||
      (ReadAheadBatch(*state, offset, count) && ReadAheadAnswer(*state, offset, buffer, count, got))) {
    if (got >= 0) return got;
    SetLastOSErrorFromErrno(-got);
    return -1;
  }
  // One by one: the entry's file opened for its state, or now; kept for its
  // further reads until the search moves on.
  state->reads = true;
  if (state->fileEntry != state->current) {
    const int fd = OpenEntry(*state, state->current);
    if (fd < 0) {
      SetLastOSErrorFromErrno(errno);
      return -1;
    }
    LeaveFile(*state);
    state->file = fd;
    state->fileEntry = state->current;
  }
  auto* p = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    const ssize_t n =
        pread(state->file, p + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastOSErrorFromErrno(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }
