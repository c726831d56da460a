/*
 * Keeps one last error code per thread, turns C library errno values into the program's error
 * codes, gives the English text for a code and raises EOSError. SetLastOSErrorFromErrno maps
 * through ErrnoToOSError and stores the result. RaiseLastOSError reads the stored code and builds
 * its message from SysErrorMessage. Each thread sees only the code it stored itself, and the code
 * starts at 0.
 */
#include "OSError.h"

#include <cerrno>
#include <string>

#include "Exception.h"

namespace {
// thread_local, so a failure on one thread never overwrites the code another thread is about to
// read; each new thread starts at ERROR_SUCCESS.
thread_local DWORD lastError = 0;
}

DWORD GetLastOSError() { return lastError; }
void SetLastOSError(DWORD code) { lastError = code; }

// The mapping goes one way and can lose detail, because several errno values share a code, so the
// errno cannot be recovered from the result.
DWORD ErrnoToOSError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // EACCES, EPERM and EISDIR all map to ERROR_ACCESS_DENIED. Opening a folder for writing
    // therefore reports the same code as a missing permission.
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // Missing devices and media all read as a device that is not ready.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ERROR_NOT_READY;
    // A busy resource and a running executable both map to the sharing violation code.
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // EAGAIN maps to the lock violation code.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ESPIPE: return ERROR_SEEK;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ECANCELED: return ERROR_CANCELLED;
    // EIO and every errno without a case of its own give the same ERROR_GEN_FAILURE. For example,
    // both ENOENT's neighbour values and an unknown value like 9999 land here, so the code alone
    // cannot tell them apart.
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;
  }
}

// Maps and stores in one step. For example, err = ENOENT stores and returns 2
// (ERROR_FILE_NOT_FOUND), which a later GetLastOSError on the same thread returns.
DWORD SetLastOSErrorFromErrno(int err) {
  DWORD code = ErrnoToOSError(err);
  lastError = code;
  return code;
}

