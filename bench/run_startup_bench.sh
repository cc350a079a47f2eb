#!/usr/bin/env bash
# The time from a start of the program to the game's first picture on the screen, against the
# headless player kvplay on the same jar. usage:
#   bench/run_startup_bench.sh [build folder] [runs] [jar]
# Each run starts `kavrilo --emulator <jar>` on a private Xvfb (with openbox when installed)
# with VQX_TIMING and one data folder for all runs, whose library holds the game after a first
# run that is not counted (a player starting a game played before), and reads the timing log: from the runner's "start"
# to the play canvas's "game-frame" (painted and flushed), and to the marks between. kvplay's
# figure is the wall time of `kvplay --frames 1` (its start, the core, the game's first frame).
# The two take turns; the script prints the median, the best and the worst of each, and every
# run slower than a second (a stall; KV_STALL_MS sets another bound) with its marks, and a
# kvplay that fails is said and not counted. Pin it with taskset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-rel}")
runs=${2:-20}
stall_ms=${KV_STALL_MS:-1000}
jar=${3:-$root/../shared/games/Stars.jar}
work=$(mktemp -d)
xpid=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/bench/xvfb_display.sh"

now_ms() { date +%s%3N; }
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores for this run"
echo "jar: $(basename "$jar"); build: $build; runs: $runs"

: >"$work/window.txt"
: >"$work/kvplay.txt"
mkdir -p "$work/data"
for i in $(seq 0 "$runs"); do
  run=$work/run$i
  mkdir -p "$run/tmp"
  t0=$(now_ms)
  TMPDIR=$run/tmp VQX_TIMING=1 VQX_DATA_DIR=$work/data "$build/bin/kavrilo" --emulator "$jar" >/dev/null 2>&1 &
  pid=$!
  log=$run/tmp/vqx-timing.log
  for _ in $(seq 400); do grep -q " game-frame" "$log" 2>/dev/null && break; sleep 0.025; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ! grep -q " game-frame" "$log" 2>/dev/null; then
    echo "run $i: no game frame within 10 s"
    continue
  fi
  [ "$i" = 0 ] && continue
  start=$(awk '$3 == "start" { print $1; exit }' "$log")
  frame=$(awk '$3 == "game-frame" { print $1; exit }' "$log")
  echo "$((frame - start))" >>"$work/window.txt"
  if [ $((frame - start)) -ge "$stall_ms" ]; then
    echo "run $i: $((frame - start)) ms (from the shell: $((frame - t0)) ms):"
    awk -v s="$start" '{ printf "  %+6d %s\n", $1 - s, substr($0, index($0, $2)) }' "$log"
  fi
  [ "$i" = 1 ] && awk -v s="$start" '{ printf "marks of run 1: %+6d %s\n", $1 - s, substr($0, index($0, $2)) }' "$log"

  k0=$(now_ms)
  status=0
  (cd "$run" && "$build/bin/kvplay" --frames 1 "$jar" >/dev/null 2>&1) || status=$?
  # A kvplay that failed (no game, no display) gives no figure.
  if [ "$status" = 0 ]; then echo "$(($(now_ms) - k0))" >>"$work/kvplay.txt"; else echo "run $i: kvplay ended with status $status"; fi
done

stats() {
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR) printf "median %d ms, best %d ms, worst %d ms (%d runs)", a[int((NR + 1) / 2)], a[1], a[NR], NR }'
}
echo "window, start to first game frame: $(stats "$work/window.txt")"
echo "kvplay, start to first frame:      $(stats "$work/kvplay.txt")"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
