#!/usr/bin/env bash
# sprout run's audio options: a WAV file that waits for the first sound, a sound device that is
# not there (one warning, then silence), and a WAV path that cannot be written.
set -euo pipefail

: "${SPROUT:?path of the sprout binary}"
: "${SPROUT_SOURCE_DIR:?path of the source tree}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$SPROUT_SOURCE_DIR/examples/demo/app" "$WORK/app"
# Nothing listens on this port: the app stays on its loading screen and plays nothing.
PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
python3 -c 'import json, sys; json.dump({"service_base": "http://127.0.0.1:" + sys.argv[2]}, open(sys.argv[1], "w"))' \
  "$WORK/app/build_settings.json" "$PORT"

"$SPROUT" run --app "$WORK/app" --data "$WORK/data" --frames 30 --audio-out "$WORK/mix.wav" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "run with --audio-out exited with $?"
python3 - "$WORK/mix.wav" <<'PY' || fail "mix.wav is not an empty 48 kHz stereo WAV"
import sys, wave
with wave.open(sys.argv[1]) as w:
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()) == (48000, 2, 2, 0), w.getparams()
PY

"$SPROUT" run --app "$WORK/app" --data "$WORK/data" --frames 30 --audio-device default \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "run with --audio-device exited with $?"
if [ -n "$(ls /dev/snd 2>/dev/null)" ]; then
  echo "this machine has a sound device: the fallback is not exercised here"
else
  [ "$(grep -c 'no sound device' "$WORK/err.txt")" = 1 ] || { cat "$WORK/err.txt" >&2; fail "expected one line about the missing device"; }
  if grep -qi '^ALSA lib\|jack' "$WORK/err.txt"; then cat "$WORK/err.txt" >&2; fail "the sound libraries' own messages reached stderr"; fi
fi

if "$SPROUT" run --app "$WORK/app" --data "$WORK/data" --frames 5 --audio-out "$WORK/no/such/folder/mix.wav" \
  > "$WORK/out.txt" 2> "$WORK/err.txt"; then
  fail "an unwritable --audio-out was accepted"
fi
grep -qF "$WORK/no/such/folder/mix.wav" "$WORK/err.txt" || { cat "$WORK/err.txt" >&2; fail "the error does not name the file"; }
echo "run audio test passed"
