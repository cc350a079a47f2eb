#!/usr/bin/env bash
# Installs what is needed, builds what playing needs, and starts the player with a game. With a
# display (DISPLAY or WAYLAND_DISPLAY set) it opens the program kavrilo; without one it plays
# the game headless through kavrilo_core: the game runs for a while (default 10 s), its frames
# are written as PNG files into a folder and its log and statistics are printed. Without a jar
# it plays the project's own demo game.
# Usage: tools/run.sh [game.jar] [kvplay options...]; KV_OUT sets the frame folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
# Only what playing needs, in the configuration tools/test.sh builds its player with.
bash tools/build.sh build --target player -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
jar=${1:-}
shift || true
keys=()
if [ -z "$jar" ]; then
  jar=$root/build/tests/fixtures/midlet_demo.jar
  keys=(--keys "$root/tools/demo/keys.txt")
  echo "no game given: playing the demo game ($jar)"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/bin/kavrilo" "$(realpath "$jar")"
fi
out=${KV_OUT:-$root/build/frames}
mkdir -p "$out"
echo "no display (DISPLAY and WAYLAND_DISPLAY are not set): playing headless through kvplay"
echo "frames go to $out"
exec build/bin/kvplay --seconds 10 --every 30 --out "$out" "${keys[@]}" "$@" "$jar"
