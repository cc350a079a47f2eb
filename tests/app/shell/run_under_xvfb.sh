#!/usr/bin/env bash
# Runs a test program against a private Xvfb server (display number chosen by the server) and a
# private session bus with an unlocked keyring on it, as a desktop session has (arguments of
# tests/app/common/with_keyring.sh may come first); stops the server when the program ends.
# With KV_WINDOW_MANAGER set (a program such as openbox) that window manager runs on the server
# too, as on a desktop.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" 2>/dev/null &
xvfb=$!
wm=""
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi; kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
if [ -n "${KV_WINDOW_MANAGER:-}" ]; then
  "$KV_WINDOW_MANAGER" >/dev/null 2>&1 &
  wm=$!
fi
dbus-run-session -- bash "$(dirname "$0")/../common/with_keyring.sh" "$@"
