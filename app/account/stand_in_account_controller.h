// Stands in for the account subsystem until it is built: signed out at start; a test or a
// demo signs a user in, sets the configuration, and scripts the answers of the requests.
#pragma once

#include <QHash>
#include <QPromise>

#include <memory>

#include "account/account_controller.h"
#include "startup/async.h"

class StandInAccountController final : public AccountController {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StandInAccountController)

 public:
  explicit StandInAccountController(QObject* parent = nullptr) : AccountController(parent) {}

  std::optional<AccountUser> user() const override { return m_user; }
  std::optional<AuthTokens> tokens() const override { return m_tokens; }
  AppConfig config() const override { return m_config; }
  int unreadCount() const override { return isSignedIn() ? m_unread : 0; }
  bool sessionReplaced() const override { return m_sessionReplaced; }
  void clearSessionReplaced() override;
  std::optional<QDateTime> lastSyncAt() const override { return m_lastSync; }

  QFuture<void> syncAccount() override;
  QFuture<std::optional<QString>> webLinkFor(const QString& path) override;
  QFuture<std::optional<QByteArray>> iconBytes(const QString& address) override;
  QFuture<void> loadCache() override;
  QFuture<void> checkSession() override;
  void startSessionChecks() override { ++m_sessionCheckStarts; }
  QFuture<DeviceIdentity> deviceIdentity() override { return readyFuture(m_identity); }

  // Script.
  void signIn(const AccountUser& user);
  void signOut();
  void setConfig(const AppConfig& config);
  void setUnreadCount(int count);
  void setSessionReplaced(bool replaced);
  // The address webLinkFor answers while signed in (none: no signed link).
  void setWebLink(std::optional<QString> link) { m_webLink = std::move(link); }
  void setDeviceIdentity(DeviceIdentity identity) { m_identity = std::move(identity); }
  void setIconBytes(const QString& address, const QByteArray& bytes) { m_icons.insert(address, bytes); }
  // While held, webLinkFor answers only when releaseWebLinks is called (a slow service).
  void holdWebLinks(bool hold) { m_holdLinks = hold; }
  void releaseWebLinks();
  int webLinkRequests() const { return m_webLinkRequests; }
  int syncRequests() const { return m_syncRequests; }
  int cacheLoads() const { return m_cacheLoads; }
  int sessionCheckStarts() const { return m_sessionCheckStarts; }
  // Hands the list to the notification hook, as newly arrived notifications.
  void deliverNotifications(const QList<AccountNotification>& list) { notifyNewNotifications(list); }

 private:
  std::optional<AccountUser> m_user;
  std::optional<AuthTokens> m_tokens;
  AppConfig m_config;
  int m_unread = 0;
  bool m_sessionReplaced = false;
  std::optional<QDateTime> m_lastSync;
  std::optional<QString> m_webLink;
  DeviceIdentity m_identity{QStringLiteral("stand-in-device"), QStringLiteral("Windows PC"), QString()};
  QHash<QString, QByteArray> m_icons;
  int m_webLinkRequests = 0;
  bool m_holdLinks = false;
  QList<std::shared_ptr<QPromise<std::optional<QString>>>> m_heldLinks;
  int m_syncRequests = 0;
  int m_cacheLoads = 0;
  int m_sessionCheckStarts = 0;
};
