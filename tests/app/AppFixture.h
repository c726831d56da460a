// An application folder in a temporary folder, with its own drive table,
// registry and installation settings, the globals pointing at it, and the
// shell's other program-wide values as the program starts with them (locked
// until a password is known, no screen layout yet); the values are put back so
// when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

class AppFolder {
 public:
  AppFolder();
  ~AppFolder();

  const std::string& path() const { return dir_.path(); }
  std::string icon(const std::string& name) const { return dir_.path() + "/Icon/" + name; }

  // A card on a removable drive: the drive table becomes C (driveC, the root
  // unless given), E the application's fixed drive and F the card folder,
  // removable, while the folder lives (or until the next call).
  void PutCardOnRemovableDrive(const std::string& card, const std::string& driveC = "/");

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

// Settings files "<app>/Icon/view" that are no settings text (cut inside a line,
// emptied, doubled, bytes that do not decode in a name), each around a stored
// password: the guards must read neither password from them, nor "no password".
struct DamagedViewerIni {
  const char* name;
  std::string bytes;
};

// value: the stored form of a password (hexadecimal digits), put where a damaged
// file would otherwise yield it or yield nothing.
inline std::vector<DamagedViewerIni> DamagedViewerInis(const std::string& value) {
  const std::string keys = "p_m=" + value + "\r\np_k=" + value + "\r\n";
  return {
      {"zero-length file", ""},
      {"NUL bytes", std::string(64, '\0')},
      {"only a byte-order mark", "\xEF\xBB\xBF"},
      {"bytes before the header", "\x01\x02[SYSTEM]\r\n" + keys},
      {"cut header", "[SYST"},
      {"NUL inside the header", std::string("[SYS\0TEM]\r\n", 11) + keys},
      {"password in a second section", "[SYSTEM]\r\nscreen=4\r\n[VIEWER_VER]\r\nversion=Q4LM07\r\n[SYSTEM]\r\n" + keys},
      {"empty value before the real one", "[SYSTEM]\r\np_m=\r\np_k=\r\n" + keys},
      {"a line that is no key", "[SYSTEM]\r\np_m\r\n" + keys},
      {"a damaged byte in the section name", "[SYST\xFFM]\r\n" + keys},
      {"the passwords under another section", "[SYSTEM]\r\nscreen=4\r\n[SYST\xFFM]\r\n" + keys},
      {"a damaged byte in a key name", "[SYSTEM]\r\n" + keys + "OPENPAT\xFF=/card\r\n"},
  };
}
