// The driving diagnosis's reader of a recording's summary lines: the identity
// line at a fixed offset and the trip ("$MAXSP") and event ("$EVENT") lines in
// the last 4, 8 or 12 KB, read from the file's bytes as stored (no packet walk,
// no unscrambling).
//
//   TAsfFileInfo info;                       // empty, one per recording
//   if (ReadDiagnosisRecords(path, &info) == 0 && info.m_MaxspTripInfoList->Count() > 0 &&
//       info.m_EventInfoList->Count() > 0) { ... the first record of each list ... }
//
// Rules:
// - Identity: the 55 bytes at offset 1113 (fewer when the file ends sooner),
//   split as a comma text; items 1, 3, 5 and 7 give serial, vehicle number and
//   the two coefficients. The tag (item 0) is not compared.
// - Tail blocks n = 1, 2, 3: the last n x 4096 bytes (the whole file when it is
//   shorter), scanned byte by byte. A "$MAXSP" appends a trip record from the
//   30 bytes at the tag (items 1 and 3) and arms the event search for the rest
//   of the scan; an armed "$EVENT" appends an event record from the 24 bytes at
//   the tag (items 1 to 6) and ends the scan. A line is never taken past the end
//   of its block. Blocks overlap, so a trip line seen in a smaller block is
//   taken again in the larger one; callers use the first record.
// - Text: bytes up to the first zero byte, in the system code page; items end
//   at a comma or a character up to the blank. Numbers are read in the fixed
//   format ('.' decimal point), whatever the locale.
// - Result 0 when the scan ran to its end (with or without an event record),
//   1 when the file could not be opened or read, or a line lacked an item or
//   held a number that does not convert. Records appended before a failure
//   stay. Nothing is logged; the file is closed again in every case.
// - Reads: the identity bytes, then the tail back from the end, each byte of it
//   once (at most 55 + 12288 bytes: a larger block reads only what lies before
//   the smaller one). A file is opened for reading with others free to read and
//   write it; its size is the one the open found. The caller's info holds the
//   records only.
#pragma once

#include <cstdint>

#include <rtl/Classes.h>
#include <rtl/System.h>

#include "recording/AsfFileInfo.h"

namespace diagnosisrecords {
constexpr int64_t IdentityOffset = 1113;
constexpr int IdentityLength = 55;
constexpr int TripLineLength = 30;
constexpr int EventLineLength = 24;
constexpr int TailBlockUnit = 4096;
constexpr int TailBlocks = 3;
}  // namespace diagnosisrecords

// Reads the recording at path (opened for reading, others may read and write it).
int ReadDiagnosisRecords(const UnicodeString& path, TAsfFileInfo* info);
// The same over a stream positioned anywhere (file, memory).
int ReadDiagnosisRecords(TStream& stream, TAsfFileInfo* info);
