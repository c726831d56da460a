// The multimedia mixer: the speakers' master volume.
//
// Mixer 0 is the ALSA mixer of the default output, the sound server's where one
// runs (so also where no card is under it: a virtual machine, a remote session,
// Bluetooth output alone), and else that of the first card that has a volume:
// its "Master" playback volume, else "PCM", else "Speaker". Its speakers line has
// one volume control whose bounds are the element's raw volume range; it is
// looked for again at every call. Without any (or with CORVALEN_MIXER=none)
// there is no mixer: every call answers MMSYSERR_NODRIVER. Tests put a fake
// mixer in place (SetFakeMixer).
//
// Only what the viewer calls is here: the line of a component type, the one
// control of a type on a line, and reading and writing its single unsigned value.
#pragma once

#include <cstdint>
#include <optional>

#include <media/Com.h>

using MMRESULT = uint32_t;
using HMIXEROBJ = void*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;

struct MIXERLINE {
  DWORD cbStruct = sizeof(MIXERLINE);
  DWORD dwLineID = 0;
  DWORD dwComponentType = 0;  // in: the type asked for
  DWORD cControls = 0;
};

struct MIXERCONTROL {
  DWORD cbStruct = sizeof(MIXERCONTROL);
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  struct {
    DWORD dwMinimum = 0;
    DWORD dwMaximum = 0;
  } Bounds;
};

struct MIXERLINECONTROLS {
  DWORD cbStruct = sizeof(MIXERLINECONTROLS);
  DWORD dwLineID = 0;
  DWORD dwControlType = 0;
  DWORD cControls = 0;
  DWORD cbmxctrl = sizeof(MIXERCONTROL);
  MIXERCONTROL* pamxctrl = nullptr;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue = 0;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct = sizeof(MIXERCONTROLDETAILS);
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  DWORD cMultipleItems = 0;
  DWORD cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  void* paDetails = nullptr;
};

// mixer: the device number cast to a handle (0 = the first mixer).
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags);
MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags);
MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

// A fake mixer 0 for tests: its volume control's bounds and value; a read or
// write can be made to fail. Reset with ClearFakeMixer (back to the system's).
struct FakeMixer {
  bool present = true;  // false: no mixer at all
  DWORD minimum = 0;
  DWORD maximum = 65535;
  DWORD value = 0;
  bool failRead = false;
  bool failWrite = false;
};
void SetFakeMixer(const FakeMixer& mixer);
// The fake's state (its value after the program's writes); empty without one.
std::optional<FakeMixer> GetFakeMixer();
void ClearFakeMixer();
