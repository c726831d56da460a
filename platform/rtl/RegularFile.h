// How the runtime opens a file by name: only a regular file, never waiting on
// what stands in its place. A pipe opened for reading waits for a writer, and a
// device reads without end; both, and a socket, are refused on the descriptor
// itself, so a name swapped after a check cannot slip through. Not for callers:
// TFileStream, CopyFile and the INI engine open their files through it.
#pragma once

#include <sys/stat.h>

namespace rtl_detail {

// open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode) and fstat; a
// descriptor of a regular file, its status in st and O_NONBLOCK cleared again
// (kept when flags hold it), or -1 with errno set: the open's own error, EISDIR
// for a folder, EACCES for a pipe, device or socket.
int OpenRegular(const char* path, int flags, mode_t mode, struct stat& st);

}  // namespace rtl_detail
