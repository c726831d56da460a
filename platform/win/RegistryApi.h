// The registry: typed values under backslash-separated, case-insensitive keys
// (a key keeps the spelling it was created with). Each hive is one SQLite
// database: HKEY_CURRENT_USER in $XDG_CONFIG_HOME/corvalen/hkcu.db (default
// ~/.config), HKEY_LOCAL_MACHINE in the installation's data folder (hklm.db);
// CORVALEN_REGISTRY_DIR holds both instead. HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes. Several processes may use a hive at once.
// A hive whose file or folder this user may not write can be read only: opening a
// key in it for writing gives ERROR_ACCESS_DENIED.
//
// Results are the system's error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_INVALID_HANDLE,
// ERROR_BAD_PATHNAME, ERROR_KEY_DELETED, ERROR_BUSY, ERROR_REGISTRY_IO_FAILED.
#pragma once

#include <win/WinTypes.h>

struct KeyObject;
using HKEY = KeyObject*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates the key and any missing keys above it, or opens it.
LSTATUS RegCreateKeyEx(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* keyClass, DWORD options,
                       REGSAM access, SECURITY_ATTRIBUTES* attributes, HKEY* result, DWORD* disposition);
// subKey nullptr or "": a new handle to `key` itself.
LSTATUS RegOpenKeyEx(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// Values. A name of nullptr or "" is the key's default value. Data is stored as
// given (text values: UTF-16 with the terminating zero, as the caller passes them).
LSTATUS RegSetValueEx(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// data nullptr: only *type and *size. A buffer too small: ERROR_MORE_DATA and the
// size needed in *size.
LSTATUS RegQueryValueEx(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegDeleteValue(HKEY key, const char16_t* name);

// Deletes a key without subkeys (one with subkeys: ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKey(HKEY key, const char16_t* subKey);
// Deletes a key with everything below it; subKey nullptr: everything below `key`
// (its subkeys and values), the key itself stays.
LSTATUS RegDeleteTree(HKEY key, const char16_t* subKey);

// Subkeys in case-insensitive name order. *nameSize: in the buffer size in
// characters with the zero, out the name's length without it. ERROR_NO_MORE_ITEMS
// past the end.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD* reserved, char16_t* keyClass,
                     DWORD* classSize, FILETIME* lastWriteTime);
// Values in the order they were first written.
LSTATUS RegEnumValue(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
// Counts and longest lengths (names in characters, data in bytes); any may be nullptr.
LSTATUS RegQueryInfoKey(HKEY key, char16_t* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                        DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                        DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime);
