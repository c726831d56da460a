#include "shellcore/SystemUtils.h"

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>
#include <win/Drives.h>
#include <win/Registry.h>
#include <win/Windows.h>

#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

const char16_t* const ViewerProgramName = u"Corvalener II";

namespace {

const char16_t* const RestartKey = u"\\Software\\Corvalen";
const char16_t* const RestartValue = u"restart_cnt";

// Drive 1 is A:, 3 is C:, 26 is Z:; 0 is the current folder's drive.
Byte DriveNumber(char letter) {
  char c = letter;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return static_cast<Byte>(static_cast<unsigned char>(c) - 64);
}

}  // namespace

bool IsDriveReady(char letter) {
  // The error mode is per thread here, so the loader's and the main thread's
  // tests cannot undo each other's setting.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  long long size = -1;
  try {
    size = DiskSize(DriveNumber(letter));
  } catch (...) {
    size = -1;
  }
  SetErrorMode(previous);
  return size != -1;
}

bool IsPathDriveReady(const UnicodeString& path) {
  if (path.IsEmpty()) return false;
  char16_t first = path[1];
  bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
  if (letter && path.Length() >= 2 && path[2] == u':') return IsDriveReady(static_cast<char>(first));
  if (first != u'/') return false;
  char drive = DriveLetterOfPath(path);
  return drive != 0 && IsDriveReady(drive);
}

void SetAppPathFromCurrentDir() {
  AppPath = GetCurrentDir();
  char letter = DriveLetterOfPath(AppPath);
  DriveLetter = letter ? letter : '@';
}

bool IsIconFolderWritable() {
  try {
    UnicodeString probe = AppPath + apppaths::WriteProbeFile;
    if (FileExists(probe)) return DeleteFile(probe);
    { TFileStream file(probe, fmCreate); }
    DeleteFile(probe);
    return true;
  } catch (...) {
    return false;
  }
}

int GetRestartCount() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(RestartKey, true)) return 0;
  UnicodeString text = reg.GetDataAsString(RestartValue);
  if (text.IsEmpty() || text == UnicodeString(u"0")) return 0;
  return StrToInt(text);
}

int SetRestartCount(int n) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (reg.OpenKey(RestartKey, true)) reg.WriteInteger(RestartValue, n);
  return n;
}

void ResetRestartCount() { SetRestartCount(0); }

bool RestartViewer() {
  int n = GetRestartCount();
  if (n > 2) {
    SetRestartCount(0);
    return false;
  }
  SetRestartCount(n + 1);
  MyLogModule->ErrorLog(AnsiString("Corvalener Restarting... ...  restart_cnt:") + AnsiString(IntToStr(n + 1)));

  // The new viewer does not read its parameter; the application folder is passed
  // as it always was, cut to what a 128-byte buffer held.
  AnsiString folder(AppPath);
  if (folder.Length() > 127) folder = folder.SubString(1, 127);
  UnicodeString program = GetInstallBinDir() + u"/" + ViewerProgramName;
  HINSTANCE started = ShellExecute(nullptr, nullptr, program.c_str(), UnicodeString(folder).c_str(), nullptr, SW_SHOW);
  if (reinterpret_cast<intptr_t>(started) <= 32) {
    // The old code ended the viewer even when nothing was started.
    MyLogModule->ErrorLog(AnsiString("RestartViewer ERROR:") + AnsiString(SysErrorMessage(GetLastError())));
    return false;
  }
  PostQuitMessage(0);
  return true;
}

int CompareDateTimeMs(const TDateTime& a, const TDateTime& b) {
  Word y1, m1, d1, h1, n1, s1, z1, y2, m2, d2, h2, n2, s2, z2;
  DecodeDateTime(a, y1, m1, d1, h1, n1, s1, z1);
  DecodeDateTime(b, y2, m2, d2, h2, n2, s2, z2);
  if (y1 == y2 && m1 == m2 && d1 == d2 && h1 == h2 && n1 == n2 && s1 == s2 && z1 == z2) return 0;
  return a.Val > b.Val ? 1 : -1;
}

TDateTime MsecToTime(uint32_t ms) {
  Word hours = static_cast<Word>(ms / 3600000);
  Word minutes = static_cast<Word>((ms % 3600000) / 60000);
  Word seconds = static_cast<Word>((ms % 60000) / 1000);
  Word msec = static_cast<Word>(ms % 1000);
  return EncodeTime(hours, minutes, seconds, msec);
}

double StrToDouble(const AnsiString& text) {
  if (text.IsEmpty() || text == AnsiString("0")) return 0.0;
  double value = 0.0;
  return TryStrToFloat(UnicodeString(text), value) ? value : 0.0;
}

int64_t GetFileSizeByName(const UnicodeString& path) {
  // The exact path, never a search pattern, and the whole 64-bit size.
  if (!FileExists(path)) return 0;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    return file.Size();
  } catch (...) {
    return 0;
  }
}
