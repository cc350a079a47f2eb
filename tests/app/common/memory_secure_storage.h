// A secure storage in memory for the tests of whatever keeps secrets: values by key; it can
// fail every call, or leave every call pending as a keyring waiting on its prompt does.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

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
    return readyFuture(it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it));
  }
  QFuture<void> write(const QString& key, const QString& value) override {
    ++writes;
    if (silent) return pending<void>();
    if (failing) return failedFuture<void>(AppError(QStringLiteral("kho hỏng")));
    values.insert(key, value);
    return readyFuture();
  }
  QFuture<void> remove(const QString& key) override {
    if (silent) return pending<void>();
    if (failing) return failedFuture<void>(AppError(QStringLiteral("kho hỏng")));
    values.remove(key);
    return readyFuture();
  }

  QHash<QString, QString> values;
  bool failing = false;
  bool silent = false;
  int reads = 0;
  int writes = 0;

 private:
  template <typename T>
  QFuture<T> pending() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    m_keep.push_back(promise);
    return promise->future();
  }
  std::vector<std::shared_ptr<void>> m_keep;
};

}  // namespace apptest