// Looks up a fixed text for each code that has a case here. Any code without a case leaves text
// null and falls through to the numbered message below. ERROR_SUCCESS has a text of its own, so 0
// never gives the numbered form.
UnicodeString SysErrorMessage(DWORD code) {
  const char* text = nullptr;
  switch (code) {
    case ERROR_SUCCESS: text = "The operation completed successfully."; break;
    case ERROR_INVALID_FUNCTION: text = "Incorrect function."; break;
    case ERROR_FILE_NOT_FOUND: text = "The system cannot find the file specified."; break;
    case ERROR_PATH_NOT_FOUND: text = "The system cannot find the path specified."; break;
    // This code's text speaks of not being able to open the file, not of a count of files.
    case ERROR_TOO_MANY_OPEN_FILES: text = "The system cannot open the file."; break;
    case ERROR_ACCESS_DENIED: text = "Access is denied."; break;
    case ERROR_INVALID_HANDLE: text = "The handle is invalid."; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "Not enough storage is available to process this command."; break;
    case ERROR_INVALID_ACCESS: text = "The access code is invalid."; break;
    case ERROR_INVALID_DATA: text = "The data is invalid."; break;
    case ERROR_OUTOFMEMORY: text = "Not enough storage is available to complete this operation."; break;
    case ERROR_INVALID_DRIVE: text = "The system cannot find the drive specified."; break;
    case ERROR_CURRENT_DIRECTORY: text = "The directory cannot be removed."; break;
    case ERROR_NOT_SAME_DEVICE: text = "The system cannot move the file to a different disk drive."; break;
    case ERROR_NO_MORE_FILES: text = "There are no more files."; break;
    case ERROR_WRITE_PROTECT: text = "The media is write protected."; break;
    case ERROR_NOT_READY: text = "The device is not ready."; break;
    case ERROR_CRC: text = "Data error (cyclic redundancy check)."; break;
    case ERROR_SEEK: text = "The drive cannot locate a specific area or track on the disk."; break;
    case ERROR_WRITE_FAULT: text = "The system cannot write to the specified device."; break;
    case ERROR_READ_FAULT: text = "The system cannot read from the specified device."; break;
    // This is the text that EIO and every unmapped errno end up with through ErrnoToOSError.
    case ERROR_GEN_FAILURE: text = "A device attached to the system is not functioning."; break;
    case ERROR_SHARING_VIOLATION:
      text = "The process cannot access the file because it is being used by another process.";
      break;
    case ERROR_LOCK_VIOLATION:
      text = "The process cannot access the file because another process has locked a portion of the file.";
      break;
    case ERROR_HANDLE_EOF: text = "Reached the end of the file."; break;
    // ERROR_HANDLE_DISK_FULL and ERROR_DISK_FULL, which is the code ENOSPC and EDQUOT map to, have
    // different texts.
    case ERROR_HANDLE_DISK_FULL: text = "The disk is full."; break;
    case ERROR_NOT_SUPPORTED: text = "The request is not supported."; break;
    case ERROR_BAD_NETPATH: text = "The network path was not found."; break;
    case ERROR_FILE_EXISTS: text = "The file exists."; break;
    case ERROR_CANNOT_MAKE: text = "The directory or file cannot be created."; break;
    case ERROR_INVALID_PARAMETER: text = "The parameter is incorrect."; break;
    case ERROR_BROKEN_PIPE: text = "The pipe has been ended."; break;
    case ERROR_OPEN_FAILED: text = "The system cannot open the device or file specified."; break;
    case ERROR_DISK_FULL: text = "There is not enough space on the disk."; break;
    case ERROR_CALL_NOT_IMPLEMENTED: text = "This function is not supported on this system."; break;
    case ERROR_INSUFFICIENT_BUFFER: text = "The data area passed to a system call is too small."; break;
    case ERROR_INVALID_NAME: text = "The filename, directory name, or volume label syntax is incorrect."; break;
    case ERROR_MOD_NOT_FOUND: text = "The specified module could not be found."; break;
    case ERROR_PROC_NOT_FOUND: text = "The specified procedure could not be found."; break;
    case ERROR_NEGATIVE_SEEK:
      text = "An attempt was made to move the file pointer before the beginning of the file.";
      break;
    case ERROR_DIR_NOT_EMPTY: text = "The directory is not empty."; break;
    case ERROR_BAD_PATHNAME: text = "The specified path is invalid."; break;
    case ERROR_BUSY: text = "The requested resource is in use."; break;
    case ERROR_ALREADY_EXISTS: text = "Cannot create a file when that file already exists."; break;
    case ERROR_BAD_EXE_FORMAT: text = "The specified program is not a valid application."; break;
    case ERROR_FILENAME_EXCED_RANGE: text = "The filename or extension is too long."; break;
    case ERROR_FILE_TOO_LARGE: text = "The file size exceeds the limit allowed and cannot be saved."; break;
    case ERROR_NO_MORE_ITEMS: text = "No more data is available."; break;
    case ERROR_DIRECTORY: text = "The directory name is invalid."; break;
    case ERROR_NOACCESS: text = "Invalid access to memory location."; break;
    case ERROR_INVALID_FLAGS: text = "Invalid flags."; break;
    case ERROR_NOT_FOUND: text = "Element not found."; break;
    case ERROR_CANCELLED: text = "The operation was canceled by the user."; break;
    case ERROR_PRIVILEGE_NOT_HELD: text = "A required privilege is not held by the client."; break;
    case ERROR_INVALID_WINDOW_HANDLE: text = "Invalid window handle."; break;
    case ERROR_CLASS_ALREADY_EXISTS: text = "Class already exists."; break;
    case ERROR_TIMEOUT: text = "This operation returned because the timeout period expired."; break;
    case ERROR_CANT_RESOLVE_FILENAME: text = "The name of the file cannot be resolved by the system."; break;
    default: break;
  }
  // For an unknown code the number is printed in decimal. For example, 9999 gives "System error
  // code 9999.".
  if (text) return UnicodeString(text);
  return UnicodeString("System error code ") + UnicodeString(std::to_string(code)) + UnicodeString(".");
}

// Uses the calling thread's stored code, so it must run on the thread that recorded the failure.
void RaiseLastOSError() { RaiseLastOSError(GetLastOSError()); }

// Code 0 means nothing was recorded, so it raises a generic text with code 0. Any other code, for
// example 5, gives "System Error.  Code: 5.\r\nAccess is denied." with the code also carried in
// the exception.
void RaiseLastOSError(DWORD code) {
  if (code == 0) throw EOSError(UnicodeString("A call to an OS function failed"), 0);
  throw EOSError(UnicodeString("System Error.  Code: ") + UnicodeString(std::to_string(code)) + UnicodeString(".\r\n") +
                     SysErrorMessage(code),
                 code);
}
