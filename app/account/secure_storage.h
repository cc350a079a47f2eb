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
  // A write only where the storage takes it without asking the user anything (a keyring whose
  // default collection exists and is unlocked): true when written, false when the write would
  // have asked (to create a keyring, or to unlock one) and was not made. For what is worth
  // keeping but not worth a question, such as a second copy. A storage that never asks writes.
  virtual QFuture<bool> writeIfOpen(const QString& key, const QString& value);
};

// Whether the desktop's Secret Service has a default collection that is unlocked, so that a
// write is stored at once; false without one, without a session bus, or without an answer
// within boundMs. It asks nothing of the user. The answer arrives on the context's thread.
QFuture<bool> secretStoreOpen(QObject* context, int boundMs);

class KeychainStorage final : public QObject, public SecureStorage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeychainStorage)

 public:
  static constexpr int kBoundMs = 10000;

  explicit KeychainStorage(QString service = QStringLiteral("Kavrilo"), int boundMs = kBoundMs, QObject* parent = nullptr);

  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;
  QFuture<bool> writeIfOpen(const QString& key, const QString& value) override;

 private:
  QFuture<bool> writeWhenOpen(QString key, QString value);

  QString m_service;
  int m_boundMs;
};
