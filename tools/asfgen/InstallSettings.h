// The two installation settings the synthesizer needs for scrambling, read from
// the [INSTALL] section of the installation settings file: the file named by
// CORVALEN_INSTALL, else install.ini beside the executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace asfgen {

struct ScrambleSettings {
  std::optional<std::uint32_t> keyBase;       // ScrambleKeyBase
  std::optional<std::string> decodePassword;  // DefaultDecodePassword
  std::string file;                           // the file read ("" when none was found)
};

// Values missing from the file stay empty. Throws std::runtime_error when the
// file named by CORVALEN_INSTALL cannot be read.
ScrambleSettings ReadScrambleSettings();

// "0x5A3C9E71" or a decimal number up to 4294967295.
std::optional<std::uint32_t> ParseKeyBase(const std::string& text);

}  // namespace asfgen
