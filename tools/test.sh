#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of each fuzz target.
# FUZZ_SECONDS sets the time per fuzz target (default 60; 0 skips fuzzing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

werror=()
if [ "${CI:-}" = "true" ]; then werror=(-DKV_WERROR=ON); fi
jobs=$(nproc 2>/dev/null || echo 2)

# Full debug info makes each Qt test binary >100 MB and the three builds need >10 GB of disk:
# the normal build carries none, the sanitizer and fuzz builds only line tables (enough for
# their stack traces).
echo "== build"
bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${werror[@]}"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# On CI each build folder goes once its tests have passed; a machine may have little disk.
if [ "${CI:-}" = "true" ]; then rm -rf build; fi
bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DKV_SANITIZE=ON "${werror[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != "0" ]; then
  echo "== fuzzing (${fuzz_seconds}s per target)"
  targets=()
  for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
  if [ "${CI:-}" = "true" ]; then rm -rf build-asan; fi
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKV_FUZZ=ON -DKV_BUILD_APP=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  for name in "${targets[@]}"; do
    f="build-fuzz/bin/$name"
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/$name"
    [ -d "$seeds" ] || seeds=""
    echo "-- $name"
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      "$corpus" $seeds 2>&1 | tail -n 12
  done
fi
echo "all tests passed"
