/*
 * Wraps a recording's stream for the derived readers. Open or OpenStream installs m_Stream, Seek
 * and Read work on it, and Close drops it. Each Read fills m_ReadBuffer; ReleaseReadBuffer moves
 * that block to spare_, so the next Read of the same size reuses it. ReadPacketCount chains Read,
 * ReleaseReadBuffer and Seek to go from the file's start to the first packet.
 */
#include "recording/AsfFileAccess.h"

#include <cstdint>
#include <new>

#include <rtl/Exception.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>

#include "platform/asf/AsfLayout.h"
#include "recording/AsfPacket.h"
#include "recording/ReadAheadStream.h"
#include "shellcore/MyLogModule.h"

TAsfFileAccess::TAsfFileAccess(const char* prefix, Word openMode, bool readAhead)
    : prefix_(prefix), openMode_(openMode), readAhead_(readAhead) {}

TAsfFileAccess::~TAsfFileAccess() = default;

void TAsfFileAccess::LogError(const char* operation, const UnicodeString& message) {
  MyLogModule->ErrorLog(AnsiString(prefix_) + AnsiString(operation) + AnsiString(" ERROR:") + AnsiString(message));
}

// creating decides which failure is reported: an error before the stream is built (a file already
// held) gives 18, and one raised while building it or its read-ahead layer gives 1.
int TAsfFileAccess::Open(UnicodeString path) {
  bool creating = false;
  try {
    if (m_Stream) throw Exception(UnicodeString("Asf file open error."));
    const int cr = path.Pos(UnicodeString(u"\r"));
    if (cr > 0) path = path.SubString(1, cr - 1);
    creating = true;
    auto file = std::make_unique<TFileStream>(path, openMode_);
    if (readAhead_)
      m_Stream = std::make_unique<TReadAheadStream>(std::move(file));
    else
      m_Stream = std::move(file);
    return ASF_OK;
  } catch (const Exception& e) {
    // A stream already held is dropped here too, so Open can be called again after a failure.
    m_Stream.reset();
    LogError("Open", e.Message);
    return creating ? ASF_OPEN_ERROR : ASF_FILE_ERROR;
  }
}

int TAsfFileAccess::OpenStream(std::unique_ptr<TStream> stream) {
  if (m_Stream) {
    m_Stream.reset();
    LogError("Open", UnicodeString("Asf file open error."));
    return ASF_FILE_ERROR;
  }
  m_Stream = std::move(stream);
  return ASF_OK;
}

int TAsfFileAccess::Seek(int offset, Word origin) {
  try {
    if (!m_Stream) throw Exception(UnicodeString("Asf file isn't opening."));
    // The stream refuses a position by returning a negative value; the system's last error becomes
    // the message.
    if (m_Stream->Seek(offset, origin) < 0) throw Exception(SysErrorMessage(GetLastOSError()));
    return ASF_OK;
  } catch (const Exception& e) {
    LogError("Seek", e.Message);
    return ASF_FILE_ERROR;
  }
}

int TAsfFileAccess::Read(int size) {
  int failure = ASF_FILE_ERROR;
  try {
    if (!m_Stream) throw Exception(UnicodeString("Asf file isn't opening."));
    if (size < 1) throw Exception(UnicodeString("Parameter [Size] error"));
    m_ReadSize = size;
    // Example: after a 3200-byte block is released, Read(3200) takes it back, while Read(100)
    // frees it and allocates a new block.
    if (spare_ && spareSize_ == size) {
      m_ReadBuffer = std::move(spare_);
    } else {
      spare_.reset();
      // A nothrow allocation gives null on failure, which becomes code 16 instead of a bad_alloc
      // passing to the caller.
      m_ReadBuffer.reset(new (std::nothrow) Byte[static_cast<size_t>(size)]);
    }
    if (!m_ReadBuffer) {
      failure = ASF_NO_MEMORY;
      throw Exception(UnicodeString("Memory error"));
    }
    // This is cleared first, so a read that stops at the file's end, which sets no system error,
    // is not reported with an earlier call's error.
    SetLastOSError(ERROR_SUCCESS);
    const int got = m_Stream->Read(m_ReadBuffer.get(), size);
    if (got != size) {
      failure = ASF_SHORT_READ;
      // The system's error when the read failed; none when the file ended early.
      const DWORD error = GetLastOSError();
      throw Exception(Format(u"Read %d of %d bytes: %s", got < 0 ? 0 : got, size,
                             error != ERROR_SUCCESS ? SysErrorMessage(error) : UnicodeString(u"the file ends here.")));
    }
    return ASF_OK;
  } catch (const Exception& e) {
    LogError("Read", e.Message);
    return failure;
  }
}

// Example: a header object size of 5000 leads to a seek to offset 5000, where the data object
// header is read; the stream is then left just after it.
int TAsfFileAccess::ReadPacketCount(uint64_t* totalPackets, DataObject* data) {
  constexpr int kHeaderObjectBytes = asflayout::kHeaderObjectBytes;
  constexpr int kDataObjectHeaderBytes = asflayout::kDataObjectHeaderBytes;
  constexpr int kObjectSizeAt = asflayout::kObjectSizeAt;          // of every object
  constexpr int kTotalPacketsAt = asflayout::kDataTotalPacketsAt;  // of the data object
  uint64_t dataObject = 0;
  int r = Read(kHeaderObjectBytes);
  if (r == ASF_OK) {
    // The data object follows the header object, whose size must be a 32-bit offset.
    dataObject = asfpacket::ReadLE64(m_ReadBuffer.get() + kObjectSizeAt);
    // The block is released before the seek, so it can serve a later Read of the same size.
    ReleaseReadBuffer();
    if (dataObject > static_cast<uint64_t>(INT32_MAX)) {
      LogError("Seek", UnicodeString(u"Header object too large."));
      r = ASF_FILE_ERROR;
    } else {
      r = Seek(static_cast<int>(dataObject), soFromBeginning);
    }
  }
  if (r == ASF_OK) r = Read(kDataObjectHeaderBytes);
  if (r == ASF_OK) {
    *totalPackets = asfpacket::ReadLE64(m_ReadBuffer.get() + kTotalPacketsAt);
    if (data)
      *data = {dataObject, asfpacket::ReadLE64(m_ReadBuffer.get() + kObjectSizeAt), dataObject + kTotalPacketsAt};
    ReleaseReadBuffer();
  }
  return r;
}

void TAsfFileAccess::ReleaseReadBuffer() {
  if (!m_ReadBuffer) return;
  spare_ = std::move(m_ReadBuffer);
  spareSize_ = m_ReadSize;
}

int TAsfFileAccess::Close() {
  try {
    // spare_ is not released here; it stays until destruction.
    m_Stream.reset();
    m_ReadBuffer.reset();
    return ASF_OK;
  } catch (const Exception& e) {
    LogError("Close", e.Message);
    return ASF_FILE_ERROR;
  }
}
