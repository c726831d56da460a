// The answers a walk over a recording's packets (the telemetry reader and the
// unscrambler) may give for a stream it was handed: 0 done, 2 short read,
// 12/13/14 a packet failed the error-correction tests, 16 no memory, 18 another
// file-access failure. Anything else is a fault for a fuzz target to report.
#pragma once

inline bool IsWalkResult(int r) {
  switch (r) {
    case 0:
    case 2:
    case 12:
    case 13:
    case 14:
    case 16:
    case 18: return true;
    default: return false;
  }
}
