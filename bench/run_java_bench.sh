#!/usr/bin/env bash
# Runs the CPU-bound Java programs of bench/java/jb on our machine (kvrun) and on the host JDK's
# interpreter (java -Xint) in one run, and prints the time of each and their ratio, with the
# geometric mean of the ratios. Both run the same class files, compiled against our library.
# Times are the processes' CPU time (user + system, so that other work on a shared machine
# counts less), the best of three runs, less each runner's start-up: the best of three runs of start.Empty, which does
# nothing. Every program is sized for at least 2 s of work on java -Xint.
#   bench/run_java_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
classes=$build/engine/classlib/classes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
javac -source 8 -target 8 -nowarn -Xlint:-options -bootclasspath "$classes" -extdirs "" \
  -d "$work/classes" $(find "$root/bench/java" -name '*.java')
"$build/bin/kv_mkjar" "$work/classes" "$work/bench.jar"

# CPU seconds of one run; its standard output goes to $work/out.
cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >"$work/out" 2>&1 || true
  awk '{print $1 + $2}' "$work/time"
}
best_of_three() {
  local best=1000000 t
  for _ in 1 2 3; do
    t=$(cpu "$@")
    best=$(awk "BEGIN{print ($t < $best) ? $t : $best}")
  done
  echo "$best"
}
kvrun=("$build/bin/kvrun" -cp "$work/bench.jar")
java=(java -Xint -cp "$work/bench.jar")
start_kv=$(best_of_three "${kvrun[@]}" start.Empty)
start_j=$(best_of_three "${java[@]}" start.Empty)
printf 'start-up subtracted: kvrun %.3fs, java -Xint %.3fs\n' "$start_kv" "$start_j"

printf '%-10s %10s %10s %8s\n' program kvrun java-Xint ratio
ratios=()
for src in "$root"/bench/java/jb/*.java; do
  name=jb.$(basename "$src" .java)
  kv=$(best_of_three "${kvrun[@]}" "$name"); out_kv=$(cat "$work/out")
  jv=$(best_of_three "${java[@]}" "$name"); out_j=$(cat "$work/out")
  kv=$(awk "BEGIN{t = $kv - $start_kv; print (t > 0.001) ? t : 0.001}")
  jv=$(awk "BEGIN{t = $jv - $start_j; print (t > 0.001) ? t : 0.001}")
  ratio=$(awk "BEGIN{print $kv / $jv}")
  ratios+=("$ratio")
  flag=""; [ "$out_kv" = "$out_j" ] || flag="  (outputs differ: kvrun '$out_kv', java '$out_j')"
  printf '%-10s %9.2fs %9.2fs %8.2f%s\n' "${name#jb.}" "$kv" "$jv" "$ratio" "$flag"
done
printf '%s\n' "${ratios[@]}" | awk '{s += log($1); n++} END {printf "geometric mean ratio: %.2f\n", exp(s / n)}'
