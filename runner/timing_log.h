// The runner's timing log: with VQX_TIMING set (to anything, even empty), each mark becomes one
// line "<unix ms> native <mark>" appended to vqx-timing.log in the temporary folder, the same
// file the application appends its own marks to, so one file shows both on one clock. The
// decision is taken once per process; every failure is ignored.
#pragma once

// Marks, in the order they happen: "start", "before-window", "engine-ready",
// "first-frame-shown".
void LogTiming(const char* mark);

// True when VQX_TIMING exists in the environment (decided once).
bool TimingEnabled();

// The file the marks go to: $TMPDIR (or /tmp) + "/vqx-timing.log".
const char* TimingLogPath();
