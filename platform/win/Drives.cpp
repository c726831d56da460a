// The drive table: from CORVALEN_DRIVES, else from /proc/self/mountinfo.
#include <win/Drives.h>

#include <rtl/SysUtils.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "Internal.h"

using namespace win_detail;

namespace {

// letter is upper case; root is "/" or a folder without a trailing "/", as StripSlash leaves it.
struct Drive {
  char letter;
  std::string root;
  bool removable;
};

// A lone "/" is kept: "/mnt/card//" gives "/mnt/card" and "/" stays "/".
std::string StripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The folder itself or a path below it at a "/" boundary: "/media/x" is under "/media", "/mediax"
// is not.
bool Under(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// "C=/;E=/tmp/card:removable": letter, root, and an optional ":removable" or ":fixed".
std::vector<Drive> FromEnvironment(const std::string& spec) {
  std::vector<Drive> out;
  std::set<char> used;
  std::stringstream ss(spec);
  std::string item;
  while (std::getline(ss, item, ';')) {
    size_t eq = item.find('=');
    // The "=" must be the second character, so items with a longer name or no "=" are skipped.
    if (eq != 1) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    // The first item for a letter wins; later items with the same letter, and characters that are
    // no letter, are dropped.
    if (letter < 'A' || letter > 'Z' || used.count(letter)) continue;
    std::string root = item.substr(2);
    bool removable = false;
    for (const char* suffix : {":removable", ":fixed"}) {
      std::string s = suffix;
      // A bare ":removable" with nothing before it is not cut off; the root left is then relative
      // and rejected below.
      if (root.size() > s.size() && root.compare(root.size() - s.size(), s.size(), s) == 0) {
        removable = s == ":removable";
        root.erase(root.size() - s.size());
        break;
      }
    }
    if (!IsAbsolutePath(root)) continue;
    used.insert(letter);
    out.push_back({letter, StripSlash(root), removable});
  }
  return out;
}

// Mount points in mountinfo escape blanks and backslashes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Reads the three characters after a backslash as one octal byte and skips them; a backslash
    // near the end is copied as it is.
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsPseudo(const std::string& type) {
  // File systems of these types never become drives, wherever they are mounted.
  static const std::set<std::string> pseudo = {
      "proc",      "sysfs",    "devtmpfs",    "devpts",          "securityfs", "cgroup",   "cgroup2",
      "pstore",    "bpf",      "debugfs",     "tracefs",         "configfs",   "fusectl",  "mqueue",
      "hugetlbfs", "autofs",   "binfmt_misc", "rpc_pipefs",      "nsfs",       "efivarfs", "selinuxfs",
      "ramfs",     "squashfs", "overlay",     "fuse.gvfsd-fuse", "fuse.portal"};
  return pseudo.count(type) > 0;
}

bool IsMediaFolder(const std::string& mount) { return Under(mount, "/media") || Under(mount, "/run/media"); }

// Mounts in these folders are left out, except those under /run/media, which lies under /run yet
// holds removable media.
bool SystemFolder(const std::string& mount) {
  for (const char* f : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib/docker"})
    if (Under(mount, f) && !IsMediaFolder(mount)) return true;
  return false;
}

// True only when the file opens and its first number is 1.
bool ReadFlag(const std::string& path) {
  std::ifstream in(path);
  int v = 0;
  return (in >> v) && v == 1;
}

// Resolves /sys/dev/block/<maj:min> to the device's sysfs folder and reads its removable flag; a
// partition's folder has no such file, so the flag of the disk folder above it is read.
bool DeviceRemovable(const std::string& majMin) {
  char resolved[PATH_MAX];
  std::string link = "/sys/dev/block/" + majMin;
  if (!realpath(link.c_str(), resolved)) return false;
  std::string dir = resolved;
  if (access((dir + "/removable").c_str(), R_OK) == 0) return ReadFlag(dir + "/removable");
  // A partition: the disk above it says.
  size_t slash = dir.rfind('/');
  return slash != std::string::npos && ReadFlag(dir.substr(0, slash) + "/removable");
}

std::vector<Drive> FromMounts() {
  // C is always first, always "/" and never removable; the root line of mountinfo is skipped
  // below, so C is not changed by it.
  std::vector<Drive> out{{'C', "/", false}};
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  // Letters follow mountinfo order, each new mount folder taking the next one.
  char next = 'D';
  while (std::getline(in, line)) {
    // id parent maj:min root mount options [optional...] - type source superoptions
    std::istringstream ls(line);
    std::string id, parent, majMin, root, mount, options, field;
    ls >> id >> parent >> majMin >> root >> mount >> options;
    std::string type;
    // The optional fields vary in number, so the type is the word after "-"; a line without it
    // gives an empty type and is skipped.
    while (ls >> field)
      if (field == "-") {
        ls >> type;
        break;
      }
    mount = StripSlash(Unescape(mount));
    if (mount == "/" || type.empty()) continue;
    if (IsPseudo(type) || SystemFolder(mount)) continue;
    bool media = IsMediaFolder(mount);
    // tmpfs mounts count as drives only under /media, /run/media or /mnt.
    if ((type == "tmpfs" || type == "devtmpfs") && !media && !Under(mount, "/mnt")) continue;
    struct stat st;
    if (stat(mount.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // file bind mounts
    // Media folders are removable as they are; a device with major number 0 is not looked up in
    // sysfs.
    bool removable = media || (majMin.rfind("0:", 0) != 0 && DeviceRemovable(majMin));
    bool seen = false;
    for (auto& d : out)
      if (d.root == mount) {
        // A folder mounted again keeps its letter and takes the later mount's removable flag, so
        // no letter is given twice to one folder.
        d.removable = removable;  // mounted over: the newer mount answers
        seen = true;
      }
    // Past Z no letter is left and further mounts are dropped.
    if (seen || next > 'Z') continue;
    out.push_back({next++, mount, removable});
  }
  return out;
}

std::vector<Drive> Table() {
  // A set, non-empty variable replaces mountinfo entirely, so C is present only when it names C;
  // items may come in any order, hence the sort.
  if (const char* spec = std::getenv("CORVALEN_DRIVES"); spec && *spec) {
    auto t = FromEnvironment(spec);
    std::sort(t.begin(), t.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return t;
  }
  return FromMounts();
}

const Drive* Find(const std::vector<Drive>& t, char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (auto& d : t)
    if (d.letter == letter) return &d;
  return nullptr;
}

char LetterOfPath(const std::vector<Drive>& t, const std::string& path) {
  // "X:..." names drive X directly, in either case, and gives 0 when that letter is not in the
  // table.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const Drive* d = Find(t, path[0]);
    return d ? d->letter : 0;
  }
  if (!IsAbsolutePath(path)) return 0;
  const Drive* best = nullptr;
  for (auto& d : t)
    if ((d.root == "/" || Under(path, d.root)) && (!best || d.root.size() > best->root.size())) best = &d;
  return best ? best->letter : 0;
}

char CurrentDriveLetter(const std::vector<Drive>& t) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return 0;
  return LetterOfPath(t, cwd);
}

// No drive gives DRIVE_NO_ROOT_DIR; otherwise only removable or fixed are reported.
UINT TypeOf(const Drive* d) { return !d ? DRIVE_NO_ROOT_DIR : d->removable ? DRIVE_REMOVABLE : DRIVE_FIXED; }

// null chooses the drive of the current folder, as a null root does.
UINT DriveTypeUtf8(const char* root, bool null) {
  InstallDriveResolver();
  auto t = Table();
  if (null) {
    char l = CurrentDriveLetter(t);
    return TypeOf(l ? Find(t, l) : nullptr);
  }
  std::string r = root;
  if (r.size() >= 2 && r[1] == ':' && std::isalpha(static_cast<unsigned char>(r[0]))) {
    std::string rest = r.substr(2);
    // "E:" followed by anything but one separator is not a root: "E:\x" gives DRIVE_NO_ROOT_DIR.
    if (!rest.empty() && rest != "\\" && rest != "/") return DRIVE_NO_ROOT_DIR;
    return TypeOf(Find(t, r[0]));
  }
  // A folder must equal a drive's root once trailing slashes are gone; a folder below a root is no
  // root.
  r = StripSlash(r);
  for (auto& d : t)
    if (d.root == r) return TypeOf(&d);
  return DRIVE_NO_ROOT_DIR;
}

}  // namespace

std::vector<DriveInfo> GetDriveTable() {
  InstallDriveResolver();
  std::vector<DriveInfo> out;
  for (auto& d : Table()) out.push_back({d.letter, UnicodeString(d.root), d.removable});
  return out;
}

UnicodeString DriveRoot(char letter) {
  InstallDriveResolver();
  auto t = Table();
  const Drive* d = Find(t, letter);
  return d ? UnicodeString(d->root) : UnicodeString();
}

char DriveLetterOfPath(const UnicodeString& path) {
  InstallDriveResolver();
  return LetterOfPath(Table(), path.Utf8());
}

bool IsDriveRootReady(char letter) {
  InstallDriveResolver();
  auto t = Table();
  const Drive* d = Find(t, letter);
  struct statvfs st;
  return d && statvfs(d->root.c_str(), &st) == 0;
}

// Done once per process; the resolver maps drive 1..26 to A..Z and reads the table afresh on each
// call through DriveRoot.
void InstallDriveResolver() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetDriveRootResolver([](int drive) {
      if (drive < 1 || drive > 26) return UnicodeString();
      return DriveRoot(static_cast<char>('A' + drive - 1));
    });
  });
}

