// The kernel's submission ring for batches of file system calls, through the
// distribution's liburing.
#include "IoRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace rtl_detail {

namespace {

constexpr unsigned kEntries = 128;

// Whether the kernel knows every operation used here.
bool Supports(io_uring* ring) {
  io_uring_probe* probe = io_uring_get_probe_ring(ring);
  if (!probe) return false;
  bool all = true;
  for (int op : {IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE}) all = all && io_uring_opcode_supported(probe, op);
  io_uring_free_probe(probe);
  return all;
}

}  // namespace

struct IoRing::Ring {
  io_uring ring{};
};

IoRing* IoRing::OfThread() {
  if (std::getenv("CORVALEN_NO_IORING")) return nullptr;
  thread_local std::unique_ptr<IoRing> ring;
  thread_local bool tried = false;
  if (!tried) {
    tried = true;
    std::unique_ptr<IoRing> r(new IoRing());
    if (r->Start()) ring = std::move(r);
  }
  // A forked child shares the parent's ring: it must not touch it.
  return ring && !ring->failed_ && ring->pid_ == getpid() ? ring.get() : nullptr;
}

IoRing::~IoRing() {
  if (ring_) io_uring_queue_exit(&ring_->ring);
  if (!failed_) {
    std::free(readBuffer_);
  }
}

bool IoRing::Start() {
  // One thread submits and reaps; completions are handled when it waits.
  auto ring = std::make_unique<Ring>();
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  int err = io_uring_queue_init_params(kEntries, &ring->ring, &params);
  if (err == -EINVAL) {
    params = io_uring_params{};
    err = io_uring_queue_init_params(kEntries, &ring->ring, &params);
  }
  if (err < 0) return false;
  ring_ = std::move(ring);
  pid_ = getpid();
  readBuffer_ = static_cast<char*>(std::malloc(size_t{kReadBatch} * kReadMost));
  if (!readBuffer_) return false;
  if (!(params.features & IORING_FEAT_NODROP) || !Supports(&ring_->ring)) return false;
  // Direct descriptors for the file reads (each opened into one, read, closed).
  if (ring_->ring.sq.ring_entries < 3 * kReadBatch) return false;
  if (io_uring_register_files_sparse(&ring_->ring, kReadBatch) < 0) return false;
  // Requests that have to wait run on the ring's workers: one is enough.
  unsigned workers[2] = {1, 1};
  io_uring_register_iowq_max_workers(&ring_->ring, workers);
  return true;
}

bool IoRing::ReadFiles(int folder, const char* const* names, unsigned n, int flags, long long offset, unsigned count,
                       int* results) {
  n = std::min(n, kReadBatch);
  count = std::min(count, kReadMost);
  io_uring* ring = &ring_->ring;
  // Each file opened into its own direct descriptor, read and closed: the read
  // and the close run whatever the step before gave.
  for (unsigned i = 0; i < n; ++i) {
    results[i] = 0;
    io_uring_sqe* opening = io_uring_get_sqe(ring);
    io_uring_prep_openat_direct(opening, folder, names[i], flags & ~O_CLOEXEC, 0, i);
    opening->flags |= IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(opening, 3 * i);
    io_uring_sqe* reading = io_uring_get_sqe(ring);
    io_uring_prep_read(reading, static_cast<int>(i), readBuffer_ + static_cast<size_t>(i) * count, count,
                       static_cast<uint64_t>(offset));
    reading->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(reading, 3 * i + 1);
    io_uring_sqe* closing = io_uring_get_sqe(ring);
    io_uring_prep_close_direct(closing, i);
    io_uring_sqe_set_data64(closing, 3 * i + 2);
  }
  int opened[kReadBatch] = {};
  // Submits them and waits for all their completions; the ring is given up when
  // the system refuses.
  const unsigned total = 3 * n;
  unsigned reaped = 0;
  while (reaped < total) {
    const int rc = io_uring_submit_and_wait(ring, total - reaped);
    if (rc < 0 && rc != -EINTR && rc != -EAGAIN && rc != -EBUSY) {
      failed_ = true;
      return false;
    }
    unsigned head;
    unsigned seen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(ring, head, cqe) {
      const uint64_t step = io_uring_cqe_get_data64(cqe);
      const unsigned i = static_cast<unsigned>(step / 3);
      if (step % 3 == 0) {
        opened[i] = cqe->res;
        if (cqe->res < 0) results[i] = cqe->res;
      } else if (step % 3 == 1 && opened[i] >= 0) {
        results[i] = cqe->res;
      }
      ++seen;
    }
    io_uring_cq_advance(ring, seen);
    reaped += seen;
  }
  return true;
}

}  // namespace rtl_detail
