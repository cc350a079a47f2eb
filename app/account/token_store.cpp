/*
 * Stores the token pair as one JSON string through the secure storage. With a null storage a read
 * gives none and a write succeeds without storing anything.
 */
#include "account/token_store.h"

#include "account/secure_storage.h"
#include "base/coroutine.h"

namespace {

std::optional<AuthTokens> decode(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text parses to a discarded value, which goes to fromJson
  // like any other.
  const Json value = Json::parse(text->toStdString(), nullptr, false);
  return AuthTokens::fromJson(value);
}

}  // namespace

QFuture<std::optional<AuthTokens>> TokenStore::read() const {
  if (!m_storage) return readyFuture(std::optional<AuthTokens>());
  // The continuation captures nothing, so it does not depend on this store still existing.
  return m_storage->read(QString::fromLatin1(kKey)).then([](const std::optional<QString>& text) { return decode(text); });
}

QFuture<void> TokenStore::write(const std::optional<AuthTokens>& tokens) const {
  if (!m_storage) return readyFuture();
  if (!tokens) return m_storage->remove(QString::fromLatin1(kKey));
  return m_storage->write(QString::fromLatin1(kKey), QString::fromStdString(tokens->toJson().dump()));
}
