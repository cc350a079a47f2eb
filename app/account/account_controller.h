// The account state of one process: the service's configuration, the signed-in user, the token
// pair, the unread notification count and a few markers. It alone owns the token pair (kept in
// the secure storage, never in a file) and the cache account.json, and every signed-in request
// runs through authorized(): a valid access token, refreshed 30 s before it expires through one
// shared refresh, and one retry after a 401. A change notifier: changed() fires on every
// sign-in, sign-out, sync and configuration change. UI thread only.
//
// Outside the main window the controller is read-only: it never writes account.json or the
// token pair, refuses signed-in requests at once, and follows the main window by reloading the
// cache whenever the main window rewrites it.
//
// A refresh or a fetched user is applied only while the token pair it was made with is still
// the current one, so a sign-out or a new sign-in that came first is never undone by a late
// answer. Background work (sync, session checks, the caches, the storage) never fails its
// caller: it writes one log line of a fixed phrase and the error's text.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "account/account_exception.h"
#include "account/account_records.h"
#include "account/api_client.h"
#include "account/device_identity.h"
#include "account/token_store.h"
#include "base/coroutine.h"
#include "base/json_file_store.h"

class PictureLoader;
class SecureStorage;
class TimerHandle;

// What a controller works with; each may be missing (tests, stand-ins).
struct AccountControllerParts {
  ApiClient* api = nullptr;
  std::optional<JsonFileStore> cacheStore;  // account.json in the data folder
  SecureStorage* secureStorage = nullptr;   // the token pair's storage
  std::function<QFuture<DeviceIdentity>()> deviceIdentity;
};

