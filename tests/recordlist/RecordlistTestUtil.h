// Helpers of the recording-list tests: files that hold just the two header
// fields the scan reads (creation date at 78, play duration at 94), and
// recordings from the synthesizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/AsfWalk.h"

namespace recfile {

// A FILETIME (100-ns units since 1601-01-01) of a calendar time.
inline uint64_t At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  // Days from 1601-01-01, by the civil-date count from 0000-03-01.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 584694;
  const int64_t msTotal = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + ms;
  return static_cast<uint64_t>(msTotal) * 10000;
}

// 102 bytes: zeros with the two fields in place.
inline std::string HeaderBytes(uint64_t creation, uint64_t duration) {
  std::string bytes(102, '\0');
  for (int i = 0; i < 8; ++i) {
    bytes[78 + i] = static_cast<char>(creation >> (8 * i));
    bytes[94 + i] = static_cast<char>(duration >> (8 * i));
  }
  return bytes;
}

inline void WriteHeader(const std::string& path, uint64_t creation, uint64_t duration) {
  testsupport::WriteFileBytes(path, HeaderBytes(creation, duration));
}

// A recording written by the synthesizer (asfgen ARGS --quiet PATH); its path.
inline std::string Synthesize(const std::string& path, std::vector<std::string> args) {
  args.push_back("--quiet");
  args.push_back(path);
  std::string out;
  EXPECT_EQ(asftest::RunAsfgen(args, &out), 0) << out;
  return path;
}

}  // namespace recfile
