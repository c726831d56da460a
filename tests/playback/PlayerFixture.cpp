/*
 * Sets up the player tests and the helpers they share. The helpers find built tools and libraries,
 * make scrambled recordings with asfgen, and read the stamped frame number from the renderer's
 * current image. SetUp resets viewer state and builds an application folder whose filter libraries
 * are registered by running Quenmoor there; it also sets a fake mixer and opens the log module if
 * it is closed. TearDown undoes this. StartPlayer must come before Frame, because Frame uses the
 * player without checking for null.
 */
#include "PlayerFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <tools/asfgen/FrameStamp.h>
#include <vcl/Forms.h>
#include <win/Drives.h>

#include "app/MainForm.h"
#include "app/ViewerReset.h"
#include "app/ViewerWindows.h"
#include "dialogs/SDDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace playertest {

std::string Bin(const std::string& name) { return std::string(CORVALEN_BIN_DIR) + "/" + name; }
std::string Lib(const std::string& name) { return std::string(CORVALEN_LIB_DIR) + "/" + name; }

// The result is true only when the shell exits with status zero; extra is inserted unquoted, so it
// can hold several options.
bool MakeRecording(const std::string& path, int seconds, const std::string& extra) {
  return Shell(Bin("asfgen") + " --quiet --scramble --key-base 0x01020304 --password 4444 --seconds " +
               std::to_string(seconds) + " " + extra + " '" + path + "'") == 0;
}

std::string SharedRecording(const std::string& name, int seconds, const std::string& extra) {
  const std::string folder = std::filesystem::current_path().string() + "/recordings";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  // The exclusive flock on the lock file makes processes make the recording one at a time; if the
  // lock file cannot be opened, the code goes on without a lock.
  int lock = open((folder + "/.lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  bool ok = std::filesystem::exists(path);
  if (!ok) {
    const std::string part = path + ".part.asf";
    // Writing to a .part file and renaming it means the final name only ever holds a finished
    // recording.
    ok = MakeRecording(part, seconds, extra);
    if (ok) std::filesystem::rename(part, path);
  }
  // Closing the descriptor releases the flock.
  if (lock >= 0) close(lock);
  return ok ? path : std::string();
}

int FrameOnShow(IVMRWindowlessControl9* renderer) {
  BYTE* dib = nullptr;
  if (!renderer || renderer->GetCurrentImage(&dib) != S_OK || !dib) return -1;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, dib, sizeof bih);
  const int w = bih.biWidth, h = bih.biHeight;
  const long stride = static_cast<long>(w) * 4;
  // The DIB is stored bottom-up after its header, so top points at the last stored row, which is
  // the picture's top; the negative stride walks down the picture. For example, with 640×480, the
  // stride is 2560 and top is dib + 40 + 2560*479.
  const auto* top = dib + sizeof bih + stride * (h - 1);
  int frame = framestamp::ReadFrameNumberPacked(top, static_cast<int>(-stride), 4, w, h, 1);
  CoTaskMemFree(dib);
  return frame;
}

int FrameAt(int64_t t, int fps) {
  int n = 0;
  while ((static_cast<int64_t>(n + 1) * 1000 / fps) * 10000 <= t) ++n;
  return n;
}

void PlayerTest::SetUp() {
  // Nothing of an earlier test: no window, the program-wide values as at start.
  ResetViewerState();
  // A desktop on which the main window's largest layout fits.
  vcl_test::SetScreenSize(1920, 1080, Rect(0, 0, 1920, 1040));
  app = std::make_unique<AppFolder>();
  // The drive letter is read from AppPath only after the application folder exists.
  DriveLetter = DriveLetterOfPath(AppPath);
  hook = std::make_unique<vcl_test::DialogHook>();
  std::filesystem::create_directories(app->path() + "/ffdshow/Sarnette");
  ASSERT_EQ(Shell(Bin("asfgen") + " --quiet --dummy '" + app->path() + "/ffdshow/'"), 0);
  // The filter libraries in the application folder, registered by the
  // registration program as an installation does; the data decoder goes to a
  // filter folder of this test's own.
  testsupport::WriteFileBytes(app->path() + "/install.ini",
                              testsupport::ReadFileBytes(app->path() + "/install.ini") + "FilterDir=system\r\n");
  std::filesystem::copy_file(Lib("ffdshow.ax"), app->path() + "/ffdshow/ffdshow.ax");
  std::filesystem::copy_file(Lib("Sarnette_01.ax"), app->path() + "/ffdshow/Sarnette/Sarnette_01.ax");
  // The libraries are copied in before Quenmoor runs from the application folder.
  ASSERT_EQ(Shell("cd '" + app->path() + "' && " + Bin("Quenmoor")), 0);
  SetFakeMixer(FakeMixer{});
  if (MyLogModule == TMyLogModule::Closed()) MyLogModule = new TMyLogModule();
}

void PlayerTest::TearDown() {
  ResetViewerState();
  if (MyLogModule != TMyLogModule::Closed()) {
    delete MyLogModule;
    MyLogModule = TMyLogModule::Closed();
  }
  ClearFakeMixer();
  hook.reset();
  app.reset();
}

void PlayerTest::StartPlayer() {
  CreateViewerWindows({TViewerWindow::MainForm, TViewerWindow::SDDlg, TViewerWindow::PlayControl});
  player = PlayControl;
}

void PlayerTest::Settle() {
  // There is no wait when there is no player or graph; GetState blocks for up to kEventBoundMs,
  // and its result is ignored.
  if (!player || !player->FMediaControl) return;
  OAFilterState s;
  player->FMediaControl->GetState(testsupport::kEventBoundMs, &s);
}

int PlayerTest::Frame() {
  Settle();
  return FrameOnShow(player->FWindowlessControl);
}

}  // namespace playertest
