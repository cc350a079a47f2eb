#!/usr/bin/env bash
# CPU time per frame shown in the real window while an animated game plays. usage:
#   bench/run_window_anim_bench.sh [build folder] [jar] [second build folder]
# Starts `kavrilo --emulator <jar>` (Stars.jar by default) on a private Xvfb with openbox and a
# private session bus without services (no keyring prompt), with VQX_TIMING, so that the play
# canvas writes "shown <n> cpu-us <process CPU>" to the timing log every 30 pictures it paints.
# After the first picture and WARMUP seconds (3) it takes the first mark, then the first mark
# MEASURE seconds (10) later, and prints the frames per second the session gave the canvas and
# those it showed, the process's CPU time per shown frame and per 10 s, and how that CPU time
# fell on the UI thread, the session thread and the rest (from /proc/<pid>/task, read when the
# two marks were seen), each also in ms per shown frame (whole clock ticks of the threads, 10 ms
# each at the usual 100 a second, so over 10 s about 1% of a share). With a second build folder
# the two take turns, ROUNDS (3) runs each. FPS (default: the library's 60) sets the game's
# frame cap in its settings before the first run, ZOOM (default 1) the UI zoom. Each run has a
# fresh data folder and runtime folder.
# The script pins itself to the cores in CORES (2-7) with taskset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=${CORES:-2-7}
if [ -z "${KV_WINDOW_BENCH_PINNED:-}" ]; then
  export KV_WINDOW_BENCH_PINNED=1
  exec taskset -c "$cores" bash "$0" "$@"
