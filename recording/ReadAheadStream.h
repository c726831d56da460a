// A read-only stream over another one that reads it in large blocks and hands
// the bytes out from memory, so that a walk reading one packet at a time makes
// one system call per block instead of one per packet. Reads, positions and
// failures are those of the stream below (a short read leaves its error code).
#pragma once

#include <cstdint>
#include <memory>

#include <rtl/Classes.h>

class TReadAheadStream : public TStream {
 public:
  explicit TReadAheadStream(std::unique_ptr<TStream> source, int blockSize = 256 * 1024);

  using TStream::Seek;
  int Read(void* buffer, int count) override;
  // Read-only: writes nothing.
  int Write(const void* buffer, int count) override;
  // A seek to the current position is answered without the source (a pipe allows it).
  long long Seek(long long offset, TSeekOrigin origin) override;

  // The next count bytes in place (valid until the next call), the position
  // moved past them; nullptr, with the position unchanged, when fewer than
  // count bytes are left or count exceeds the block size.
  const uint8_t* View(int count);

 private:
  std::unique_ptr<TStream> source_;
  std::unique_ptr<uint8_t[]> block_;
  int blockSize_;
  long long blockStart_ = 0;  // position of block_[0]
  int blockLength_ = 0;
  long long position_ = 0;  // the position this stream reads from next
  long long sourcePosition_ = 0;
};
