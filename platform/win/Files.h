// File moves and private temporary folders of the system layer (what the
// runtime's file helpers in <rtl/SysUtils.h> do not cover).
#pragma once

#include <rtl/System.h>
#include <win/WinTypes.h>

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

// Renames a file within its file system. With MOVEFILE_REPLACE_EXISTING an
// existing target is replaced in one step: a process that has the old file open
// or mapped keeps it, and others see either the old file or the new one, never
// a part; a read-only target stays (ERROR_ACCESS_DENIED, see IsReadOnlyFile).
// Without it an existing target fails (ERROR_ALREADY_EXISTS). Other flags:
// ERROR_INVALID_PARAMETER.
BOOL MoveFileEx(const char16_t* existingName, const char16_t* newName, DWORD flags);

// Makes a new folder below parent that only this user may enter (mode 0700),
// named prefix, ".", this process's id, "." and a unique suffix. A name that
// exists already, a link planted there included, is never used or followed.
// Returns the folder's path, or "" with the last error set.
UnicodeString CreatePrivateTempFolder(const UnicodeString& parent, const UnicodeString& prefix);
// Removes, with everything in them, the folders below parent that
// CreatePrivateTempFolder made with this prefix for processes that no longer
// run: only real folders (never a link of such a name) owned by this user, and
// nothing inside them is followed.
void RemoveStaleTempFolders(const UnicodeString& parent, const UnicodeString& prefix);

// Deletes a folder and everything below it. Links inside are removed, never
// followed; a link given as folder is refused (ERROR_DIRECTORY). True once the
// folder is gone (also when it did not exist).
bool DeleteFolderTree(const UnicodeString& folder);

// Makes the missing folders of folder below base, never through a link: base is
// taken as it is (a link there is followed: it is the user's choice), and each
// name of folder below it must be a folder itself or is made. False with the
// last error set when a link stands on the way (ERROR_CANT_RESOLVE_FILENAME), an
// entry there is no folder (ERROR_DIRECTORY), folder does not lie below base
// (ERROR_BAD_PATHNAME) or a folder cannot be made; the folders made before stay.
bool CreateFoldersBelow(const UnicodeString& base, const UnicodeString& folder);
// Whether the entry at path is a link (itself, not followed).
bool IsLinkAt(const UnicodeString& path);
