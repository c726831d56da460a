// TRegistry: the class library's registry object over the Reg* functions.
//
// Properties are member functions, as in the runtime: RootKey() / SetRootKey(k).
// OpenKey with a leading "\" opens from RootKey, otherwise relative to the current
// key. Value reads and writes act on the current key (RootKey itself when none is
// open). Setting RootKey closes the current key. Wrong value types and failed
// writes raise ERegistryException with the class library's texts.
#pragma once

#include <rtl/Exception.h>
#include <rtl/System.h>
#include <win/RegistryApi.h>

class TStrings;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

class TRegistry : public TObject {
 public:
  TRegistry();
  explicit TRegistry(unsigned access);
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return rootKey_; }
  void SetRootKey(HKEY key);
  // Rights asked for by OpenKey (KEY_ALL_ACCESS by default).
  unsigned Access() const { return access_; }
  void SetAccess(unsigned access) { access_ = access; }
  // Kept for the program; every write goes through at once here.
  bool LazyWrite() const { return lazyWrite_; }
  void SetLazyWrite(bool v) { lazyWrite_ = v; }

  // The open key (nullptr when none) and its path below RootKey (no leading "\").
  HKEY CurrentKey() const { return currentKey_; }
  UnicodeString CurrentPath() const { return currentPath_; }

  bool OpenKey(const UnicodeString& key, bool canCreate);
  bool OpenKeyReadOnly(const UnicodeString& key);
  void CloseKey();
  // Creates a key (relative or from the root) without opening it; a failure raises.
  bool CreateKey(const UnicodeString& key);
  // Deletes a key with all its subkeys; false when it does not exist or stays.
  bool DeleteKey(const UnicodeString& key);
  bool KeyExists(const UnicodeString& key);
  bool HasSubKeys();
  void GetKeyNames(TStrings* strings);
  void GetValueNames(TStrings* strings);

  bool ValueExists(const UnicodeString& name);
  bool DeleteValue(const UnicodeString& name);
  // rdUnknown for a missing value or a type without a class-library kind.
  TRegDataType GetDataType(const UnicodeString& name);
  // Bytes of the value; -1 when it is missing.
  int GetDataSize(const UnicodeString& name);
  bool GetDataInfo(const UnicodeString& name, TRegDataInfo& info);
  // Any value as text: text values as they are, REG_DWORD and REG_QWORD as decimal
  // digits, other kinds as the hexadecimal digits of their bytes; "" when missing.
  UnicodeString GetDataAsString(const UnicodeString& name);

  // "" for a missing value; a value of another type raises.
  UnicodeString ReadString(const UnicodeString& name);
  void WriteString(const UnicodeString& name, const UnicodeString& value);
  void WriteExpandString(const UnicodeString& name, const UnicodeString& value);
  // REG_DWORD; a missing value raises "Failed to get data for '<name>'".
  int ReadInteger(const UnicodeString& name);
  void WriteInteger(const UnicodeString& name, int value);
  bool ReadBool(const UnicodeString& name);
  void WriteBool(const UnicodeString& name, bool value);
  // Copies a REG_BINARY (or untyped) value; returns its size, 0 when missing. A
  // value larger than the buffer raises.
  int ReadBinaryData(const UnicodeString& name, void* buffer, int bufferSize);
  void WriteBinaryData(const UnicodeString& name, const void* buffer, int bufferSize);

 private:
  HKEY BaseKey(bool relative) const;
  void ChangeKey(HKEY key, const UnicodeString& path);
  bool ReadValue(const UnicodeString& name, DWORD& type, std::string& data);
  void WriteValue(const UnicodeString& name, DWORD type, const void* data, size_t size);

  HKEY rootKey_ = HKEY_CURRENT_USER;
  unsigned access_ = KEY_ALL_ACCESS;
  bool lazyWrite_ = true;
  HKEY currentKey_ = nullptr;
  UnicodeString currentPath_;
};
