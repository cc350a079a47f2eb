// The few calls on the own window (through the runner's window channel) that the shell's bars
// make. The start-up connects them to the channel's wrappers; until it does, each answers
// nothing, as a failed channel call does.
#pragma once

#include <QFuture>
#include <QSize>

#include <functional>
#include <optional>

struct ProcessFigures {
  double cpuPercent = 0;
  qint64 ramBytes = 0;
};

struct WindowCalls {
  // "processStats": the process's CPU share since the previous call and its memory.
  std::function<QFuture<std::optional<ProcessFigures>>()> queryProcessStats;
  // Resizes the window to the app-wide screen size just stored (persist as for the setting).
  std::function<void(bool persist)> restoreSavedWindowSize;
  // Brings the main window forward, or starts it.
  std::function<void()> showMainWindow;
};

// The process's calls; every member is always callable.
const WindowCalls& windowCalls();
// Replaces some or all of the calls (members left empty keep answering nothing).
void setWindowCalls(WindowCalls calls);
