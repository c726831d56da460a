// Administrator test, text comparison, system and temporary folders, computer and
// user names, the machine's identity.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <rtl/Exception.h>
#include <win/Install.h>
#include <win/Process.h>

#include "Internal.h"

using namespace win_detail;

// Administrator here means only that the effective user id is root (0); no group membership or
// other privilege counts.
BOOL IsUserAnAdmin() { return geteuid() == 0 ? TRUE : FALSE; }

// Returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 with the last error set. A length
// of -1 means the text runs to its terminating zero. A null pointer is accepted only with length
// 0, and then compares as empty text. The locale argument is ignored.
int CompareString(LCID, DWORD flags, const char16_t* s1, int len1, const char16_t* s2, int len2) {
  if ((!s1 && len1 != 0) || (!s2 && len2 != 0) || len1 < -1 || len2 < -1) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // NORM_IGNORECASE is the only flag understood; any other bit fails the call rather than being
  // ignored.
  if (flags & ~NORM_IGNORECASE) {
    SetLastOSError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string_view a = !s1        ? std::u16string_view()
                          : len1 < 0 ? std::u16string_view(s1)
                                     : std::u16string_view(s1, static_cast<size_t>(len1));
  std::u16string_view b = !s2        ? std::u16string_view()
                          : len2 < 0 ? std::u16string_view(s2)
                                     : std::u16string_view(s2, static_cast<size_t>(len2));
  // First level: letters without case; second: a lower-case letter before its capital.
  int r = FoldCase(a).compare(FoldCase(b));
  // This tie-break runs only when the case-folded texts are equal and case matters. The first
  // position where the raw characters differ decides: a is less when its character there is
  // changed by FoldCase, and greater otherwise.
  if (r == 0 && !(flags & NORM_IGNORECASE)) {
    for (size_t i = 0; i < a.size() && r == 0; ++i) {
      if (a[i] == b[i]) continue;
      bool aLower = FoldCase(a[i]) != a[i];
      r = aLower ? -1 : 1;
    }
  }
  SetLastOSError(ERROR_SUCCESS);
  return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

namespace {

// Returns empty when InstallFilterDir throws an Exception; callers read empty as "no folder".
std::string FilterDirUtf8() {
  try {
    return InstallFilterDir().Utf8();
  } catch (const Exception&) {
    return {};
  }
}

// TMPDIR is used only when it holds an absolute path. The result always ends in '/', e.g.
// TMPDIR=/var/tmp gives "/var/tmp/", and an unset TMPDIR gives "/tmp/".
std::string TempDirUtf8() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t == '/') ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

// Fails with ERROR_FILE_NOT_FOUND when the filter folder is unknown; otherwise returns CopyOut's
// result.
UINT GetSystemDirectory(char16_t* buffer, UINT size) {
  std::string dir = FilterDirUtf8();
  if (dir.empty()) {
    SetLastOSError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(rtl_detail::Utf8ToUtf16(dir), buffer, size);
}

DWORD GetTempPath(DWORD size, char16_t* buffer) {
  return CopyOut(rtl_detail::Utf8ToUtf16(TempDirUtf8()), buffer, size);
}

namespace {

// On success *size holds the name's length, with the zero when countZero is set and without it
// otherwise. When buffer is null or holds fewer than the name plus its zero, *size gets that full
// count and the call fails with tooSmallError. For example, "pc01" into a 3-character buffer sets
// *size to 5.
BOOL NameOut(const std::string& utf8, char16_t* buffer, DWORD* size, bool countZero, DWORD tooSmallError) {
  if (!size) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = rtl_detail::Utf8ToUtf16(utf8);
  DWORD need = static_cast<DWORD>(name.size()) + 1;
  if (!buffer || *size < need) {
    *size = need;
    SetLastOSError(tooSmallError);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = countZero ? need : need - 1;
  return TRUE;
}

}  // namespace

// source fills a zeroed buffer one byte longer than HOST_NAME_MAX. If no zero is found in it, the
// name counts as cut off and the call fails with ENAMETOOLONG. When source fails, its errno is
// left for the caller.
std::optional<std::string> HostNameFrom(HostNameSource source) {
  char host[HOST_NAME_MAX + 1] = {};
  if (source(host, sizeof host) != 0) return std::nullopt;
  const size_t length = strnlen(host, sizeof host);
  if (length == sizeof host) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(host, length);
}

BOOL GetComputerName(char16_t* buffer, DWORD* size) {
  const std::optional<std::string> host = HostNameFrom(gethostname);
  if (!host) {
    SetErrnoError(errno);
    return FALSE;
  }
  // Unlike GetUserName, this reports the length without the zero and uses ERROR_BUFFER_OVERFLOW
  // for a short buffer.
  return NameOut(*host, buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

BOOL GetUserName(char16_t* buffer, DWORD* size) {
  passwd pw;
  passwd* found = nullptr;
  char buf[4096];
  std::string name;
  // A user with no password-database entry, or whose entry does not fit the 4096-byte buffer, is
  // named by the decimal uid, e.g. "1000".
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found)
    name = found->pw_name;
  else
    name = std::to_string(geteuid());
  return NameOut(name, buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

// Accepts exactly 32 hex digits, optionally followed by a single newline; at most 40 bytes are
// read. Upper-case digits are lowered. An unreadable file, any other content or an all-zero id
// gives empty.
std::string MachineIdIn(const char* file) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  char bytes[40];
  ssize_t n;
  do {
    n = ::read(fd, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 32 || (n > 32 && bytes[32] != '\n') || n > 33) return std::string();
  std::string id(bytes, 32);
  bool zero = true;
  for (char& c : id) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::string();
    zero = zero && c == '0';
  }
  return zero ? std::string() : id;
}

MachineIdentity GetMachineIdentity() {
  MachineIdentity machine;
  // The first file with a valid id wins; if neither file has one, id stays empty. host is empty
  // when the name cannot be read.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    machine.id = MachineIdIn(file);
    if (!machine.id.empty()) break;
  }
  machine.host = HostNameFrom(gethostname).value_or(std::string());
  return machine;
}
