#!/bin/sh
# The tools refuse what is no file and numbers they cannot use, at once and with a message,
# and never end on an uncaught exception.
#   refusals.sh <kvplay> <kvrun> <kvload>
kvplay=$1 kvrun=$2 kvload=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/pipe.jar"
failed=0

# expect <want status> <text the output must hold> <command...>
expect() {
  want=$1 text=$2
  shift 2
  out=$(timeout 20 "$@" 2>&1)
  status=$?
  if [ "$status" != "$want" ] || ! printf '%s' "$out" | grep -qF -- "$text"; then
    echo "FAILED: $* -> status $status (want $want), output:"
    echo "$out"
    echo "(wanted: $text)"
    failed=1
  fi
}

expect 2 "kvrun: cannot read the jar $dir/pipe.jar: Not a regular file" "$kvrun" -cp "$dir/pipe.jar" Main
expect 2 "kvrun: cannot read the jar /dev/zero: Not a regular file" "$kvrun" -cp /dev/zero Main
expect 2 "kvload: cannot read $dir/pipe.jar: Not a regular file" "$kvload" "$dir/pipe.jar"
expect 2 "kvload: cannot read /dev/zero: Not a regular file" "$kvload" /dev/zero
expect 2 "kvload: cannot read $dir: Is a directory" "$kvload" "$dir"
expect 2 "kvplay: cannot read key script /dev/zero: Not a regular file" "$kvplay" --keys /dev/zero
expect 2 "kvplay: cannot read key script $dir/pipe.jar: Not a regular file" "$kvplay" --keys "$dir/pipe.jar"
for s in inf nan 1e300 0 5x; do
  expect 2 "kvplay: bad --seconds" "$kvplay" --seconds "$s"
done
for f in 4294967296 -1 1.5; do
  expect 2 "kvplay: bad --fps" "$kvplay" --fps "$f"
done
expect 2 "kvplay: bad --size" "$kvplay" --size 4294967296x10
# A jar that is a pipe: the session fails at once with the reason.
expect 1 "error: Không Đọc Được File Jar: Not a regular file" "$kvplay" --seconds 10 "$dir/pipe.jar"
exit $failed
