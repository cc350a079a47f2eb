// The account state of one process as the shell and the other screens read it: the signed-in
// user, the token pair, the service's configuration, the unread count, and the requests made on
// the user's behalf. Read-only outside the main window. A change notifier: `changed()` fires on
// every sign-in, sign-out, sync and configuration change.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

#include "account/account_exception.h"
#include "account/api_client.h"
#include "account/device_identity.h"
#include "library/coroutine.h"

struct AccountUser {
  QString id;
  QString displayName;
  QString username;
  QString avatarUrl;
};

// The display name trimmed when that is not empty, else the user name.
QString displayLabel(const AccountUser& user);

struct AuthTokens {
  QString accessToken;
  QDateTime accessExpiresAt;
  QString refreshToken;
};

struct CommunityLink {
  QString name = QStringLiteral("Cộng Đồng");
  QString url;
  QString logoUrl;
};

struct WindowsUpdateInfo {
  int latestBuild = 0;
  int minBuild = 0;
  QString downloadUrl;
  QString sha256;
  QString notes;
};

// One account notification as the service sends it.
struct AccountNotification {
  QString id;
  QString title;
  QString message;
};

struct AppConfig {
  std::optional<WindowsUpdateInfo> windowsUpdate;
  QList<CommunityLink> community;
  QString notice;
  std::optional<QString> noticeIcon;
};

class AccountController : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountController)

 public:
  explicit AccountController(QObject* parent = nullptr) : QObject(parent) {}

  virtual std::optional<AccountUser> user() const = 0;
  virtual std::optional<AuthTokens> tokens() const = 0;
  // Never absent once loaded: a default configuration stands in until the service sent one.
  virtual AppConfig config() const = 0;
  // 0 while signed out.
  virtual int unreadCount() const = 0;
  virtual bool sessionReplaced() const = 0;
  virtual void clearSessionReplaced() = 0;
  virtual std::optional<QDateTime> lastSyncAt() const = 0;
  bool isSignedIn() const { return user().has_value() && tokens().has_value(); }

  // Refreshes configuration, user and unread count; nothing outside the main window; never fails.
  virtual QFuture<void> syncAccount() = 0;
  // A signed address of the site page for the signed-in user, or none (signed out, read-only
  // window, any failure).
  virtual QFuture<std::optional<QString>> webLinkFor(const QString& path) = 0;
  // The bytes behind an icon or avatar address, or none; one request per address per process.
  virtual QFuture<std::optional<QByteArray>> iconBytes(const QString& address) = 0;

  // The client that every request of the account goes through (set by the services wiring).
  ApiClient* apiClient() const { return m_api.data(); }
  void setApiClient(ApiClient* client) { m_api = client; }
  // The process's device identity, loaded once and then kept.
  virtual QFuture<DeviceIdentity> deviceIdentity() { return loadDeviceIdentity(); }
  // Runs a call of the service with the access token: fails at once in a read-only window
  // ("APP_WINDOW_READONLY") and without tokens ("AUTH_UNAUTHENTICATED", 401); an answer with
  // status 401 refreshes the token once and repeats the call.
  template <typename T>
  QFuture<T> authorized(std::function<QFuture<T>(const QString& token)> call);

  // What the start-up and the services wiring use. Outside the main window (and in timing
  // mode) the account is read-only: nothing is written, calls that need a signed-in user fail
  // at once.
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
  // Reads account.json and the token pair; without tokens the user is cleared; never fails.
  virtual QFuture<void> loadCache() = 0;
  // Signed in and writable: the user and the unread count again; never fails.
  virtual QFuture<void> checkSession() = 0;
  // (Re)starts the 60 s timer of checkSession.
  virtual void startSessionChecks() = 0;
  // Receives the account notifications that newly arrived (the main window shows them as the
  // system's notifications).
  void setNotificationHook(std::function<void(const QList<AccountNotification>&)> hook) { m_notificationHook = std::move(hook); }

 protected:
  // The access token, refreshed first when it is about to expire; fails with 401 without one.
  virtual QFuture<QString> accessToken();
  // A new access token after the service refused the old one; fails with 401 when there is none.
  virtual QFuture<QString> refreshAccessToken();
  void notifyNewNotifications(const QList<AccountNotification>& list) {
    if (m_notificationHook && !list.isEmpty()) m_notificationHook(list);
  }

 Q_SIGNALS:
  void changed();

 private:
  bool m_readOnly = false;
  QPointer<ApiClient> m_api;
  std::function<void(const QList<AccountNotification>&)> m_notificationHook;
};

AccountException notSignedInError();

template <typename T>
QFuture<T> AccountController::authorized(std::function<QFuture<T>(const QString& token)> call) {
  static_assert(!std::is_void_v<T>, "authorized gives a value");
  if (readOnly()) throw AccountException(QStringLiteral("APP_WINDOW_READONLY"), QStringLiteral("Cửa sổ này chỉ xem, không gửi được yêu cầu."));
  QFuture<QString> tokenJob = accessToken();
  QString token = co_await tokenJob;
  try {
    QFuture<T> first = call(token);
    T value = co_await first;
    co_return value;
  } catch (const AccountException& e) {
    if (e.status() != 401) throw;
  }
  QFuture<QString> refreshed = refreshAccessToken();
  token = co_await refreshed;
  QFuture<T> second = call(token);
  T value = co_await second;
  co_return value;
}

// The device text sent as "mac": six upper-case hexadecimal pairs joined by ":", derived from
// the device id so that a PC keeps its value.
QString deviceMacFromId(const QString& deviceId);
