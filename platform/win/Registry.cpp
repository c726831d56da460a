// TRegistry over the Reg* functions.
#include <win/Registry.h>

#include <cstring>
#include <string>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>

namespace {

// TRegistry keeps at most one open key (currentKey_ with its text path currentPath_) under a root
// key. Key names starting with "\" are resolved from the root; other names are resolved from the
// open key, or from the root when none is open. OpenKey and OpenKeyReadOnly replace the open key
// through ChangeKey, and every value call works on BaseKey(true). Values are fetched as raw bytes
// by ReadValue, then decoded by the typed readers: text as UTF-16LE and integers as 4-byte
// REG_DWORD. Typed reads and writes throw ERegistryException on failure, while existence and
// delete calls return false.
UnicodeString Quoted(const UnicodeString& name) { return UnicodeString(u"'") + name + UnicodeString(u"'"); }

// These throwers are [[noreturn]], so callers use them as the failing branch with no return after
// the call.
[[noreturn]] void InvalidType(const UnicodeString& name) {
  throw ERegistryException(UnicodeString(u"Invalid data type for ") + Quoted(name));
}
[[noreturn]] void SetFailed(const UnicodeString& name) {
  throw ERegistryException(UnicodeString(u"Failed to set data for ") + Quoted(name));
}
[[noreturn]] void GetFailed(const UnicodeString& name) {
  throw ERegistryException(UnicodeString(u"Failed to get data for ") + Quoted(name));
}

// Text values are UTF-16 (little-endian) up to the first zero.
UnicodeString DecodeText(const std::string& data) {
  // Reads two bytes per unit, low byte first, and stops at the first zero unit. For bytes 41 00 00
  // 00 42 00 the result is "A". An odd last byte is dropped.
  std::u16string s;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
    if (c == 0) break;
    s += c;
  }
  return UnicodeString(std::move(s));
}

// Writes each unit low byte first and appends a two-byte zero. "AB" becomes the 6 bytes 41 00 42
// 00 00 00, and the terminator counts in the stored size.
std::string EncodeText(const UnicodeString& text) {
  std::string out;
  for (char16_t c : text.str()) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  out.append(2, '\0');
  return out;
}

