/*
 * Keeps passwords in the viewer settings file as binary values in the system section, scrambled
 * with the installation's key. Reading takes the bytes up to the first zero byte. It returns the
 * installation default for a marker text and unscrambles anything else. Writing scrambles, cuts at
 * a zero byte and stores the result. LoadViewerIni and SaveViewerIni use these for the start-up
 * password, together with the screen and version entries, and log failures instead of passing them
 * on.
 */
#include "app/ViewerSettings.h"

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>
#include <win/Install.h>

#include "app/core/Globals.h"
#include "app/core/MyLogModule.h"

namespace {

// Stored values that stand for the installation's default password. Different
// readers of the same keys once knew different ones, which locked users out; every
// reader takes each of them.
const char* const DefaultPasswordMarkers[] = {"HuvrExysJmia", "BmxqZqbdCnqh", "PassNoneNone"};

// Byte i is combined with key byte i mod key length, so the output has the input's length. For
// plain 0x41 and key byte 0x01, scrambling gives (0x01 ^ 0x41) + 0x30 = 0x70, and unscrambling
// gives (0x70 − 0x30) ^ 0x01 = 0x41. The sums wrap within a byte. An empty key throws, and both
// public wrappers catch this.
AnsiString ApplyKey(const AnsiString& in, bool scramble) {
  AnsiString key = InstallPasswordScrambleKey();
  if (key.IsEmpty()) throw Exception(UnicodeString(u"The password scrambling key is empty"));
  std::string out = in.str();
  const std::string& k = key.str();
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    auto kb = static_cast<unsigned char>(k[i % k.size()]);
    out[i] = static_cast<char>(scramble ? static_cast<unsigned char>((kb ^ b) + 0x30)
                                        : static_cast<unsigned char>((b - 0x30) ^ kb));
  }
  return AnsiString(out);
}

// The bytes before the first zero byte.
AnsiString UpToZero(const std::string& bytes) { return AnsiString(bytes.substr(0, bytes.find('\0'))); }

}  // namespace

AnsiString ScramblePassword(const AnsiString& plain) {
  try {
    return ApplyKey(plain, true);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  } catch (...) {
  }
  return AnsiString();
}

AnsiString UnscramblePassword(const AnsiString& stored) {
  try {
    return ApplyKey(stored, false);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  } catch (...) {
  }
  return AnsiString();
}

// Exact, case-sensitive comparison with each marker.
bool IsDefaultPasswordMarker(const AnsiString& stored) {
  for (const char* marker : DefaultPasswordMarkers)
    if (stored == AnsiString(marker)) return true;
  return false;
}

AnsiString ReadStoredPasswordText(TCustomIniFile& ini, const UnicodeString& key) {
  TMemoryStream stream;
  ini.ReadBinaryStream(viewerini::SectionSystem, key, stream);
  // A missing or empty value reads as no password.
  if (stream.Size() <= 0) return AnsiString();
  return UpToZero(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
}

AnsiString ReadStoredPassword(TCustomIniFile& ini, const UnicodeString& key) {
  AnsiString stored = ReadStoredPasswordText(ini, key);
  // Markers are tested before unscrambling, so a marker text never goes through ApplyKey.
  if (IsDefaultPasswordMarker(stored)) return InstallDefaultPassword();
  return UnscramblePassword(stored);
}

void WriteStoredPassword(TCustomIniFile& ini, const UnicodeString& key, const AnsiString& plain) {
  // A scrambled byte is zero where key byte XOR plain byte is 0xD0; the stored value ends there.
  AnsiString stored = UpToZero(ScramblePassword(plain).str());
  TMemoryStream stream;
  if (stored.Length() > 0) stream.Write(stored.data(), stored.Length());
  // Rewound so the ini writer takes the stream from its first byte.
  stream.SetPosition(0);
  ini.WriteBinaryStream(viewerini::SectionSystem, key, stream);
}

void LoadViewerIni(AnsiString& password, int& screenMode) {
  try {
    TIniFile ini(apppaths::ViewerIni());
    int screen = ini.ReadInteger(viewerini::SectionSystem, viewerini::KeyScreen, 4);
    // Only 2 maps to 1; any other value, including the default 4 when the entry is missing, maps
    // to 2.
    screenMode = screen == 2 ? 1 : 2;
    // Read after screenMode, so if reading the password throws, screenMode is already updated and
    // password keeps its old value.
    password = ReadStoredPassword(ini, viewerini::KeyStartupPassword);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}

void SaveViewerIni(const AnsiString& password) {
  try {
    // Returns before the file is opened, so nothing is created when the folder is absent.
    if (!DirectoryExists(apppaths::Icon())) return;
    TIniFile ini(apppaths::ViewerIni());
    WriteStoredPassword(ini, viewerini::KeyStartupPassword, password);
    ini.WriteString(viewerini::SectionVersion, viewerini::KeyVersion, ViewerVersion);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(e.Message));
  }
}
