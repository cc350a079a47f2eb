#!/usr/bin/env bash
# Runs the CPU-bound Java programs of bench/java/jb on our machine (kvrun) and on the host JDK's
# interpreter (java -Xint) in one run, and prints the time of each and their ratio, with the
# geometric mean of the ratios. Both run the same class files, compiled against our library.
# Times are the processes' CPU time (user + system, so that other work on a shared machine
# counts less), the median of RUNS runs (5 unless set), less each runner's start-up: the median
# of as many runs of start.Empty, which does nothing. The runs alternate (kvrun, java, kvrun,
# java ...), so that a change of the machine's load falls on both sides. Pin the whole script to
# one core (taskset -c N) so that both sides run on the same one. Every program is sized for at least 2 s of
# work on java -Xint. With a second build folder, its kvrun runs too, in the same rotation
# (before and after a change), and gets a ratio column of its own.
#   bench/run_java_bench.sh [build folder] [second build folder]
set -euo pipefail
runs=${RUNS:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
second=${2:-}
classes=$build/engine/classlib/classes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
javac -source 8 -target 8 -nowarn -Xlint:-options -bootclasspath "$classes" -extdirs "" \
  -d "$work/classes" $(find "$root/bench/java" -name '*.java')
"$build/bin/kv_mkjar" "$work/classes" "$work/bench.jar"

# nproc counts the cores this process may run on (one under taskset -c N), --all the machine's.
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc --all) cores, $(nproc) for this run; median of $runs"

# CPU seconds of one run; its standard output goes to $work/out.$tag.
cpu() {
  local tag=$1
  shift
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >"$work/out.$tag" 2>&1 || true
  awk '{print $1 + $2}' "$work/time"
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

runners=(kv j)
declare -A cmd
cmd[kv]="$build/bin/kvrun -cp $work/bench.jar"
cmd[j]="java -Xint -cp $work/bench.jar"
if [ -n "$second" ]; then
  runners=(kv kv2 j)
  cmd[kv2]="$second/bin/kvrun -cp $work/bench.jar"
fi

# The median of every runner on one program, the runners taking turns.
declare -A best
rotate() {
  local r
  declare -A times
  for r in "${runners[@]}"; do times[$r]=""; done
  for _ in $(seq "$runs"); do
    for r in "${runners[@]}"; do
      times[$r]="${times[$r]} $(cpu "$r" ${cmd[$r]} "$1")"
    done
  done
  for r in "${runners[@]}"; do best[$r]=$(median ${times[$r]}); done
}

declare -A start
rotate start.Empty
for r in "${runners[@]}"; do start[$r]=${best[$r]}; done
printf 'start-up subtracted:'
for r in "${runners[@]}"; do printf ' %s %.3fs' "$r" "${start[$r]}"; done
printf '\n'

if [ -n "$second" ]; then
  printf '%-10s %10s %10s %10s %8s %8s\n' program kvrun kvrun-2 java-Xint ratio ratio-2
else
  printf '%-10s %10s %10s %8s\n' program kvrun java-Xint ratio
fi
ratios=()
ratios2=()
for src in "$root"/bench/java/jb/*.java; do
  name=jb.$(basename "$src" .java)
  rotate "$name"
  declare -A t
  for r in "${runners[@]}"; do t[$r]=$(awk "BEGIN{v = ${best[$r]} - ${start[$r]}; print (v > 0.001) ? v : 0.001}"); done
  ratio=$(awk "BEGIN{print ${t[kv]} / ${t[j]}}")
  ratios+=("$ratio")
  flag=""
  for r in "${runners[@]}"; do
    [ "$(cat "$work/out.$r")" = "$(cat "$work/out.j")" ] || flag="  (outputs differ: $r '$(cat "$work/out.$r")', java '$(cat "$work/out.j")')"
  done
  if [ -n "$second" ]; then
    ratio2=$(awk "BEGIN{print ${t[kv2]} / ${t[j]}}")
    ratios2+=("$ratio2")
    printf '%-10s %9.2fs %9.2fs %9.2fs %8.2f %8.2f%s\n' "${name#jb.}" "${t[kv]}" "${t[kv2]}" "${t[j]}" "$ratio" "$ratio2" "$flag"
  else
    printf '%-10s %9.2fs %9.2fs %8.2f%s\n' "${name#jb.}" "${t[kv]}" "${t[j]}" "$ratio" "$flag"
  fi
done
printf '%s\n' "${ratios[@]}" | awk '{s += log($1); n++} END {printf "geometric mean ratio: %.2f\n", exp(s / n)}'
if [ -n "$second" ]; then
  printf '%s\n' "${ratios2[@]}" | awk '{s += log($1); n++} END {printf "geometric mean ratio, second build: %.2f\n", exp(s / n)}'
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
