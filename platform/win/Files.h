// File moves of the system layer.
#pragma once

#include <win/WinTypes.h>

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

// Renames a file within its file system. With MOVEFILE_REPLACE_EXISTING an
// existing target is replaced in one step: a process that has the old file open
// or mapped keeps it, and others see either the old file or the new one, never
// a part. Without it an existing target fails (ERROR_ALREADY_EXISTS). Other flags:
// ERROR_INVALID_PARAMETER.
BOOL MoveFileEx(const char16_t* existingName, const char16_t* newName, DWORD flags);
