// Mixer 0 on the default output's ALSA mixer (a card's when that has no volume),
// or a fake for tests.
#include <media/Mixer.h>

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Internal.h"

namespace {

// These are the only line and control IDs mixer 0 exposes. mixerGetLineInfo hands out
// SpeakersLineId and mixerGetLineControls requires it. mixerGetLineControls hands out
// VolumeControlId and CheckDetails requires it for every get or set.
constexpr DWORD SpeakersLineId = 1;
constexpr DWORD VolumeControlId = 1;

// g_fakeLock guards g_fake. Each entry point checks g_fake under the lock and, while it holds a
// value, answers from it and never opens ALSA.
std::mutex g_fakeLock;
std::optional<FakeMixer> g_fake;

// The master volume element, opened for one call: that of the default output's
// mixer (the sound server's where one runs, which has no card under it in a
// virtual machine, a remote session or with Bluetooth output alone), else that
// of the first card that has one.
class AlsaVolume {
 public:
  // Sets CORVALEN_MIXER to "none" to attach nothing, so Present() stays false and callers report
  // no driver. Otherwise tries "default" first, then each card in order; the first device with a
  // usable element wins.
  AlsaVolume() {
    const char* env = std::getenv("CORVALEN_MIXER");
    if (env && std::strcmp(env, "none") == 0) return;
    media::detail::QuietAlsaErrors();
    if (Attach("default")) return;
    // snd_card_next turns -1 into the first card number and sets -1 after the last one, so the
    // loop ends on that or on an error.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) {
      char name[32];
      std::snprintf(name, sizeof name, "hw:%d", card);
      if (Attach(name)) return;
    }
  }
  ~AlsaVolume() { Close(); }
  AlsaVolume(const AlsaVolume&) = delete;
  AlsaVolume& operator=(const AlsaVolume&) = delete;

  // Range, Get and Set hand elem_ straight to ALSA, so callers must check Present() first, as
  // every caller here does.
  bool Present() const { return elem_ != nullptr; }
  bool Range(long& min, long& max) const { return snd_mixer_selem_get_playback_volume_range(elem_, &min, &max) == 0; }
  bool Get(long& value) const {
    // Reads only the front-left channel, while Set writes every channel.
    return snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
  }
  bool Set(long value) const { return snd_mixer_selem_set_playback_volume_all(elem_, value) == 0; }

 private:
  // The mixer of the control device `device` with a playback volume named
  // "Master", else "PCM", else "Speaker"; false (nothing held) without one.
  bool Attach(const char* device) {
    // Clears the handle after a failed open so that Close, and the next Attach, never see a
    // half-made mixer.
    if (snd_mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return false;
    }
    if (snd_mixer_attach(mixer_, device) == 0 && snd_mixer_selem_register(mixer_, nullptr, nullptr) == 0 &&
        snd_mixer_load(mixer_) == 0) {
      // The order is the preference: a card with both "Master" and "PCM" uses "Master". Only index
      // 0 of each name is looked up.
      for (const char* name : {"Master", "PCM", "Speaker"}) {
        snd_mixer_selem_id_t* id = nullptr;
        // The id is allocated on the stack and lives until Attach returns.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* e = snd_mixer_find_selem(mixer_, id);
        // An element without playback volume, such as a mute switch, is passed over in favour of
        // the next name.
        if (e && snd_mixer_selem_has_playback_volume(e)) {
          elem_ = e;
          return true;
        }
      }
    }
    // A failed device is closed here so the constructor can try the next card with nothing held.
    Close();
    return false;
  }
  void Close() {
    if (mixer_) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    elem_ = nullptr;
  }

  snd_mixer_t* mixer_ = nullptr;
  snd_mixer_elem_t* elem_ = nullptr;
};

// Only handle value 0 names a mixer. Every other value is a bad device ID.
bool IsMixerZero(HMIXEROBJ mixer) { return reinterpret_cast<uintptr_t>(mixer) == 0; }

// The bounds of mixer 0's volume control; false when there is none.
bool Bounds(DWORD& min, DWORD& max) {
  {
    // The inner scope releases the lock before ALSA is opened, so the lock covers only the fake.
    std::lock_guard<std::mutex> lk(g_fakeLock);
    if (g_fake) {
      if (!g_fake->present) return false;
      min = g_fake->minimum;
      max = g_fake->maximum;
      return true;
    }
  }
  // Each call opens and closes the mixer anew, so the device chosen can differ from one call to
  // the next.
  AlsaVolume v;
  long lo = 0, hi = 0;
  // Bounds must fit DWORD. A range of -10..0 has lo < 0, so it is refused and reported as no
  // driver, the same as no element at all.
  if (!v.Present() || !v.Range(lo, hi) || lo < 0 || hi < lo) return false;
  min = static_cast<DWORD>(lo);
  max = static_cast<DWORD>(hi);
  return true;
}

