// Installation settings: values that belong to an installation, not to the program.
// The one reader of the installation settings file, for the programs and the
// recording synthesizer alike.
//
// They are read from the file named by CORVALEN_INSTALL, else from "install.ini"
// beside the running executable, section [INSTALL]. The file is read again on each
// call. Lines are read as the INI engine reads them: blanks around names and
// values are dropped, names are compared without regard to case, ';' and '#'
// start comments, a section header runs from '[' to its last ']' (or to the end
// of a header left open), and the first occurrence of a key counts. A missing file raises EOSError
// (ERROR_FILE_NOT_FOUND); a missing or malformed value raises Exception; both texts name the file and the key, never a
// value. The secret values are never logged or shown: keep them out of log lines,
// messages and debug output.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <rtl/System.h>

// The settings file in use (CORVALEN_INSTALL, else <bin folder>/install.ini).
UnicodeString InstallSettingsPath();

// PasswordScrambleKey: 20 ASCII letters and digits (scrambles stored passwords).
AnsiString InstallPasswordScrambleKey();
// DefaultPassword: 4 digits (start-up and administrator password by default).
AnsiString InstallDefaultPassword();
// DefaultDecodePassword: 4 digits (decoding password of scrambled recordings).
AnsiString InstallDefaultDecodePassword();
// ScrambleKeyBase: 32-bit, decimal or "0x" hexadecimal (key base of the
// recordings' scrambling; the data-decoder library is initialised with it).
uint32_t InstallScrambleKeyBase();
// A key base as the settings file and the synthesizer's options write it:
// decimal or "0x"/"0X" hexadecimal digits (leading zeros allowed) of a value up
// to 0xFFFFFFFF; nothing else (no sign, no blanks, no empty digits).
std::optional<uint32_t> ParseScrambleKeyBase(std::string_view text);

// DataDir (holds the machine registry hive); default <bin folder>/../var/corvalen.
// A relative value is taken from the settings file's folder. Without a settings
// file the default applies. No trailing "/".
UnicodeString InstallDataDir();
// FilterDir (the program's "system folder"); default <DataDir>/system.
UnicodeString InstallFilterDir();
