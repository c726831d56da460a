// The kill test's writer: writes the log (a warning line saves it), the
// recorder's settings file and a diagnosis report, alternating two versions,
// until it is killed. Prints "writing" once everything was written once.
//   kill_writer <application folder> <setup.ini> <report>
#include <cstdio>

#include "KillWrite.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  AppPath = UnicodeString::FromUtf8(argv[1]);
  const UnicodeString setup = UnicodeString::FromUtf8(argv[2]), report = UnicodeString::FromUtf8(argv[3]);
  TMyLogModule log;
  for (int i = 0;; ++i) {
    log.WriteLog(AnsiString(killwrite::LogEntry(i).c_str()), 2, false);
    SaveRecorderSettings(setup, killwrite::Settings(i % 2));
    WriteDiagnosisReport(report, killwrite::Report(i % 2));
    if (i == 0) {
      std::printf("writing\n");
      std::fflush(stdout);
    }
  }
}
