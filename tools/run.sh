#!/usr/bin/env bash
# Installs what is needed, builds, and starts the player with a game. With a display (DISPLAY
# or WAYLAND_DISPLAY set) it opens the runner kavrilo (with its test application until the
# application is built); without one it plays the game headless through kavrilo_core: the game
# runs for a while (default 10 s), its frames are written as PNG files into a folder and its
# log and statistics are printed. Without a jar it plays the project's own demo game.
# Usage: tools/run.sh [game.jar] [kvplay options...]; KV_OUT sets the frame folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build
jar=${1:-}
shift || true
keys=()
if [ -z "$jar" ]; then
  jar=$root/build/tests/fixtures/midlet_demo.jar
  keys=(--keys "$root/tools/demo/keys.txt")
  echo "no game given: playing the demo game ($jar)"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  runner=$root/build/bin/kavrilo
  if [ ! -f "$root/build/bin/data/libapp.so" ]; then
    runner=$root/build/tests/runner/kavrilo-test/kavrilo
    echo "the application is not built yet: kavrilo opens with its test application"
  fi
  exec "$runner" "$(realpath "$jar")"
fi
out=${KV_OUT:-$root/build/frames}
mkdir -p "$out"
echo "no display (DISPLAY and WAYLAND_DISPLAY are not set): playing headless through kvplay"
echo "frames go to $out"
exec build/bin/kvplay --seconds 10 --every 30 --out "$out" "${keys[@]}" "$@" "$jar"
