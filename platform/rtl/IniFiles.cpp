// INI files: every call sees the file as it is; every write rewrites it at once.
// The text itself is read and changed in memory by IniDocument.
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
#include <string>
#include <vector>

#include "IniDocument.h"
#include "RegularFile.h"

namespace {

using rtl_ini::IniDocument;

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
// folder) gives exists = false; other failures return false with errno set,
// among them a folder, pipe, device or socket of that name and a file larger
// than an INI file is taken to be (EFBIG).
bool ReadBytes(const std::string& path, std::string& bytes, bool& exists, FileStamp& stamp) {
  bytes.clear();
  exists = false;
  struct stat st;
  int fd = rtl_detail::OpenRegular(path.c_str(), O_RDONLY, 0, st);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  if (st.st_size > kMostIniBytes) {
    ::close(fd);
    errno = EFBIG;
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
    if (bytes.size() > static_cast<size_t>(kMostIniBytes)) {
      // It grew while it was read.
      ::close(fd);
      errno = EFBIG;
      return false;
    }
  }
  ::close(fd);
  exists = true;
  return true;
}

// Writes the file whole or not at all; a link at path keeps naming the file
// whose text is replaced.
bool SaveAtomically(const std::string& path, const std::string& bytes) {
  return WriteFileAtomically(UnicodeString::FromUtf8(path), bytes.data(), bytes.size());
}

// Serialises the read-change-write of every INI file of the process.
std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

[[noreturn]] void WriteError(const UnicodeString& fileName) {
  throw EIniFileException(fileName + u" に書き込めません");
}

// A file's bytes and text, as last read.
struct ParsedIni {
  std::string bytes;
  IniDocument doc;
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
  parsed->doc = IniDocument(parsed->bytes);
  Cache().Put(path, stamp, readAt, parsed);
  return parsed;
}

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
  if (s.Length() > 2 && s[1] == u'0' && (s[2] == u'x' || s[2] == u'X'))
    s = UnicodeString(u"$") + s.SubString(3, INT32_MAX);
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
      if (n > INT32_MAX / 2) WriteError(FileName());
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

UnicodeString TIniFile::ReadString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& def) {
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(FileName().Utf8());
  std::u16string value;
  if (!parsed || !parsed->doc.ReadString(section.str(), ident.str(), value)) return def;
  return UnicodeString(std::move(value));
}

namespace {

// Changes the file's text and writes it back at once, under the process's write
// lock. An unreadable file, a refused change or a failed write raise the write
// error; with strict false an unreadable file or a failed write pass quietly.
template <typename ChangeText>
void ChangeFile(const UnicodeString& fileName, bool strict, ChangeText change) {
  const std::string path = fileName.Utf8();
  if (path.empty()) WriteError(fileName);
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(path);
  if (!parsed) {
    if (strict) WriteError(fileName);
    return;
  }
  IniDocument doc = parsed->doc;
  switch (change(doc)) {
    case IniDocument::Change::None: return;
    case IniDocument::Change::Refused: WriteError(fileName);
    case IniDocument::Change::Changed: break;
  }
  if (!SaveAtomically(path, doc.Encode()) && strict) WriteError(fileName);
}

// Clears strings and fills them with the lines a read of the file's text gives,
// as one update; they stay empty when the file cannot be read.
template <typename Read>
void FillFromFile(const UnicodeString& fileName, TStrings* strings, Read read) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    if (std::shared_ptr<const ParsedIni> parsed = LoadParsed(fileName.Utf8()))
      for (const std::u16string& s : read(parsed->doc)) strings->Add(UnicodeString(s));
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

}  // namespace

void TIniFile::WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) {
  ChangeFile(FileName(), true, [&](IniDocument& doc) {
    doc.KeepEveryCharacter(rule_ == TIniTextRule::KeepEveryCharacter);
    return doc.WriteString(section.str(), ident.str(), value.str());
  });
}

