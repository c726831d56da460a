// The viewer's settings file "<app>/Icon/view" and its stored passwords.
#pragma once

#include <rtl/IniFiles.h>
#include <rtl/System.h>

#include "shellcore/ViewerIni.h"

// The stored form of a password (same length) and back, with the installation's
// 20-character scrambling key. Failures are logged and give an empty text.
AnsiString ScramblePassword(const AnsiString& plain);
AnsiString UnscramblePassword(const AnsiString& stored);

// Reads a stored password ([SYSTEM] p_m or p_k): the value's bytes up to the
// first zero byte; a default-password marker gives the installation's default
// password, anything else is unscrambled; no value gives an empty text (no
// password).
AnsiString ReadStoredPassword(TCustomIniFile& ini, const UnicodeString& key);
// The stored text of a password value as it is in the file (the bytes before the
// first zero byte); empty when no password is stored.
AnsiString ReadStoredPasswordText(TCustomIniFile& ini, const UnicodeString& key);
// Writes a password in its stored form (the scrambled bytes before the first zero
// byte; an empty password gives an empty value).
void WriteStoredPassword(TCustomIniFile& ini, const UnicodeString& key, const AnsiString& plain);
// Raises when a new password cannot be stored whole: one of its bytes scrambles
// to a zero byte (which would end the stored value there) or the installation
// cannot scramble it. Such a password is refused, never stored cut short.
void CheckPasswordStorable(const AnsiString& plain);

// True when the stored text stands for the installation's default password.
bool IsDefaultPasswordMarker(const AnsiString& stored);

// A stored password as the guards take it. They fail closed: a settings file in
// the way that cannot be read (a pipe or device of that name among them), a
// text that is no settings file (empty, a line that is neither a section, a key,
// a comment nor blank, a NUL, text before the first section, a section or a
// key twice: see TIniFile::DamagedLine), a section name or [SYSTEM] key name
// holding a byte the file's encoding does not decode, a password value on the
// file's last line without its line end (the program ends every line it
// writes, so the value may have been cut), a value that is not hexadecimal
// digits, a value whose bytes hold no password, or one the installation's key
// cannot turn back into text is Unreadable, never "no password". Sections and
// keys the program does not know are ignored; an odd last digit is ignored. A
// missing file or key, or an empty value, is None.
enum class TPasswordState { None, Set, Unreadable };
struct TStoredPassword {
  TPasswordState State = TPasswordState::None;
  AnsiString Plain;       // the password; empty unless Set
  UnicodeString Problem;  // why it is Unreadable, naming the file (never a secret)
};
// Logs nothing: the caller tells the Problem where it belongs.
TStoredPassword ReadPasswordSetting(const UnicodeString& iniFileName, const UnicodeString& key);

// The start-up gate: the start-up password ([SYSTEM] p_m) the prompt expects,
// "" for none. Raises when it cannot be read, and when the administrator
// password stands cut on the last line (the running viewer's first write to
// the file would end that line and so shorten the password), with a message
// that names the settings file and what is wrong; the file is left as it is.
AnsiString ExpectedStartupPassword();

// Stands for a stored password that cannot be read: not empty, so a guarded
// action asks for the password, and no typed password is equal to it.
extern const AnsiString UnreadablePassword;
// The stored password as the guards hold it: the plain password, "" for none,
// UnreadablePassword when it cannot be read.
AnsiString GuardPassword(const TStoredPassword& stored);
// A typed password (in the system code page) against the expected one: byte for
// byte, letter case included; never equal to UnreadablePassword.
bool PasswordsEqual(const AnsiString& typed, const AnsiString& expected);
// What a prompt does when it refuses a typed password because the stored one
// (key p_m or p_k) cannot be read: an error box that names the settings file and
// what is wrong with it, and the same line in the log.
void ReportUnreadablePassword(const UnicodeString& key);

// The main window's own entries. Load: the recorder kind from `screen` (1 for a
// two-camera recorder, else 2) and the start-up password (UnreadablePassword
// when it cannot be read). Failures are logged; what was read before a failure
// stays.
void LoadViewerIni(AnsiString& password, int& screenMode);
// Saves the start-up password and the version. Raises when they cannot be
// saved, also when "<app>/Icon" is missing, so that the caller does not report
// a change that was not saved.
void SaveViewerIni(const AnsiString& password);
// Writes the version only (every start); the stored start-up password stays as
// it is. Failures are logged.
void SaveViewerVersion();
