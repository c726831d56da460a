// INI files: every call sees the file as it is; every write rewrites it at once.
#include "IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kMaxValueLength = 2047;

enum class FileEncoding { Ansi, Utf8Bom, Utf16Le };

// The file's lines, decoded, with the bytes each line had in the file: a line
// that is not changed is written back byte for byte (also bytes that do not
// decode). raw[i] is empty (nullopt) for a new or changed line.
struct IniText {
  FileEncoding encoding = FileEncoding::Ansi;
  bool existed = false;
  std::vector<std::u16string> lines;
  std::vector<std::optional<std::string>> raw;

  void Insert(size_t at, std::u16string text) {
    lines.insert(lines.begin() + static_cast<long>(at), std::move(text));
    raw.insert(raw.begin() + static_cast<long>(at), std::nullopt);
  }
  void Append(std::u16string text) { Insert(lines.size(), std::move(text)); }
  void Erase(size_t from, size_t to) {
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    raw.erase(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to));
  }
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::u16string name;   // section name or key, trimmed
  std::u16string value;  // key value, trimmed
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string TrimBlanks(const std::u16string& s, size_t b = 0, size_t e = std::u16string::npos) {
  if (e == std::u16string::npos || e > s.size()) e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

Line Classify(const std::u16string& raw) {
  Line l;
  std::u16string t = TrimBlanks(raw);
  if (t.empty()) {
    l.kind = LineKind::Blank;
  } else if (t[0] == u';' || t[0] == u'#') {
    l.kind = LineKind::Comment;
  } else if (t[0] == u'[') {
    l.kind = LineKind::Section;
    size_t close = t.rfind(u']');
    l.name = TrimBlanks(t, 1, close == std::u16string::npos || close == 0 ? t.size() : close);
  } else {
    size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) {
      l.kind = LineKind::Other;
    } else {
      l.kind = LineKind::Key;
      l.name = TrimBlanks(t, 0, eq);
      l.value = TrimBlanks(t, eq + 1);
    }
  }
  return l;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && AnsiCompareText(UnicodeString(a), UnicodeString(b)) == 0;
}

// What tells one version of a file from another.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// Reads the whole file with the stamp of what was read. A missing file (or
// folder) gives exists = false; other failures return false with errno set.
bool ReadBytes(const std::string& path, std::string& bytes, bool& exists, FileStamp& stamp) {
  bytes.clear();
  exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = err;
    return false;
  }
  stamp = StampOf(st);
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  exists = true;
  return true;
}

// Splits a file's bytes into lines.
void Parse(const std::string& bytes, IniText& out) {
  out = IniText();
  out.existed = true;
  const auto* u = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
    out.encoding = FileEncoding::Utf16Le;
    std::u16string text = TEncoding::Unicode->GetString(u + 2, bytes.size() - 2).str();
    size_t p = 0;
    while (p < text.size()) {
      size_t start = p;
      while (p < text.size() && text[p] != u'\r' && text[p] != u'\n') ++p;
      out.lines.push_back(text.substr(start, p - start));
      out.raw.emplace_back(std::nullopt);  // UTF-16 units encode back exactly
      if (p < text.size() && text[p] == u'\r') ++p;
      if (p < text.size() && text[p] == u'\n') ++p;
    }
    return;
  }
  size_t p = 0;
  if (bytes.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    out.encoding = FileEncoding::Utf8Bom;
    p = 3;
  }
  // CR and LF bytes never occur inside a CP932 or UTF-8 character.
  while (p < bytes.size()) {
    size_t start = p;
    while (p < bytes.size() && bytes[p] != '\r' && bytes[p] != '\n') ++p;
    std::string line = bytes.substr(start, p - start);
    out.lines.push_back(out.encoding == FileEncoding::Utf8Bom ? rtl_detail::Utf8ToUtf16(line)
                                                              : rtl_detail::Cp932ToUtf16(line));
    out.raw.emplace_back(std::move(line));
    if (p < bytes.size() && bytes[p] == '\r') ++p;
    if (p < bytes.size() && bytes[p] == '\n') ++p;
  }
}

