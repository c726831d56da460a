// The speakers' master volume as a level of 0..30, through the mixer's volume
// control of the speakers line. The graph's own volume stays full.
#include <media/Mixer.h>
#include <rtl/Exception.h>

#include "playback/PlayControl.h"
#include "playback/PlayLog.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

// Levels run from 0 to 30: 0 maps to the control's minimum and 30 to its maximum.
constexpr int MaxLevel = 30;

// One channel with no multiple items addresses the control as one uniform value. value must
// outlive every use of the returned struct.
MIXERCONTROLDETAILS Details(uint32_t controlId, MIXERCONTROLDETAILS_UNSIGNED* value) {
  MIXERCONTROLDETAILS d;
  d.dwControlID = controlId;
  d.cChannels = 1;
  d.cMultipleItems = 0;
  d.cbDetails = sizeof *value;
  d.paDetails = value;
  return d;
}

}  // namespace

// Looks up the speakers line and its volume control each time, storing the control's range and id.
// Returns 1 on success and 0 otherwise.
int TPlayControl::InitMasterVolumeControl() {
  try {
    MIXERLINE line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (mixerGetLineInfo(nullptr, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return 0;
    MIXERCONTROL control;
    MIXERLINECONTROLS controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.pamxctrl = &control;
    if (mixerGetLineControls(nullptr, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) return 0;
    FVolumeMin = control.Bounds.dwMinimum;
    FVolumeMax = control.Bounds.dwMaximum;
    FVolumeControlId = control.dwControlID;
    return 1;
  } catch (Exception& e) {
    playlog::Error("InitMasterVolumeControl", e);
    return 0;
  }
}

bool TPlayControl::SetVolume(int level) {
  try {
    if (!IsDriveReady(DriveLetter)) return true;
    if (level < 0) level = 0;
    if (level > MaxLevel) level = MaxLevel;
    // The control is looked up again on every set, so the range and id used are the current ones.
    if (!InitMasterVolumeControl()) return false;
    MIXERCONTROLDETAILS_UNSIGNED value;
    // A linear map done in 64 bits, so range x level cannot overflow. With a range of 0..65535,
    // level 15 gives 32767 because the integer division truncates.
    value.dwValue =
        FVolumeMin + static_cast<uint32_t>(
                         (static_cast<uint64_t>(FVolumeMax - FVolumeMin) * static_cast<uint64_t>(level)) / MaxLevel);
    MIXERCONTROLDETAILS d = Details(FVolumeControlId, &value);
    if (mixerSetControlDetails(nullptr, &d, MIXER_SETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) return false;
    // FVolume keeps the clamped level, so -5 is stored as 0.
    FVolume = level;
    return true;
  } catch (Exception& e) {
    playlog::Error("SetVolume", e);
    return false;
  }
}

bool TPlayControl::IGetMasterVolume(int* level) {
  try {
    if (!level || !IsDriveReady(DriveLetter)) return false;
    if (!InitMasterVolumeControl()) return false;
    // An empty range has no level to tell.
    if (FVolumeMax <= FVolumeMin) return false;
    MIXERCONTROLDETAILS_UNSIGNED value;
    MIXERCONTROLDETAILS d = Details(FVolumeControlId, &value);
    if (mixerGetControlDetails(nullptr, &d, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) return false;
    const double range = static_cast<double>(FVolumeMax - FVolumeMin);
    // A value below the minimum counts as level 0.
    const double above = value.dwValue > FVolumeMin ? static_cast<double>(value.dwValue - FVolumeMin) : 0.0;
    // Rounds to the nearest level. The maximum, 65535 in a 0..65535 range, gives (1966050 +
    // 32767.5) / 65535 = 30.5, which truncates to 30.
    int l = static_cast<int>((above * MaxLevel + range * 0.5) / range);
    *level = l > MaxLevel ? MaxLevel : l;
    return true;
  } catch (Exception& e) {
    playlog::Error("IGetMasterVolume", e);
    return false;
  }
}

int TPlayControl::GetVolume() {
  try {
    // Never an error code as a level: without the drive, or when the mixer
    // cannot be read, the last level known stands.
    if (!IsDriveReady(DriveLetter)) return FVolume;
    int level = 0;
    // FVolume changes only after a successful read.
    if (IGetMasterVolume(&level)) FVolume = level;
    return FVolume;
  } catch (Exception& e) {
    playlog::Error("GetVolume", e);
    return FVolume;
  }
}
