#include "shellcore/MyLogModule.h"

#include <rtl/DateTime.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Windows.h>

#include "shellcore/Globals.h"
#include "shellcore/SystemUtils.h"

namespace {

const char* const LogLevelText[] = {
    " [Debug]  ",
    " [Info]   ",
    " [W A R N I N G]   ",
    " [E  R  R  O  R]   ",
};

}  // namespace

TMyLogModule* MyLogModule = TMyLogModule::Closed();

void LogHandlerFailure(const char* where, const std::exception& e) {
  MyLogModule->ErrorLog(AnsiString(UnicodeString(where) + u" ERROR:" + ExceptionMessage(e)));
}

TMyLogModule::TMyLogModule() { OpenLog(); }

TMyLogModule::TMyLogModule(ClosedTag) {}

TMyLogModule::~TMyLogModule() { CloseLog(); }

TMyLogModule* TMyLogModule::Closed() {
  static TMyLogModule closed{ClosedTag{}};
  return &closed;
}

void TMyLogModule::OpenLog() {
  try {
    FLogLines = std::make_unique<TStringList>();
    FLogFile = AppPath + apppaths::LogFile;
    FLogIndex = 0;
    if (!FileExists(FLogFile)) return;
    try {
      FLogLines->LoadFromFile(FLogFile);
    } catch (...) {
      FLogLines->Clear();
      return;
    }
    // A longer log (from elsewhere, or grown by hand) keeps only its last lines,
    // so that the ring and every save stay at their size.
    if (FLogLines->Count() > RingLines) {
      TStringList tail;
      for (int i = FLogLines->Count() - RingLines; i < FLogLines->Count(); ++i) tail.Add(FLogLines->Strings(i));
      FLogLines->Assign(&tail);
    }
    // Resume after the line with the latest time stamp: the first 19 characters
    // compared as text; on equal stamps the later line wins.
    UnicodeString latest;
    int latestIndex = 0;
    for (int i = 0; i < FLogLines->Count(); ++i) {
      UnicodeString line = FLogLines->Strings(i);
      if (line.Length() < 10) continue;
      UnicodeString stamp = line.SubString(1, 19);
      if (stamp >= latest) {
        latest = stamp;
        latestIndex = i;
      }
    }
    if (FLogLines->Count() > 0) FLogIndex = latestIndex > RingLines - 2 ? 0 : latestIndex + 1;
  } catch (...) {
    FLogIndex = 0;
  }
}

void TMyLogModule::CloseLog() {
  try {
    TScopedLock lock(FLock);
    if (!FLogLines) return;
    SaveIfPossible();
    FLogLines.reset();
  } catch (...) {
  }
}

void TMyLogModule::SaveIfPossible() {
  try {
    if (!IsPathDriveReady(FLogFile) || !DirectoryExists(AppPath)) return;
    // Whole or not at all: a save cut short (killed, disk full) leaves the last one.
    TMemoryStream bytes;
    FLogLines->SaveToStream(&bytes);
    WriteFileAtomically(FLogFile, bytes.Memory(), static_cast<size_t>(bytes.Size()));
  } catch (...) {
    // Given up; the ring keeps its lines for the next save.
  }
}

void TMyLogModule::DebugLog(const AnsiString& text) { WriteLog(text, 0, false); }
void TMyLogModule::InfoLog(const AnsiString& text) { WriteLog(text, 1, false); }
void TMyLogModule::ErrorLog(const AnsiString& text) { WriteLog(text, 3, false); }
void TMyLogModule::MessageLog(const AnsiString& text, int level) { WriteLog(text, level, true); }

void TMyLogModule::WriteLog(const AnsiString& text, int level, bool box) {
  try {
    // The box comes before the lock so that it never holds up other threads' lines.
    if (box) MessageBox(nullptr, UnicodeString(text), UnicodeString(u"エラー"), MB_OK | MB_ICONERROR);
    if (level < 0 || level > 3) return;
    TScopedLock lock(FLock);
    if (!FLogLines) return;
    try {
      if (FLogIndex > RingLines - 1) FLogIndex = 0;
      if (FLogIndex >= FLogLines->Count()) FLogLines->Add(UnicodeString());
      AnsiString line = AnsiString(FormatDateTime(u"yyyy/mm/dd hh:nn:ss", Now())) + LogLevelText[level] + text;
      FLogLines->SetStrings(FLogIndex, UnicodeString(line));
      ++FLogIndex;
      if (level > 1) SaveIfPossible();
    } catch (...) {
      SaveIfPossible();
    }
  } catch (...) {
  }
}

int TMyLogModule::LogIndex() {
  TScopedLock lock(FLock);
  return FLogIndex;
}

int TMyLogModule::LineCount() {
  TScopedLock lock(FLock);
  return FLogLines ? FLogLines->Count() : 0;
}

UnicodeString TMyLogModule::Line(int index) {
  TScopedLock lock(FLock);
  if (!FLogLines || index < 0 || index >= FLogLines->Count()) return UnicodeString();
  return FLogLines->Strings(index);
}