std::string EncodeLine(FileEncoding e, const std::u16string& text) {
  switch (e) {
    case FileEncoding::Utf16Le: {
      TBytes b = TEncoding::Unicode->GetBytes(UnicodeString(text));
      return std::string(b.begin(), b.end());
    }
    case FileEncoding::Utf8Bom:
      return rtl_detail::Utf16ToUtf8(text);
    case FileEncoding::Ansi:
      break;
  }
  return rtl_detail::Utf16ToCp932(text);
}

std::string Encode(const IniText& t) {
  std::string out;
  if (t.encoding == FileEncoding::Utf16Le) out = std::string("\xFF\xFE", 2);
  if (t.encoding == FileEncoding::Utf8Bom) out = "\xEF\xBB\xBF";
  const std::string lineEnd = EncodeLine(t.encoding, u"\r\n");
  for (size_t i = 0; i < t.lines.size(); ++i) {
    out += t.raw[i] ? *t.raw[i] : EncodeLine(t.encoding, t.lines[i]);
    out += lineEnd;
  }
  return out;
}

// A key line with a new value; the key keeps the bytes it had in the file.
void ReplaceValue(IniText& t, size_t i, const std::u16string& key, const std::u16string& value) {
  const std::optional<std::string>& raw = t.raw[i];
  if (raw) {
    size_t eq = raw->find('=');
    size_t b = 0, e = eq == std::string::npos ? 0 : eq;
    while (b < e && ((*raw)[b] == ' ' || (*raw)[b] == '\t')) ++b;
    while (e > b && ((*raw)[e - 1] == ' ' || (*raw)[e - 1] == '\t')) --e;
    if (eq != std::string::npos) {
      t.raw[i] = raw->substr(b, e - b) + "=" + EncodeLine(t.encoding, value);
      t.lines[i] = key + u"=" + value;
      return;
    }
  }
  t.lines[i] = key + u"=" + value;
  t.raw[i] = std::nullopt;
}

// Writes bytes to a temporary file beside path and renames it over path.
bool SaveAtomically(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Keep the link: replace the file it points to.
    char* real = realpath(path.c_str(), nullptr);
    if (real) {
      target = real;
      std::free(real);
    }
  }
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  std::string tmp = dir + "." + base + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && exists) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Another owner cannot be given: the file becomes the writer's.
    }
    fchmod(fd, st.st_mode & 07777);
  }
  if (ok && fsync(fd) != 0) ok = false;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = err;
  }
  return ok;
}

// Serialises the read-change-write of every INI file of the process.
std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

[[noreturn]] void WriteError(const UnicodeString& fileName) {
  throw EIniFileException(UnicodeString("Unable to write to ") + fileName);
}

// The index of the first header of section, or -1.
int FindSection(const std::vector<Line>& lines, const std::u16string& section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// One past the last line of the section starting at header.
size_t SectionEnd(const std::vector<Line>& lines, int header) {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
  return i;
}

std::vector<Line> ClassifyAll(const IniText& t) {
  std::vector<Line> r;
  r.reserve(t.lines.size());
  for (const auto& l : t.lines) r.push_back(Classify(l));
  return r;
}

// A file's bytes, text and classified lines, as last read.
struct ParsedIni {
  std::string bytes;
  IniText text;
  std::vector<Line> lines;
};

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

double Now() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return Seconds(t);
}

