// The recording unscrambler: makes an unscrambled copy of a recording whose
// video key frames the recorder scrambled, for the AVI export.
//
// Only the picture stream's key frames (the header's first video stream; stream
// 1 when the header names no streams, as the recorder's) are unscrambled, each
// object judged by its own first four bytes, whatever payloads and packets hold
// them (scramblekey::KeyFrameScrambled), whatever the stream's codec tag: a
// plain recording's copy is the recording, byte for byte. Each payload's bytes
// are unscrambled by their place in the object (the payload's Offset Into Media
// Object). Packets are read by the size the header gives (3200 bytes, the
// recorder's, when it gives none).
//
// The copy carries the header's numbers as the player takes them: a number
// past its bound (asftimes: a damaged field, taken as 0) is written 0 in the
// copy, so that the converter reads what the player plays: the play and send
// durations, the preroll (the copy's times count from where the player
// starts), the data packets counts and every time per frame. A copy whose
// Total Data Packets is damaged has the packets its Data Object and the file
// hold walked, as the player plays them.
//
// The key is derived once, at construction, from the installation's key base
// and the decoding password ([SYSTEM] ASF_DECODE_PASS of "<app>/Icon/view", or
// the installation's default decoding password).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/System.h>

#include "recording/AsfFileAccess.h"
#include "recording/AsfHeader.h"
#include "recording/AsfPacket.h"
#include "recording/ScrambleKey.h"

class TAsfFileEncode : public TAsfFileAccess {
 public:
  // Reads the settings; their errors (and those of the installation settings)
  // pass to the caller.
  TAsfFileEncode();
  ~TAsfFileEncode();

  // Copies source to destination (replacing it) and unscrambles the copy's
  // scrambled key-frame payloads in place. 0 done (also for Total Data Packets
  // 0); 1 the destination cannot be opened (also when the copy failed); 16, 18
  // a read, seek or close failure (a packet that cannot be read in the walk is
  // one); 2 the file ends before its Total Data Packets (or in its header): a
  // recording cut short has its whole packets unscrambled, and a part of a
  // packet after them becomes a packet of the whole payloads it holds (or is
  // cut from the copy when it holds none), so that the copy holds every whole
  // picture of the recording; 12, 13, 14 a packet failed the
  // error-correction tests (the first such; each is logged at Debug level):
  // it stays as it is and the walk goes on, so what follows is unscrambled. On
  // another failure the destination keeps what was rewritten so far and is
  // closed. A write error (EWriteError) passes to the caller, after the
  // destination was closed. Both paths are opened as the file system names
  // them.
  int CreateEncodeFile(const UnicodeString& source, const UnicodeString& destination);
  // The same unscrambling of a recording already held in a read-write stream
  // (in place of the copy), with the same results; name stands for the source in
  // log lines.
  int EncodeStream(std::unique_ptr<TStream> stream, const AnsiString& name);

  scramblekey::Key m_Key;

 private:
  // What the header of the open stream says of the pictures to unscramble,
  // and the numbers that the player takes otherwise than they are stored.
  struct Layout {
    int stream = 1;  // 0 when the header names streams but no picture stream
    int packetSize = asfpacket::kPacketSize;
    std::vector<asfheader::Header::Bounded> damaged;
  };
  Layout ReadLayout(uint64_t headerSize);
  // The part of a packet from `at` to the stream's `size` rewritten as a whole
  // packet of the whole payloads it holds (asfpacket::KeepWholePayloads);
  // false when it holds none (nothing written).
  bool KeepWholePayloadsOfPart(long long at, long long size);
  // Writes the numbers as the player takes them over the damaged fields, and
  // returns to the position it had: 0, or 18.
  int CarryNumbers(const std::vector<asfheader::Header::Bounded>& damaged);
  // XORs `length` bytes of the stream at `at`, which lie `offsetInObject` bytes
  // into their object, and returns to the position it had: 0, or 18.
  int XorAt(long long at, int length, uint64_t offsetInObject);
  // Walks the open stream; closes it on every way out.
  int WalkOpened(int opened, const UnicodeString& source);
  int Walk(const UnicodeString& source);
};
