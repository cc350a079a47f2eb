#!/usr/bin/env bash
# A short run of the optimised player in a build folder: the demo game headless through kvplay
# (its sprite must follow the keys), then the real program kavrilo with the demo game under a
# private Xvfb with a window manager (the main window's first frame must show, the game must
# open in its own window, the program must still run a moment later, and the screen must hold
# a picture).
# Usage: tools/smoke.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/smoke.sh <build folder>}" && pwd)
jar=$build/tests/fixtures/midlet_demo.jar
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-smoke.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  exit 1
}

echo "-- headless: kvplay plays the demo game"
out=$("$build/bin/kvplay" --seconds 4 --keys "$root/tools/demo/keys.txt" "$jar" 2>&1) ||
  fail "kvplay failed: $out"
grep -q '^error: none$' <<<"$out" || fail "kvplay reported an error: $out"
moves=$(grep -c '^demo at ' <<<"$out" || true)
[ "$moves" -ge 2 ] || fail "the demo sprite did not follow the keys: $out"
echo "kvplay: $moves moves, $(grep '^frames delivered' <<<"$out")"

echo "-- window: kavrilo shows the demo game under Xvfb"
mkdir -p -m 700 "$work/home" "$work/run" "$work/tmp"
mkfifo "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
read -r display <"$work/display"
export DISPLAY=":$display" HOME=$work/home XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
export QT_QPA_PLATFORM=xcb VQX_TIMING=1 VQX_SYSTEM_THEME=light
openbox >/dev/null 2>&1 &
pids+=($!)
"$build/bin/kavrilo" "$jar" >"$work/kavrilo.log" 2>&1 &
runner=$!
pids+=($runner)
log=$work/tmp/vqx-timing.log
for _ in $(seq 1 300); do
  grep -q 'first-frame-shown' "$log" 2>/dev/null && break
  kill -0 "$runner" 2>/dev/null || fail "kavrilo ended before its first frame: $(cat "$work/kavrilo.log")"
  sleep 0.1
done
grep -q 'first-frame-shown' "$log" 2>/dev/null || fail "no first frame within 30 s: $(cat "$work/kavrilo.log")"
# The main window opens the game in a window of its own, named after the game.
for _ in $(seq 1 300); do
  xdotool search --onlyvisible --name '^midlet_demo$' >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name '^midlet_demo$' >/dev/null 2>&1 ||
  fail "no game window within 30 s: $(cat "$work/kavrilo.log")"
sleep 2
kill -0 "$runner" 2>/dev/null || fail "kavrilo ended after its first frame: $(cat "$work/kavrilo.log")"
import -window root "$work/shot.png"
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -ge 16 ] || fail "the window shows no picture ($colours colours)"
echo "kavrilo: first frame shown, $colours colours on the screen"
echo "smoke run passed"
