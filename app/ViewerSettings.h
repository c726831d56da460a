// The viewer's settings file "<app>/Icon/view" and its stored passwords.
#pragma once

#include <rtl/IniFiles.h>
#include <rtl/System.h>

#include "app/core/ViewerIni.h"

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

// True when the stored text stands for the installation's default password.
bool IsDefaultPasswordMarker(const AnsiString& stored);

// The main window's own entries. Load: the recorder kind from `screen` (1 for a
// two-camera recorder, else 2) and the start-up password. Save: the start-up
// password and the version (nothing when "<app>/Icon" is missing). Failures are
// logged; what was read before a failure stays.
void LoadViewerIni(AnsiString& password, int& screenMode);
void SaveViewerIni(const AnsiString& password);
