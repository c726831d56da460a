// Paths on a recorder's card: names found whatever their case, links refused.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace rtl_detail {
char16_t FoldUpper(char16_t c);
}

namespace {

// The names of a path, without empty ones and ".".
std::vector<std::u16string> Names(const std::u16string& path) {
  std::vector<std::u16string> names;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(u'/', i);
    if (j == std::u16string::npos) j = path.size();
    std::u16string name = path.substr(i, j - i);
    if (!name.empty() && name != u".") names.push_back(std::move(name));
    i = j + 1;
  }
  return names;
}

bool SameFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (rtl_detail::FoldUpper(a[i]) != rtl_detail::FoldUpper(b[i])) return false;
  return true;
}

// The entry of folder whose name equals name whatever its case (the lowest in
// byte order when several do), "" when there is none.
std::string CaseVariant(const std::string& folder, const std::u16string& name) {
  std::string found;
  DIR* d = opendir(folder.empty() ? "/" : folder.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (SameFolded(UnicodeString::FromUtf8(entry).str(), name) && (found.empty() || entry < found)) found = entry;
  }
  closedir(d);
  return found;
}

UnicodeString Failed(DWORD code) {
  SetLastOSError(code);
  return UnicodeString();
}

}  // namespace

UnicodeString CardPath(const UnicodeString& root, const UnicodeString& path) {
  if (root.IsEmpty()) return Failed(ERROR_BAD_PATHNAME);
  const std::vector<std::u16string> rootNames = Names(root.str());
  std::vector<std::u16string> names = Names(path.str());
  if (!path.IsEmpty() && path[1] == u'/') {
    // Absolute: it must lie below root.
    if (root[1] != u'/' || names.size() < rootNames.size()) return Failed(ERROR_BAD_PATHNAME);
    for (size_t i = 0; i < rootNames.size(); ++i)
      if (names[i] != rootNames[i]) return Failed(ERROR_BAD_PATHNAME);
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(rootNames.size()));
  }
  std::string at = ExcludeTrailingPathDelimiter(root).Utf8();
  if (at == "/") at.clear();
  bool onCard = true;  // `at` is a folder found on the card
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == u"..") return Failed(ERROR_BAD_PATHNAME);
    std::string name = UnicodeString(names[i]).Utf8();
    if (onCard) {
      struct stat st;
      bool found = lstat((at + "/" + name).c_str(), &st) == 0;
      if (!found && errno == ENOENT) {
        const std::string variant = CaseVariant(at, names[i]);
        if (!variant.empty()) {
          name = variant;
          found = lstat((at + "/" + name).c_str(), &st) == 0;
        }
      }
      if (found && S_ISLNK(st.st_mode)) return Failed(ERROR_CANT_RESOLVE_FILENAME);
      onCard = found && S_ISDIR(st.st_mode);
    }
    at += "/" + name;
  }
  if (at.empty()) at.push_back('/');
  return UnicodeString::FromUtf8(at);
}
