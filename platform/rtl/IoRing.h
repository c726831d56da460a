// The runtime's batches of file system calls through the kernel's submission
// ring (io_uring, through liburing): many calls for one entry into the system.
// Internal to the runtime (the folder search uses it); nothing here is part of
// its interface.
//
//   if (rtl_detail::IoRing* ring = rtl_detail::IoRing::OfThread()) { ...batched... }
//   else { ...the same calls one by one... }
//
// Rules:
// - A ring belongs to the thread that asked for it and lives as long as that
//   thread; OfThread() is nullptr when the system offers no ring with what is
//   needed here (too old, switched off, refused by a sandbox: EPERM, ENOSYS),
//   in a child forked from the thread's process, or while the environment
//   variable CORVALEN_NO_IORING is set (looked at on every call, so a test can
//   run the same table both ways). Callers then make the calls one by one,
//   with the same results.
// - Every call waits for all the work it submitted: no request outlives it.
//   The kernel writes only into buffers that the ring owns.
// - A ring that fails is not used again by its thread, and keeps its buffers
//   for good (a request of the failed call may still be running).
#pragma once

#include <cstddef>
#include <memory>

namespace rtl_detail {

class IoRing {
 public:
  static IoRing* OfThread();
  ~IoRing();
  IoRing(const IoRing&) = delete;
  IoRing& operator=(const IoRing&) = delete;

  // For each of up to kReadBatch names: opens it in folder (flags: O_RDONLY
  // with any of O_NOFOLLOW, O_NONBLOCK, O_NOCTTY; the file never enters the
  // descriptor table), reads up to count (at most kReadMost) bytes at offset
  // and closes it; results[i] is the bytes read or -errno, the bytes are at
  // ReadBytes() + i x count until the next call. All in one call into the
  // system. False (nothing known) when the ring failed.
  static constexpr unsigned kReadBatch = 32;
  static constexpr unsigned kReadMost = 4096;
  bool ReadFiles(int folder, const char* const* names, unsigned n, int flags, long long offset, unsigned count,
                 int* results);
  const char* ReadBytes() const { return readBuffer_; }

 private:
  struct Ring;  // the library's ring
  IoRing() = default;
  bool Start();

  std::unique_ptr<Ring> ring_;
  bool failed_ = false;
  int pid_ = 0;                 // the process that made the ring
  char* readBuffer_ = nullptr;  // one batch of ReadFiles' bytes
};

}  // namespace rtl_detail
