// Whole-file writes through a temporary file beside the file, and the removal
// of the temporary files that killed writers left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The writer's process id in a temporary name made for `name`, 0 when entry is
// not such a name.
pid_t TempWriter(std::string_view entry, const std::string& name, const std::string& extension) {
  const std::string head = "." + name + TempMark;
  if (entry.size() <= head.size() + extension.size() || entry.substr(0, head.size()) != head ||
      entry.substr(entry.size() - extension.size()) != extension)
    return 0;
  const std::string_view numbers = entry.substr(head.size(), entry.size() - head.size() - extension.size());
  const size_t underscore = numbers.find('_');
  if (underscore == std::string_view::npos) return 0;
  const std::string_view pid = numbers.substr(0, underscore), count = numbers.substr(underscore + 1);
  if (!AllDigits(pid) || !AllDigits(count) || pid.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool Running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

std::atomic<unsigned> tempCounter{0};

std::string NewTempName(const Place& place, const std::string& extension) {
  for (;;) {
    const std::string tmp = place.dir + "." + place.name + TempMark + std::to_string(getpid()) + "_" +
                            std::to_string(tempCounter++) + extension;
    struct stat st;
    if (lstat(tmp.c_str(), &st) != 0 && errno == ENOENT) return tmp;
  }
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
  return UnicodeString::FromUtf8(NewTempName(PlaceOf(fileName.Utf8()), extension.Utf8()));
}

void RemoveStaleTempFiles(const UnicodeString& fileName, const UnicodeString& extension) {
  const Place place = PlaceOf(fileName.Utf8());
  const std::string ext = extension.Utf8();
  if (place.name.empty()) return;
  DIR* d = opendir(place.dir.empty() ? "." : place.dir.c_str());
  if (!d) return;
  const int fd = dirfd(d);
  const pid_t self = getpid();
  while (dirent* e = readdir(d)) {
    const pid_t writer = TempWriter(e->d_name, place.name, ext);
    if (writer <= 0 || writer == self || Running(writer)) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    unlinkat(fd, e->d_name, 0);
  }
  closedir(d);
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
  if (exists && (S_ISDIR(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) return Fail(EACCES);
  const Place place = PlaceOf(target);
  RemoveStaleTempFiles(UnicodeString::FromUtf8(target));

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = NewTempName(place, std::string());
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
