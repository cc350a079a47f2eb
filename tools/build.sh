#!/usr/bin/env bash
# Configures and builds one build folder:
#   tools/build.sh <folder> [--target <name>]... [cmake options...]
# Without a target it builds everything (tests and benchmarks included).
set -euo pipefail
dir=$1; shift
targets=()
options=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
