// The viewer's program entry: one viewer at a time, the application folder and
// its write probe, the start-up password, the windows in their order, the
// message loop.
#include "app/WinMain.h"

#include <cstdlib>
#include <string>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <win/Handles.h>
#include <win/Install.h>

#include "app/MainForm.h"
#include "app/PassWordInput.h"
#include "app/ViewerWindows.h"
#include "playback/RegistrationProgram.h"
#include "recordlist/FileOps.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerSettings.h"

namespace {

const char16_t* const MutexName = u"MUX_Tarnwick";
const char16_t* const ApplicationTitle = u"Tarnwick";
const char16_t* const AlreadyRunningText = u"ビューワは既に起動しています。";
const char16_t* const NotWritableText = u"ドライブ（%c：内）の書き込みに失敗しました。";
const char* const StartBanner = "================================== Application [Corvalener] START!  (App Path:";
const char* const StartBannerEnd = ")========================";
const char16_t* const ErrorCaption = u"Error";

// A second viewer tries this often, pausing after each attempt that still finds
// the first one running, before it refuses.
constexpr int MutexAttempts = 80;
constexpr DWORD MutexPauseMs = 100;

// The pause can be shortened for tests (CORVALEN_MUTEX_RETRY_MS).
DWORD MutexPause() {
  const char* env = std::getenv("CORVALEN_MUTEX_RETRY_MS");
  if (!env || !*env) return MutexPauseMs;
  char* end = nullptr;
  long value = std::strtol(env, &end, 10);
  if (*end != '\0' || value < 0 || value > 10000) return MutexPauseMs;
  return static_cast<DWORD>(value);
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HANDLE mutex = nullptr;
  try {
    // 1. One viewer at a time.
    mutex = CreateMutex(nullptr, FALSE, MutexName);
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
      DWORD pause = MutexPause();
      bool held = false;
      for (int attempt = 0; attempt < MutexAttempts; ++attempt) {
        CloseHandle(mutex);
        mutex = CreateMutex(nullptr, FALSE, MutexName);
        if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
          Sleep(pause);
          held = true;
        } else {
          held = false;
        }
      }
      if (held) {
        MessageBox(nullptr, UnicodeString(AlreadyRunningText), UnicodeString(ErrorCaption), MB_ICONERROR);
        CloseHandle(mutex);
        return 0;
      }
    }

    // 3, 4. Locked until the password is known; the folder and drive. 5. The
    // application's Icon folder must be writable. Neither needs the
    // application, so the folder is probed before it is made and the
    // registration program starts beside that too; the box comes after it.
    StartupUnlocked = false;
    SetAppPathFromCurrentDir();
    const bool writable = IsIconFolderWritable();
    // The registration program runs beside the rest of the start-up; the
    // player waits for it before it looks for any filter.
    if (writable) LaunchRegistrationProgramEarly();

    // 2. The application and its title.
    Application->Initialize();
    Application->Title = UnicodeString(ApplicationTitle) + ViewerVersion;

    if (!writable) {
      UnicodeString text(NotWritableText);
      int at = text.Pos(u"%c");
      text = text.SubString(1, at - 1) + UnicodeString(char16_t(static_cast<unsigned char>(DriveLetter))) +
             text.SubString(at + 2, text.Length());
      MessageBox(Application->Handle, text, UnicodeString(ErrorCaption), MB_ICONWARNING);
      Application->Terminate();
    } else {
      // 6. The start-up password expected by the prompt. One that cannot be
      // read stops the start (the file stays as it is) instead of leaving the
      // viewer open without its password.
      AnsiString expected = ExpectedStartupPassword();

      // 7. The log, before any window.
      MyLogModule = new TMyLogModule();
      MyLogModule->DebugLog(AnsiString(StartBanner) + AnsiString(AppPath) + AnsiString(StartBannerEnd));
      // What a killed viewer's AVI export left in the temporary folder.
      fileops::RemoveStaleConverterFolders();

      // 8. With a password the prompt is the first window (the application's
      // main window) and the main window waits hidden behind it.
      const bool promptFirst = !expected.IsEmpty();
      if (!promptFirst) StartupUnlocked = true;
      CreateViewerWindows(StartWindows, promptFirst);
      if (promptFirst) {
        PassWordInput->Show();
        MainForm->Hide();
      }
      PassWordInput->FPassword = expected;

      // 9. The other windows, each once, in their order.
      CreateViewerWindows(AllViewerWindowsBut(StartWindows));

      // 10. The message loop.
      Application->Run();
    }
  } catch (...) {
    Application->HandleException(nullptr);
  }

  // 11. Release: the registration program when the player did not take it
  // (the start ended before), the windows, then the log, then the mutex.
  WaitForEarlyRegistrationProgram();
  try {
    Application->DestroyComponents();
  } catch (...) {
  }
  ForgetViewerWindows();
  if (MyLogModule != TMyLogModule::Closed()) {
    TMyLogModule* log = MyLogModule;
    MyLogModule = TMyLogModule::Closed();
    delete log;
  }
  if (mutex) CloseHandle(mutex);
  return 0;
}
