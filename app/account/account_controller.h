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
#include <QString>

#include <optional>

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

 Q_SIGNALS:
  void changed();
};