// The files read last, newest first: a file is read and split again when it
// changed, not for every value asked of it. A file changed shortly before it was
// read may change again without a new stamp (file times advance in coarse steps),
// so until its stamp is older than that, its bytes are read and compared.
class ParsedCache {
 public:
  // The entry of a file with this stamp; settled is false when the bytes must be
  // compared before the entry is used.
  std::shared_ptr<const ParsedIni> Find(const std::string& path, const FileStamp& stamp, bool& settled) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->path != path) continue;
      if (!(it->stamp == stamp)) {
        entries_.erase(it);
        return nullptr;
      }
      entries_.splice(entries_.begin(), entries_, it);
      const Entry& e = entries_.front();
      settled = e.readAt - std::max(Seconds(stamp.mtime), Seconds(stamp.ctime)) > kRecentSeconds;
      return e.parsed;
    }
    return nullptr;
  }
  void Put(const std::string& path, const FileStamp& stamp, double readAt, std::shared_ptr<const ParsedIni> parsed) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->path == path) {
        entries_.erase(it);
        break;
      }
    entries_.push_front(Entry{path, stamp, readAt, std::move(parsed)});
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  static constexpr size_t kEntries = 16;
  static constexpr double kRecentSeconds = 2.0;
  struct Entry {
    std::string path;
    FileStamp stamp;
    double readAt;
    std::shared_ptr<const ParsedIni> parsed;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
};

ParsedCache& Cache() {
  static ParsedCache cache;
  return cache;
}

// The file's text and lines: from the cache while the file is unchanged, else
// read now. A missing file is an empty text; nullptr (errno set) when the file
// cannot be read.
std::shared_ptr<const ParsedIni> LoadParsed(const std::string& path) {
  std::shared_ptr<const ParsedIni> cached;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    bool settled = false;
    cached = Cache().Find(path, StampOf(st), settled);
    if (cached && settled) return cached;
  }
  const double readAt = Now();
  auto parsed = std::make_shared<ParsedIni>();
  FileStamp stamp;
  bool exists = false;
  if (!ReadBytes(path, parsed->bytes, exists, stamp)) return nullptr;
  if (!exists) return parsed;
  if (cached && cached->bytes == parsed->bytes) {
    Cache().Put(path, stamp, readAt, cached);
    return cached;
  }
  Parse(parsed->bytes, parsed->text);
  parsed->lines = ClassifyAll(parsed->text);
  Cache().Put(path, stamp, readAt, parsed);
  return parsed;
}

// The value of the first key line named ident in the first section named section.
bool Lookup(const std::string& path, const std::u16string& section, const std::u16string& ident,
            std::u16string& value) {
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(path);
  if (!parsed) return false;
  bool inSection = false;
  for (const Line& l : parsed->lines) {
    if (l.kind == LineKind::Section) {
      if (inSection) return false;  // only the first section of that name counts
      inSection = SameName(l.name, section);
    } else if (inSection && l.kind == LineKind::Key && SameName(l.name, ident)) {
      value = l.value;
      return true;
    }
  }
  return false;
}

std::u16string Unquoted(std::u16string v) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  if (v.size() > kMaxValueLength) v.resize(kMaxValueLength);
  return v;
}

