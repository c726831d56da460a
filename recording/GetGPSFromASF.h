// The telemetry reader: walks a recording's ASF data packets, collects the
// media objects of stream 3 (one telemetry text line each) and parses them into
// a TAsfFileInfo.
//
// A reader is used by one thread at a time; readers share nothing, so the
// loader's worker and the main thread may each walk with their own.
#pragma once

#include <cstdint>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/System.h>

#include "recording/AsfFileAccess.h"
#include "recording/AsfFileInfo.h"

class TGetGPSFromASF : public TAsfFileAccess {
 public:
  static constexpr int32_t ObjectCapacity = 1024;

  TGetGPSFromASF();
  ~TGetGPSFromASF();

  // Walks the recording at path from its first data packet to the last one
  // (Total Data Packets of the Data Object) and appends a record to info for
  // every telemetry line. Does not clear info and does not set m_Loaded.
  // Returns 0 at the walk's end, else the first failure: 1 not opened, 2 short
  // read, 12/13/14 a packet failed the error-correction tests (logged at Debug
  // level), 16 no memory, 18 another file-access failure. The reader holds no
  // file afterwards, whatever the result. A packet whose fields or payloads
  // reach past its end is skipped from there on (logged at Debug level with
  // code 15) together with the object under way; the walk goes on. The only
  // payload of a packet ends where the packet's declared padding begins.
  // Telemetry objects are collected in m_ObjectBuffer; one that outgrows it is
  // dropped.
  int GetGpsInfo(const UnicodeString& path, TAsfFileInfo* info);
  // The same walk over a recording held in a stream (the reader takes it);
  // name stands for the path in log lines.
  int GetGpsInfo(std::unique_ptr<TStream> stream, const UnicodeString& name, TAsfFileInfo* info);

  // Parses one telemetry line (count bytes of system code page text; the line
  // ends at the first zero byte) and appends at most one record, stamped with
  // time. False when a "$GPRMC" line's status is not "A" or a conversion
  // failed (logged at Error level); true otherwise, unknown kinds included.
  static bool ParseToGpsInfo(const Byte* data, int32_t count, TAsfFileInfo* info, int32_t time);

  // When set, a walk ends after the packet that gave the first "$ID1" record
  // (for callers that need the recording's identity alone).
  bool m_FirstIdOnly = false;

  Byte m_ObjectBuffer[ObjectCapacity];
  int32_t m_ObjectCapacity;
  int32_t m_ObjectFill;

 private:
  int Walk(const UnicodeString& path, TAsfFileInfo* info);
  void Collect(const Byte* data, uint32_t length, uint32_t objectSize, uint32_t time, TAsfFileInfo* info);
};
