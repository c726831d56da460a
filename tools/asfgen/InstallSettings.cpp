/*
 * Reads the scrambling settings from an INI file. The path comes from CORVALEN_INSTALL if it is
 * set and non-empty, else install.ini beside the running executable, found through /proc/self/exe.
 * A missing default file yields empty settings, but a file named by the variable that cannot be
 * opened throws. Only the [install] section counts, with names matched case-insensitively and the
 * first occurrence of each key kept. ParseKeyBase accepts a key base only as a decimal or
 * 0x-prefixed number that fits 32 bits.
 */
#include "InstallSettings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace asfgen {
namespace {

std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExecutableFolder() {
  char buf[4096];
  // readlink writes no terminator, so the returned length builds the string. A path that fills the
  // buffer comes back cut short.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::optional<std::uint32_t> ParseKeyBase(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // The prefix needs a digit after it. "0x" alone is not hex, so its 'x' fails the decimal check
  // and the text is rejected.
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const std::string digits = hex ? t.substr(2) : t;
  // At most 8 hex or 10 decimal digits keeps v within unsigned long long. A decimal such as
  // 4294967296 still passes here and is then rejected by the range check.
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  unsigned long long v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
  }
  if (v > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

ScrambleSettings ReadScrambleSettings() {
  ScrambleSettings result;
  std::string path;
  const char* env = std::getenv("CORVALEN_INSTALL");
  if (env && *env) {
    path = env;
  } else {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return result;
    path = folder + "/install.ini";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (env && *env) throw std::runtime_error("cannot read the installation settings file named by CORVALEN_INSTALL");
    return result;
  }
  result.file = path;
  std::string line, section;
  bool first = true;
  while (std::getline(in, line)) {
    // A UTF-8 byte-order mark is stripped from the first line only.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      const std::size_t close = t.find(']');
      // The section name is trimmed and lowercased. Without a closing bracket, the rest of the
      // line is taken as the name.
      section = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    if (section != "install") continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Lower(Trim(t.substr(0, eq)));
    const std::string value = Trim(t.substr(eq + 1));
    // The first ScrambleKeyBase line decides: if it is invalid, reading throws, and later lines
    // for the same key are ignored.
    if (name == "scramblekeybase" && !result.keyBase) {
      result.keyBase = ParseKeyBase(value);
      if (!result.keyBase) throw std::runtime_error("ScrambleKeyBase in the installation settings is not a 32-bit number");
    } else if (name == "defaultdecodepassword" && !result.decodePassword) {
      // The password is kept as trimmed text and may be empty.
      result.decodePassword = value;
    }
  }
  return result;
}

}  // namespace asfgen
