// Installation settings file reader. Values are checked for form only; error texts
// name the file and key and never carry a value.
#include <win/Install.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <win/Process.h>

namespace {

// 65536 bytes; ReadAtOpenSize is given this as its limit.
constexpr long long kMostSettingsBytes = 1 << 16;

struct SettingsFile {
  std::string path;
  bool found = false;
  // found stays false, with no values, when the file cannot be opened or read.
  std::map<std::string, std::string> values;  // [INSTALL] keys, lower-case names
};

std::string Lower(std::string s) {
  // Each char goes through unsigned char, since tolower is undefined for negative values other
  // than EOF.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Blanks as the INI engine drops them (the line end's CR too).
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string SettingsPathUtf8() {
  // A set, non-empty environment variable overrides; otherwise the path is <bin
  // folder>/install.ini.
  if (const char* env = std::getenv("CORVALEN_INSTALL"); env && *env) return env;
  return GetInstallBinDir().Utf8() + "/install.ini";
}

// Lines: "[section]", "key=value", blank, or comments starting with ';' or '#'.
// Other lines are ignored. The first occurrence of a key counts.
SettingsFile ReadSettings() {
  SettingsFile f;
  f.path = SettingsPathUtf8();
  // A file only (a pipe of that name is never waited on), and no larger than
  // such a file ever is.
  std::string bytes;
  try {
    TFileStream file(UnicodeString::FromUtf8(f.path), fmOpenRead | fmShareDenyNone);
    // A false read and an open exception both return f with found false. Required turns that into
    // ERROR_FILE_NOT_FOUND, while the optional paths fall back to defaults.
    if (!file.ReadAtOpenSize(bytes, kMostSettingsBytes)) return f;
  } catch (const Exception&) {
    return f;
  }
  f.found = true;
  std::istringstream in(bytes);
  std::string line, section;
  bool first = true;
  while (std::getline(in, line)) {
    // The three-byte marker is stripped from the start of the first line only, and before Trim.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t end = line.rfind(']');
      // The name runs to the last ']': "[ Install ]" becomes "install", and an open "[install"
      // takes the rest of the line.
      section = Lower(Trim(line.substr(1, end == std::string::npos || end == 0 ? std::string::npos : end - 1)));
      continue;
    }
    size_t eq = line.find('=');
    // The line is split at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without
    // '=' and keys of other sections are skipped.
    if (eq == std::string::npos || section != "install") continue;
    std::string key = Lower(Trim(line.substr(0, eq)));
    // emplace keeps an existing key, so the first occurrence wins. An empty key is dropped; an
    // empty value is kept, but Required and OptionalPath treat it as missing.
    if (!key.empty()) f.values.emplace(key, Trim(line.substr(eq + 1)));
  }
  return f;
}

[[noreturn]] void Fail(const SettingsFile& f, const char* key, const char* what) {
  throw Exception(UnicodeString("Installation settings \"") + UnicodeString(f.path) + UnicodeString("\": ") +
                  UnicodeString(key) + UnicodeString(" ") + UnicodeString(what));
}

std::string Required(const char* key) {
  // The file is read again on each call.
  SettingsFile f = ReadSettings();
  if (!f.found)
    throw EOSError(
        UnicodeString("Installation settings file \"") + UnicodeString(f.path) + UnicodeString("\" cannot be read"),
        ERROR_FILE_NOT_FOUND);
  auto it = f.values.find(Lower(key));
  if (it == f.values.end() || it->second.empty()) Fail(f, key, "is missing in section [INSTALL]");
  return it->second;
}

bool AllOf(const std::string& s, int (*test)(int)) {
  // Bytes of 0x80 and above are refused before test runs, so only ASCII letters and digits can
  // pass whatever the locale.
  for (unsigned char c : s)
    if (c >= 0x80 || !test(c)) return false;
  return true;
}

AnsiString Digits4(const char* key) {
  std::string v = Required(key);
  // ReadSettings is called again only to name the file in the message.
  if (v.size() != 4 || !AllOf(v, [](int c) { return std::isdigit(c); })) Fail(ReadSettings(), key, "must be 4 digits");
  return AnsiString(v);
}

std::string Normal(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::optional<std::string> OptionalPath(const SettingsFile& f, const char* key) {
  if (!f.found) return std::nullopt;
  auto it = f.values.find(Lower(key));
  if (it == f.values.end() || it->second.empty()) return std::nullopt;
  std::filesystem::path p(it->second);
  // A relative value is joined to the settings file's folder: file "/etc/app/install.ini" with
  // value "data" gives "/etc/app/data".
  if (p.is_relative()) p = std::filesystem::path(f.path).parent_path() / p;
  return Normal(p);
}

std::string DataDirUtf8(const SettingsFile& f) {
  if (auto p = OptionalPath(f, "DataDir")) return *p;
  // The ".." is collapsed lexically by Normal, without resolving links.
  return Normal(std::filesystem::path(GetInstallBinDir().Utf8()) / ".." / "var" / "corvalen");
}

}  // namespace

UnicodeString InstallSettingsPath() { return UnicodeString(SettingsPathUtf8()); }

AnsiString InstallPasswordScrambleKey() {
  std::string v = Required("PasswordScrambleKey");
  if (v.size() != 20 || !AllOf(v, [](int c) { return std::isalnum(c); }))
    Fail(ReadSettings(), "PasswordScrambleKey", "must be 20 ASCII letters and digits");
  return AnsiString(v);
}

AnsiString InstallDefaultPassword() { return Digits4("DefaultPassword"); }

AnsiString InstallDefaultDecodePassword() { return Digits4("DefaultDecodePassword"); }

uint32_t InstallScrambleKeyBase() {
  std::optional<uint32_t> n = ParseScrambleKeyBase(Required("ScrambleKeyBase"));
  if (!n) Fail(ReadSettings(), "ScrambleKeyBase", "must be a 32-bit number (decimal or 0x hexadecimal)");
  return *n;
}

std::optional<uint32_t> ParseScrambleKeyBase(std::string_view text) {
  // The prefix counts only with at least one digit after it, so "0x" alone is read as decimal and
  // fails at 'x'. "0x1F" gives 31.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string_view digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return std::nullopt;
    n = n * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // The check runs after each digit, so n stays below 16 * 2^32 and cannot overflow uint64_t.
    // "4294967296" fails at its last digit.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

UnicodeString InstallDataDir() { return UnicodeString(DataDirUtf8(ReadSettings())); }

UnicodeString InstallFilterDir() {
  SettingsFile f = ReadSettings();
  if (auto p = OptionalPath(f, "FilterDir")) return UnicodeString(*p);
  // DataDir and FilterDir come from the same single read of the file.
  return UnicodeString(DataDirUtf8(f) + "/system");
}
