// The kernel's submission ring for batches of file system calls.
#include "IoRing.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rtl_detail {

namespace {

constexpr unsigned kEntries = 128;

int Setup(unsigned entries, io_uring_params* params) {
  return static_cast<int>(syscall(__NR_io_uring_setup, entries, params));
}

int Enter(int fd, unsigned submit, unsigned wait) {
  return static_cast<int>(syscall(__NR_io_uring_enter, fd, submit, wait, IORING_ENTER_GETEVENTS, nullptr, 0));
}

int Register(int fd, unsigned opcode, void* arg, unsigned count) {
  return static_cast<int>(syscall(__NR_io_uring_register, fd, opcode, arg, count));
}

unsigned LoadAcquire(const unsigned* p) { return std::atomic_ref<const unsigned>(*p).load(std::memory_order_acquire); }

void StoreRelease(unsigned* p, unsigned v) { std::atomic_ref<unsigned>(*p).store(v, std::memory_order_release); }

// Whether the kernel knows every operation used here.
bool Supports(int fd) {
  constexpr unsigned kOps = 64;
  const size_t size = sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op);
  auto bytes = std::make_unique<unsigned char[]>(size);
  std::memset(bytes.get(), 0, size);
  auto* probe = reinterpret_cast<io_uring_probe*>(bytes.get());
  if (Register(fd, IORING_REGISTER_PROBE, probe, kOps) < 0) return false;
  for (unsigned op : {IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE}) {
    if (op >= probe->ops_len || !(probe->ops[op].flags & IO_URING_OP_SUPPORTED)) return false;
  }
  return true;
}

}  // namespace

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
  if (sqes_) munmap(sqes_, sqesSize_);
  if (rings_) munmap(rings_, ringsSize_);
  if (fd_ >= 0) close(fd_);
  if (!failed_) {
    std::free(readBuffer_);
  }
}

bool IoRing::Start() {
  // One thread submits and reaps; completions are handled when it waits.
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  fd_ = Setup(kEntries, &params);
  if (fd_ < 0 && errno == EINVAL) {
    params = io_uring_params{};
    fd_ = Setup(kEntries, &params);
  }
  if (fd_ < 0) return false;
  pid_ = getpid();
  readBuffer_ = static_cast<char*>(std::malloc(size_t{kReadBatch} * kReadMost));
  if (!readBuffer_) return false;
  if (!(params.features & IORING_FEAT_SINGLE_MMAP) || !(params.features & IORING_FEAT_NODROP) || !Supports(fd_))
    return false;
  entries_ = params.sq_entries;
  ringsSize_ = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                        params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* rings = mmap(nullptr, ringsSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQ_RING);
  if (rings == MAP_FAILED) return false;
  rings_ = rings;
  sqesSize_ = params.sq_entries * sizeof(io_uring_sqe);
  void* sqes = mmap(nullptr, sqesSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES);
  if (sqes == MAP_FAILED) return false;
  sqes_ = sqes;
  auto* base = static_cast<char*>(rings_);
  sqHead_ = reinterpret_cast<unsigned*>(base + params.sq_off.head);
  sqTail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  sqMask_ = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  sqArray_ = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  cqHead_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  cqTail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  cqMask_ = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
  cqes_ = base + params.cq_off.cqes;
  tail_ = *sqTail_;
  // Direct descriptors for the file reads (each opened into one, read, closed).
  if (params.sq_entries < 3 * kReadBatch) return false;
  io_uring_rsrc_register files{};
  files.nr = kReadBatch;
  files.flags = IORING_RSRC_REGISTER_SPARSE;
  if (Register(fd_, IORING_REGISTER_FILES2, &files, sizeof files) < 0) return false;
  // Requests that have to wait run on the ring's workers: one is enough.
  unsigned workers[2] = {1, 1};
  Register(fd_, IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
  return true;
}

io_uring_sqe* IoRing::Next() {
  const unsigned index = tail_ & sqMask_;
  io_uring_sqe* sqe = static_cast<io_uring_sqe*>(sqes_) + index;
  std::memset(sqe, 0, sizeof *sqe);
  sqArray_[index] = index;
  ++tail_;
  return sqe;
}

// Submits the count requests queued last and waits for all their completions,
// handing each to done(user_data, res). False, with the ring given up, when the
// system refuses.
template <typename Done>
bool IoRing::Run(unsigned count, const Done& done) {
  StoreRelease(sqTail_, tail_);
  unsigned reaped = 0;
  while (reaped < count) {
    const unsigned unsubmitted = tail_ - LoadAcquire(sqHead_);
    if (Enter(fd_, unsubmitted, count - reaped) < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
      failed_ = true;
      return false;
    }
    unsigned head = *cqHead_;
    const unsigned end = LoadAcquire(cqTail_);
    for (; head != end; ++head) {
      const auto& cqe = static_cast<const io_uring_cqe*>(cqes_)[head & cqMask_];
      done(cqe.user_data, cqe.res);
      ++reaped;
    }
    StoreRelease(cqHead_, head);
  }
  return true;
}

bool IoRing::ReadFiles(int folder, const char* const* names, unsigned n, int flags, long long offset, unsigned count,
                       int* results) {
  n = std::min(n, kReadBatch);
  count = std::min(count, kReadMost);
  // Each file opened into its own direct descriptor, read and closed: the read
  // and the close run whatever the step before gave.
  for (unsigned i = 0; i < n; ++i) {
    results[i] = 0;
    io_uring_sqe* opening = Next();
    opening->opcode = IORING_OP_OPENAT;
    opening->fd = folder;
    opening->addr = reinterpret_cast<uintptr_t>(names[i]);
    opening->open_flags = static_cast<unsigned>(flags & ~O_CLOEXEC);
    opening->file_index = i + 1;
    opening->flags = IOSQE_IO_HARDLINK;
    opening->user_data = 3 * i;
    io_uring_sqe* reading = Next();
    reading->opcode = IORING_OP_READ;
    reading->fd = static_cast<int>(i);
    reading->flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    reading->addr = reinterpret_cast<uintptr_t>(readBuffer_ + static_cast<size_t>(i) * count);
    reading->len = count;
    reading->off = static_cast<uint64_t>(offset);
    reading->user_data = 3 * i + 1;
    io_uring_sqe* closing = Next();
    closing->opcode = IORING_OP_CLOSE;
    closing->file_index = i + 1;
    closing->user_data = 3 * i + 2;
  }
  int opened[kReadBatch] = {};
  return Run(3 * n, [&](uint64_t step, int res) {
    const unsigned i = static_cast<unsigned>(step / 3);
    if (step % 3 == 0) {
      opened[i] = res;
      if (res < 0) results[i] = res;
    } else if (step % 3 == 1 && opened[i] >= 0) {
      results[i] = res;
    }
  });
}

}  // namespace rtl_detail