class AccountController : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountController)

 public:
  explicit AccountController(AccountControllerParts parts = {}, QObject* parent = nullptr);
  ~AccountController() override;

  const std::optional<AccountUser>& user() const { return m_user; }
  const std::optional<AuthTokens>& tokens() const { return m_tokens; }
  // The default configuration until the service sent one; never cleared.
  const AppConfig& config() const { return m_config; }
  // For badges: the last count while signed in, else 0.
  int unreadCount() const { return isSignedIn() && m_unread ? *m_unread : 0; }
  bool sessionReplaced() const { return m_sessionReplaced; }
  void clearSessionReplaced();
  // The time of the last successful account sync or sign-in; none before the first.
  std::optional<QDateTime> lastSyncAt() const;
  const std::optional<Timestamp>& notifiedAt() const { return m_notifiedAt; }
  bool isSignedIn() const { return m_user.has_value() && m_tokens.has_value(); }

  ApiClient* apiClient() const { return m_api.data(); }
  void setApiClient(ApiClient* client) { m_api = client; }
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
  // Gets the account notifications that newly arrived (the main window shows them as the
  // system's notifications); while none is set, no new-notification check runs.
  void setNotificationHook(std::function<void(const QList<AccountNotification>&)> hook) { m_notificationHook = std::move(hook); }
  // Tests: the clock of token expiry and sync times (the API client's clock otherwise).
  void setNowForTesting(std::function<Timestamp()> now) { m_now = std::move(now); }

  // Lifecycle. Each completes normally; failures are logged.
  // Reads account.json and the token pair; without tokens the user is cleared; notifies. A
  // read-only window without a cached user reads no token pair.
  virtual QFuture<void> loadCache();
  // Writes account.json (not in a read-only window).
  QFuture<void> saveCache();
  // Configuration, user and unread count from the service (main window only); a 401 signs out
  // locally; saves and notifies.
  virtual QFuture<void> syncAccount();
  // Signed in and writable: user and unread count again; a 401 signs out locally.
  virtual QFuture<void> checkSession();
  // (Re)starts the 60 s timer of checkSession.
  virtual void startSessionChecks();

  // Sign-in state.
  // The common end of every sign-in: the user, the tokens, the full user and the unread count;
  // saves and notifies. Fails only with errors that are not the service's.
  QFuture<void> applyLogin(LoginResult result);
  // Signs out here at once, whatever the service says; tells the service without waiting.
  QFuture<void> logout();
  // Signs out after the service ended the session (a refused refresh, a 401 on a sync).
  QFuture<void> signOutLocally(AccountException error);
  // Keeps the pair in memory and writes it to the secure storage (none deletes it); a storage
  // failure is logged and changes nothing else.
  QFuture<void> setTokens(std::optional<AuthTokens> tokens);
  // Forgets the user, the unread count and the tokens.
  QFuture<void> clearSession();

  // Requests.
  // Runs a call with the access token: fails at once in a read-only window and without tokens;
  // refreshes first when the token is about to expire; after a 401 refreshes once and repeats.
  template <typename T>
  QFuture<T> authorized(std::function<QFuture<T>(const QString& token)> call);
  // One shared refresh: new tokens, or none when there were none.
  QFuture<std::optional<AuthTokens>> refreshTokens();
  // The bytes behind an icon, avatar or logo address, or none; one fetch per address per
  // process, forgotten after a failure so that a later call tries again. Images under the API
  // base go through ApiClient::fetchImage (with the token while signed in); every other
  // address is a plain GET of the picture loader, which carries no token and no device header.
  virtual QFuture<std::optional<QByteArray>> iconBytes(const QString& url);
  // The loader of pictures outside the API (made on first use; none without a client).
  PictureLoader* pictureLoader();
  // A signed address of the site page for the signed-in user, or none (signed out, read-only
  // window, any failure).
  virtual QFuture<std::optional<QString>> webLinkFor(const QString& path);
  QFuture<DeleteAccountCheck> getDeleteCheck();
  // The user from the service again, saved and notified; failures are dropped.
  QFuture<void> reloadUser();
  // Changes the password (an empty current one sets a first password) and signs out every other
  // session; then reloads the user. Failures of the change reach the caller.
  QFuture<void> changePassword(QString currentPassword, QString newPassword, QString confirmPassword);
  // Deletes the account on the service, then forgets the sign-in here as a local sign-out does
  // (no logout request). A failure leaves the sign-in as it was.
  QFuture<void> deleteAccount(std::optional<QString> password);
  QFuture<TwoFactorSetup> setupTwoFactor();
  // Profile, e-mail and security (signed in, main window). Each replaces the user only after its
  // request succeeded, then saves the cache and notifies; failures reach the caller.
  QFuture<void> updateProfile(QString displayName, QString phone, std::optional<QString> birthDate,
                              std::optional<QString> gender, std::optional<QString> address);
  // Only the avatar address of the user changes.
  QFuture<void> uploadAvatar(QByteArray image, QString fileName);
  // The address none: the account's own. True when the service says it is verified already
  // (the user is reloaded first).
  QFuture<bool> sendEmailOtp(std::optional<QString> email);
  QFuture<void> verifyEmail(QString code, std::optional<QString> email);
  QFuture<void> enableTwoFactor(QString code);
  QFuture<void> disableTwoFactor(QString code);
  // The user's two-factor flag set (when a user is loaded); saved and notified in any case.
  QFuture<void> setTwoFactorEnabled(bool enabled);
  // Locks the account to this PC (its device id's MAC form and name), or lifts the lock.
  QFuture<void> enableDeviceLock();
  QFuture<void> disableDeviceLock();
  // The lock names this PC; false while the identity is not looked up yet.
  bool isLockedToThisDevice() const;
  // Sign-in without a token. Each ends in applyLogin; a TwoFactorRequired challenge and every
  // other AccountException reach the caller unchanged, with nothing stored.
  // The identifier is trimmed, the password sent exactly as typed.
  QFuture<void> login(QString identifier, QString password);
  // The challenge's token and the code trimmed.
  QFuture<void> verifyTwoFactor(QString twoFactorToken, QString code);
  // The browser sign-in: the start answer for the loopback port, then the grant exchanged with
  // the start's verifier.
  QFuture<DesktopLoginStart> startDesktopLogin(QString provider, int port);
  QFuture<void> exchangeDesktopGrant(DesktopLoginStart start, QString grant);
  // Works signed out.
  QFuture<AuthProviders> getAuthProviders();
  // The process's device identity, looked up once and then kept.
  virtual QFuture<DeviceIdentity> deviceIdentity();
  // Registration and recovery (no token). E-mail, names, identifiers and codes are trimmed;
  // passwords go exactly as typed. register ends in applyLogin.
  QFuture<OtpSent> sendRegisterOtp(QString email);
  QFuture<void> registerAccount(QString displayName, QString username, std::optional<QString> email,
                                std::optional<QString> code, QString password);
  QFuture<OtpSent> forgotPassword(QString email);
  // The reset token that the code is traded for.
  QFuture<QString> verifyResetOtp(QString email, QString code);
  QFuture<void> resetPassword(QString resetToken, QString password);
  // The masked address the code went to, or none.
  QFuture<std::optional<QString>> sendUnlockOtp(QString identifier);
  QFuture<void> unlockDevice(QString identifier, QString code);

  // Notifications (signed in). The list's first page of 30; its unread count replaces the
  // known one. Marking read lowers the count (never below 0) or clears it; failures change
  // nothing and reach the caller.
  QFuture<NotificationPage> loadNotifications();
  QFuture<void> markNotificationRead(QString id);
  QFuture<void> markAllNotificationsRead();
  // The unread count from the service, then the check for new notifications.
  QFuture<void> refreshUnreadCount();
  // Hands the notifications that arrived since the last look to the notification hook.
  QFuture<void> notifyNewNotifications();

  // Sign-in sessions (signed in); failures reach the caller.
  QFuture<QList<UserSession>> listSessions();
  QFuture<void> revokeSession(QString sessionId);
  // Signs out every active session but this PC's, read afresh from the service, one after
  // another in list order; the first failure ends it (those already signed out stay so).
  // Gives the number signed out.
  QFuture<int> revokeOtherSessions();

 Q_SIGNALS:
  void changed();

 protected:
  // For stand-ins of tests: the state set directly, in memory only.
  void setSignedInState(std::optional<AccountUser> user, std::optional<AuthTokens> tokens);
  void setConfigValue(AppConfig config) { m_config = std::move(config); }
  void setUnreadValue(std::optional<int> count) { m_unread = count; }
  void setSessionReplacedValue(bool replaced) { m_sessionReplaced = replaced; }
  void setLastSync(Timestamp at) { m_lastSyncAt = at; }
  void deliverToHook(const QList<AccountNotification>& list) {
    if (m_notificationHook && !list.isEmpty()) m_notificationHook(list);
  }
  Timestamp now() const;

 private:
  QFuture<std::optional<AuthTokens>> refreshTask(AuthTokens pair, quint64 generation);
  QFuture<std::optional<QByteArray>> fetchIcon(QString url, std::shared_ptr<bool> failed);
  // GET /v1/app/me through authorized.
  QFuture<AccountUser> fetchUser();
  QFuture<QString> accessTokenForCall();
  void tickSessionCheck();

  QPointer<ApiClient> m_api;
  std::optional<JsonFileStore> m_cache;
  TokenStore m_tokenStore;
  std::function<QFuture<DeviceIdentity>()> m_identitySource;
  bool m_readOnly = false;
  AppConfig m_config;
  std::optional<AccountUser> m_user;
  std::optional<AuthTokens> m_tokens;
  quint64 m_tokensEpoch = 0;  // counts the sessions set, so a late first load keeps a newer one
  std::optional<int> m_unread;
  std::optional<Timestamp> m_notifiedAt;
  std::optional<Timestamp> m_lastSyncAt;
  bool m_sessionReplaced = false;
  std::function<void(const QList<AccountNotification>&)> m_notificationHook;
  std::unique_ptr<TimerHandle> m_sessionTimer;
  std::optional<QFuture<std::optional<AuthTokens>>> m_refreshInFlight;
  quint64 m_refreshGeneration = 0;
  QHash<QString, QFuture<std::optional<QByteArray>>> m_iconCache;
  PictureLoader* m_pictures = nullptr;
  std::optional<DeviceIdentity> m_identity;
  std::function<Timestamp()> m_now;
};

AccountException readOnlyWindowError();

template <typename T>
QFuture<T> AccountController::authorized(std::function<QFuture<T>(const QString& token)> call) {
  QFuture<QString> tokenJob = accessTokenForCall();
  const QString token = co_await tokenJob;
  std::exception_ptr first;
  try {
    QFuture<T> attempt = call(token);
    if constexpr (std::is_void_v<T>) {
      co_await attempt;
      co_return;
    } else {
      T value = co_await attempt;
      co_return value;
    }
  } catch (const AccountException& e) {
    if (e.status() != 401) throw;
    first = std::current_exception();
  }
  QFuture<std::optional<AuthTokens>> refresh = refreshTokens();
  const std::optional<AuthTokens> fresh = co_await refresh;
  if (!fresh) std::rethrow_exception(first);
  QFuture<T> second = call(fresh->accessToken);
  if constexpr (std::is_void_v<T>) {
    co_await second;
  } else {
    T value = co_await second;
    co_return value;
  }
}
