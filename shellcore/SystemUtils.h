// Drive tests, the write probe, the self-restart and small conversions.
#pragma once

#include <cstdint>

#include <rtl/DateTime.h>
#include <rtl/System.h>

// True when the drive with this letter (either case) answers a size query.
// '@' stands for the current folder's drive; any other character is no drive.
bool IsDriveReady(char letter);
// The same test on the drive a path lies on: an absolute path's drive (see the
// drive table), or the drive a "X:" prefix names. Empty and relative paths are
// not ready.
bool IsPathDriveReady(const UnicodeString& path);
// AppPath := the current folder; DriveLetter := the drive it lies on, or '@'
// (the current folder's drive) when no drive of the table holds it. Every
// program of the application (the viewer and the codec tools) does this once at
// start.
void SetAppPathFromCurrentDir();
// Proves that "<app>/Icon" can be written by creating and deleting a probe file.
bool IsIconFolderWritable();

// The count of self-restarts made in a row (current user's registry).
int GetRestartCount();
int SetRestartCount(int n);
void ResetRestartCount();
// Starts a new viewer and asks this one to end; false when three restarts in a
// row were made already (the count starts again) or the start failed.
bool RestartViewer();

// 0 when both decode to the same millisecond, else 1 when a > b and -1 otherwise.
int CompareDateTimeMs(const TDateTime& a, const TDateTime& b);
// The time of day ms milliseconds after midnight; 24 hours or more raises EConvertError.
TDateTime MsecToTime(uint32_t ms);
// "0" and "" give 0.0; text that does not convert gives 0.0. Never raises.
double StrToDouble(const AnsiString& text);
// The size of the file at exactly this path (no wildcards), 0 when there is none.
int64_t GetFileSizeByName(const UnicodeString& path);

// File name of the viewer's program, started by the self-restart from the
// installation's program folder.
extern const char16_t* const ViewerProgramName;
