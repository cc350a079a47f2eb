/*
 * Hands out one-shot timers, either from Qt's event loop or from a clock that tests move by hand.
 * Callers reach both through appClock(), which picks the test clock while one is set. A timer
 * lives no longer than the handle returned for it, so dropping the handle cancels the call. The
 * manual clock keeps its timers in a list and shares an active flag with each handle.
 */
#include "base/app_clock.h"

#include <QTimer>

#include <algorithm>

namespace {

class QtTimerHandle final : public TimerHandle {
 public:
  QtTimerHandle(int ms, QObject* context, std::function<void()> fn) : m_timer(new QTimer()) {
    m_timer->setSingleShot(true);
    // Qt's default coarse timers may fire up to 5 % early; a wait here is never shorter than asked
    // (a paced remote screen asks for frames no sooner than its interval).
    m_timer->setTimerType(Qt::PreciseTimer);
    // The lambda holds its own reference to the flag, since fn may destroy the handle and with it
    // m_firing.
    QObject::connect(m_timer, &QTimer::timeout, context, [fn = std::move(fn), firing = m_firing] {
      *firing = true;
      fn();
      *firing = false;
    });
    m_timer->start(ms);
  }
  ~QtTimerHandle() override {
    m_timer->stop();
    // The handle may go away inside its own callback, while the timer is still emitting.
    if (*m_firing)
      m_timer->deleteLater();
    else
      delete m_timer;
  }
  void cancel() override { m_timer->stop(); }
  bool isActive() const override { return m_timer->isActive(); }

 private:
  QTimer* m_timer;
  std::shared_ptr<bool> m_firing = std::make_shared<bool>(false);
};

class RealClock final : public AppClock {
 public:
  std::unique_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) override {
    return std::make_unique<QtTimerHandle>(ms, context, std::move(fn));
  }
};

AppClock* g_testClock = nullptr;

class ManualHandle final : public TimerHandle {
 public:
  explicit ManualHandle(std::shared_ptr<bool> active) : m_active(std::move(active)) {}
  ~ManualHandle() override { *m_active = false; }
  void cancel() override { *m_active = false; }
  bool isActive() const override { return *m_active; }

 private:
  std::shared_ptr<bool> m_active;
};

}  // namespace

AppClock& appClock() {
  static RealClock real;
  return g_testClock ? *g_testClock : real;
}

void setAppClockForTesting(AppClock* clock) { g_testClock = clock; }

std::unique_ptr<TimerHandle> ManualClock::singleShot(int ms, QObject* context, std::function<void()> fn) {
  auto active = std::make_shared<bool>(true);
  // A negative wait counts as 0: the timer is due at the current time and fires at the next
  // advance, even advance(0).
  m_entries.push_back({m_now + std::max(0, ms), m_order++, QPointer<QObject>(context), std::move(fn), active});
  return std::make_unique<ManualHandle>(active);
}

void ManualClock::advance(int ms) {
  const qint64 target = m_now + std::max(0, ms);
  while (true) {
    auto next = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (!*it->active || it->due > target) continue;
      if (next == m_entries.end() || it->due < next->due ||
          (it->due == next->due && it->order < next->order))
        next = it;
    }
    if (next == m_entries.end()) break;
    // The entry leaves the list before its callback runs, because fn may start timers and so
    // invalidate the iterators.
    Entry entry = std::move(*next);
    m_entries.erase(next);
    // Time stops at each due moment, so a timer started by a callback counts from there: one of
    // 100 ms that restarts itself fires at 100 and 200 under advance(250) and is next due at 300.
    m_now = std::max(m_now, entry.due);
    *entry.active = false;
    if (entry.context) entry.fn();
  }
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [](const Entry& e) { return !*e.active; }),
                  m_entries.end());
  m_now = target;
}

int ManualClock::pendingTimers() const {
  return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return *e.active; }));
}
