#!/usr/bin/env bash
# Checks the 45.3 build of the Java suite: every class file carries version 45.3, and the
# finally blocks of jt.exc.FinallyFlow compiled to jsr / ret subroutines (the point of that build).
#   check_classes.sh <javap> <classes-dir>
set -u
[ $# -eq 2 ] || { echo "usage: check_classes.sh <javap> <classes-dir>" >&2; exit 2; }
javap=$1
dir=$2
status=0
count=0
# Bytes 4-7 of a 45.3 class file: minor_version 3, major_version 45 (big-endian u2 each).
want=$(mktemp)
trap 'rm -f "$want"' EXIT
printf '\x00\x03\x00\x2d' >"$want"
while IFS= read -r f; do
  count=$((count + 1))
  if ! cmp -s -n 4 -i 4:0 "$f" "$want"; then
    version=$(od -An -tu1 -j4 -N4 "$f" | awk '{ print $3 * 256 + $4 "." $1 * 256 + $2 }')
    echo "class version $version, want 45.3: $f"
    status=1
  fi
done < <(find "$dir" -name '*.class')
if [ $count -eq 0 ]; then
  echo "no class files under $dir"
  exit 1
fi
code=$("$javap" -c -p -cp "$dir" jt.exc.FinallyFlow) || exit 1
for op in jsr ret; do
  if ! grep -qE "^ +[0-9]+: $op( |$)" <<<"$code"; then
    echo "jt.exc.FinallyFlow has no $op instruction"
    status=1
  fi
done
exit $status
