#include "base/timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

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
}

void noteFrameTimes(qint64 buildMicros, qint64 rasterMicros) {
  const qint64 build = buildMicros / 1000;
  const qint64 raster = rasterMicros / 1000;
  if (build > 50 || raster > 50) logTiming(QStringLiteral("frame build %1ms raster %2ms").arg(build).arg(raster));
}
