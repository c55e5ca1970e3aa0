#!/usr/bin/env bash
# The whole road: publish, serve on loopback, first start with an update, second start with none.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/demo.out"
if ! "$SPROUT" demo --work "$work/run" >"$out" 2>&1; then
  cat "$out"
  for log in "$work"/run/*.log; do echo "== $log"; tail -n 40 "$log"; done
  exit 1
fi
grep -q "sprout demo: OK" "$out"
# The first start fetched the hot-fix zip and the changed files, the level table as a patch that
# the publish said saves bytes; the second nothing.
grep -E "first start .*fetched 1 hot-fix zip\(s\), 3 file\(s\) \(1 as patches\)" "$out"
grep -E "demo: 1.0.2 deltas against 1.0.1: 1 patches save [1-9][0-9]+ bytes" "$out"
grep -q "data/levels.txt rebuilt from a patch" "$work/run/first-start.log"
grep -E "second start .*fetched 0 hot-fix zip\(s\), 0 file\(s\)" "$out"
grep -q "motd: \"welcome to the latest content\"" "$out"
# After the hand-over the zip bundle came in the background once; the second start found it unpacked.
grep -q "background zip bundle: fetched, 1 fetched; its note: \"Fetched in the background after the hand-over\"" "$out"
grep -q "background zip bundle: already unpacked, 0 fetched" "$out"
# The game's last screen (list, outlined title, chart) as a PNG.
grep -E "widgets .*widgets.png written" "$out"
head -c 8 "$work/run/widgets.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
grep -E "gameplay .*gameplay.png written" "$out"
grep -E "gameplay: 10000 monsters closed in from [0-9]+ to [0-9]+ units; the hero holds the axe" "$out"
head -c 8 "$work/run/gameplay.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
# The music is long enough to be decoded as it plays, on both starts.
test "$(grep -cF "music: Music/loop.ogg, 12.0 s, streamed" "$out")" = 2
# The first start's mix: the music loop for the two seconds before goodbye, and the clicks.
grep -qF "audio         $work/run/audio.wav:" "$out"
python3 - "$work/run/audio.wav" <<'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as w:
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (48000, 2, 2), w.getparams()
    samples = array.array("h", w.readframes(w.getnframes()))
seconds = len(samples) / 2 / 48000
assert seconds >= 2.0, seconds
rms = math.sqrt(sum(s * s for s in samples[::2]) / (len(samples) / 2)) / 32768
assert rms > 0.02, rms
PY
echo "demo test passed"
