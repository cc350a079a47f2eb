/*
 * Derives one wanted state from the setting copy and the count of open screens, and passes it to
 * the wake lock service when it differs from the last one requested. Opening or releasing a screen
 * recomputes it at once, while setKeepScreenOnCopy only stores the value until updateWakelock
 * runs.
 */
#include "base/keep_awake.h"

#include <QCoreApplication>

#include <optional>

#include "base/app_log.h"
#include "base/async.h"

namespace {

struct KeepAwakeState {
  bool keepScreenOn = false;
  int openScreens = 0;
  // Empty until the first request, and an empty optional equals neither bool, so even a first
  // wanted state of false reaches the service.
  std::optional<bool> lastApplied;
  std::unique_ptr<WakeLockService> service;
};

KeepAwakeState& state() {
  static KeepAwakeState s;
  return s;
}

WakeLockService& service() {
  KeepAwakeState& s = state();
  if (!s.service) s.service = makePlatformWakeLock();
  return *s.service;
}

void logFailure(const QString& error) { appLogError(QStringLiteral("Wakelock"), error); }

}  // namespace

void setWakeLockServiceForTesting(std::unique_ptr<WakeLockService> svc) {
  state().service = std::move(svc);
  state().lastApplied.reset();
}

void setKeepScreenOnCopy(bool on) { state().keepScreenOn = on; }

int openGameScreenCount() { return state().openScreens; }

QFuture<void> setWakelock(bool enable) { return service().inhibit(enable); }

void updateWakelock() {
  KeepAwakeState& s = state();
  const bool wanted = s.keepScreenOn && s.openScreens > 0;
  if (s.lastApplied == wanted) return;
  // Stored before the request, so after a failure the next call with the same wanted state still
  // returns early.
  s.lastApplied = wanted;
  QFuture<void> call;
  try {
    call = setWakelock(wanted);
  } catch (const AppError& e) {
    logFailure(e.text());
    return;
  } catch (const std::exception& e) {
    logFailure(QString::fromUtf8(e.what()));
    return;
  }
  // The context keeps the continuation on the UI thread; the application object outlives it.
  call.then(QCoreApplication::instance(), [](QFuture<void> done) {
        try {
          done.waitForFinished();
        } catch (const AppError& e) {
          logFailure(e.text());
        } catch (const std::exception& e) {
          logFailure(QString::fromUtf8(e.what()));
        }
      });
}

void noteGameScreenOpened() {
  ++state().openScreens;
  updateWakelock();
}

void releaseGamePage() {
  // A count below zero would hide the next open: from -1 it would only reach 0.
  if (state().openScreens > 0) --state().openScreens;
  updateWakelock();
}
