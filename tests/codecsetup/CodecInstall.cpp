/*
 * Builds a throwaway codec installation in a temporary folder and reads the registry back as text
 * for the setup tests. The constructor lays out the base folder, copies the two filter libraries
 * from the build and writes the settings file. Run then starts a bin-folder program through the
 * shell and captures its stderr. DumpRegistry walks HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
 * recursively into a sorted map that Below narrows to one subtree. SetDword, SetText and MakeKey
 * seed keys before a run, and RegisteredLibrary follows a filter's friendly name to the file
 * registered under its CLSID.
 */
#include "CodecInstall.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include <media/BaseClasses.h>
#include <media/Com.h>
#include <media/FilterLookup.h>
#include <win/RegistryApi.h>

namespace codectest {

namespace {

namespace fs = std::filesystem;

// Only these two roots are ever dumped, so any root other than HKEY_LOCAL_MACHINE is labelled
// HKEY_CURRENT_USER.
std::string RootName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

// Two upper-case digits per byte, so {0x0A, 0xFF} gives "0AFF" and empty data gives ""; digits
// holds the two digits plus snprintf's terminator.
std::string Hex(const BYTE* data, DWORD size) {
  std::string out;
  char digits[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", data[i]);
    out += digits;
  }
  return out;
}

std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  switch (type) {
    case REG_DWORD: {
      uint32_t v = 0;
      // A DWORD whose data is not exactly four bytes is shown as 0 rather than read partially.
      if (data.size() == 4) std::memcpy(&v, data.data(), 4);
      return "REG_DWORD " + std::to_string(v);
    }
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Text data is UTF-16, so size / 2 code units are copied and an odd trailing byte is
      // dropped.
      std::u16string s(data.size() / 2, u'\0');
      if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
      while (!s.empty() && s.back() == u'\0') s.pop_back();
      return std::string(type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") + rtl_detail::Utf16ToUtf8(s);
    }
    case REG_BINARY: return "REG_BINARY " + Hex(data.data(), static_cast<DWORD>(data.size()));
    // Any other type is shown by its number followed by the data in hexadecimal.
    default: return "type " + std::to_string(type) + " " + Hex(data.data(), static_cast<DWORD>(data.size()));
  }
}

// Records the values of this key first, then recurses into each subkey with its name appended
// after a backslash, so the map holds the whole subtree.
void DumpKey(HKEY key, const std::string& path, Dump& out) {
  bool any = false;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD nameSize = 512, type = 0, size = 0;
    // The first call passes no data buffer and only learns the value's type and size; a failure,
    // which includes running out of values, ends the loop.
    if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    // The first call overwrote nameSize with the name's length, so it is reset to the buffer size
    // before the second call.
    nameSize = 512;
    RegEnumValue(key, i, name, &nameSize, nullptr, &type, data.data(), &size);
    // The name is taken by the returned length, not by its terminator.
    out[path + "|" + rtl_detail::Utf16ToUtf8(std::u16string(name, nameSize))] = ValueText(type, data);
    any = true;
  }
  // A key with no values still gets a "path|" entry, so empty keys such as GNU show up in
  // comparisons.
  if (!any) out[path + "|"] = "";
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD nameSize = 512;
    if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string sub(name, nameSize);
    HKEY child = nullptr;
    // A subkey that cannot be opened for reading is skipped, and its subtree is left out of the
    // dump.
    if (RegOpenKeyEx(key, sub.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    DumpKey(child, path + "\\" + rtl_detail::Utf16ToUtf8(sub), out);
    RegCloseKey(child);
  }
}

// Opens the key from the root, creating it when absent, and lets write fill it. A failed open
// records a fatal failure but returns only from Seed, so the calling test keeps running.
void Seed(HKEY root, const char16_t* key, const std::function<void(TRegistry&)>& write) {
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(root);
  ASSERT_TRUE(reg.OpenKey(key, true));
  write(reg);
  reg.CloseKey();
}

}  // namespace

