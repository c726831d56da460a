// An application folder in a temporary folder, with its own drive table,
// registry and installation settings, and the globals pointing at it.
#pragma once

#include <memory>
#include <string>

#include "support/TestSupport.h"

class AppFolder {
 public:
  AppFolder();
  ~AppFolder();

  const std::string& path() const { return dir_.path(); }
  std::string icon(const std::string& name) const { return dir_.path() + "/Icon/" + name; }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScopedEnv> drives_, registry_, install_;
};

// Values of the test installation file.
inline constexpr const char* TestScrambleKey = "Ab3De6Gh9Jk2Mn5Pq8St";
inline constexpr const char* TestDefaultPassword = "9753";

// Bytes as the settings file stores them: two hexadecimal digits per byte.
inline std::string HexText(const std::string& bytes, bool lower = false) {
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
