// File moves.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include <win/Files.h>

#include "Internal.h"

using namespace win_detail;

BOOL MoveFileEx(const char16_t* existingName, const char16_t* newName, DWORD flags) {
  if (!existingName || !newName || (flags & ~MOVEFILE_REPLACE_EXISTING)) {
    SetLastOSError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = Utf16ToUtf8(existingName), to = Utf16ToUtf8(newName);
  int rc = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(from.c_str(), to.c_str())
                                               : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0) {
    if (errno == EEXIST) SetLastOSError(ERROR_ALREADY_EXISTS);
    else SetErrnoError(errno);
    return FALSE;
  }
  SetLastOSError(ERROR_SUCCESS);
  return TRUE;
}
