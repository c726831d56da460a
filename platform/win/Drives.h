// Drive letters for mounted file systems.
//
// C: is the root file system "/"; every other mount gets the next letter from D:
// in mount order (pseudo file systems, system folders and file bind mounts are
// left out). A mount is removable when its block device says so or it lies under
// /media or /run/media. CORVALEN_DRIVES ("C=/;E=/tmp/card:removable") replaces
// the table. A drive is ready when its root answers statvfs. The table is read
// again on every call.
#pragma once

#include <vector>

#include <rtl/System.h>
#include <win/WinTypes.h>

struct DriveInfo {
  char letter = 0;     // 'C' ... 'Z'
  UnicodeString root;  // mount folder, "/" or without a trailing "/"
  bool removable = false;
};

// The current table, ordered by letter.
std::vector<DriveInfo> GetDriveTable();

// The root folder of a drive ("" when there is none). Letters in either case.
UnicodeString DriveRoot(char letter);
// The drive (upper case) whose root is the longest folder prefix of an absolute
// path; a path "X:..." names drive X when it exists. 0 for an empty or relative
// path, or when no drive matches.
char DriveLetterOfPath(const UnicodeString& path);
// True when the drive exists and its root answers statvfs.
bool IsDriveRootReady(char letter);

// The root folder of the card that holds the recorder's files in folder: the
// root of the drive it lies on when that drive is removable, else the folder
// itself (a copy of a card's folder on a fixed drive). The card's rules hold
// below it (CardPath in <rtl/SysUtils.h>).
UnicodeString CardRootOf(const UnicodeString& folder);

// The fixed folders that the program names on drive C: for the user's work
// ("c:\Brellin" and below) lie under the user's home folder ($HOME when it is an
// absolute path, else the account's home folder), never at the root of the file
// system: "Brellin/Data" gives "<home>/Brellin/Data". "" when the user has no
// home folder (or it is the root folder).
UnicodeString UserWorkFolder(const UnicodeString& pathOnC);

// The runtime's DiskSize and DiskFree (<rtl/SysUtils.h>: drive 0 the current
// folder's, 1 = A: ... 26 = Z:, -1 when missing or not answering) find the drive
// letters through this table. The table is handed to the runtime by the first
// call of any function here or of SetErrorMode, or when the program starts.
void InstallDriveResolver();

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// root: "E:", "E:\", "E:/", or a drive's root folder; nullptr: the current folder's
// drive. DRIVE_NO_ROOT_DIR for anything that is not a drive's root.
UINT GetDriveType(const char16_t* root);
UINT GetDriveType(char letter);

// Bit 0 = A: ... bit 25 = Z: for the drives in the table.
DWORD GetLogicalDrives();
