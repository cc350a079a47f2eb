#!/usr/bin/env bash
# Installs what is needed, builds, and runs the player's most complete part so far: every
# class of a game jar loaded over the embedded class library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build
jar=${1:-../shared/games/Sokoban-preverified.jar}
exec build/bin/kvload "$jar"
