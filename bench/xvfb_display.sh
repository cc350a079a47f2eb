# Sourced by the window benchmarks: starts a private Xvfb (-displayfd) and, where there is one,
# openbox, and exports DISPLAY for Qt's xcb platform. Sets xpid and wm for the caller's cleanup;
# needs $work, a folder of the caller's.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
export QT_QPA_PLATFORM=xcb
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi
