#!/usr/bin/env bash
# Clicks from an input file reach a button inside a layer inside a UI node: the demo app cannot
# reach its maker's service, so the loading screen opens the one-button confirm dialog above itself
# in the tips node; a replayed click on the dialog's button quits the app. A snapshot taken the
# frame before each click attempt shows the dialog; --snapshot takes one when a run ends.
set -euo pipefail

: "${SPROUT:?path of the sprout binary}"
: "${SPROUT_SOURCE_DIR:?path of the source tree}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_in() { grep -qF -- "$1" "$2" || { cat "$2" >&2; fail "expected '$1' in $(basename "$2")"; }; }
check_png() {
  python3 - "$1" <<'PY' || fail "$1 is not a 750 x 1500 PNG"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (750, 1500), (width, height)
PY
}

cp -r "$SPROUT_SOURCE_DIR/examples/demo/app" "$WORK/app"
# A loopback port nothing listens on: the app-information request fails at once.
PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
python3 - "$WORK/app/build_settings.json" "$PORT" <<'PY'
import json, sys
path, port = sys.argv[1], sys.argv[2]
try:
    settings = json.load(open(path))
except FileNotFoundError:
    settings = {}
settings["service_base"] = "http://127.0.0.1:" + port
json.dump(settings, open(path, "w"))
PY

BUTTON="GameRoot/UIRoot/TipsLayer/Layers/LoginConfirmLayer/Box/KnowBtn"
: > "$WORK/input.jsonl"
for frame in $(seq 20 20 4000); do
  echo "{\"frame\": $((frame - 1)), \"kind\": \"snapshot\", \"file\": \"$WORK/screen.png\"}" >> "$WORK/input.jsonl"
  echo "{\"frame\": $frame, \"kind\": \"click\", \"path\": \"$BUTTON\"}" >> "$WORK/input.jsonl"
done

"$SPROUT" run --app "$WORK/app" --data "$WORK/data" --fast --frames 4100 --input "$WORK/input.jsonl" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "run exited with $?"
# The run ends on a click frame, well before its frame budget.
grep -qE '^sprout run: quit after [0-9]*[02468]0 frames' "$WORK/out.txt" || { cat "$WORK/out.txt" "$WORK/err.txt" >&2; fail "the dialog's button did not quit the app"; }
expect_in "snapshot: wrote $WORK/screen.png" "$WORK/err.txt"
check_png "$WORK/screen.png"

# --snapshot draws the last frame's UI (the dialog, not the emptied scene after shut-down): the
# same picture as a snapshot event on that frame. A file that cannot be written fails the run.
echo "{\"frame\": 119, \"kind\": \"snapshot\", \"file\": \"$WORK/last-frame.png\"}" > "$WORK/last.jsonl"
"$SPROUT" run --app "$WORK/app" --data "$WORK/data-end" --frames 120 --input "$WORK/last.jsonl" \
  --snapshot "$WORK/end.png" > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "run with --snapshot exited with $?"
expect_in "snapshot: wrote $WORK/end.png" "$WORK/err.txt"
check_png "$WORK/end.png"
cmp -s "$WORK/last-frame.png" "$WORK/end.png" || fail "--snapshot differs from the last frame's snapshot"
python3 - "$WORK/end.png" <<'PY' || fail "--snapshot drew an empty screen"
import sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(data):
    length = int.from_bytes(data[pos:pos + 4], "big")
    if data[pos + 4:pos + 8] == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(idat)
stride = len(raw) // 1500
rows = {raw[i * stride + 1:(i + 1) * stride] for i in range(1500)}
assert len(rows) > 20, f"only {len(rows)} distinct rows"
PY
status=0
"$SPROUT" run --app "$WORK/app" --data "$WORK/data" --fast --frames 1 --snapshot "$WORK/missing/end.png" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || status=$?
[ "$status" = 1 ] || fail "an unwritable snapshot exited with $status, not 1"
expect_in "snapshot: " "$WORK/err.txt"
echo "ok: clicks reached the dialog's button; snapshots written"
