#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test, in three builds:
# - build: the player as users build it (GCC, Release: the core library, the runner, the
#   application image, kvplay) and a smoke run of it (tools/smoke.sh), so that optimised code
#   plays a game headless and in a window;
# - build-asan: every test under AddressSanitizer and UndefinedBehaviorSanitizer (clang; the
#   code under test at -O1, the tests' own code at -O0; no benchmarks), and the fuzz targets,
#   each from its seeds, all of them side by side.
# FUZZ_SECONDS sets the time of each fuzz target (default 60; 0 skips fuzzing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

werror=()
if [ "${CI:-}" = "true" ]; then werror=(-DKV_WERROR=ON); fi
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
stage() { echo "== $1 ($(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s)"; }

# Full debug info makes each Qt test binary >100 MB: the release build carries none, the
# sanitizer and fuzz builds only line tables (enough for their stack traces). On CI each build
# folder goes once it has served; a machine may have little disk.
stage "player (Release)"
bash tools/build.sh build --target player -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${werror[@]}"
stage "smoke run of the player"
bash tools/smoke.sh build
if [ "${CI:-}" = "true" ]; then rm -rf build; fi

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DKV_SANITIZE=ON \
  -DKV_BUILD_BENCHMARKS=OFF -DKV_FUZZ=ON "${werror[@]}"
stage "running the tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != "0" ]; then
  stage "fuzzing (${fuzz_seconds} s per target, side by side)"
  targets=()
  for src in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
  runs=()
  for name in "${targets[@]}"; do
    corpus="build-asan/corpus/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/$name"
    [ -d "$seeds" ] || seeds=""
    "build-asan/bin/$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 "$corpus" $seeds >"build-asan/$name.log" 2>&1 &
    runs+=($!)
  done
  failed=0
  for i in "${!targets[@]}"; do
    name=${targets[$i]}
    status=0
    wait "${runs[$i]}" || status=$?
    echo "-- $name (exit status $status)"
    tail -n 12 "build-asan/$name.log"
    [ "$status" -eq 0 ] || failed=1
  done
  [ "$failed" -eq 0 ] || { echo "a fuzz target failed" >&2; exit 1; }
fi
if [ "${CI:-}" = "true" ]; then rm -rf build-asan; fi
stage "all tests passed"
