// The data-decoder library's initialisation (see DataDecoderInit.h).
#include "playback/DataDecoderInit.h"

#include <cstdint>
#include <cstring>

#include <media/DShow.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <win/Install.h>
#include <win/Process.h>
#include <win/RegistryApi.h>

#include "playback/PlayNames.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/ViewerIni.h"

namespace {

// This name appears only in the log messages; the file actually loaded is the one the registry
// names.
const char* const DataDecoderLibraryName = "Sarnette_01.ax";
const char* const DataDecoderEntryPoint = "InitSarnette";

// The installation's key base with a zero byte behind it, as every caller
// hands it over.
unsigned char KeyBaseValue[5] = {};

using InitDataDecoderFn = int (*)(const void* keyBase, const char* password, int length);

}  // namespace

// Walks the legacy filter category and stops at the first moniker whose FriendlyName equals
// friendlyName. It then reads that filter's CLSID string, and from it the default value of
// CLSID\{clsid}\InprocServer32 under HKEY_CLASSES_ROOT. Any failure along the way, including a
// value that is not REG_SZ, gives empty.
UnicodeString RegisteredLibraryOf(const UnicodeString& friendlyName) {
  UnicodeString path;
  ICreateDevEnum* devEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devEnum))))
    return path;
  IEnumMoniker* e = nullptr;
  if (devEnum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &e, 0) == S_OK) {
    IMoniker* m = nullptr;
    ULONG got = 0;
    UnicodeString clsid;
    // The loop stops at the first match. Monikers with no property bag, or without both string
    // properties, are skipped.
    while (clsid.IsEmpty() && e->Next(1, &m, &got) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT name, id;
        VariantInit(&name);
        VariantInit(&id);
        if (SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
            UnicodeString(name.bstrVal) == friendlyName && SUCCEEDED(bag->Read(u"CLSID", &id, nullptr)) &&
            id.vt == VT_BSTR)
          clsid = id.bstrVal;
        // Both VARIANTs are cleared on every round, matched or not, so that each string read is
        // freed.
        VariantClear(&name);
        VariantClear(&id);
        bag->Release();
      }
      m->Release();
    }
    e->Release();
    if (!clsid.IsEmpty()) {
      HKEY key = nullptr;
      UnicodeString sub = UnicodeString(u"CLSID\\") + clsid + u"\\InprocServer32";
      if (RegOpenKeyEx(HKEY_CLASSES_ROOT, sub.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char16_t buffer[4096] = {};
        // One character is held back, so the zero-filled buffer stays terminated even when the
        // stored text lacks its zero or fills all the rest.
        DWORD size = sizeof buffer - sizeof(char16_t);
        DWORD type = 0;
        if (RegQueryValueEx(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
          path = UnicodeString(buffer);
        RegCloseKey(key);
      }
    }
  }
  devEnum->Release();
  return path;
}

bool InitDataDecoder(char (&buffer)[8], int& length) {
  AnsiString password = InstallDefaultDecodePassword();
  // The settings file overrides the installation's default only when the file exists. The default
  // is also the fallback when the key is missing from it.
  if (FileExists(apppaths::ViewerIni())) {
    TIniFile ini(apppaths::ViewerIni());
    password =
        AnsiString(ini.ReadString(viewerini::SectionSystem, viewerini::KeyDecodePassword, UnicodeString(password)));
  }
  // Longer passwords are cut to what the buffer holds.
  length = password.Length() > 7 ? 7 : password.Length();
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer, password.c_str(), static_cast<size_t>(length));
  const uint32_t base = InstallScrambleKeyBase();
  // The base is stored lowest byte first: 0x11223344 becomes 44 33 22 11, followed by the zero.
  for (int i = 0; i < 4; ++i) KeyBaseValue[i] = static_cast<unsigned char>(base >> (8 * i));
  KeyBaseValue[4] = 0;

  UnicodeString library = RegisteredLibraryOf(playnames::DataDecoder);
  // An empty registry result skips loading and is logged as the same LoadLibrary error.
  HMODULE module = library.IsEmpty() ? nullptr : LoadLibrary(library.c_str());
  if (!module) MyLogModule->ErrorLog(AnsiString("LoadLibrary('") + DataDecoderLibraryName + "') Error.");
  auto init = module ? reinterpret_cast<InitDataDecoderFn>(GetProcAddress(module, DataDecoderEntryPoint)) : nullptr;
  if (!init) {
    MyLogModule->ErrorLog(AnsiString("GetProcAddress('") + DataDecoderLibraryName + "') Error.");
    return false;
  }
  // The entry point's return value is ignored; true only means it was called.
  init(KeyBaseValue, buffer, length);
  return true;
}
