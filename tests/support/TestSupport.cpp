#include "support/TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvalen-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedCommaLocale::ScopedCommaLocale() : path_("LOCPATH", CORVALEN_LOCALE_DIR) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  old_ = old ? old : "C";
  active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  getrlimit(RLIMIT_FSIZE, &saved_);
  struct rlimit small = saved_;
  small.rlim_cur = bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  if (active_) setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

void InstallMapPage(const std::string& iconFolder) {
  namespace fs = std::filesystem;
  const fs::path page(CORVALEN_MAP_PAGE_DIR);
  if (!fs::exists(page / "googleMap.html"))
    throw std::runtime_error("the map page is not laid out (build the target mappage): " + page.string());
  const fs::path icon(iconFolder);
  fs::create_directories(icon / "map");
  fs::create_symlink(page / "googleMap.html", icon / "googleMap.html");
  for (const fs::directory_entry& entry : fs::directory_iterator(page / "map"))
    if (entry.path().filename() != "tiles.js") fs::create_symlink(entry.path(), icon / "map" / entry.path().filename());
  WriteFileBytes((icon / "map" / "tiles.js").string(), "window.MapTiles = null;\n");
}

}  // namespace testsupport
