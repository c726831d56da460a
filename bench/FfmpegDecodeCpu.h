// The reference the playback benchmarks compare against: the ffmpeg program
// decoding a file's video to nothing with two threads.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdlib>
#include <string>

// The ffmpeg program's CPU seconds per second of recording, for a file of
// `seconds` length.
inline double FfmpegCpuPerSecond(const std::string& file, double seconds) {
  rusage before, after;
  getrusage(RUSAGE_CHILDREN, &before);
  const std::string command = "ffmpeg -v error -threads 2 -i '" + file + "' -map 0:v -f null - >/dev/null 2>&1";
  (void)std::system(command.c_str());
  getrusage(RUSAGE_CHILDREN, &after);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  const double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
  return cpu / seconds;
}
