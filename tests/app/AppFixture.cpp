/*
 * Builds a temporary application folder for the shell's code to run against. The constructor makes
 * its Icon and registry subfolders and points the drive-table, registry and installation-file
 * environment variables at it. It writes an installation file with the test scramble key and
 * default password, and sets the shell globals to their start values. The destructor resets those
 * globals, and the ScopedEnv members put the environment back as they go.
 */
#include "AppFixture.h"

#include <filesystem>

#include "shellcore/Globals.h"

AppFolder::AppFolder() {
  std::filesystem::create_directories(dir_.path() + "/Icon");
  std::filesystem::create_directories(dir_.path() + "/registry");
  // C is the root and E is the temporary folder, so the application folder sits on its own drive.
  drives_ = std::make_unique<testsupport::ScopedEnv>("CORVALEN_DRIVES", "C=/;E=" + dir_.path());
  registry_ = std::make_unique<testsupport::ScopedEnv>("CORVALEN_REGISTRY_DIR", dir_.path() + "/registry");
  testsupport::WriteFileBytes(dir_.path() + "/install.ini",
                              std::string("[INSTALL]\r\nPasswordScrambleKey=") + TestScrambleKey +
                                  "\r\nDefaultPassword=" + TestDefaultPassword +
                                  "\r\nDefaultDecodePassword=4444\r\nScrambleKeyBase=0x01020304\r\n");
  install_ = std::make_unique<testsupport::ScopedEnv>("CORVALEN_INSTALL", dir_.path() + "/install.ini");
  AppPath = UnicodeString(dir_.path());
  StartupUnlocked = false;
  LayoutIndex = -1;
}

void AppFolder::PutCardOnRemovableDrive(const std::string& card, const std::string& driveC) {
  // The table before this folder's first comes back when the folder goes.
  drives_.reset();
  drives_ = std::make_unique<testsupport::ScopedEnv>("CORVALEN_DRIVES",
                                                     "C=" + driveC + ";E=" + dir_.path() + ";F=" + card + ":removable");
}

AppFolder::~AppFolder() {
  AppPath = UnicodeString();
  StartupUnlocked = false;
  LayoutIndex = -1;
}
