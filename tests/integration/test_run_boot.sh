#!/usr/bin/env bash
# Boots the demo app package with `sprout run` and drives it through the input file.
set -euo pipefail

: "${SPROUT:?path of the sprout binary}"
: "${SPROUT_SOURCE_DIR:?path of the source tree}"
APP="$SPROUT_SOURCE_DIR/examples/demo/app"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_in() { grep -qF -- "$1" "$2" || { cat "$2" >&2; fail "expected '$1' in $(basename "$2")"; }; }
expect_not_in() { ! grep -qF -- "$1" "$2" || { cat "$2" >&2; fail "did not expect '$1' in $(basename "$2")"; }; }

"$SPROUT" run --help > "$WORK/help.txt"
expect_in "--input FILE" "$WORK/help.txt"

# A clean boot that quits through the input file after holding the back key and pausing.
cat > "$WORK/input.jsonl" <<'JSON'
# back key, pause and focus during the loading screen, then quit
{"frame": 3, "kind": "back", "frames": 2}
{"frame": 5, "kind": "pause"}
{"frame": 6, "kind": "resume"}
{"frame": 7, "kind": "focus-lost"}
{"frame": 8, "kind": "focus-gained"}
{"frame": 12, "kind": "quit"}
JSON
"$SPROUT" run --app "$APP" --data "$WORK/data" --fast --frames 1000 --input "$WORK/input.jsonl" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "boot exited with $?"
expect_in "sprout run: quit after 12 frames" "$WORK/out.txt"
[ -d "$WORK/data" ] || fail "data folder not created"
# Only error lines pass the framework log in this client, and a clean boot has none.
expect_not_in "[Error]" "$WORK/err.txt"
expect_not_in "[Exception]" "$WORK/err.txt"
expect_not_in "启动游戏" "$WORK/err.txt"
[ ! -e "$WORK/data/game_exception.bytes" ] || fail "a clean boot recorded an exception"
for secret in SproutLocalDevSigningKey20261223 Plomb_Ridge_Fox; do
  expect_not_in "$secret" "$WORK/err.txt"
  expect_not_in "$secret" "$WORK/out.txt"
done

# With --fast every frame is 1/60 s of game time, whatever the clock says.
"$SPROUT" run --app "$APP" --data "$WORK/data" --fast --frames 300 > "$WORK/out.txt" 2> "$WORK/err.txt" \
  || fail "fast run exited with $?"
expect_in "sprout run: stopped after 300 frames (5.000 s of game time)" "$WORK/out.txt"

# The start lines say how the screen was fixed; a desktop player gets its 450 x 900 window.
"$SPROUT" run --app "$APP" --data "$WORK/data" --fast --frames 3 --device windows-desktop > "$WORK/out.txt" 2> "$WORK/err.txt" \
  || fail "desktop run exited with $?"
expect_in "screen: window 450 x 900 (windowed), orientation Portrait, autorotate portrait, sleep never" "$WORK/err.txt"

# A profile file's safe area turns with the device and follows a resize; each change is logged.
cat > "$WORK/notched.json" <<'JSON'
{"profileName": "notched", "screenWidth": 1080, "screenHeight": 2400, "safeAreaInsets": {"top": 120, "bottom": 60, "left": 8}}
JSON
cat > "$WORK/turns.jsonl" <<'JSON'
{"frame": 2, "kind": "turn", "orientation": "LandscapeLeft"}
{"frame": 3, "kind": "resize", "width": 3200, "height": 1440}
{"frame": 4, "kind": "turn", "orientation": "Portrait"}
{"frame": 5, "kind": "resize", "width": 100, "height": 100}
JSON
"$SPROUT" run --app "$APP" --data "$WORK/data" --fast --frames 6 --device "$WORK/notched.json" --input "$WORK/turns.jsonl" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" || fail "turning run exited with $?"
expect_in "screen: turned to LandscapeLeft: 2400 x 1080, safe-area insets 120 0 60 8" "$WORK/err.txt"
expect_in "screen: resized: 3200 x 1440, safe-area insets 120 0 60 8" "$WORK/err.txt"
expect_in "screen: turned to Portrait: 1440 x 3200, safe-area insets 8 120 0 60" "$WORK/err.txt"
expect_in "input: resize refused: the safe-area insets leave none of the 100 x 100 screen" "$WORK/err.txt"

# A frame budget ends the run with success too, paced to the frame rate.
"$SPROUT" run --app "$APP" --data "$WORK/data" --frames 5 > "$WORK/out.txt" 2> "$WORK/err.txt" \
  || fail "frame budget run exited with $?"
expect_in "sprout run: stopped after 5 frames" "$WORK/out.txt"

# A configuration copy in the data folder wins; a bad one is refused with an error line.
mkdir -p "$WORK/data/Config"
echo '["SixteenTestServer","9.9.9"]' > "$WORK/data/Config/app_config.txt"
"$SPROUT" run --app "$APP" --data "$WORK/data" --fast --frames 3 > "$WORK/out.txt" 2> "$WORK/err.txt" \
  || fail "run with a refused configuration exited with $?"
expect_in 'Config/app_config refused: no address type named "SixteenTestServer"' "$WORK/err.txt"
rm -r "$WORK/data/Config"

# What cannot run says why and exits non-zero.
expect_failure() {
  local message="$1"; shift
  if "$SPROUT" run "$@" > "$WORK/out.txt" 2> "$WORK/err.txt"; then fail "'$*' succeeded"; fi
  expect_in "$message" "$WORK/err.txt"
}
expect_failure "no app package folder at $WORK/missing" --app "$WORK/missing" --data "$WORK/data"
touch "$WORK/plain-file"
expect_failure "no app package folder at $WORK/plain-file" --app "$WORK/plain-file" --data "$WORK/data"
mkdir -p "$WORK/empty-app"
expect_failure "is not an app package (it has no StreamingAssets/ folder)" --app "$WORK/empty-app" --data "$WORK/data"
mkdir -p "$WORK/bad-app/StreamingAssets"
echo '{"request_sign_key": 5}' > "$WORK/bad-app/build_settings.json"
expect_failure '"request_sign_key" must be a string' --app "$WORK/bad-app" --data "$WORK/data"
echo '{"frame": 2, "kind": "jump"}' > "$WORK/bad-input.jsonl"
expect_failure 'line 1: unknown kind "jump"' --app "$APP" --data "$WORK/data" --input "$WORK/bad-input.jsonl"
echo '{"safeAreaInsets": {"top": 2000, "bottom": 400}}' > "$WORK/filled.json"
expect_failure "the safe-area insets leave none of the 1080 x 2340 screen" --app "$APP" --data "$WORK/data" --device "$WORK/filled.json"
expect_failure "--app and --data are required" --app "$APP"
expect_failure "--frames needs a whole number from 1" --app "$APP" --data "$WORK/data" --frames 0
expect_failure "unknown option '--speed'" --app "$APP" --data "$WORK/data" --speed

echo "run boot: ok"
