#!/usr/bin/env bash
# Runs the sound-device playback test against a private PulseAudio server with
# a null sink, then ends that server (only the one started here).
#   tests/outside/audio-test.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: audio-test.sh BUILD_DIR}"
runtime="$(mktemp -d /tmp/corvalen-pulse-XXXXXX)"
export XDG_RUNTIME_DIR="$runtime"
export PULSE_SERVER="unix:$runtime/pulse/native"
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=corvalen_null" \
  --log-target=file:"$runtime/pulse.log" >/dev/null 2>&1 &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
"$build/bin/outside_tests" --gtest_filter='Playback.SoundDeviceOutputKeepsTime'
