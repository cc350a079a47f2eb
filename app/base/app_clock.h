// Time for the shell's timers, so that tests drive them with a manual clock instead of waiting:
// toasts, debounces and periodic refreshes start their one-shot timers through appClock().
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  // A cancelled or fired timer stays inactive.
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};

class AppClock {
 public:
  virtual ~AppClock() = default;
  // Calls fn once after ms, on the UI thread, unless cancelled or the context is gone first.
  virtual std::unique_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) = 0;
};

AppClock& appClock();
// Replaces the process's clock (nullptr: back to real time). The caller keeps ownership.
void setAppClockForTesting(AppClock* clock);

// A clock that moves only when told to; timers due at the same time fire in the order started.
class ManualClock final : public AppClock {
 public:
  std::unique_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) override;
  // Moves the time on by ms, firing every timer that falls due on the way.
  void advance(int ms);
  qint64 now() const { return m_now; }
  int pendingTimers() const;

 private:
  struct Entry {
    qint64 due;
    quint64 order;
    QPointer<QObject> context;
    std::function<void()> fn;
    std::shared_ptr<bool> active;
  };
  qint64 m_now = 0;
  quint64 m_order = 0;
  std::vector<Entry> m_entries;
};
