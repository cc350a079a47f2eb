#!/usr/bin/env bash
# Runs the CPU-bound Java programs of bench/java on our machine (kvrun) and on the host JDK's
# interpreter (java -Xint) in one run, and prints the time of each and their ratio, with the
# geometric mean of the ratios. Both run the same class files, compiled against our library.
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

now() { date +%s.%N; }
printf '%-10s %10s %10s %8s\n' program kvrun java-Xint ratio
ratios=()
for src in "$root"/bench/java/jb/*.java; do
  name=jb.$(basename "$src" .java)
  t0=$(now); out_kv=$("$build/bin/kvrun" -cp "$work/bench.jar" "$name" 2>&1) || true; t1=$(now)
  out_j=$(java -Xint -cp "$work/bench.jar" "$name" 2>&1) || true; t2=$(now)
  kv=$(awk "BEGIN{print $t1 - $t0}"); jv=$(awk "BEGIN{print $t2 - $t1}")
  ratio=$(awk "BEGIN{print $kv / $jv}")
  ratios+=("$ratio")
  flag=""; [ "$out_kv" = "$out_j" ] || flag="  (outputs differ: kvrun '$out_kv', java '$out_j')"
  printf '%-10s %9.2fs %9.2fs %8.2f%s\n' "${name#jb.}" "$kv" "$jv" "$ratio" "$flag"
done
printf '%s\n' "${ratios[@]}" | awk '{s += log($1); n++} END {printf "geometric mean ratio: %.2f\n", exp(s / n)}'
