// One synthetic recording as the recorder writes it, and the recorder's names.
#pragma once

#include <cstdint>
#include <string>

#include "AsfFile.h"
#include "Trip.h"
#include "recording/ScrambleKey.h"

namespace asfgen {

struct RecordingSpec {
  int cameras = 4;
  int seconds = 60;
  int fps = 15;
  int width = 640;
  int height = 480;
  CalendarTime start;  // recorder's local time of the first frame
  int tripOffset = 0;  // seconds into the drive
  int eventCode = 0;   // 0 normal, 1..15 event recording
  TripSettings trip;
  bool dummy = false;  // black video, silence, no telemetry
  bool index = false;
  bool scramble = false;
  scramblekey::Key key{};
  std::string preset = "ultrafast";
  int bitrate = 1000000;  // video bits per second
  int keySeconds = 1;     // seconds between key frames
  bool solid = false;     // one solid colour per camera
  int prerollMs = 0;      // added to every presentation time and to the play duration, as other writers do
};

struct RecordingStats {
  std::uint32_t packets = 0;
  std::uint32_t frames = 0;
  std::uint32_t keyFrames = 0;
  std::uint32_t telemetryLines = 0;
};

// Checks a spec; the empty text when it can be written.
std::string CheckSpec(const RecordingSpec& spec);

// The recording's bytes. Throws std::exception with a message on failure.
Bytes BuildRecording(const RecordingSpec& spec, RecordingStats* stats = nullptr);

// Writes the recording to path through a temporary file beside it, so that a
// failure leaves no partial recording.
void WriteRecording(const RecordingSpec& spec, const std::string& path, RecordingStats* stats = nullptr);

// The recorder's file name: "REC_YYYYMMDD_hhmmss.asf", or for an event
// recording "SAV" + the event code as an upper-case hexadecimal digit, so the
// code is the fourth character: "SAV2_YYYYMMDD_hhmmss.asf".
std::string RecorderFileName(const CalendarTime& start, int eventCode);

}  // namespace asfgen