// Checks run in order: device, then the pointers and a buffer big enough for one unsigned value,
// then the control ID. Only the first entry of paDetails is used. flags is not looked at.
MMRESULT CheckDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* d) {
  if (!IsMixerZero(mixer)) return MMSYSERR_BADDEVICEID;
  if (!d || !d->paDetails || d->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED)) return MMSYSERR_INVALPARAM;
  if (d->dwControlID != VolumeControlId) return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}

}  // namespace

// Only lookup by component type is accepted. The volume check comes before the type check, so with
// no volume even a wrong type gets MMSYSERR_NODRIVER. Only dwLineID and cControls are written.
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags) {
  if (!IsMixerZero(mixer)) return MMSYSERR_BADDEVICEID;
  if (!line || flags != MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALPARAM;
  DWORD min = 0, max = 0;
  if (!Bounds(min, max)) return MMSYSERR_NODRIVER;
  if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) return MIXERR_INVALLINE;
  line->dwLineID = SpeakersLineId;
  line->cControls = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags) {
  if (!IsMixerZero(mixer)) return MMSYSERR_BADDEVICEID;
  // At least one MIXERCONTROL slot is required. Only pamxctrl[0] is filled.
  if (!controls || flags != MIXER_GETLINECONTROLSF_ONEBYTYPE || !controls->pamxctrl || controls->cControls < 1)
    return MMSYSERR_INVALPARAM;
  DWORD min = 0, max = 0;
  if (!Bounds(min, max)) return MMSYSERR_NODRIVER;
  if (controls->dwLineID != SpeakersLineId) return MIXERR_INVALLINE;
  if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
  MIXERCONTROL& c = controls->pamxctrl[0];
  c.dwControlID = VolumeControlId;
  c.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  // These bounds come from the same source as get and set: the fake, or ALSA's raw playback range.
  c.Bounds.dwMinimum = min;
  c.Bounds.dwMaximum = max;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (MMRESULT r = CheckDetails(mixer, details); r != MMSYSERR_NOERROR) return r;
  auto* out = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
  {
    std::lock_guard<std::mutex> lk(g_fakeLock);
    if (g_fake) {
      // The fake fails first on absence and only then on failRead. When it succeeds, its stored
      // value is returned as is.
      if (!g_fake->present) return MMSYSERR_NODRIVER;
      if (g_fake->failRead) return MMSYSERR_ERROR;
      out->dwValue = g_fake->value;
      return MMSYSERR_NOERROR;
    }
  }
  AlsaVolume v;
  long value = 0;
  if (!v.Present()) return MMSYSERR_NODRIVER;
  // A negative reading cannot be expressed as a DWORD, so it is reported as an error rather than
  // wrapped.
  if (!v.Get(value) || value < 0) return MMSYSERR_ERROR;
  out->dwValue = static_cast<DWORD>(value);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (MMRESULT r = CheckDetails(mixer, details); r != MMSYSERR_NOERROR) return r;
  // The value is read from the caller's buffer before any lock is taken or the mixer is opened.
  DWORD value = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
  {
    std::lock_guard<std::mutex> lk(g_fakeLock);
    if (g_fake) {
      if (!g_fake->present) return MMSYSERR_NODRIVER;
      if (g_fake->failWrite) return MMSYSERR_ERROR;
      g_fake->value = value;
      return MMSYSERR_NOERROR;
    }
  }
  AlsaVolume v;
  if (!v.Present()) return MMSYSERR_NODRIVER;
  // The value is passed to ALSA as given, and Set writes it to every channel.
  return v.Set(static_cast<long>(value)) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

// From this call on, every entry point uses a copy of mixer until ClearFakeMixer. Writes through
// mixerSetControlDetails change that copy, which GetFakeMixer returns.
void SetFakeMixer(const FakeMixer& mixer) {
  std::lock_guard<std::mutex> lk(g_fakeLock);
  g_fake = mixer;
}

std::optional<FakeMixer> GetFakeMixer() {
  std::lock_guard<std::mutex> lk(g_fakeLock);
  return g_fake;
}

void ClearFakeMixer() {
  std::lock_guard<std::mutex> lk(g_fakeLock);
  g_fake.reset();
}
