#include "base/timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <ctime>

bool timingEnabled() {
  static const bool enabled = !qEnvironmentVariable("VQX_TIMING").isEmpty();
  return enabled;
}

QString timingLogPath() { return QDir::tempPath() + QStringLiteral("/vqx-timing.log"); }

void logTiming(const QString& label) {
  if (!timingEnabled()) return;
  QFile f(timingLogPath());
  if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  f.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + " app " + label.toUtf8() + '\n');
}

qint64 processCpuMicros() {
  const std::clock_t c = std::clock();
  if (c == std::clock_t(-1)) return 0;
  return qint64(double(c) * 1e6 / CLOCKS_PER_SEC);
}

namespace {

// Times the handlers of the frame events. An application event filter sees an event before its
// handler runs, never after; so the filter delivers the event itself (sendEvent, which passes
// through this filter once more and on to the layout and the object's own filters) and stops
// the original delivery. Events sent while one is timed are part of it and are not timed again;
// a frame is a window's update request or exposure during which something was painted.
class FrameTimer final : public QObject {
 public:
  explicit FrameTimer(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

  std::function<void(qint64, qint64)> report;
  QList<std::pair<QPointer<QObject>, std::function<void()>>> afterFrame;

  bool idle() const { return !report && afterFrame.isEmpty(); }

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    if (idle()) return false;
    if (m_inside) {
      if (e->type() == QEvent::Paint) m_painted = true;
      return false;
    }
    // A window paints on an update request, and on its first exposure.
    const bool frame = (e->type() == QEvent::UpdateRequest && isTopLevel(target)) ||
                       (e->type() == QEvent::Expose && target->isWindowType());
    if (!frame && e->type() != QEvent::LayoutRequest) return false;
    QElapsedTimer clock;
    clock.start();
    m_inside = true;
    m_painted = false;
    QCoreApplication::sendEvent(target, e);
    m_inside = false;
    const qint64 micros = clock.nsecsElapsed() / 1000;
    // Layout passes, and requests that painted nothing, count towards the next frame's build.
    if (!frame || !m_painted) {
      m_layoutMicros += micros;
      return true;
    }
    const qint64 build = std::exchange(m_layoutMicros, 0);
    if (report) report(build, micros);
    for (auto& [context, done] : std::exchange(afterFrame, {}))
      if (context && done) done();
    return true;
  }

 private:
  static bool isTopLevel(QObject* target) {
    if (target->isWindowType()) return true;
    return target->isWidgetType() && !target->parent();
  }

  bool m_inside = false;
  bool m_painted = false;
  qint64 m_layoutMicros = 0;
};

QPointer<FrameTimer>& frameTimer() {
  static QPointer<FrameTimer> timer;
  return timer;
}

FrameTimer* ensureFrameTimer() {
  if (!frameTimer() && QCoreApplication::instance()) frameTimer() = new FrameTimer(QCoreApplication::instance());
  return frameTimer();
}

}  // namespace

void watchFrameTimes(std::function<void(qint64, qint64)> report) {
  if (FrameTimer* timer = ensureFrameTimer()) timer->report = std::move(report);
}

void stopWatchingFrameTimes() {
  FrameTimer* timer = frameTimer();
  if (!timer) return;
  timer->report = nullptr;
}

void afterNextFrame(QObject* context, std::function<void()> done) {
  if (FrameTimer* timer = ensureFrameTimer()) timer->afterFrame.append({QPointer<QObject>(context), std::move(done)});
}

void startFrameTimingWatch() {
  static QTimer* watch = nullptr;
  if (watch || !QCoreApplication::instance()) return;
  watch = new QTimer(QCoreApplication::instance());
  watch->setInterval(20);
  auto last = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
  QObject::connect(watch, &QTimer::timeout, watch, [last] {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 gap = now - *last;
    *last = now;
    if (gap > 80) logTiming(QStringLiteral("stall %1ms").arg(gap));
  });
  watch->start();
  watchFrameTimes(&noteFrameTimes);
}

QString frameTimesLabel(qint64 buildMicros, qint64 rasterMicros) {
  const qint64 build = buildMicros / 1000;
  const qint64 raster = rasterMicros / 1000;
  if (build <= 50 && raster <= 50) return {};
  return QStringLiteral("frame build %1ms raster %2ms").arg(build).arg(raster);
}

void noteFrameTimes(qint64 buildMicros, qint64 rasterMicros) {
  const QString label = frameTimesLabel(buildMicros, rasterMicros);
  if (!label.isEmpty()) logTiming(label);
}
