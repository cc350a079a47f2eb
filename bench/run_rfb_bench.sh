#!/usr/bin/env bash
# Records one full 1920x1080 ZRLE update from Xtigervnc showing a generated desktop (a
# photo-like left half, flat panels with text on the right), then decodes it with
# kv_bench_rfb. usage: bench/run_rfb_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
xpid=""
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xtigervnc -displayfd 3 -rfbunixpath "$work/vnc.sock" -rfbport -1 -SecurityTypes None \
  -geometry 1920x1080 -depth 24 -nolisten tcp 3>"$work/display" >"$work/x.log" 2>&1 &
xpid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(tr -d '\n' <"$work/display")

panels=()
for i in $(seq 0 11); do
  y=$((40 + i * 85))
  panels+=(-fill "#3a4050" -draw "roundrectangle 30,$y 930,$((y + 70)) 8,8"
           -fill "#e8e8e8" -annotate "+50+$((y + 30))" "Kavrilo tab $i  ·  Đang chạy  ·  CPU $((i * 7 % 100))%"
           -fill "#9aa4b8" -annotate "+50+$((y + 56))" "Máy chủ cloud-$((i + 1)) — 240x320, 30 khung/giây")
done
convert -seed 7 -size 960x1080 plasma:fractal \
  \( -size 960x1080 xc:"#242833" -font DejaVu-Sans -pointsize 20 "${panels[@]}" \) +append "$work/desktop.png"
# display ends with status 1 although it has set the picture.
DISPLAY=$display display -window root "$work/desktop.png" || true
/usr/bin/python3 "$root/bench/rfb_record.py" "$work/vnc.sock" "$work/frame.rfb"
[ -n "${KV_RFB_KEEP:-}" ] && cp "$work/frame.rfb" "$KV_RFB_KEEP"
KV_RFB_FRAME="$work/frame.rfb" "$build/bin/kv_bench_rfb" --benchmark_min_time=2
