// The token pair in the secure storage, as one JSON text under the key "sorvane.tokens". Only
// the main window writes it; the other windows read what it wrote.
#pragma once

#include <QFuture>

#include <optional>

#include "account/account_records.h"

class SecureStorage;

class TokenStore {
 public:
  static constexpr char kKey[] = "sorvane.tokens";

  explicit TokenStore(SecureStorage* storage) : m_storage(storage) {}

  // None when the key is absent or holds no token pair; fails when the storage does.
  QFuture<std::optional<AuthTokens>> read() const;
  // None deletes the key.
  QFuture<void> write(const std::optional<AuthTokens>& tokens) const;

 private:
  SecureStorage* m_storage;
};
