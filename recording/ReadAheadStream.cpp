/*
 * Serves reads of a source stream from one reusable block. position_ is the position callers see
 * and sourcePosition_ is where the source really is, so the source is sought only when the two
 * differ. Read copies from the block while position_ lies inside it, and otherwise refills the
 * block or, for large requests, reads straight into the caller's buffer. View returns bytes in
 * place from the same block. Seek leaves the block alone, because blockStart_ still locates its
 * bytes.
 */
#include "recording/ReadAheadStream.h"

#include <algorithm>
#include <cstring>

TReadAheadStream::TReadAheadStream(std::unique_ptr<TStream> source, int blockSize)
    : source_(std::move(source)),
      block_(new uint8_t[static_cast<size_t>(blockSize > 0 ? blockSize : 4096)]),
      blockSize_(blockSize > 0 ? blockSize : 4096) {
  const long long at = source_->Seek(0LL, soCurrent);  // -1 for a pipe
  position_ = sourcePosition_ = at > 0 ? at : 0;
}

int TReadAheadStream::Read(void* buffer, int count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int done = 0;
  while (done < count) {
    if (position_ >= blockStart_ && position_ < blockStart_ + blockLength_) {
      const int at = static_cast<int>(position_ - blockStart_);
      const int n = std::min(count - done, blockLength_ - at);
      std::memcpy(out + done, block_.get() + at, static_cast<size_t>(n));
      done += n;
      position_ += n;
      continue;
    }
    if (sourcePosition_ != position_) {
      const long long r = source_->Seek(position_, soBeginning);
      if (r < 0) break;
      sourcePosition_ = r;
    }
    const int want = count - done;
    // With the default 256 KiB block, a 300 KiB request makes one source Read into the caller's
    // buffer, with no copy through the block. A short result is returned as it is, without a
    // retry.
    if (want >= blockSize_) {
      // Large requests go straight to the stream below.
      const int n = source_->Read(out + done, want);
      if (n > 0) {
        done += n;
        position_ += n;
        sourcePosition_ += n;
      }
      break;
    }
    // The new block starts at position_. A failed or empty read leaves an empty block and returns
    // what was already copied.
    const int n = source_->Read(block_.get(), blockSize_);
    blockStart_ = position_;
    blockLength_ = n > 0 ? n : 0;
    sourcePosition_ += blockLength_;
    if (n <= 0) break;
  }
  return done;
}

const uint8_t* TReadAheadStream::View(int count) {
  if (count <= 0 || count > blockSize_) return nullptr;
  const long long blockEnd = blockStart_ + blockLength_;
  // A position at exactly blockEnd takes the branch below with kept = 0.
  if (position_ < blockStart_ || position_ > blockEnd) {
    blockStart_ = position_;
    blockLength_ = 0;
  } else if (position_ + count > blockEnd) {
    // Keep the bytes not yet handed out at the block's start and fill up behind them.
    const int kept = static_cast<int>(blockEnd - position_);
    std::memmove(block_.get(), block_.get() + (position_ - blockStart_), static_cast<size_t>(kept));
    blockStart_ = position_;
    blockLength_ = kept;
  }
  if (blockStart_ + blockLength_ < position_ + count) {
    const long long fillAt = blockStart_ + blockLength_;
    if (sourcePosition_ != fillAt) {
      const long long r = source_->Seek(fillAt, soBeginning);
      if (r < 0) return nullptr;
      sourcePosition_ = r;
    }
    // Loops because the source may return fewer bytes than asked, which a pipe can do.
    while (blockLength_ < blockSize_) {
      const int n = source_->Read(block_.get() + blockLength_, blockSize_ - blockLength_);
      if (n <= 0) break;
      blockLength_ += n;
      sourcePosition_ += n;
    }
    // The position is unchanged here, and the block stays consistent with blockStart_.
    if (blockStart_ + blockLength_ < position_ + count) return nullptr;
  }
  const uint8_t* p = block_.get() + (position_ - blockStart_);
  position_ += count;
  return p;
}

int TReadAheadStream::Write(const void*, int) { return 0; }

long long TReadAheadStream::Seek(long long offset, TSeekOrigin origin) {
  if (origin == soCurrent && offset == 0) return position_;
  long long r;
  if (origin == soEnd) {
    r = source_->Seek(offset, soEnd);
  } else {
    const long long target = origin == soCurrent ? position_ + offset : offset;
    // Staying where it is needs nothing of the source (which may be a pipe).
    if (target == position_) return position_;
    r = source_->Seek(target, soBeginning);
  }
  // On failure both positions keep their old values.
  if (r < 0) return -1;
  sourcePosition_ = r;
  position_ = r;
  return r;
}
