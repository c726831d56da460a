// ffdshow's configuration in the registry as the registration program writes it:
// the full configuration (eight keys under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, written in a fixed order), the audio defaults, and the
// amendments that the quick path makes to another installation's configuration.
//
// Values are written through the one registry object of a run. A key that cannot
// be opened is reported (see CodecSetup.h) and skipped. Failures inside the
// routines below are reported and end the routine, except where a routine says
// that it raises.
#pragma once

#include <rtl/System.h>
#include <win/Registry.h>

namespace codecsetup {

// The revision the full configuration writes; another value marks another
// installation.
constexpr int FfdshowRevision = 2528;

// The program's name as it stands in ffdshow's program lists.
inline const char16_t* const ListedProgramName = u"Quenmoor.exe";

// The full configuration, key by key: set the root, open the key with creation,
// write its values, close it. `pth` is ffdshowFolder. A write that the registry
// refuses raises ERegistryException; what follows it stays unwritten.
void WriteFullConfiguration(TRegistry& reg, const UnicodeString& ffdshowFolder);

// The 30 audio defaults under HKEY_CURRENT_USER\Software\GNU\ffdshow_audio\default.
void CustomFfdshow(TRegistry& reg);

// HKEY_LOCAL_MACHINE ffdshow's DWORD `revision`; 0 when the key does not open for
// full access, the value is missing or it is not a DWORD.
int GetFfdshowRevision(TRegistry& reg);

// The quick path's list update in HKEY_CURRENT_USER's video and audio keys: the
// program's name joins `useonlyin` and `whitelist` (see AddToProgramList), and
// `h264` (video) and `otherAdpcm` (audio) become DWORD 1.
void UpdateFfdshowRegistry(TRegistry& reg);

// The two program lists and their rules.
enum class ProgramList {
  // `useonlyin`: entries each followed by CR LF; "0" and an empty list stay as they are.
  UseOnlyIn,
  // `whitelist`: entries each followed by ";"; "0" stays, an empty list gets the name.
  WhiteList,
};
// The list with the program's name added as an entry of its own (a separator is
// put first when the list does not end with one); the list unchanged when it
// holds the name already (letter case counts) or the rules keep it.
UnicodeString AddToProgramList(ProgramList kind, const UnicodeString& list);

// The registry step of the quick path's take-over in HKEY_LOCAL_MACHINE ffdshow:
// the other installation's `pth` is kept in `vormelix` (value and type) unless
// `vormelix` holds a folder already or `pth` names ffdshowFolder, then `pth`
// becomes ffdshowFolder.
void PointFfdshowPath(TRegistry& reg, const UnicodeString& ffdshowFolder);

}  // namespace codecsetup
