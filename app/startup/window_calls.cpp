/*
 * Keeps one process-wide set of window callbacks and fills every empty member with a default that
 * does nothing, so callers can invoke them without a null test.
 */
#include "startup/window_calls.h"

#include "base/async.h"

namespace {

WindowCalls withDefaults(WindowCalls calls) {
  if (!calls.queryProcessStats)
    calls.queryProcessStats = [] { return readyFuture(std::optional<ProcessFigures>()); };
  if (!calls.restoreSavedWindowSize) calls.restoreSavedWindowSize = [](bool) {};
  if (!calls.showMainWindow) calls.showMainWindow = [] {};
  return calls;
}

WindowCalls& current() {
  static WindowCalls calls = withDefaults({});
  return calls;
}

}  // namespace

const WindowCalls& windowCalls() { return current(); }

void setWindowCalls(WindowCalls calls) { current() = withDefaults(std::move(calls)); }
