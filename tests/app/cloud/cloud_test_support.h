// Shared helpers of the remote-screen tests: waiting on the event loop for a condition or a
// future, and a manual application clock for the duration of a test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>

#include <functional>
#include <stdexcept>

#include "base/app_clock.h"
#include "cloud/cloud_records.h"

namespace cloudtest {

// A tab that is running on an online host, its screen of the given size: one a page may view.
inline CloudTab runningTab(const QString& id, int number, int width, int height) {
  CloudTab t;
  t.id = id;
  t.number = number;
  t.enabled = true;
  t.status = CloudTabStatus::running;
  t.runnable = true;
  t.hostOnline = true;
  t.screenWidth = width;
  t.screenHeight = height;
  return t;
}

// Runs the event loop until the condition holds (or the timeout passed); true when it held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!condition()) QThread::msleep(1);
  }
  return true;
}

// The future's value once it has finished on the event loop; rethrows its failure.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 20000) {
  if (!waitUntil([&] { return future.isFinished(); }, timeoutMs)) throw std::runtime_error("future did not finish");
  future.waitForFinished();
  return future.result();
}

// Runs the event loop for a while, for "nothing more happens" checks.
inline void spin(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// Deletes what was left to the event loop (sockets closed in their own handlers).
inline void flushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The process's clock is a manual one while this lives.
class ManualTime {
 public:
  ManualTime() { setAppClockForTesting(&clock); }
  ~ManualTime() { setAppClockForTesting(nullptr); }
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;
  ManualClock clock;
};

}  // namespace cloudtest
