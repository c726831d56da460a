// Whole-file writes through a temporary file beside the file, and the removal
// of the temporary files that killed writers left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SysUtils.h"

namespace {

const char TempMark[] = ".tmp";

bool Fail(int err) {
  SetLastOSErrorFromErrno(err);
  return false;
}

// A path's folder (with its "/", empty for the current folder) and name.
struct Place {
  std::string dir;
  std::string name;
};

Place PlaceOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Room kept in a temporary name for the writer's id and the number, whatever
// their values.
constexpr size_t kPidDigits = 10;
constexpr size_t kCountDigits = 10;

// The longest name the folder's file system takes, in bytes.
size_t NameLimit(const std::string& dir) {
  const long limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 && limit < NAME_MAX ? static_cast<size_t>(limit) : NAME_MAX;
}

// The part of `name` that the temporary names made for it carry: the whole name
// when the longest temporary name fits the folder's limit, else the name cut to
// fit (never inside a UTF-8 sequence). Writer and cleaner work it out alike, so
// a later run finds what a killed one left. False when not even one byte fits.
bool TempBase(const std::string& dir, const std::string& name, const std::string& extension, std::string& base) {
  const size_t fixed = 1 + sizeof TempMark - 1 + kPidDigits + 1 + kCountDigits + extension.size();
  const size_t limit = NameLimit(dir);
  if (fixed >= limit || name.empty()) return false;
  size_t keep = std::min(name.size(), limit - fixed);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  if (keep == 0) return false;
  base = name.substr(0, keep);
  return true;
}

// The writer's process id in a temporary name: "." + base + ".tmp" + id + "_" +
// number + extension, with base as given, or any base when it is null. 0 when
// entry is no such name.
pid_t TempWriter(std::string_view entry, const std::string* base, const std::string& extension) {
  if (entry.size() <= extension.size() || entry.substr(entry.size() - extension.size()) != extension) return 0;
  std::string_view rest = entry.substr(0, entry.size() - extension.size());
  const size_t underscore = rest.rfind('_');
  if (underscore == std::string_view::npos || !AllDigits(rest.substr(underscore + 1))) return 0;
  rest = rest.substr(0, underscore);
  size_t digits = rest.size();
  while (digits > 0 && rest[digits - 1] >= '0' && rest[digits - 1] <= '9') --digits;
  const std::string_view pid = rest.substr(digits);
  if (pid.empty() || pid.size() > 9) return 0;
  rest = rest.substr(0, digits);
  const std::string_view mark(TempMark);
  if (rest.size() < mark.size() + 2 || rest.substr(rest.size() - mark.size()) != mark || rest[0] != '.') return 0;
  if (base && rest.substr(1, rest.size() - mark.size() - 1) != *base) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool Running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

std::atomic<unsigned> tempCounter{0};

// Names tried before a crowded folder counts as a failure.
constexpr int kNameAttempts = 64;

// A name for a new temporary file for place that no entry has, or "" with errno
// set: the name does not fit (ENAMETOOLONG), the folder cannot be looked into,
// or every name tried was taken (EEXIST).
std::string NewTempName(const Place& place, const std::string& extension) {
  std::string base;
  if (!TempBase(place.dir, place.name, extension, base)) {
    errno = ENAMETOOLONG;
    return std::string();
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string tmp =
        place.dir + "." + base + TempMark + std::to_string(getpid()) + "_" + std::to_string(tempCounter++) + extension;
    struct stat st;
    if (lstat(tmp.c_str(), &st) == 0) continue;
    if (errno == ENOENT) return tmp;
    return std::string();
  }
  errno = EEXIST;
  return std::string();
}

// Removes the entries of dir named by `entryWriter` for writers that no longer
// run; links go as names, folders stay.
template <typename WriterOf>
void RemoveDeadWriters(const std::string& dir, WriterOf entryWriter) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const int fd = dirfd(d);
  const pid_t self = getpid();
  while (dirent* e = readdir(d)) {
    const pid_t writer = entryWriter(std::string_view(e->d_name));
    if (writer <= 0 || writer == self || Running(writer)) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    unlinkat(fd, e->d_name, 0);
  }
  closedir(d);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename reaches the disk with the folder's entries.
void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace

UnicodeString TempFileName(const UnicodeString& fileName, const UnicodeString& extension) {
  const std::string tmp = NewTempName(PlaceOf(fileName.Utf8()), extension.Utf8());
  if (tmp.empty()) {
    SetLastOSErrorFromErrno(errno);
    return UnicodeString();
  }
  return UnicodeString::FromUtf8(tmp);
}

void RemoveStaleTempFiles(const UnicodeString& fileName, const UnicodeString& extension) {
  const Place place = PlaceOf(fileName.Utf8());
  const std::string ext = extension.Utf8();
  std::string base;
  if (!TempBase(place.dir, place.name, ext, base)) return;
  RemoveDeadWriters(place.dir, [&](std::string_view entry) { return TempWriter(entry, &base, ext); });
}

void RemoveStaleTempFilesIn(const UnicodeString& folder, const UnicodeString& extension) {
  const std::string dir = folder.Utf8();
  if (dir.empty()) return;
  const std::string ext = extension.Utf8();
  RemoveDeadWriters(dir, [&](std::string_view entry) { return TempWriter(entry, nullptr, ext); });
}

bool WriteFileAtomically(const UnicodeString& fileName, const void* data, size_t size, bool followLink) {
  std::string target = fileName.Utf8();
  if (target.empty()) return Fail(ENOENT);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (!followLink) return Fail(ELOOP);
    // The link stays; the file it names is replaced.
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  // Only a file is replaced: not a folder, a pipe, a device or a socket of that
  // name, nor a read-only file.
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) return Fail(EACCES);
  const Place place = PlaceOf(target);
  RemoveStaleTempFiles(UnicodeString::FromUtf8(target));

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = NewTempName(place, std::string());
    if (tmp.empty()) return Fail(errno);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 8)) return Fail(errno);
  }
  bool ok = WriteAll(fd, data, size);
  int err = errno;
  if (ok && exists) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Another owner cannot be given: the file becomes the writer's.
    }
    fchmod(fd, st.st_mode & 07777);
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno == EISDIR ? EACCES : errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return Fail(err);
  }
  SyncFolder(place.dir);
  return true;
}
