// The program-wide log: a ring of 300 lines in "<app>/Icon/Log.log".
//
// Called from the main thread and from the loader's worker thread; one lock
// guards the ring and the file. No call ever raises. Warning and error lines,
// and closing, save the whole ring to the file (when its drive is ready and the
// application folder exists), whole or not at all; debug and information lines
// wait for the next save.
#pragma once

#include <exception>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/SyncObjs.h>
#include <rtl/System.h>

class TMyLogModule {
 public:
  static constexpr int RingLines = 300;

  // Opens the log below the current AppPath.
  TMyLogModule();
  ~TMyLogModule();
  TMyLogModule(const TMyLogModule&) = delete;
  TMyLogModule& operator=(const TMyLogModule&) = delete;

  void DebugLog(const AnsiString& text);
  void InfoLog(const AnsiString& text);
  void ErrorLog(const AnsiString& text);
  // Shows an error box with the text first, then writes the line (level 2 or 3).
  void MessageLog(const AnsiString& text, int level);
  void WriteLog(const AnsiString& text, int level, bool box);

  // For tests: the ring index the next line goes to, and the ring's lines.
  int LogIndex();
  int LineCount();
  UnicodeString Line(int index);

  // A logger that was never opened: every write is dropped. It stands in until
  // the program creates its logger, so early callers need no test for null.
  static TMyLogModule* Closed();

 private:
  struct ClosedTag {};
  explicit TMyLogModule(ClosedTag);

  void OpenLog();
  void CloseLog();
  void SaveIfPossible();

  int FLogIndex = 0;
  UnicodeString FLogFile;
  std::unique_ptr<TStringList> FLogLines;
  TCriticalSection FLock;
};

// The one logger of the program.
extern TMyLogModule* MyLogModule;

// A handler's failure line, "<where> ERROR:<message>", at Error level.
void LogHandlerFailure(const char* where, const std::exception& e);
