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
# The first start fetched the hot-fix zip and the changed files; the second nothing.
grep -E "first start .*fetched 1 hot-fix zip\(s\), 2 file\(s\)" "$out"
grep -E "second start .*fetched 0 hot-fix zip\(s\), 0 file\(s\)" "$out"
grep -q "motd: \"welcome to the latest content\"" "$out"
# The game's last screen (list, outlined title, chart) as a PNG.
grep -E "widgets .*widgets.png written" "$out"
head -c 8 "$work/run/widgets.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
echo "demo test passed"