int TIniFile::DamagedLine() {
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(FileName().Utf8());
  if (!parsed) throw EIniFileException(FileName() + u" を読み込めません");
  const std::optional<size_t> line = parsed->doc.Damage();
  if (!line) return 0;
  return *line == 0 ? -1 : static_cast<int>(std::min<size_t>(*line, INT32_MAX));
}

bool TIniFile::ValueUnended(const UnicodeString& section, const UnicodeString& ident) {
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(FileName().Utf8());
  if (!parsed) throw EIniFileException(FileName() + u" を読み込めません");
  return parsed->doc.ValueUnended(section.str(), ident.str());
}

void TIniFile::ReadSection(const UnicodeString& section, TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const IniDocument& doc) { return doc.ReadSection(section.str()); });
}

void TIniFile::ReadSections(TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const IniDocument& doc) { return doc.ReadSections(); });
}

void TIniFile::ReadSectionValues(const UnicodeString& section, TStrings* strings) {
  if (!strings) return;
  FillFromFile(FileName(), strings, [&](const IniDocument& doc) { return doc.ReadSectionValues(section.str()); });
}

void TIniFile::EraseSection(const UnicodeString& section) {
  ChangeFile(FileName(), true, [&](IniDocument& doc) { return doc.EraseSection(section.str()); });
}

void TIniFile::DeleteKey(const UnicodeString& section, const UnicodeString& ident) {
  // As in the original, a failed delete is not reported.
  ChangeFile(FileName(), false, [&](IniDocument& doc) { return doc.DeleteKey(section.str(), ident.str()); });
}

// ---------------------------------------------------------------------------
// TMemIniFile

namespace {

// Clears strings and fills them, as one update.
void FillStrings(TStrings* strings, const std::vector<std::u16string>& lines) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const std::u16string& s : lines) strings->Add(UnicodeString(s));
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

}  // namespace

struct TMemIniFile::Text {
  IniDocument doc;
};

TMemIniFile::TMemIniFile(const UnicodeString& fileName) : TCustomIniFile(fileName), text_(std::make_unique<Text>()) {
  std::shared_ptr<const ParsedIni> parsed = LoadParsed(fileName.Utf8());
  if (!parsed) throw EIniFileException(fileName + u" を読み込めません");
  text_->doc = parsed->doc;
}

TMemIniFile::~TMemIniFile() = default;

UnicodeString TMemIniFile::ReadString(const UnicodeString& section, const UnicodeString& ident,
                                      const UnicodeString& def) {
  std::u16string value;
  if (!text_->doc.ReadString(section.str(), ident.str(), value)) return def;
  return UnicodeString(std::move(value));
}

void TMemIniFile::WriteString(const UnicodeString& section, const UnicodeString& ident, const UnicodeString& value) {
  if (text_->doc.WriteString(section.str(), ident.str(), value.str()) == IniDocument::Change::Refused)
    WriteError(FileName());
}

void TMemIniFile::ReadSection(const UnicodeString& section, TStrings* strings) {
  if (strings) FillStrings(strings, text_->doc.ReadSection(section.str()));
}

void TMemIniFile::ReadSections(TStrings* strings) {
  if (strings) FillStrings(strings, text_->doc.ReadSections());
}

void TMemIniFile::ReadSectionValues(const UnicodeString& section, TStrings* strings) {
  if (strings) FillStrings(strings, text_->doc.ReadSectionValues(section.str()));
}

void TMemIniFile::EraseSection(const UnicodeString& section) { text_->doc.EraseSection(section.str()); }

void TMemIniFile::DeleteKey(const UnicodeString& section, const UnicodeString& ident) {
  text_->doc.DeleteKey(section.str(), ident.str());
}

void TMemIniFile::UpdateFile() {
  const std::string path = FileName().Utf8();
  if (path.empty()) WriteError(FileName());
  std::lock_guard<std::mutex> lock(WriteMutex());
  if (!SaveAtomically(path, text_->doc.Encode())) WriteError(FileName());
}
