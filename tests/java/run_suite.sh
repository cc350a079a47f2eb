#!/usr/bin/env bash
# Runs the Java behaviour suite: every source under <source-dir> that declares a main method is
# one program, and its standard output must equal the text of its "// expect: " comments, in
# order, one line each (a bare "// expect:" stands for an empty line). The program must also
# exit with status 0. The command after "--" is the runner; each program is started as
#   <runner...> <jar> <main class>
# so one jar is checked on any machine:
#   run_suite.sh suite.jar tests/java -- java -cp
#   run_suite.sh suite.jar tests/java -- build/bin/kvrun -cp
# Options (before "--"):
#   -j N        programs run at once (default: number of processors)
#   -k TEXT     only programs whose class name contains TEXT
#   -x PREFIX   leave out programs whose class name starts with PREFIX
#   -t SECONDS  time limit per program (default 60)
set -u

usage() {
  echo "usage: run_suite.sh [-j N] [-k TEXT] [-x PREFIX] [-t SECONDS] <jar> <source-dir> -- <runner...>" >&2
  exit 2
}

jobs=$(nproc 2>/dev/null || echo 4)
filter=""
exclude=""
limit=60
while getopts "j:k:t:x:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    k) filter=$OPTARG ;;
    x) exclude=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
jar=$1
src=${2%/}
shift 2
[ "$1" = "--" ] || usage
shift
runner=("$@")
[ ${#runner[@]} -gt 0 ] || usage
[ -f "$jar" ] || { echo "run_suite.sh: no jar at $jar" >&2; exit 2; }
[ -d "$src" ] || { echo "run_suite.sh: no source folder at $src" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kv-jsuite.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes the expected output of one source file, one line per "// expect:" comment.
expected_of() {
  sed -n -e 's|^.*// expect:$||p' -e 's|^.*// expect: ||p' "$1"
}

# Runs one program; leaves <class>.ok or <class>.fail (the report) in the work folder.
run_one() {
  local file=$1 class=$2 base=$work/$2
  expected_of "$file" >"$base.want"
  timeout "$limit" "${runner[@]}" "$jar" "$class" >"$base.out" 2>"$base.err" </dev/null
  local rc=$?
  if [ $rc -eq 0 ] && cmp -s "$base.want" "$base.out"; then
    : >"$base.ok"
    return
  fi
  {
    if [ $rc -eq 124 ]; then
      echo "FAIL $class (no exit within ${limit}s)"
    else
      echo "FAIL $class (exit status $rc)"
    fi
    diff -u --label expected --label actual "$base.want" "$base.out"
    if [ -s "$base.err" ]; then
      echo "--- standard error:"
      head -n 20 "$base.err"
    fi
  } >"$base.fail"
}

classes=()
while IFS= read -r file; do
  grep -q 'public static void main' "$file" || continue
  rel=${file#"$src"/}
  class=${rel%.java}
  class=${class//\//.}
  case $class in *"$filter"*) ;; *) continue ;; esac
  if [ -n "$exclude" ]; then
    case $class in "$exclude"*) continue ;; esac
  fi
  classes+=("$class")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$file" "$class" &
done < <(find "$src" -name '*.java' | LC_ALL=C sort)
wait

if [ ${#classes[@]} -eq 0 ]; then
  echo "run_suite.sh: no programs found under $src" >&2
  exit 2
fi

failed=0
for class in "${classes[@]}"; do
  if [ ! -e "$work/$class.ok" ]; then
    cat "$work/$class.fail"
    failed=$((failed + 1))
  fi
done
echo "${#classes[@]} programs, $failed failed (runner: ${runner[*]})"
[ $failed -eq 0 ]
