// Browser profiles and the private user-data folder.
#include <browser/EdgeBrowser.h>

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Internal.h"

namespace browser_detail {

namespace {

int g_pages = 0;

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool MakePrivateFolder(const String& folder) {
  std::string path = folder.Utf8();
  if (path.empty() || path[0] != '/') return false;
  // Missing parents are made private too; existing ones are left as they are.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Ours but open to others: closed.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return IsPrivateFolder(path);
}

QWebEngineProfile* ProfileFor(const String& folder) {
  static std::map<std::u16string, QWebEngineProfile*> profiles;
  std::u16string key = folder.str();
  auto found = profiles.find(key);
  if (found != profiles.end()) return found->second;

  QWebEngineProfile* profile = nullptr;
  if (MakePrivateFolder(folder)) {
    QString path = QString::fromStdString(folder.Utf8());
    // One storage name per folder; the data go to the folder itself.
    QString name = QStringLiteral("corvalen-%1").arg(profiles.size());
    profile = new QWebEngineProfile(name, QCoreApplication::instance());
    profile->setPersistentStoragePath(path);
    profile->setCachePath(path + QStringLiteral("/cache"));
  } else {
    profile = new QWebEngineProfile(QCoreApplication::instance());
  }
  profiles[key] = profile;
  return profile;
}

void CountPage() { ++g_pages; }
int PageCount() { return g_pages; }

}  // namespace browser_detail

String PrivateUserDataFolder(const String& name) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (cache && cache[0] == '/')
    base = cache;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.cache";
  else
    return String();  // no folder of the user's: nothing on disk
  return String(base + "/corvalen/") + name;
}