bool HasLineBreak(const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// A value read as text and parsed: def when the key is missing, empty or does
// not parse.
template <typename T>
T ReadParsed(TCustomIniFile& ini, const UnicodeString& section, const UnicodeString& ident, T def,
             bool (*parse)(const UnicodeString&, T&)) {
  UnicodeString s = ini.ReadString(section, ident, UnicodeString());
  T v;
  return !s.IsEmpty() && parse(s, v) ? v : def;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomIniFile: typed values on top of the strings

int TCustomIniFile::ReadInteger(const UnicodeString& section, const UnicodeString& ident, int def) {
  UnicodeString s = ReadString(section, ident, UnicodeString());
  if (s.Length() > 2 && s[1] == u'0' && (s[2] == u'x' || s[2] == u'X')) s = UnicodeString(u"$") + s.SubString(3, INT32_MAX);
  return StrToIntDef(s, def);
}

void TCustomIniFile::WriteInteger(const UnicodeString& section, const UnicodeString& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const UnicodeString& section, const UnicodeString& ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const UnicodeString& section, const UnicodeString& ident, bool value) {
  WriteString(section, ident, UnicodeString(value ? u"1" : u"0"));
}

double TCustomIniFile::ReadFloat(const UnicodeString& section, const UnicodeString& ident, double def) {
  return ReadParsed(*this, section, ident, def, TryStrToFloat);
}

void TCustomIniFile::WriteFloat(const UnicodeString& section, const UnicodeString& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const UnicodeString& section, const UnicodeString& ident, TDateTime def) {
  return ReadParsed(*this, section, ident, def, TryStrToDate);
}

TDateTime TCustomIniFile::ReadDateTime(const UnicodeString& section, const UnicodeString& ident, TDateTime def) {
  return ReadParsed(*this, section, ident, def, TryStrToDateTime);
}

TDateTime TCustomIniFile::ReadTime(const UnicodeString& section, const UnicodeString& ident, TDateTime def) {
  return ReadParsed(*this, section, ident, def, TryStrToTime);
}

void TCustomIniFile::WriteDate(const UnicodeString& section, const UnicodeString& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const UnicodeString& section, const UnicodeString& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteTime(const UnicodeString& section, const UnicodeString& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

int TCustomIniFile::ReadBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream* value) {
  UnicodeString text = ReadString(section, name, UnicodeString());
  if (text.IsEmpty() || !value) return 0;
  const std::u16string& t = text.str();
  const size_t count = t.size() / 2;
  std::vector<uint8_t> bytes(count, 0);
  for (size_t i = 0; i < count; ++i) {
    int hi = HexValue(t[2 * i]), lo = HexValue(t[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  if (count == 0) return 0;
  if (auto* memory = dynamic_cast<TMemoryStream*>(value)) {
    long long pos = memory->Position();
    memory->WriteBuffer(bytes.data(), static_cast<int>(count));
    memory->SetPosition(pos);
  } else {
    value->WriteBuffer(bytes.data(), static_cast<int>(count));
  }
  return static_cast<int>(count);
}

void TCustomIniFile::WriteBinaryStream(const UnicodeString& section, const UnicodeString& name, TStream* value) {
  std::vector<uint8_t> bytes;
  if (value) {
    long long pos = value->Position();
    long long n = value->Size() - pos;
    if (n > 0) {
      if (n > INT32_MAX / 2) throw EIniFileException(UnicodeString("Unable to write to ") + FileName());
      bytes.resize(static_cast<size_t>(n));
      if (auto* memory = dynamic_cast<TCustomMemoryStream*>(value)) {
        const auto* base = static_cast<const uint8_t*>(memory->Memory());
        std::copy(base + pos, base + pos + n, bytes.begin());
      } else {
        value->ReadBuffer(bytes.data(), static_cast<int>(n));
      }
    }
  }
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  WriteString(section, name, UnicodeString(std::move(hex)));
}

bool TCustomIniFile::SectionExists(const UnicodeString& section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const UnicodeString& section, const UnicodeString& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(ident) >= 0;
}

// ---------------------------------------------------------------------------
// TIniFile

UnicodeString TIniFile::ReadString(const UnicodeString& section, const UnicodeString& ident,
                                   const UnicodeString& def) {
  std::u16string value;
  if (!Lookup(FileName().Utf8(), TrimBlanks(section.str()), TrimBlanks(ident.str()), value)) return def;
  return UnicodeString(Unquoted(std::move(value)));
}

void TIniFile::WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) {
  std::u16string sec = TrimBlanks(section.str());
  std::u16string key = TrimBlanks(ident.str());
  if (HasLineBreak(sec) || HasLineBreak(key) || key.find(u'=') != std::u16string::npos ||
      (!key.empty() && (key[0] == u';' || key[0] == u'#' || key[0] == u'[')))
    WriteError(FileName());
  std::u16string val = value.str();
  size_t br = val.find_first_of(u"\r\n");
  if (br != std::u16string::npos) val.resize(br);
  val = TrimBlanks(val);

  const std::string path = FileName().Utf8();
  if (path.empty()) WriteError(FileName());
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(path);
  if (!parsed) WriteError(FileName());
  IniText t = parsed->text;
  const std::vector<Line>& lines = parsed->lines;
  int header = FindSection(lines, sec);
  if (header < 0) {
    t.Append(u"[" + sec + u"]");
    t.Append(key + u"=" + val);
  } else {
    size_t end = SectionEnd(lines, header);
    size_t insertAt = static_cast<size_t>(header) + 1;
    bool replaced = false;
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
      if (lines[i].kind == LineKind::Key || lines[i].kind == LineKind::Other) insertAt = i + 1;
      if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) {
        if (t.existed && lines[i].name + u"=" + val == t.lines[i]) return;  // already so
        ReplaceValue(t, i, lines[i].name, val);
        replaced = true;
        break;
      }
    }
    if (!replaced) t.Insert(insertAt, key + u"=" + val);
  }
  if (!SaveAtomically(path, Encode(t))) WriteError(FileName());
}

namespace {

// Clears strings and fills them from the file's text, as one update; they stay
// empty when the file cannot be read.
template <typename Fill>
void FillFromFile(const UnicodeString& fileName, TStrings* strings, Fill fill) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    if (std::shared_ptr<const ParsedIni> parsed = LoadParsed(fileName.Utf8())) fill(*parsed);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

}  // namespace

void TIniFile::ReadSection(const UnicodeString& section, TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const ParsedIni& p) {
    const std::vector<Line>& lines = p.lines;
    int header = FindSection(lines, TrimBlanks(section.str()));
    if (header < 0) return;
    size_t end = SectionEnd(lines, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
      if (lines[i].kind == LineKind::Key) strings->Add(UnicodeString(lines[i].name));
  });
}

void TIniFile::ReadSections(TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const ParsedIni& p) {
    std::vector<std::u16string> seen;
    for (const Line& l : p.lines) {
      if (l.kind != LineKind::Section) continue;
      bool dup = false;
      for (const auto& s : seen)
        if (SameName(s, l.name)) dup = true;
      if (dup) continue;
      seen.push_back(l.name);
      strings->Add(UnicodeString(l.name));
    }
  });
}