// Any type without a case here, REG_QWORD included, maps to rdUnknown.
TRegDataType KindOf(DWORD type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Splits off a leading "\": from the root, else relative.
std::u16string KeyPart(const UnicodeString& key, bool& relative) {
  // Trailing backslashes are trimmed, so "\Software\" gives "Software" from the root. An empty
  // name counts as relative and stays empty.
  std::u16string s = key.str();
  relative = s.empty() || s[0] != u'\\';
  if (!relative) s.erase(0, 1);
  while (!s.empty() && s.back() == u'\\') s.pop_back();
  return s;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(unsigned access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY key) {
  // Setting the same root keeps the open key. A different root closes it, because that key and its
  // path belong to the old root.
  if (key == rootKey_) return;
  CloseKey();
  rootKey_ = key;
}

// Relative names resolve against the open key only while one is open.
HKEY TRegistry::BaseKey(bool relative) const { return (currentKey_ && relative) ? currentKey_ : rootKey_; }

void TRegistry::ChangeKey(HKEY key, const UnicodeString& path) {
  // The caller opens the new handle before this runs, so a relative open can still use the old key
  // as its base; only then is the old key closed.
  CloseKey();
  currentKey_ = key;
  currentPath_ = path;
}

void TRegistry::CloseKey() {
  if (currentKey_) RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_ = UnicodeString();
}

bool TRegistry::OpenKey(const UnicodeString& key, bool canCreate) {
  bool relative;
  std::u16string s = KeyPart(key, relative);
  HKEY k = nullptr;
  // An empty name reopens the base key itself with RegOpenKeyEx, even when canCreate is set.
  LSTATUS r = (!canCreate || s.empty()) ? RegOpenKeyEx(BaseKey(relative), s.c_str(), 0, access_, &k)
                                        : RegCreateKeyEx(BaseKey(relative), s.c_str(), 0, nullptr,
                                                         REG_OPTION_NON_VOLATILE, access_, nullptr, &k, nullptr);
  if (r != ERROR_SUCCESS) return false;
  UnicodeString path(s);
  // Builds the stored path. With current "Software" and key "App" it gives "Software\App". An
  // empty key keeps the current path, and an absolute name keeps only its trimmed text.
  if (currentKey_ && relative)
    path = s.empty() ? currentPath_ : currentPath_.IsEmpty() ? path : currentPath_ + UnicodeString(u"\\") + path;
  ChangeKey(k, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const UnicodeString& key) {
  bool relative;
  std::u16string s = KeyPart(key, relative);
  HKEY k = nullptr;
  // Always opens with KEY_READ, whatever access_ holds.
  if (RegOpenKeyEx(BaseKey(relative), s.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  UnicodeString path(s);
  if (currentKey_ && relative)
    path = s.empty() ? currentPath_ : currentPath_.IsEmpty() ? path : currentPath_ + UnicodeString(u"\\") + path;
  ChangeKey(k, path);
  return true;
}

bool TRegistry::CreateKey(const UnicodeString& key) {
  bool relative;
  std::u16string s = KeyPart(key, relative);
  HKEY k = nullptr;
  // An empty name throws, as does a failed create, so this never returns false. The new key is
  // closed at once, and the open key stays as it was.
  if (s.empty() || RegCreateKeyEx(BaseKey(relative), s.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                                  &k, nullptr) != ERROR_SUCCESS)
    throw ERegistryException(UnicodeString(u"Failed to create key ") + key);
  RegCloseKey(k);
  return true;
}

bool TRegistry::DeleteKey(const UnicodeString& key) {
  bool relative;
  std::u16string s = KeyPart(key, relative);
  // An empty name is refused, so the base key itself is never deleted. RegDeleteTree also removes
  // the key's subkeys.
  if (s.empty()) return false;
  return RegDeleteTree(BaseKey(relative), s.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const UnicodeString& key) {
  bool relative;
  std::u16string s = KeyPart(key, relative);
  HKEY k = nullptr;
  if (RegOpenKeyEx(BaseKey(relative), s.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

bool TRegistry::HasSubKeys() {
  DWORD n = 0;
  // Counts the subkeys of the open key, or of the root when none is open.
  return RegQueryInfoKey(BaseKey(true), nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS &&
         n > 0;
}

void TRegistry::GetKeyNames(TStrings* strings) {
  strings->Clear();
  std::vector<char16_t> name(256);
  for (DWORD i = 0;; ++i) {
    // size is reset on each pass because the call overwrites it with the name's length. The loop
    // ends at the first failing call, which normally means there are no more items.
    DWORD size = static_cast<DWORD>(name.size());
    if (RegEnumKeyEx(BaseKey(true), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    strings->Add(UnicodeString(name.data(), static_cast<int>(size)));
  }
}

void TRegistry::GetValueNames(TStrings* strings) {
  strings->Clear();
  std::vector<char16_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD size = static_cast<DWORD>(name.size());
    if (RegEnumValue(BaseKey(true), i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    strings->Add(UnicodeString(name.data(), static_cast<int>(size)));
  }
}

bool TRegistry::ReadValue(const UnicodeString& name, DWORD& type, std::string& data) {
  // This first query only fetches the type and size. A zero-size value succeeds with empty data.
  DWORD size = 0;
  if (RegQueryValueEx(BaseKey(true), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, '\0');
  if (size == 0) return true;
  // The value may change between the two calls; ask again while it grows.
  for (int tries = 0; tries < 4; ++tries) {
    LSTATUS r =
        RegQueryValueEx(BaseKey(true), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (r == ERROR_SUCCESS) {
      // Shrinks the buffer to the size actually returned, since the value may have shrunk between
      // the calls.
      data.resize(size);
      return true;
    }
    // With ERROR_MORE_DATA, size holds the new need. The buffer is regrown and the query retried,
    // and the read fails after four tries.
    if (r != ERROR_MORE_DATA) return false;
    data.assign(size, '\0');
  }
  return false;
}

void TRegistry::WriteValue(const UnicodeString& name, DWORD type, const void* data, size_t size) {
  if (RegSetValueEx(BaseKey(true), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
      ERROR_SUCCESS)
    SetFailed(name);
}

bool TRegistry::ValueExists(const UnicodeString& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(const UnicodeString& name) {
  return RegDeleteValue(BaseKey(true), name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const UnicodeString& name, TRegDataInfo& info) {
  DWORD type = 0, size = 0;
  // The struct is reset first, so a failed query leaves it in its default state.
  info = TRegDataInfo{};
  if (RegQueryValueEx(BaseKey(true), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  info.RegData = KindOf(type);
  info.DataSize = static_cast<int>(size);
  return true;
}

TRegDataType TRegistry::GetDataType(const UnicodeString& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const UnicodeString& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

UnicodeString TRegistry::GetDataAsString(const UnicodeString& name) {
  DWORD type = 0;
  std::string data;
  if (!ReadValue(name, type, data)) return UnicodeString();
  // Text types are decoded, and REG_DWORD or REG_QWORD of the exact size become decimal.
  // Everything else is upper-case hex, two digits per byte, so bytes 0A FF give "0AFF". A missing
  // value gives "".
  if (type == REG_SZ || type == REG_EXPAND_SZ) return DecodeText(data);
  if (type == REG_DWORD && data.size() == 4) {
    int32_t v;
    std::memcpy(&v, data.data(), 4);
    return IntToStr(static_cast<int>(v));
  }
  if (type == REG_QWORD && data.size() == 8) {
    int64_t v;
    std::memcpy(&v, data.data(), 8);
    return IntToStr(static_cast<long long>(v));
  }
  static const char16_t* hex = u"0123456789ABCDEF";
  std::u16string out;
  for (unsigned char c : data) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return UnicodeString(std::move(out));
}

UnicodeString TRegistry::ReadString(const UnicodeString& name) {
  DWORD type = 0;
  std::string data;
  // A missing or empty value returns "" before the type check. Only a non-empty value of a
  // non-text type throws.
  if (!ReadValue(name, type, data) || data.empty()) return UnicodeString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) InvalidType(name);
  return DecodeText(data);
}

void TRegistry::WriteString(const UnicodeString& name, const UnicodeString& value) {
  std::string data = EncodeText(value);
  WriteValue(name, REG_SZ, data.data(), data.size());
}

void TRegistry::WriteExpandString(const UnicodeString& name, const UnicodeString& value) {
  std::string data = EncodeText(value);
  WriteValue(name, REG_EXPAND_SZ, data.data(), data.size());
}

int TRegistry::ReadInteger(const UnicodeString& name) {
  DWORD type = 0;
  std::string data;
  // A missing value throws. Any value that is not a 4-byte REG_DWORD also throws.
  if (!ReadValue(name, type, data)) GetFailed(name);
  if (type != REG_DWORD || data.size() != 4) InvalidType(name);
  int32_t v;
  std::memcpy(&v, data.data(), 4);
  return v;
}

void TRegistry::WriteInteger(const UnicodeString& name, int value) {
  int32_t v = value;
  WriteValue(name, REG_DWORD, &v, 4);
}

// Any nonzero value is true. Errors surface as ReadInteger's exceptions.
bool TRegistry::ReadBool(const UnicodeString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const UnicodeString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

int TRegistry::ReadBinaryData(const UnicodeString& name, void* buffer, int bufferSize) {
  DWORD type = 0;
  std::string data;
  if (!ReadValue(name, type, data)) return 0;
  TRegDataType kind = KindOf(type);
  // REG_BINARY and unknown kinds such as REG_QWORD are accepted; text and REG_DWORD throw. Data
  // larger than the buffer also throws instead of being cut short, and a negative bufferSize
  // counts as 0.
  if ((kind != rdBinary && kind != rdUnknown) || data.size() > static_cast<size_t>(bufferSize < 0 ? 0 : bufferSize))
    InvalidType(name);
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return static_cast<int>(data.size());
}

void TRegistry::WriteBinaryData(const UnicodeString& name, const void* buffer, int bufferSize) {
  // A negative size is written as an empty value.
  WriteValue(name, REG_BINARY, buffer, static_cast<size_t>(bufferSize < 0 ? 0 : bufferSize));
}
