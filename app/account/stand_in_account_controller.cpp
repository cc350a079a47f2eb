/*
 * Answers account requests from scripted values, mostly at once, and counts some of them for the
 * caller to inspect. The script's state setters store their value before they emit changed(), so a
 * listener reads the new state. Web link requests can instead be parked as unfinished promises and
 * answered together later.
 */
#include "account/stand_in_account_controller.h"

#include "startup/async.h"

void StandInAccountController::clearSessionReplaced() { setSessionReplaced(false); }

QFuture<void> StandInAccountController::syncAccount() {
  ++m_syncRequests;
  return readyFuture();
}

QFuture<std::optional<QString>> StandInAccountController::webLinkFor(const QString&) {
  // A request made while signed out is neither counted nor held.
  if (!isSignedIn()) return readyFuture(std::optional<QString>());
  ++m_webLinkRequests;
  if (!m_holdLinks) return readyFuture(m_webLink);
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  m_heldLinks << promise;
  return promise->future();
}

void StandInAccountController::releaseWebLinks() {
  // The list is emptied first: finishing a promise can run a continuation that asks for another
  // link, which would otherwise grow the list during the loop. Each held request gets the link set
  // at release time, not at the time it was made.
  const auto held = std::exchange(m_heldLinks, {});
  for (const auto& promise : held) {
    promise->addResult(m_webLink);
    promise->finish();
  }
}

QFuture<std::optional<QByteArray>> StandInAccountController::iconBytes(const QString& address) {
  const auto it = m_icons.constFind(address);
  if (it == m_icons.constEnd()) return readyFuture(std::optional<QByteArray>());
  return readyFuture(std::optional<QByteArray>(*it));
}

void StandInAccountController::signIn(const AccountUser& user) {
  m_user = user;
  m_tokens = AuthTokens{QStringLiteral("stand-in"), QDateTime::currentDateTimeUtc().addSecs(3600),
                        QStringLiteral("stand-in-refresh")};
  m_lastSync = QDateTime::currentDateTimeUtc();
  Q_EMIT changed();
}

void StandInAccountController::signOut() {
  // The unread count is kept here, but unreadCount() reports 0 until the next sign-in.
  m_user.reset();
  m_tokens.reset();
  Q_EMIT changed();
}

void StandInAccountController::setConfig(const AppConfig& config) {
  m_config = config;
  Q_EMIT changed();
}

void StandInAccountController::setUnreadCount(int count) {
  m_unread = count;
  Q_EMIT changed();
}

void StandInAccountController::setSessionReplaced(bool replaced) {
  // An unchanged value stays silent, so clearing a flag that is not set wakes no listener.
  if (m_sessionReplaced == replaced) return;
  m_sessionReplaced = replaced;
  Q_EMIT changed();
}
