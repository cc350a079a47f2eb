/*
 * Makes its decisions in two stages: the heartbeats name candidates, then the runner says which of
 * their processes still run. Answers arrive as futures continued on the UI thread, so no step
 * blocks while waiting. The two retry loops share a pattern: a step tries, settles one shared
 * promise or schedules itself again after a delay, until a deadline on the registry's clock. The
 * main lock sits in a single process-wide holder that both loops try to fill through holdMainLock.
 */
#include "startup/registry_decisions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QVariantList>

#include "base/app_log.h"
#include "base/async.h"
#include "startup/registry_system.h"
#include "startup/window_channel.h"
#include "startup/window_coordinator.h"

namespace {

QObject* ui() { return QCoreApplication::instance(); }

std::unique_ptr<LockFile>& heldMainLock() {
  static std::unique_ptr<LockFile> lock;
  return lock;
}

}  // namespace

// Returns the one shared object. Step lengths are read at each wait, the total times only when a
// loop starts.
RegistryWaits& registryWaits() {
  static RegistryWaits waits;
  return waits;
}

QFuture<void> delayMs(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // The timer's function keeps the promise alive; a promise destroyed before finish would cancel
  // its future.
  QTimer::singleShot(ms, ui(), [promise] { promise->finish(); });
  return promise->future();
}

QFuture<std::optional<QSet<qint64>>> queryAlivePids(const QList<qint64>& pids) {
  QVariantList list;
  for (qint64 pid : pids) list.append(QVariant(qlonglong(pid)));
  return invokeWindowChannel(QStringLiteral("alivePids"), list)
      .then(ui(), [](const std::optional<QVariant>& answer) -> std::optional<QSet<qint64>> {
        // Nothing and an empty set differ for the callers: nothing means the runner could not
        // tell, an empty set that none of the ids runs.
        if (!answer || answer->typeId() != QMetaType::QVariantList) return std::nullopt;
        QSet<qint64> alive;
        for (const QVariant& v : answer->toList())
          if (isChannelNumber(v)) alive.insert(v.toLongLong());
        return alive;
      });
}

bool liveMainExists(const QString& procs) {
  if (!QFileInfo(procs).isDir()) return false;
  const QList<InstanceRecord> live = liveOtherRecords(procs, registryNowMs());
  return std::any_of(live.cbegin(), live.cend(), [](const InstanceRecord& r) { return r.isMainWindow(); });
}

QFuture<std::optional<InstanceRecord>> findLiveWindowForGame(const QString& procs, const QString& gameId) {
  if (!QFileInfo(procs).isDir()) return readyFuture<std::optional<InstanceRecord>>(std::nullopt);
  QList<InstanceRecord> candidates;
  for (const InstanceRecord& r : liveOtherRecords(procs, registryNowMs()))
    if (r.games.contains(gameId)) candidates.append(r);
  if (candidates.isEmpty()) return readyFuture<std::optional<InstanceRecord>>(std::nullopt);
  QList<qint64> pids;
  for (const InstanceRecord& r : candidates) pids.append(r.pid);
  // The candidates are copied into the continuation, as it runs after this function has returned.
  // With candidates 100 and 200 and only 200 alive, 200 is returned; without an answer, 100 is.
  return queryAlivePids(pids).then(ui(), [candidates](const std::optional<QSet<qint64>>& alive) -> std::optional<InstanceRecord> {
    if (!alive) return candidates.first();
    for (const InstanceRecord& r : candidates)
      if (alive->contains(r.pid)) return r;
    return std::nullopt;
  });
}

void askWindowToShowGame(const QString& procs, const InstanceRecord& record, const QString& gameId) {
  if (record.isMainWindow()) {
    // A failed write is only logged, and the window is still focused. Windows other than the main
    // one get the focus alone.
    if (const auto error = writeRequestFile(procs, QStringLiteral("show:") + gameId))
      appLogError(QStringLiteral("Gửi yêu cầu mở game"), *error);
  }
  focusInstanceWindow(record);
}

