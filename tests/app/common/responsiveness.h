// What the tests of large inputs read of the process: how long the event loop went without
// turning (a timer that notes the longest gap between its ticks) and the resident memory.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace windowtest {

class EventLoopProbe final : public QObject {
 public:
  explicit EventLoopProbe(int tickMs = 20) {
    m_clock.start();
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const qint64 now = m_clock.elapsed();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_timer.start();
  }
  // The longest time between two ticks so far, in ms (a tick's own interval included).
  qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
};

// VmRSS of /proc/self/status, in bytes; 0 when it cannot be read.
inline qint64 residentBytes() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("VmRSS:")) continue;
    return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}

}  // namespace windowtest