void TIniFile::ReadSectionValues(const UnicodeString& section, TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const ParsedIni& p) {
    const std::vector<Line>& lines = p.lines;
    int header = FindSection(lines, TrimBlanks(section.str()));
    if (header < 0) return;
    size_t end = SectionEnd(lines, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
      if (lines[i].kind != LineKind::Key) continue;
      // A repeated key shows the value a read gives: the first one's.
      std::u16string value = lines[i].value;
      for (size_t j = static_cast<size_t>(header) + 1; j < i; ++j)
        if (lines[j].kind == LineKind::Key && SameName(lines[j].name, lines[i].name)) {
          value = lines[j].value;
          break;
        }
      strings->Add(UnicodeString(lines[i].name + u"=" + Unquoted(value)));
    }
  });
}

void TIniFile::EraseSection(const UnicodeString& section) {
  const std::string path = FileName().Utf8();
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(path);
  if (!parsed) WriteError(FileName());
  IniText t = parsed->text;
  const std::vector<Line>& lines = parsed->lines;
  int header = FindSection(lines, TrimBlanks(section.str()));
  if (header < 0) return;
  size_t end = SectionEnd(lines, header);
  t.Erase(static_cast<size_t>(header), end);
  if (!SaveAtomically(path, Encode(t))) WriteError(FileName());
}

void TIniFile::DeleteKey(const UnicodeString& section, const UnicodeString& ident) {
  const std::string path = FileName().Utf8();
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(path);
  if (!parsed) return;
  IniText t = parsed->text;
  const std::vector<Line>& lines = parsed->lines;
  int header = FindSection(lines, TrimBlanks(section.str()));
  if (header < 0) return;
  size_t end = SectionEnd(lines, header);
  std::u16string key = TrimBlanks(ident.str());
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) {
      t.Erase(i, i + 1);
      SaveAtomically(path, Encode(t));  // as in the original, a failed delete is not reported
      return;
    }
  }
}