QFuture<bool> handFileToMain(const QString& procs, const QString& path, bool ownWindow) {
  if (!QFileInfo(procs).isDir()) return readyFuture(false);
  std::optional<InstanceRecord> candidate;
  for (const InstanceRecord& r : liveOtherRecords(procs, registryNowMs()))
    if (r.isMainWindow()) candidate = r;
  if (!candidate) return readyFuture(false);
  const InstanceRecord main = *candidate;
  return queryAlivePids({main.pid})
      .then(ui(),
            [main](const std::optional<QSet<qint64>>& alive) -> QFuture<bool> {
              if (alive && !alive->contains(main.pid)) return readyFuture(false);
              // Without a window handle there is nothing to focus, and the hand-over goes on.
              if (!main.hwnd) return readyFuture(true);
              return invokeWindowChannel(QStringLiteral("focusWindow"), QVariant(qlonglong(*main.hwnd)))
                  .then(ui(), [](const std::optional<QVariant>& focused) {
                    // A failed call does not stop the hand-over; a refusal does.
                    return !(focused && focused->typeId() == QMetaType::Bool && !focused->toBool());
                  });
            })
      .unwrap()
      .then(ui(), [procs, path, ownWindow](bool go) {
        // The request is written last, so a window that ended or refused the focus leaves no
        // request file behind.
        if (!go) return false;
        const QString text = ownWindow ? QStringLiteral("window:") + path : path;
        if (const auto error = writeRequestFile(procs, text)) {
          appLogError(QStringLiteral("Gửi file cho cửa sổ chính"), *error);
          return false;
        }
        return true;
      });
}

namespace {

// Parameters are taken by value because they are used again after the waits. Each path either
// settles the promise and returns or schedules exactly one further step, so the result is set
// once.
void retryHandOverStep(QString procs, QString path, qint64 deadline, std::shared_ptr<QPromise<bool>> promise) {
  // Running out of time gives false as well, without the main lock having been taken.
  if (registryNowMs() >= deadline) {
    promise->addResult(false);
    promise->finish();
    return;
  }
  handFileToMain(procs, path, true).then(ui(), [procs, path, deadline, promise](bool handed) {
    if (handed) {
      promise->addResult(true);
      promise->finish();
      return;
    }
    // Tried only after the hand-over failed, so a main window that can take the file comes first.
    if (holdMainLock(procs)) {
      promise->addResult(false);
      promise->finish();
      return;
    }
    delayMs(registryWaits().handOverStepMs).then(ui(), [procs, path, deadline, promise] {
      retryHandOverStep(procs, path, deadline, promise);
    });
  });
}

void waitForMainLockStep(QString procs, qint64 deadline, std::shared_ptr<QPromise<bool>> promise) {
  // The lock is tried before the deadline is looked at, so there is at least one attempt even with
  // a wait of 0.
  if (holdMainLock(procs)) {
    promise->addResult(true);
    promise->finish();
    return;
  }
  // Another process that already serves as main window will keep the lock, so waiting longer would
  // gain nothing.
  if (liveMainExists(procs) || registryNowMs() >= deadline) {
    promise->addResult(false);
    promise->finish();
    return;
  }
  delayMs(registryWaits().mainLockStepMs).then(ui(), [procs, deadline, promise] { waitForMainLockStep(procs, deadline, promise); });
}

}  // namespace

QFuture<bool> retryHandOver(const QString& procs, const QString& path) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> f = promise->future();
  // The first step starts within this call, and the deadline is fixed here once: begun at 1000000,
  // the loop makes no new attempt from 1015000 on.
  retryHandOverStep(procs, path, registryNowMs() + registryWaits().handOverForMs, promise);
  return f;
}

std::unique_ptr<LockFile> tryLockMainLock(const QString& procs) {
  if (!QDir().mkpath(procs)) return nullptr;
  return LockFile::lockNow(mainLockPath(procs));
}

bool holdMainLock(const QString& procs) {
  std::unique_ptr<LockFile>& held = heldMainLock();
  // A lock already held answers at once, without opening the file again.
  if (held) return true;
  // A failed attempt leaves the holder empty, so the next call tries anew.
  held = tryLockMainLock(procs);
  return bool(held);
}

QFuture<bool> waitForMainLock(const QString& procs) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> f = promise->future();
  // When the lock is free, the first step takes it before this call returns, and the future is
  // already finished.
  waitForMainLockStep(procs, registryNowMs() + registryWaits().mainLockForMs, promise);
  return f;
}

void releaseMainLockForTesting() { heldMainLock().reset(); }
