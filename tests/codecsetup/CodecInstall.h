// An installation in a temporary folder for the codec setup programs: a base
// folder laid out as an application folder (ffdshow/ffdshow.ax and
// ffdshow/Sarnette/Sarnette_01.ax copied from the build), a settings file that
// names its own filter and data folders, and its own registry. The programs run
// as an installation runs them: from the bin folder, in the base folder.
#pragma once

#include <map>
#include <string>

#include <win/Registry.h>

#include "support/TestSupport.h"

namespace codectest {

class CodecInstall {
 public:
  CodecInstall();

  const std::string& root() const { return dir_.path(); }
  std::string base() const { return dir_.file("app"); }
  std::string ffdshowFolder() const { return base() + "/ffdshow"; }
  std::string ffdshowLibrary() const { return ffdshowFolder() + "/ffdshow.ax"; }
  std::string dataDecoderSource() const { return ffdshowFolder() + "/Sarnette/Sarnette_01.ax"; }
  std::string filterFolder() const { return dir_.file("system"); }
  std::string installedDataDecoder() const { return filterFolder() + "/Sarnette_01.ax"; }

  struct Result {
    int status = -1;
    std::string log;  // what the program wrote to stderr
  };
  // Runs a program of the bin folder ("Quenmoor", "Tollbrack") in `folder` (the
  // base folder when empty).
  Result Run(const std::string& program, const std::string& folder = "") const;

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv registry_;
  testsupport::ScopedEnv install_;
};

// Registry contents as "<root>\<key>|<name>" -> "<type> <value>" (DWORDs in
// decimal, binary values in hexadecimal); a key without values appears as
// "<root>\<key>|" -> "". Key names keep their spelling.
using Dump = std::map<std::string, std::string>;
// Everything below HKEY_LOCAL_MACHINE\<key> and HKEY_CURRENT_USER\<key>.
Dump DumpRegistry(const char16_t* key = u"SOFTWARE");
// The entries of `dump` whose key is `key` or lies below it.
Dump Below(const Dump& dump, const std::string& key);

// Seeding values: each opens (creates) the key from the root.
void SetDword(HKEY root, const char16_t* key, const char16_t* name, uint32_t value);
void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value,
             TRegDataType type = rdString);
void MakeKey(HKEY root, const char16_t* key);

// Runs the registration tool ("/s PATH" or "/s /u PATH"); its exit status.
int Regsvr32(const std::string& arguments);
// The library registered for the filter with this friendly name ("" when none).
std::string RegisteredLibrary(const std::u16string& friendlyName);

inline const char16_t* const VideoDecoder = u"ffdshow Video Decoder";
inline const char16_t* const AudioDecoder = u"ffdshow Audio Decoder";
inline const char16_t* const DataDecoder = u"Corvalener DataDecoder Infinite Pin Tee";

}  // namespace codectest
