// The per-user secure key-value storage of the platform: the desktop's Secret Service (a
// keyring) through QtKeychain, under the service name "Kavrilo". It keeps the token pair and a
// copy of the device id. Every call is bounded: a storage that does not answer in time (a
// locked keyring waiting on its unlock prompt, a session bus that hangs) fails the call instead
// of holding its caller. There is no fallback to a plain file: without a storage the secrets
// live in memory only. Values never appear in a log line.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  // The stored text, or none when the key is absent; fails when the storage does.
  virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
  virtual QFuture<void> write(const QString& key, const QString& value) = 0;
  // Removing an absent key succeeds.
  virtual QFuture<void> remove(const QString& key) = 0;
};

class KeychainStorage final : public QObject, public SecureStorage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeychainStorage)

 public:
  static constexpr int kBoundMs = 10000;

  explicit KeychainStorage(QString service = QStringLiteral("Kavrilo"), int boundMs = kBoundMs, QObject* parent = nullptr);

  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

 private:
  QString m_service;
  int m_boundMs;
};
