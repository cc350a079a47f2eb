#!/usr/bin/env bash
# Installs what is needed, builds, and plays a game headless through kavrilo_core: the game
# runs for a while (default 10 s), its frames are written as PNG files into a folder and its
# log and statistics are printed. Without a jar the built-in frame scene runs.
# Usage: tools/run.sh [game.jar] [kvplay options...]; KV_OUT sets the frame folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build
jar=${1:-../shared/games/Sokoban-preverified.jar}
shift || true
out=${KV_OUT:-$root/build/frames}
mkdir -p "$out"
echo "frames go to $out"
exec build/bin/kvplay --seconds 10 --every 30 --out "$out" "$@" "$jar"
