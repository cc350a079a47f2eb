// KeyedLock: a process-wide queue per text key. An action run under a key starts only when every
// action queued before it under the same key has finished, successfully or not; an idle key
// starts it at once, on the calling thread. Keys in use: "file|" + a JSON file's path (its
// writes) and "jar|" + library folder + "|" + game id (replacing that game's jar). UI thread only.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/coroutine.h"

class KeyedLock {
 public:
  // The action's own future (its result or its failure). The action is called exactly once.
  template <typename T>
  static QFuture<T> run(const QString& key, std::function<QFuture<T>()> action);

  // True while an action for the key is queued or running.
  static bool isBusy(const QString& key);

 private:
  struct Tail {
    QFuture<void> done;  // finishes when the last queued action has; never fails
    quint64 serial = 0;
  };
  static QHash<QString, Tail>& tails();
  static std::optional<QFuture<void>> tailOf(const QString& key);
  static quint64 setTail(const QString& key, QFuture<void> done);
  static void clearTail(const QString& key, quint64 serial);

  template <typename T>
  static QFuture<T> startNow(const std::function<QFuture<T>()>& action);
  template <typename T>
  static QFuture<T> startAfter(QFuture<void> previous, std::function<QFuture<T>()> action);
};

template <typename T>
QFuture<T> KeyedLock::startNow(const std::function<QFuture<T>()>& action) {
  try {
    return action();
  } catch (...) {
    QPromise<T> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    return failed.future();
  }
}

template <typename T>
QFuture<T> KeyedLock::startAfter(QFuture<void> previous, std::function<QFuture<T>()> action) {
  try {
    co_await previous;
  } catch (...) {
    // A tail never fails; a cancelled one (the application is going away) still lets the next run.
  }
  QFuture<T> started = action();
  if constexpr (std::is_void_v<T>) {
    co_await started;
  } else {
    co_return co_await started;
  }
}

template <typename T>
QFuture<T> KeyedLock::run(const QString& key, std::function<QFuture<T>()> action) {
  std::optional<QFuture<void>> previous = tailOf(key);
  QFuture<T> result = previous ? startAfter<T>(*previous, std::move(action)) : startNow<T>(action);
  auto settled = std::make_shared<QPromise<void>>();
  settled->start();
  const quint64 serial = setTail(key, settled->future());
  corofuture::whenSettled(result, [key, serial, settled]() {
    settled->finish();
    clearTail(key, serial);
  });
  return result;
}
