// Mixer 0, the speakers' master volume, on the system: the default output's
// mixer comes first, so that a sound server with no card under it (a virtual
// machine, a remote session, Bluetooth output alone) is the one whose volume
// moves. The rows with a sound server run against a private PulseAudio null
// sink (tests/media/CMakeLists.txt); they are skipped where there is none.
#include <gtest/gtest.h>

#include <media/Mixer.h>

#include "support/SoundServer.h"
#include "support/TestSupport.h"

namespace {

struct SpeakersControl {
  MMRESULT result = MMSYSERR_ERROR;
  MIXERCONTROL control;
};

// The speakers line's volume control as the player asks for it.
SpeakersControl FindSpeakersVolume() {
  SpeakersControl found;
  MIXERLINE line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  found.result = mixerGetLineInfo(nullptr, &line, MIXER_GETLINEINFOF_COMPONENTTYPE);
  if (found.result != MMSYSERR_NOERROR) return found;
  MIXERLINECONTROLS controls;
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.pamxctrl = &found.control;
  found.result = mixerGetLineControls(nullptr, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
  return found;
}

MMRESULT SetValue(DWORD controlId, DWORD value) {
  MIXERCONTROLDETAILS_UNSIGNED v;
  v.dwValue = value;
  MIXERCONTROLDETAILS d;
  d.dwControlID = controlId;
  d.cChannels = 1;
  d.paDetails = &v;
  return mixerSetControlDetails(nullptr, &d, MIXER_SETCONTROLDETAILSF_VALUE);
}

long GetValue(DWORD controlId) {
  MIXERCONTROLDETAILS_UNSIGNED v;
  MIXERCONTROLDETAILS d;
  d.dwControlID = controlId;
  d.cChannels = 1;
  d.paDetails = &v;
  if (mixerGetControlDetails(nullptr, &d, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) return -1;
  return static_cast<long>(v.dwValue);
}

// The sink's volume as it was, put back when the test ends.
class KeptSinkVolume {
 public:
  explicit KeptSinkVolume(std::string sink) : sink_(std::move(sink)), volume_(testsupport::SinkVolume(sink_)) {}
  ~KeptSinkVolume() {
    if (volume_ >= 0) testsupport::SetSinkVolume(sink_, volume_);
  }
  KeptSinkVolume(const KeptSinkVolume&) = delete;
  KeptSinkVolume& operator=(const KeptSinkVolume&) = delete;

 private:
  std::string sink_;
  long volume_;
};

TEST(SystemMixer, TheSoundServersVolumeIsTheSpeakersVolume) {
  const std::string sink = testsupport::NullDefaultSink();
  if (sink.empty()) GTEST_SKIP() << "no sound server with a null sink as its default output";
  KeptSinkVolume kept(sink);
  ClearFakeMixer();
  const SpeakersControl speakers = FindSpeakersVolume();
  ASSERT_EQ(speakers.result, MMSYSERR_NOERROR) << "no speakers volume on the sound server's mixer";
  const DWORD min = speakers.control.Bounds.dwMinimum, max = speakers.control.Bounds.dwMaximum;
  ASSERT_LT(min, max);
  // Set through the mixer, told by the server.
  for (const DWORD value : {min, min + (max - min) / 3, max}) {
    ASSERT_EQ(SetValue(speakers.control.dwControlID, value), MMSYSERR_NOERROR);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::SinkVolume(sink) == static_cast<long>(value); }))
        << "set " << value << ", the sink has " << testsupport::SinkVolume(sink);
  }
  // Set at the server, read through the mixer.
  ASSERT_TRUE(testsupport::SetSinkVolume(sink, 32768));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return GetValue(speakers.control.dwControlID) == 32768; }))
      << GetValue(speakers.control.dwControlID);
}

TEST(SystemMixer, WithoutAMixerEveryCallSaysSo) {
  testsupport::ScopedEnv none{"CORVALEN_MIXER", "none"};
  ClearFakeMixer();
  EXPECT_EQ(FindSpeakersVolume().result, MMSYSERR_NODRIVER);
  EXPECT_EQ(SetValue(1, 0), MMSYSERR_NODRIVER);
  EXPECT_EQ(GetValue(1), -1);
}

}  // namespace