fi
builds=("$(realpath "${1:-$root/build-rel}")")
jar=$(realpath "${2:-$root/../shared/games/Stars.jar}")
[ -n "${3:-}" ] && builds+=("$(realpath "$3")")
rounds=${ROUNDS:-3}
seconds=${MEASURE:-10}
warmup=${WARMUP:-3}
fps=${FPS:-}
zoom=${ZOOM:-}
work=$(mktemp -d)
xpid=""
wm=""
bus=""
pid=""
cleanup() {
  local p
  for p in "$pid" "$wm" "$bus" "$xpid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi
  done
  if [ -n "$xpid" ]; then wait "$xpid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/bench/xvfb_display.sh"
# A session bus that activates nothing: without it Qt and the account's secure storage start
# one of their own, and the keyring daemon asks for a password on the screen.
cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=4 >"$work/bus.addr" 4>"$work/bus.pid"
bus=$(cat "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.addr")

echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average: $(cut -d' ' -f1-3 /proc/loadavg); cores for this run: $cores"
echo "jar: $(basename "$jar"); measured: ${seconds} s after ${warmup} s; rounds: $rounds${fps:+; frame cap $fps}${zoom:+; UI zoom $zoom}"

# The newest mark of the log as "<ms> <shown> <cpu-us> <arrived>" (a build whose marks do not
# count the frames that arrived gives the shown ones).
last_mark() { awk '$3 == "shown" { m = $1 " " $4 " " $6 " " ($8 == "" ? $4 : $8) } END { if (m) print m }' "$1" 2>/dev/null; }
# Ticks of the UI thread, the session thread and the whole process.
ticks() {
  local ui=0 session=0 all=0 t
  for t in /proc/"$1"/task/*; do
    local v
    v=$(awk '{ print $14 + $15 }' "$t/stat" 2>/dev/null) || continue
    [ -n "$v" ] || continue
    all=$((all + v))
    [ "$(basename "$t")" = "$1" ] && ui=$v
    [ "$(cat "$t/comm" 2>/dev/null)" = "j2me-session" ] && session=$v
  done
  echo "$ui $session $all"
}
# Waits until the log has a mark newer than the given count; prints it.
next_mark() {
  local log=$1 after=$2 m
  for _ in $(seq 400); do
    m=$(last_mark "$log")
    if [ -n "$m" ] && [ "$(echo "$m" | cut -d' ' -f2)" -gt "$after" ]; then
      echo "$m"
      return 0
    fi
    sleep 0.02
  done
  return 1
}

run_once() {
  local build=$1 label=$2 run=$work/run
  rm -rf "$run"
  mkdir -p "$run/tmp" "$run/data" "$run/xdg"
  chmod 700 "$run/xdg"
  # A runtime folder of its own: a player running elsewhere on the machine would otherwise be
  # the main window that this one hands its game to.
  export XDG_RUNTIME_DIR=$run/xdg
  local log=$run/tmp/vqx-timing.log
  if [ -n "$fps$zoom" ]; then
    # A first start imports the game; its settings then get the frame cap and the zoom.
    TMPDIR=$run/tmp VQX_TIMING=1 VQX_DATA_DIR=$run/data "$build/bin/kavrilo" --emulator "$jar" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 400); do grep -q " game-frame" "$log" 2>/dev/null && break; sleep 0.025; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    if [ -n "$fps" ]; then sed -i "s/\"fps\": [0-9]*/\"fps\": $fps/" "$run/data/library/library.json"; fi
    if [ -n "$zoom" ]; then
      # The zoom is an application setting, in prefs.json (written on a first change).
      python3 -c 'import json, os, sys
p = sys.argv[1]
o = json.load(open(p)) if os.path.exists(p) else {}
o["uiZoom"] = float(sys.argv[2])
json.dump(o, open(p, "w"))' "$run/data/prefs.json" "$zoom"
    fi
    : >"$log"
  fi
  TMPDIR=$run/tmp VQX_TIMING=1 VQX_DATA_DIR=$run/data "$build/bin/kavrilo" --emulator "$jar" >"$run/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 400); do grep -q " game-frame" "$log" 2>/dev/null && break; sleep 0.025; done
  if ! grep -q " game-frame" "$log" 2>/dev/null; then
    echo "$label: no game frame within 10 s"
  else
    sleep "$warmup"
    local now first t0 last t1
    now=$(last_mark "$log" | cut -d' ' -f2)
    local ok=""
    if first=$(next_mark "$log" "${now:-0}"); then
      t0=$(ticks "$pid")
      sleep "$((seconds - 1))"
      last=$first
      ok=1
      while [ $(( $(echo "$last" | cut -d' ' -f1) - $(echo "$first" | cut -d' ' -f1) )) -lt $((seconds * 1000)) ]; do
        last=$(next_mark "$log" "$(echo "$last" | cut -d' ' -f2)") || { ok=""; break; }
      done
    fi
    if [ -n "$ok" ]; then
      t1=$(ticks "$pid")
      echo "$first $last $t0 $t1" | awk -v label="$label" -v hz="$(getconf CLK_TCK)" '{
        ms = $5 - $1; frames = $6 - $2; cpu = ($7 - $3) / 1000.0; arrived = $8 - $4
        ui = $12 - $9; session = $13 - $10; all = $14 - $11; other = all - ui - session
        if (all < 1) all = 1
        tick = 1000.0 / hz / frames
        printf "%-28s %8.1f %8.1f %11.2f ms %9.2f s %6.0f%% %7.0f%% %6.0f%% %8.2f %8.2f\n", label, arrived * 1000.0 / ms,
               frames * 1000.0 / ms, cpu / frames, cpu * 10.0 / ms, 100.0 * ui / all, 100.0 * session / all,
               100.0 * other / all, ui * tick, session * tick
      }'
    elif kill -0 "$pid" 2>/dev/null; then
      echo "$label: no frame marks (a build without them?)"
    fi
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    # It ended by itself: say how, and keep what it wrote.
    local rc=0 kept
    wait "$pid" 2>/dev/null || rc=$?
    kept=$(mktemp "${TMPDIR:-/tmp}/window-bench-out.XXXXXX")
    cp "$run/out.txt" "$kept" 2>/dev/null || true
    echo "$label: the player ended by itself (exit status $rc), its output kept in $kept"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

printf "%-28s %8s %8s %14s %11s %7s %8s %7s %8s %8s\n" "build, round" "given/s" "shown/s" "CPU per frame" "CPU per 10s" "UI" \
  "session" "other" "UI ms" "sess ms"
for r in $(seq "$rounds"); do
  for b in "${builds[@]}"; do
    run_once "$b" "$(basename "$(dirname "$b")")/$(basename "$b") $r"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
