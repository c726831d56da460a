// Helpers shared by the tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole file as bytes ("" when missing); and writing bytes to a file.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Sets an environment variable for the object's lifetime, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Switches the C library to a locale whose decimal separator is a comma
// (German), as Qt does with the user's locale, and back when it goes. active()
// is false when that locale cannot be had (the test should skip).
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  ScopedEnv path_;
  std::string old_;
  bool active_ = false;
};

// Limits the size of the files this process writes (RLIMIT_FSIZE) to bytes, so
// that a write past it fails (also for root), with SIGXFSZ ignored; both are
// restored when the object goes. active() is false when the limit was refused.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  struct sigaction oldAction_ {};
  struct rlimit saved_ {};
  bool active_ = false;
};

// Lays the map page out in an application folder's Icon folder (links into the
// build's laid-out page, target mappage), with no tile server: the page shows
// its packaged outline and asks no network.
void InstallMapPage(const std::string& iconFolder);

}  // namespace testsupport
