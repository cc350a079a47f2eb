// The application's start-up timing: with VQX_TIMING set (and not empty), lines of the Unix
// time in ms, the marker word "app" and a label are appended to vqx-timing.log in the temporary
// folder, the same file the runner writes its "native" lines to, so one file shows both on one
// clock. Timing also makes every window's account read-only and lets VQX_DATA_DIR choose the
// data folder (tests and measurements run beside a user's real data).
#pragma once

#include <QString>

// Decided once per process.
bool timingEnabled();
// Appends "<ms> app <label>\n" when timing is on; every error is ignored.
void logTiming(const QString& label);
QString timingLogPath();
// Watches the UI thread: a 20 ms timer whose tick comes more than 80 ms late writes
// "stall <gap>ms"; the frame callbacks write "frame build <b>ms raster <r>ms" when either
// exceeds 50 ms (noteFrameTimes).
void startFrameTimingWatch();
void noteFrameTimes(qint64 buildMicros, qint64 rasterMicros);
