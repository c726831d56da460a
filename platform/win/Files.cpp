// File moves, private temporary folders and folder-tree removal.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <rtl/SysUtils.h>
#include <win/Files.h>

#include "Internal.h"

using namespace win_detail;

// Only MOVEFILE_REPLACE_EXISTING is accepted; any other flag bit is refused as an invalid
// parameter.
BOOL MoveFileEx(const char16_t* existingName, const char16_t* newName, DWORD flags) {
  if (!existingName || !newName || (flags & ~MOVEFILE_REPLACE_EXISTING)) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = Utf16ToUtf8(existingName), to = Utf16ToUtf8(newName);
  // rename would replace a read-only target, so that case is refused first with
  // ERROR_ACCESS_DENIED.
  if ((flags & MOVEFILE_REPLACE_EXISTING) && IsReadOnlyFile(UnicodeString(newName))) {
    SetLastOSError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Without the replace flag, RENAME_NOREPLACE makes an existing target fail with EEXIST in the
  // same call, which is reported as ERROR_ALREADY_EXISTS.
  int rc = (flags & MOVEFILE_REPLACE_EXISTING)
               ? rename(from.c_str(), to.c_str())
               : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0) {
    if (errno == EEXIST)
      SetLastOSError(ERROR_ALREADY_EXISTS);
    else
      SetErrnoError(errno);
    return FALSE;
  }
  // Success also clears the last error.
  SetLastOSError(ERROR_SUCCESS);
  return TRUE;
}

// The folder is named "<parent>/<prefix>.<pid>.XXXXXX" with the X's replaced by mkdtemp, e.g.
// "/tmp/rec.42.XXXXXX" for prefix "rec" in process 42; RemoveStaleTempFolders depends on this
// form, so a "/" in the prefix is refused.
UnicodeString CreatePrivateTempFolder(const UnicodeString& parent, const UnicodeString& prefix) {
  if (parent.IsEmpty() || prefix.IsEmpty() || prefix.Pos(u"/") > 0) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return UnicodeString();
  }
  std::string base = parent.Utf8();
  if (base.back() != '/') base += '/';
  std::string pattern = base + prefix.Utf8() + "." + std::to_string(getpid()) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and fails on any existing name.
  if (!mkdtemp(buffer.data())) {
    SetErrnoError(errno);
    return UnicodeString();
  }
  return UnicodeString(std::string(buffer.data()));
}

namespace {

// Called children first, so each folder is empty when rmdir reaches it; an entry already gone
// counts as removed, and any other errno stops the walk and is returned.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  const int r = type == FTW_DP ? rmdir(path) : unlink(path);
  return r == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

bool DeleteFolderTree(const UnicodeString& folder) {
  if (folder.IsEmpty()) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string path = folder.Utf8();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // A folder that is not there counts as removed.
    if (errno == ENOENT) return true;
    SetErrnoError(errno);
    return false;
  }
  // lstat does not follow a link, so a link to a folder is refused with ERROR_DIRECTORY rather
  // than removed through.
  if (!S_ISDIR(st.st_mode)) {
    SetLastOSError(ERROR_DIRECTORY);
    return false;
  }
  // FTW_PHYS never follows links and FTW_MOUNT keeps the walk on one file system; a positive
  // result is RemoveEntry's errno, -1 a failure of nftw itself with errno set.
  const int err = nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  if (err != 0) {
    SetErrnoError(err > 0 ? err : errno);
    return false;
  }
  return true;
}

void RemoveStaleTempFolders(const UnicodeString& parent, const UnicodeString& prefix) {
  if (parent.IsEmpty() || prefix.IsEmpty() || prefix.Pos(u"/") > 0) return;
  std::string base = parent.Utf8();
  if (base.back() != '/') base += '/';
  const std::string head = prefix.Utf8() + ".";
  DIR* d = opendir(base.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    // prefix "." pid "." six characters of mkdtemp
    const std::string name = e->d_name;
    if (name.compare(0, head.size(), head) != 0) continue;
    const size_t dot = name.find('.', head.size());
    // The pid part holds 1 to 9 characters and exactly six follow the second dot: "rec.42.abcdef"
    // passes, "rec..abcdef" does not.
    if (dot == std::string::npos || dot == head.size() || dot - head.size() > 9 || name.size() != dot + 7) continue;
    const std::string pid = name.substr(head.size(), dot - head.size());
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t writer = static_cast<pid_t>(std::stol(pid));
    // Only folders of processes that are gone are taken: kill with signal 0 must fail with ESRCH,
    // so this process and live or foreign ones are skipped.
    if (writer <= 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only real folders of the effective user are removed, never a link.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    stale.push_back(base + name);
  }
  closedir(d);
  // Deleting happens after closedir, so the folder is not changed while it is being read.
  for (const std::string& folder : stale) DeleteFolderTree(UnicodeString(folder));
}

bool CreateFoldersBelow(const UnicodeString& base, const UnicodeString& folder) {
  const UnicodeString head = IncludeTrailingPathDelimiter(base);
  // folder must be base, a separator and at least one more character; anything else is
  // ERROR_BAD_PATHNAME.
  if (base.IsEmpty() || folder.Length() <= head.Length() || folder.SubString(1, head.Length()) != head) {
    SetLastOSError(ERROR_BAD_PATHNAME);
    return false;
  }
  const std::string rest = folder.SubString(head.Length() + 1, folder.Length()).Utf8();
  std::string at = ExcludeTrailingPathDelimiter(base).Utf8();
  size_t from = 0;
  while (from <= rest.size()) {
    size_t slash = rest.find('/', from);
    if (slash == std::string::npos) slash = rest.size();
    const std::string name = rest.substr(from, slash - from);
    from = slash + 1;
    // Only a trailing "/" ends the loop; an empty name elsewhere ("a//b"), "." or ".." is refused,
    // so no path climbs out of base.
    if (name.empty() && from > rest.size()) break;  // a trailing "/"
    if (name.empty() || name == "." || name == "..") {
      SetLastOSError(ERROR_BAD_PATHNAME);
      return false;
    }
    at += "/" + name;
    // mkdir never follows a link that stands in the new name's place.
    if (mkdir(at.c_str(), 0777) == 0) continue;
    struct stat st;
    if (errno != EEXIST || lstat(at.c_str(), &st) != 0) {
      SetErrnoError(errno);
      return false;
    }
    // An existing link in the path fails the call, so the tree is never extended through a link.
    if (S_ISLNK(st.st_mode)) {
      SetLastOSError(ERROR_CANT_RESOLVE_FILENAME);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      SetLastOSError(ERROR_DIRECTORY);
      return false;
    }
  }
  return true;
}

// True only for a link itself; an empty or missing path gives false.
bool IsLinkAt(const UnicodeString& path) {
  struct stat st;
  return !path.IsEmpty() && lstat(path.Utf8().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
