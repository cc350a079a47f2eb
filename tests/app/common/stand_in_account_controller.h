// An account controller for the screens' tests: signed out at start; a test signs a user in,
// sets the configuration and scripts the answers of the requests, with no service, no storage
// and no file behind it.
#pragma once

#include <QHash>
#include <QPromise>

#include <memory>

#include "account/account_controller.h"
#include "base/async.h"

class StandInAccountController final : public AccountController {
 public:
  explicit StandInAccountController(QObject* parent = nullptr) : AccountController(AccountControllerParts{}, parent) {}

  QFuture<void> syncAccount() override {
    ++m_syncRequests;
    return readyFuture();
  }
  QFuture<void> loadCache() override {
    ++m_cacheLoads;
    Q_EMIT changed();
    return readyFuture();
  }
  QFuture<void> checkSession() override { return readyFuture(); }
  void startSessionChecks() override { ++m_sessionCheckStarts; }
  QFuture<DeviceIdentity> deviceIdentity() override { return readyFuture(m_identity); }

  QFuture<std::optional<QString>> webLinkFor(const QString&) override {
    if (!isSignedIn()) return readyFuture(std::optional<QString>());
    ++m_webLinkRequests;
    if (!m_holdLinks) return readyFuture(m_webLink);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    m_heldLinks << promise;
    return promise->future();
  }
  QFuture<std::optional<QByteArray>> iconBytes(const QString& address) override {
    if (m_holdIcons) {
      auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
      promise->start();
      m_heldIcons.append({address, promise});
      return promise->future();
    }
    const auto it = m_icons.constFind(address);
    if (it == m_icons.constEnd()) return readyFuture(std::optional<QByteArray>());
    return readyFuture(std::optional<QByteArray>(*it));
  }

  // Script.
  void signIn(const AccountUser& user) {
    setSignedInState(user, AuthTokens{QStringLiteral("stand-in"), Timestamp::fromMicros(now().micros() + 3'600'000'000LL),
                                      QStringLiteral("stand-in-refresh")});
    setLastSync(now());
    Q_EMIT changed();
  }
  void signOut() {
    setSignedInState(std::nullopt, std::nullopt);
    Q_EMIT changed();
  }
  void setConfig(const AppConfig& config) {
    setConfigValue(config);
    Q_EMIT changed();
  }
  void setUnreadCount(int count) {
    setUnreadValue(count);
    Q_EMIT changed();
  }
  void setSessionReplaced(bool replaced) {
    if (sessionReplaced() == replaced) return;
    setSessionReplacedValue(replaced);
    Q_EMIT changed();
  }
  // The address webLinkFor answers while signed in (none: no signed link).
  void setWebLink(std::optional<QString> link) { m_webLink = std::move(link); }
  void setDeviceIdentity(DeviceIdentity identity) { m_identity = std::move(identity); }
  void setIconBytes(const QString& address, const QByteArray& bytes) { m_icons.insert(address, bytes); }
  // While held, webLinkFor answers only when releaseWebLinks is called (a slow service).
  void holdWebLinks(bool hold) { m_holdLinks = hold; }
  void releaseWebLinks() {
    const auto held = std::exchange(m_heldLinks, {});
    for (const auto& promise : held) {
      promise->addResult(m_webLink);
      promise->finish();
    }
  }
  // While held, iconBytes answers only when releaseIcons is called (a slow download).
  void holdIcons(bool hold) { m_holdIcons = hold; }
  void releaseIcons() {
    const auto held = std::exchange(m_heldIcons, {});
    for (const auto& [address, promise] : held) {
      const auto it = m_icons.constFind(address);
      promise->addResult(it == m_icons.constEnd() ? std::optional<QByteArray>() : std::optional<QByteArray>(*it));
      promise->finish();
    }
  }
  int webLinkRequests() const { return m_webLinkRequests; }
  int syncRequests() const { return m_syncRequests; }
  int cacheLoads() const { return m_cacheLoads; }
  int sessionCheckStarts() const { return m_sessionCheckStarts; }
  // Hands the list to the notification hook, as newly arrived notifications.
  void deliverNotifications(const QList<AccountNotification>& list) { deliverToHook(list); }

 private:
  std::optional<QString> m_webLink;
  DeviceIdentity m_identity{QStringLiteral("stand-in-device"), QStringLiteral("Linux · stand-in"), QStringLiteral("Linux PC"),
                            QString()};
  QHash<QString, QByteArray> m_icons;
  bool m_holdIcons = false;
  QList<std::pair<QString, std::shared_ptr<QPromise<std::optional<QByteArray>>>>> m_heldIcons;
  int m_webLinkRequests = 0;
  bool m_holdLinks = false;
  QList<std::shared_ptr<QPromise<std::optional<QString>>>> m_heldLinks;
  int m_syncRequests = 0;
  int m_cacheLoads = 0;
  int m_sessionCheckStarts = 0;
};
