// The application's start-up timing: with VQX_TIMING set (and not empty), lines of the Unix
// time in ms, the marker word "app" and a label are appended to vqx-timing.log in the temporary
// folder, the same file the runner writes its "native" lines to, so one file shows both on one
// clock. Timing also makes every window's account read-only and lets VQX_DATA_DIR choose the
// data folder (tests and measurements run beside a user's real data).
#pragma once

#include <QString>

class QObject;

// Decided once per process.
bool timingEnabled();
// Appends "<ms> app <label>\n" when timing is on; every error is ignored.
void logTiming(const QString& label);
QString timingLogPath();
// The CPU time the whole process has used, in microseconds (what the play canvas's marks carry).
qint64 processCpuMicros();
#include <functional>

// Watches the UI thread: a 20 ms timer whose tick comes more than 80 ms late writes
// "stall <gap>ms"; every frame of a window reports its times to noteFrameTimes, which writes
// "frame build <b>ms raster <r>ms" when either exceeds 50 ms.
void startFrameTimingWatch();
void noteFrameTimes(qint64 buildMicros, qint64 rasterMicros);
// The label noteFrameTimes writes for one frame, or an empty text for a frame within 50 ms.
QString frameTimesLabel(qint64 buildMicros, qint64 rasterMicros);

// Frame times as Qt gives them: "build" is the layout work since the previous frame (the
// LayoutRequest events), "raster" the painting and flushing of one frame of a top-level window
// (its UpdateRequest). The watch times each handler where it runs, through the application's
// event filter; `report` gets both in microseconds after each frame. One per process at most.
void watchFrameTimes(std::function<void(qint64 buildMicros, qint64 rasterMicros)> report);
void stopWatchingFrameTimes();
// Runs `done` once, after the next frame of any top-level window was painted, unless `context`
// is gone by then.
void afterNextFrame(QObject* context, std::function<void()> done);