namespace {
// The runtime's DiskSize knows the drive letters from the start of the program.
const bool resolverInstalled = (InstallDriveResolver(), true);
}  // namespace

// The null test is made on the pointer itself, so a nullptr root asks for the current folder's
// drive.
UINT GetDriveType(const char16_t* root) { return DriveTypeUtf8(Utf16ToUtf8(root).c_str(), root == nullptr); }

UINT GetDriveType(char letter) {
  InstallDriveResolver();
  auto t = Table();
  return TypeOf(Find(t, letter));
}

DWORD GetLogicalDrives() {
  InstallDriveResolver();
  DWORD mask = 0;
  // Each letter sets the bit of its distance from A: C sets bit 2, so a table of C and D gives 12.
  for (auto& d : Table()) mask |= 1u << (d.letter - 'A');
  return mask;
}

UnicodeString CardRootOf(const UnicodeString& folder) {
  const char letter = DriveLetterOfPath(folder);
  // Only a removable drive is taken as a card; a folder on a fixed drive is its own root.
  if (letter && GetDriveType(letter) == DRIVE_REMOVABLE) return DriveRoot(letter);
  return ExcludeTrailingPathDelimiter(folder);
}

UnicodeString UserWorkFolder(const UnicodeString& pathOnC) {
  std::string home;
  // $HOME counts only when it is an absolute path; otherwise the account of the effective user is
  // looked up.
  if (const char* env = std::getenv("HOME"); env && IsAbsolutePath(env)) {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // A failed or empty lookup leaves home empty, and the function then gives "".
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        IsAbsolutePath(found->pw_dir))
      home = found->pw_dir;
  }
  home = StripSlash(home);
  // An empty or root home gives "" so that work folders never land at the root of the file system.
  if (home.empty() || home == "/") return UnicodeString();
  return UnicodeString(home) + u"/" + pathOnC;
}
