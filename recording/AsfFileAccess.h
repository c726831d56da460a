// File access shared by the telemetry reader (TGetGPSFromASF) and the
// unscrambler (TAsfFileEncode): Open, Seek, Read and Close over a file stream.
//
// Each operation turns every error of the runtime's exception type into a log
// line at Error level ("<Class>::<Operation> ERROR:" and the message) and a
// result code; errors of other types pass to the caller. Each Read hands out its
// bytes in a fresh block (m_ReadBuffer); the caller releases it when done
// (m_ReadBuffer.reset()), and Close and the destructor release what is left.
#pragma once

#include <cstdint>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/System.h>

// Result codes of the recording readers and their file access.
enum : int32_t {
  ASF_OK = 0,
  ASF_OPEN_ERROR = 1,          // the file cannot be opened
  ASF_SHORT_READ = 2,          // fewer bytes than asked could be read
  ASF_ECC_LENGTH_FLAG = 12,    // a packet's error correction flags have bit 4 set
  ASF_ECC_RESERVED_BITS = 13,  // ... bit 5 or 6 set
  ASF_ECC_TYPE = 14,           // ... not 2 in bits 0-3, or the first correction byte is not 0
  ASF_NO_MEMORY = 16,          // no memory for a read block
  ASF_FILE_ERROR = 18,         // any other failure of Open, Seek, Read or Close
};

class TAsfFileAccess {
 public:
  // 0 done; 1 the file cannot be opened; 18 a file already held (which is then
  // closed) or another failure. A path is cut at its first carriage return and
  // opened as the file system names it.
  int Open(UnicodeString path);
  // Moves the position (32-bit offset; origin 0 start, 1 current, 2 end). 0, or
  // 18 without a file, when the stream refuses the position (before the start)
  // or raises. Positions past the end are accepted.
  int Seek(int offset, Word origin);
  // Reads size bytes into a new m_ReadBuffer. 0; 2 when fewer bytes arrive (the
  // block stays); 16 no memory; 18 without a file, for a size below 1, or when
  // the stream raises.
  int Read(int size);
  // Closes the file and releases the read block; 0 (18 when closing raises).
  int Close();
  // Releases the block of the last Read (m_ReadBuffer becomes empty). The
  // allocation is kept for the next Read of the same size.
  void ReleaseReadBuffer();

  int32_t m_PacketSize = 0;
  std::unique_ptr<TStream> m_Stream;
  std::unique_ptr<Byte[]> m_ReadBuffer;
  int32_t m_ReadSize = 0;

 protected:
  // prefix: the class name that log lines begin with; openMode: of the file
  // stream; readAhead: the file is only read, in large blocks.
  TAsfFileAccess(const char* prefix, Word openMode, bool readAhead);
  ~TAsfFileAccess();
  TAsfFileAccess(const TAsfFileAccess&) = delete;
  TAsfFileAccess& operator=(const TAsfFileAccess&) = delete;

  // Takes an already open stream in place of Open (same results and log line
  // for a file already held).
  int OpenStream(std::unique_ptr<TStream> stream);
  // The Data Object that ReadPacketCount found: its place, its size field and
  // the place of its Total Data Packets.
  struct DataObject {
    uint64_t at = 0;
    uint64_t size = 0;
    uint64_t totalPacketsAt = 0;
  };
  // From the start of the file: finds the data object through the header
  // object's size and reads its packet count into *totalPackets (and what
  // else it holds into *data, when given). A result code (18 for a header
  // object of 2 GB or more); the position is then at the first packet.
  int ReadPacketCount(uint64_t* totalPackets, DataObject* data = nullptr);
  void LogError(const char* operation, const UnicodeString& message);

 private:
  const char* prefix_;
  Word openMode_;
  bool readAhead_;
  std::unique_ptr<Byte[]> spare_;  // a released block, for reuse
  int spareSize_ = 0;
};