// dir_ is initialised first because it is declared first, which is what lets registry_ and
// install_ use dir_.file here. Those two members are given the registry folder and the settings
// file under CORVALEN_REGISTRY_DIR and CORVALEN_INSTALL.
CodecInstall::CodecInstall()
    : registry_("CORVALEN_REGISTRY_DIR", dir_.file("registry")),
      install_("CORVALEN_INSTALL", dir_.file("install.ini")) {
  fs::create_directories(base() + "/ffdshow/Sarnette");
  fs::create_directories(dir_.file("registry"));
  // copy_file refuses an existing target by default, which holds here because each CodecInstall
  // has a fresh temporary folder.
  fs::copy_file(std::string(CORVALEN_LIB_DIR) + "/ffdshow.ax", ffdshowLibrary());
  fs::copy_file(std::string(CORVALEN_LIB_DIR) + "/Sarnette_01.ax", dataDecoderSource());
  // An INI-style settings file with CRLF line ends. Its FilterDir is filterFolder(), which is
  // where installedDataDecoder() expects the copied data decoder.
  testsupport::WriteFileBytes(dir_.file("install.ini"),
                              "[INSTALL]\r\nDataDir=" + dir_.file("data") + "\r\nFilterDir=" + filterFolder() + "\r\n");
}

CodecInstall::Result CodecInstall::Run(const std::string& program, const std::string& folder) const {
  const std::string log = dir_.file(program + ".log");
  // Runs in the base folder when folder is empty, with stderr redirected to "<program>.log". A
  // second run of the same program overwrites the earlier log.
  const std::string command =
      "cd '" + (folder.empty() ? base() : folder) + "' && '" + CORVALEN_BIN_DIR + "/" + program + "' 2>'" + log + "'";
  const int rc = std::system(command.c_str());
  Result r;
  // std::system returns a wait status. A program that did not exit normally, for example one
  // killed by a signal, is reported as -1.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.log = testsupport::ReadFileBytes(log);
  return r;
}

// key is relative to each root, and a root that lacks it adds nothing, so a fresh registry gives
// an empty map.
Dump DumpRegistry(const char16_t* key) {
  Dump out;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) continue;
    DumpKey(k, RootName(root) + "\\" + rtl_detail::Utf16ToUtf8(key), out);
    RegCloseKey(k);
  }
  return out;
}

Dump Below(const Dump& dump, const std::string& key) {
  Dump out;
  for (const auto& [path, value] : dump) {
    const std::string k = path.substr(0, path.find('|'));
    // Only the key part before '|' is compared, and descendants must follow a backslash. Below(d,
    // "...\\ffdshow") therefore keeps "...\\ffdshow\\x|n" but not "...\\ffdshow_audio|n".
    if (k == key || k.starts_with(key + "\\")) out[path] = value;
  }
  return out;
}

void SetDword(HKEY root, const char16_t* key, const char16_t* name, uint32_t value) {
  Seed(root, key, [&](TRegistry& reg) { reg.WriteInteger(name, static_cast<int>(value)); });
}

void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value, TRegDataType type) {
  Seed(root, key, [&](TRegistry& reg) {
    if (type == rdExpandString)
      reg.WriteExpandString(name, value);
    else
      reg.WriteString(name, value);
  });
}

// The empty writer leaves only the created key behind.
void MakeKey(HKEY root, const char16_t* key) {
  Seed(root, key, [](TRegistry&) {});
}

int Regsvr32(const std::string& arguments) {
  return testsupport::Shell(std::string(CORVALEN_BIN_DIR) + "/regsvr32 " + arguments);
}

// Resolves friendly name, then moniker, then the property bag's CLSID. It returns the default
// value of HKEY_CLASSES_ROOT\CLSID\<clsid>\InprocServer32, which is the library path.
std::string RegisteredLibrary(const std::u16string& friendlyName) {
  media::ComPtr<IMoniker> moniker;
  if (media::FindFilterByFriendlyName(friendlyName, moniker.Receive()) != S_OK) return "";
  media::ComPtr<IPropertyBag> bag;
  moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.Receive()));
  VARIANT v;
  VariantInit(&v);
  std::u16string clsid;
  // bag stays empty if binding failed, and a CLSID of any type other than BSTR is ignored.
  if (bag && SUCCEEDED(bag->Read(u"CLSID", &v, nullptr)) && v.vt == VT_BSTR) clsid = v.bstrVal;
  // The BSTR is copied into clsid before VariantClear releases it.
  VariantClear(&v);
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (clsid.empty() || !reg.OpenKeyReadOnly(u"\\CLSID\\" + clsid + u"\\InprocServer32")) return "";
  return reg.ReadString(u"").Utf8();
}

}  // namespace codectest
