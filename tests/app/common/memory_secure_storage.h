// A secure storage in memory for the tests of whatever keeps secrets: values by key; it can
// fail every call, leave every call pending as a keyring waiting on its prompt does, or refuse
// the writes that must not ask.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account/secure_storage.h"
#include "base/async.h"

namespace apptest {

class MemoryStorage final : public SecureStorage {
 public:
  QFuture<std::optional<QString>> read(const QString& key) override {
    ++reads;
    if (silent) return pending<std::optional<QString>>();
    if (failing) return failedFuture<std::optional<QString>>(AppError(QStringLiteral("kho hỏng")));
    const auto it = values.constFind(key);
    if (slowReads) {
      // Answers later with what it holds now, as a keyring does that takes its time.
      auto promise = std::make_shared<QPromise<std::optional<QString>>>();
      promise->start();
      const std::optional<QString> answer = it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it);
      m_heldReads.push_back([promise, answer] {
        promise->addResult(answer);
        promise->finish();
      });
      return promise->future();
    }
    return readyFuture(it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it));
  }
  QFuture<void> write(const QString& key, const QString& value) override {
    ++writes;
    if (silent) return pending<void>();
    if (failing) return failedFuture<void>(AppError(QStringLiteral("kho hỏng")));
    values.insert(key, value);
    return readyFuture();
  }
  QFuture<bool> writeIfOpen(const QString& key, const QString& value) override {
    ++quietWrites;
    if (asks) return readyFuture(false);
    return write(key, value).then([] { return true; });
  }
  QFuture<void> remove(const QString& key) override {
    if (silent) return pending<void>();
    if (failing) return failedFuture<void>(AppError(QStringLiteral("kho hỏng")));
    values.remove(key);
    return readyFuture();
  }

  // Answers the reads held by slowReads.
  void answerHeldReads() {
    std::vector<std::function<void()>> held;
    held.swap(m_heldReads);
    for (auto& answer : held) answer();
  }

  QHash<QString, QString> values;
  bool failing = false;
  bool slowReads = false;
  bool silent = false;
  // Would ask the user before a write (a keyring without a default collection): writeIfOpen
  // writes nothing.
  bool asks = false;
  int reads = 0;
  int writes = 0;
  int quietWrites = 0;

 private:
  template <typename T>
  QFuture<T> pending() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    m_keep.push_back(promise);
    return promise->future();
  }
  std::vector<std::shared_ptr<void>> m_keep;
  std::vector<std::function<void()>> m_heldReads;
};

}  // namespace apptest
