/*
 * Holds the sign-in state in memory and moves it between the cache, the secure storage and the
 * service. loadCache() restores it, syncAccount() and the timed checkSession() confirm it with the
 * service, and the sign-in paths meet in applyLogin(). Signed-in requests hand a lambda to
 * authorized(), which gets its token from accessTokenForCall() and joins the one refresh in
 * refreshTokens(). Other calls can run during a wait, so the token pair or its epoch is looked at
 * again before a late answer is stored. On a sign-out clearSession() must come before saveCache(),
 * which writes what the members hold at that moment.
 */
#include "account/account_controller.h"

#include <algorithm>

#include "account/picture_loader.h"
#include "account/secure_storage.h"
#include "base/app_clock.h"
#include "base/app_errors.h"
#include "base/app_log.h"

namespace {

constexpr int kSessionCheckMs = 60000;

void logFailure(const char* phrase, const std::exception& e) { appLog(QString::fromUtf8(phrase) + errorText(e)); }

AppError noClientError() { return AppError(QStringLiteral("không có máy khách API")); }

// Gives the missing client as a failed future, so plain methods and the lambdas of authorized()
// report it the same way as a request that failed.
template <typename T>
QFuture<T> noClient() {
  return failedFuture<T>(noClientError());
}

// Drops a stored value whose parts do not read (a damaged cache): the field's default instead.
template <typename F>
auto readOr(F read, decltype(read()) fallback) -> decltype(read()) {
  // Each field is read in its own call, so a user that throws does not cost the configuration read
  // before it.
  try {
    return read();
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

AccountException readOnlyWindowError() {
  return AccountException(QStringLiteral("APP_WINDOW_READONLY"), QStringLiteral("Mở Ở Cửa Sổ Chính Của App Để Dùng Tài Khoản."));
}

// The client is held by a QPointer and not owned: it turns null when the client is destroyed,
// which is why the methods test it again.
AccountController::AccountController(AccountControllerParts parts, QObject* parent)
    : QObject(parent),
      m_api(parts.api),
      m_cache(std::move(parts.cacheStore)),
      m_tokenStore(parts.secureStorage),
      m_identitySource(std::move(parts.deviceIdentity)) {}

// Defined here because the header only forward-declares TimerHandle, and the unique_ptr member
// needs the full type to destroy it.
AccountController::~AccountController() = default;

// The clock set for tests wins, then the client's, and Timestamp::now() serves when there is no
// client.
Timestamp AccountController::now() const {
  if (m_now) return m_now();
  return m_api ? m_api->now() : Timestamp::now();
}

std::optional<QDateTime> AccountController::lastSyncAt() const {
  if (!m_lastSyncAt) return std::nullopt;
  return m_lastSyncAt->toDateTime();
}

void AccountController::clearSessionReplaced() {
  m_sessionReplaced = false;
  Q_EMIT changed();
}

// Neither raises m_tokensEpoch nor writes or notifies, so a loadCache() still waiting does not
// notice this change and overwrites it.
void AccountController::setSignedInState(std::optional<AccountUser> user, std::optional<AuthTokens> tokens) {
  m_user = std::move(user);
  m_tokens = std::move(tokens);
}

// --- cache and secure storage ---------------------------------------------------------------

QFuture<void> AccountController::loadCache() {
  // The window does not wait for this load: a sign-in or sign-out made meanwhile is newer than
  // what the cache and the keyring hold, and the load must not overwrite it.
  const quint64 epoch = m_tokensEpoch;
  if (m_cache) {
    QFuture<Json> read = m_cache->read();
    const Json value = co_await read;
    // With the epoch at 0 on entry, a sign-in during the read makes it 1, and the load leaves
    // without touching the newer user or notifying.
    if (epoch != m_tokensEpoch) co_return;
    // A value that is not an object changes nothing. Inside an object, a missing key is read as
    // JSON null through the same parsers.
    if (value.is_object()) {
      const Json none;
      const Json& config = value.contains("config") ? value["config"] : none;
      m_config = readOr([&] { return AppConfig::fromJson(config).value_or(AppConfig()); }, AppConfig());
      const Json& user = value.contains("user") ? value["user"] : none;
      m_user = readOr([&] { return AccountUser::fromJson(user); }, std::nullopt);
      m_notifiedAt = parseDateOrNull(jsonTextForm(value.contains("notifiedAt") ? &value["notifiedAt"] : nullptr));
    }
  }
  // A window other than the main one never fetches the user: without a cached one it is signed
  // out whatever the storage holds, so the storage (a keyring that may ask for a password, a
  // bus that may have to be started) is not asked.
  if (m_readOnly && !m_user) {
    m_tokens.reset();
    Q_EMIT changed();
    co_return;
  }
  std::optional<AuthTokens> tokens;
  // A storage that fails to read counts as one without tokens: this process starts signed out, but
  // nothing stored is erased here.
  try {
    QFuture<std::optional<AuthTokens>> stored = m_tokenStore.read();
    tokens = co_await stored;
  } catch (const std::exception& e) {
    logFailure("Đọc token lỗi: ", e);
  }
  // Asked a second time because the storage read is another wait in which the session can change.
  if (epoch != m_tokensEpoch) co_return;
  // The reverse case is kept: tokens without a cached user stay, isSignedIn() is false, and the
  // next syncAccount() can fetch the user with them.
  m_tokens = tokens;
  // A cached user without tokens is not signed in.
  if (!m_tokens) m_user.reset();
  Q_EMIT changed();
}

QFuture<void> AccountController::saveCache() {
  if (m_readOnly || !m_cache) co_return;
  // Built completely before the first wait, so the saved value is one snapshot of the three
  // fields. Missing ones are written as null, and the tokens are left out on purpose of this
  // value.
  Json value = Json::object();
  value["config"] = m_config.toJson();
  value["user"] = m_user ? m_user->toJson() : Json();
  value["notifiedAt"] = m_notifiedAt ? Json(m_notifiedAt->toIsoText().toStdString()) : Json();
  try {
    QFuture<void> saved = m_cache->save(std::move(value));
    co_await saved;
  } catch (const std::exception& e) {
    logFailure("Lưu cache tài khoản lỗi: ", e);
  }
}

QFuture<void> AccountController::setTokens(std::optional<AuthTokens> tokens) {
  // Raised on each change of the pair, a refresh and a sign-out included. Memory changes before
  // the storage write is waited for, so calls made meanwhile already see the new pair.
  ++m_tokensEpoch;
  m_tokens = tokens;
  // A read-only window changes its own copy only; the stored pair belongs to the main window.
  if (m_readOnly) co_return;
  try {
    QFuture<void> written = m_tokenStore.write(tokens);
    co_await written;
  } catch (const std::exception& e) {
    logFailure("Lưu token lỗi: ", e);
  }
}

// Not a coroutine: the members are already cleared when it returns, and the future stands for the
// storage write alone. Callers can therefore start saveCache() next and wait for both. Saving the
// cache and notifying are left to them.
QFuture<void> AccountController::clearSession() {
  m_unread = 0;
  m_user.reset();
  return setTokens(std::nullopt);
}

// --- lifecycle --------------------------------------------------------------------------------

QFuture<void> AccountController::syncAccount() {
  if (m_readOnly || !m_api) co_return;
  // Carries the error out of the handler, because C++ does not allow co_await inside a catch block
  // and the sign-out below has to wait.
  std::optional<AccountException> failure;
  try {
    QFuture<AppConfig> config = m_api->getConfig();
    // Stored before the user is asked for, so a new configuration is kept even if the user request
    // then fails.
    m_config = co_await config;
    if (m_tokens) {
      QFuture<AccountUser> me = fetchUser();
      const AccountUser user = co_await me;
      // A sign-out during the request has emptied the tokens; storing the answer would bring the
      // user back.
      if (m_tokens) m_user = user;
      QFuture<void> unread = refreshUnreadCount();
      co_await unread;
    }
    // Still reached when only the unread count failed, since refreshUnreadCount() lets a 401
    // through but logs the other service errors itself.
    m_lastSyncAt = now();
  } catch (const AccountException& e) {
    failure = e;
  } catch (const std::exception& e) {
    // An answer that does not read (a strict field of another type): what came before stays.
    logFailure("Đồng bộ tài khoản lỗi: ", e);
    co_return;
  }
  // A refused refresh arrives here as a 401 too, after refreshTask() has already signed out.
  // Clearing a second time is harmless because it sets the same empty state.
  if (failure && failure->status() == 401) {
    QFuture<void> out = signOutLocally(*failure);
    co_await out;
  } else if (failure) {
    logFailure("Đồng bộ tài khoản lỗi: ", *failure);
  }
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

// The light version of syncAccount(): it asks for no configuration, leaves m_lastSyncAt alone and
// does not itself save a fetched user. Only a 401 ends the session; other failures wait for the
// next check.
QFuture<void> AccountController::checkSession() {
  if (!m_tokens || m_readOnly || !m_api) co_return;
  std::optional<AccountException> failure;
  try {
    QFuture<AccountUser> me = fetchUser();
    const AccountUser user = co_await me;
    if (m_tokens) m_user = user;
    QFuture<void> unread = refreshUnreadCount();
    co_await unread;
    Q_EMIT changed();
  } catch (const AccountException& e) {
    failure = e;
  } catch (const std::exception& e) {
    logFailure("Kiểm phiên lỗi: ", e);
    co_return;
  }
  if (!failure) co_return;
  if (failure->status() != 401) {
    logFailure("Kiểm phiên lỗi: ", *failure);
    co_return;
  }
  QFuture<void> out = signOutLocally(*failure);
  co_await out;
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

void AccountController::startSessionChecks() {
  m_sessionTimer = appClock().singleShot(kSessionCheckMs, this, [this] { tickSessionCheck(); });
}

void AccountController::tickSessionCheck() {
  // The next shot is set before the check starts, so a slow or failed check cannot stop the
  // series. The interval runs from tick to tick, not from the end of a check.
  startSessionChecks();
  checkSession();
}

// --- sign-in state ----------------------------------------------------------------------------

QFuture<void> AccountController::applyLogin(LoginResult result) {
  m_sessionReplaced = false;
  // User and tokens are set before the first wait, so the sign-in is visible at once. The new
  // epoch also makes a loadCache() still under way give up.
  m_user = result.user;
  // The storage write is not waited for; setTokens() catches and logs its failure itself.
  setTokens(result.tokens);
  try {
    // Thrown into the handler below, so a missing client is treated like a failed network and the
    // sign-in stays.
    if (!m_api) throw AccountException(QStringLiteral("NETWORK"), networkFailureText());
    // Asked directly with the new token instead of through authorized(), so this request brings no
    // refresh and no retry.
    QFuture<AccountUser> me = m_api->getMe(result.tokens.accessToken);
    const AccountUser user = co_await me;
    // The pair itself is compared, not just its presence: if a second sign-in replaced it during
    // the wait, that sign-in's user stays.
    if (m_tokens == result.tokens) m_user = user;
    QFuture<void> unread = refreshUnreadCount();
    co_await unread;
  } catch (const AccountException& e) {
    // The sign-in still counts.
    logFailure("Lấy quyền sau đăng nhập lỗi: ", e);
  }
  m_lastSyncAt = now();
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

QFuture<void> AccountController::logout() {
  // Copied first because clearSession() empties m_tokens and the service still needs the refresh
  // token.
  const std::optional<AuthTokens> pair = m_tokens;
  // Signed out once the keyring has let go of the pair too: a process that ends right after
  // must not find it at its next start.
  QFuture<void> removed = clearSession();
  QFuture<void> saved = saveCache();
  co_await saved;
  co_await removed;
  Q_EMIT changed();
  // Not waited for; its failures are dropped. A read-only window never ends the main
  // window's session on the service.
  if (pair && m_api && !m_readOnly) m_api->logout(pair->refreshToken);
}

QFuture<void> AccountController::signOutLocally(AccountException error) {
  // Other codes leave the flag as it is. Once set, it lasts until the next applyLogin() or
  // clearSessionReplaced().
  if (error.code() == QLatin1String("AUTH_SESSION_REPLACED")) m_sessionReplaced = true;
  QFuture<void> removed = clearSession();
  QFuture<void> saved = saveCache();
  co_await saved;
  co_await removed;
  Q_EMIT changed();
}

// --- requests ---------------------------------------------------------------------------------

QFuture<QString> AccountController::accessTokenForCall() {
  // Refused before the token is looked at, so a read-only window never starts a refresh from here.
  if (m_readOnly) throw readOnlyWindowError();
  if (!m_tokens) throw notSignedInError();
  if (!m_tokens->isExpiring(now())) co_return m_tokens->accessToken;
  // If the refresh throws, the call ends with that error and the expiring token is not tried.
  QFuture<std::optional<AuthTokens>> refresh = refreshTokens();
  const std::optional<AuthTokens> fresh = co_await refresh;
  if (fresh) co_return fresh->accessToken;
  // No new pair: the current one, if any is left.
  if (!m_tokens) throw notSignedInError();
  co_return m_tokens->accessToken;
}

QFuture<std::optional<AuthTokens>> AccountController::refreshTokens() {
  // Two requests that meet a 401 together send one refresh: the second gets a share of the first
  // one's future.
  if (m_refreshInFlight) return corofuture::share(*m_refreshInFlight);
  if (!m_tokens) return readyFuture(std::optional<AuthTokens>());
  QFuture<std::optional<AuthTokens>> task = refreshTask(*m_tokens, ++m_refreshGeneration);
  // A task that finished without waiting has already emptied the slot. Storing it now would leave
  // a finished result there, and every later refresh would get that old answer.
  if (task.isFinished()) return task;
  m_refreshInFlight = task;
  return corofuture::share(task);
}

QFuture<std::optional<AuthTokens>> AccountController::refreshTask(AuthTokens pair, quint64 generation) {
  // The slot is empty again as soon as this refresh ends, whatever the outcome.
  struct SlotRelease {
    // The controller can be destroyed while the task waits, so the release must not rely on a
    // plain pointer.
    QPointer<AccountController> owner;
    quint64 generation;
    ~SlotRelease() {
      // A task clears only its own slot: if task 4 is released after task 5 has begun, the numbers
      // differ and the slot of 5 stays.
      if (owner && owner->m_refreshGeneration == generation) owner->m_refreshInFlight.reset();
    }
  } release{this, generation};
  if (!m_api) throw AccountException(QStringLiteral("NETWORK"), networkFailureText());
  std::optional<AccountException> refused;
  try {
    QFuture<LoginResult> answer = m_api->refresh(pair.refreshToken);
    const LoginResult result = co_await answer;
    // A sign-out or another sign-in came first: its state stands.
    if (m_tokens != pair) co_return m_tokens;
    // User and tokens change with no wait between them, so no other call sees a mixed state. The
    // caller gets the new pair without waiting for the storage.
    m_user = result.user;
    setTokens(result.tokens);
    co_return result.tokens;
  } catch (const AccountException& e) {
    // Network failures and 5xx keep the tokens, so that the next request tries again.
    if (e.status() != 401) throw;
    refused = e;
  }
  // A refusal of an old pair says nothing about a newer one. The current pair is returned, or none
  // after a sign-out, and authorized() repeats its call or gives up accordingly.
  if (m_tokens != pair) co_return m_tokens;
  QFuture<void> out = signOutLocally(*refused);
  co_await out;
  // A replaced session keeps its own code for the caller. Every other refusal becomes
  // AUTH_SESSION_EXPIRED, still with status 401 so that the checks for 401 recognize it.
  if (refused->code() == QLatin1String("AUTH_SESSION_REPLACED")) throw *refused;
  throw AccountException(QStringLiteral("AUTH_SESSION_EXPIRED"),
                         QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."), 401);
}

QFuture<AccountUser> AccountController::fetchUser() {
  // The lambda may run after a refresh, or twice, and the client may be gone by then. It therefore
  // holds a guarded pointer and tests it on each run; the other requests follow the same pattern.
  QPointer<ApiClient> api = m_api;
  return authorized<AccountUser>([api](const QString& token) { return api ? api->getMe(token) : noClient<AccountUser>(); });
}

QFuture<std::optional<QByteArray>> AccountController::iconBytes(const QString& url) {
  // The cache holds futures, not bytes, so callers that come during a fetch join it instead of
  // starting another.
  if (const auto it = m_iconCache.constFind(url); it != m_iconCache.constEnd()) return corofuture::share(*it);
  // The fetch can fail before fetchIcon() returns, when its removal from the cache finds nothing
  // yet. The flag then prevents the insert, which would keep the failure for good. It is shared
  // because the fetch can outlive this call.
  auto failed = std::make_shared<bool>(false);
  QFuture<std::optional<QByteArray>> fetch = fetchIcon(url, failed);
  if (!*failed) m_iconCache.insert(url, fetch);
  return corofuture::share(fetch);
}

QFuture<std::optional<QByteArray>> AccountController::fetchIcon(QString url, std::shared_ptr<bool> failed) {
  QPointer<ApiClient> api = m_api;
  try {
    if (!api) throw noClientError();
    // Decides where the token may go: only addresses recognized under the API base reach
    // fetchImage().
    if (!apiImagePath(api->baseUrl(), url)) {
      // Pictures elsewhere (site paths, other hosts): a plain GET, nothing of the account.
      QFuture<QByteArray> picture = pictureLoader()->load(url);
      co_return co_await picture;
    }
    // Without tokens or in a read-only window authorized() would refuse, so the image is asked for
    // without a token.
    QFuture<std::optional<QByteArray>> fetch =
        m_tokens && !m_readOnly
            ? authorized<std::optional<QByteArray>>([api, url](const QString& token) {
                return api ? api->fetchImage(token, url)
                           : noClient<std::optional<QByteArray>>();
              })
            : api->fetchImage(std::nullopt, url);
    // An answer of none that is not an error stays in the cache like a picture; only exceptions
    // lead to the removal below.
    co_return co_await fetch;
  } catch (...) {
    *failed = true;
  }
  m_iconCache.remove(url);
  co_return std::nullopt;
}

PictureLoader* AccountController::pictureLoader() {
  if (m_pictures || !m_api) return m_pictures;
  QPointer<ApiClient> api = m_api;
  // The TLS settings are asked for through the lambda, with Qt's default once the client is gone,
  // while the user agent is read once here. The loader gets this controller as its parent.
  m_pictures = new PictureLoader(
      [api] { return api ? api->tlsConfiguration() : QSslConfiguration::defaultConfiguration(); },
      m_api->config().userAgent, {}, this);
  return m_pictures;
}

QFuture<std::optional<QString>> AccountController::webLinkFor(const QString& path) {
  if (!isSignedIn() || !m_api) co_return std::nullopt;
  QPointer<ApiClient> api = m_api;
  // The parameter is a reference that may end with the caller's expression, so it is copied before
  // the first wait.
  const QString site = path;
  try {
    QFuture<QString> link = authorized<QString>([api, site](const QString& token) {
      return api ? api->createWebLink(token, site) : noClient<QString>();
    });
    co_return co_await link;
  } catch (...) {
  }
  co_return std::nullopt;
}

QFuture<DeleteAccountCheck> AccountController::getDeleteCheck() {
  QPointer<ApiClient> api = m_api;
  return authorized<DeleteAccountCheck>([api](const QString& token) {
    return api ? api->getDeleteCheck(token)
               : noClient<DeleteAccountCheck>();
  });
}

QFuture<void> AccountController::reloadUser() {
  try {
    QFuture<AccountUser> me = fetchUser();
    const AccountUser user = co_await me;
    // A sign-out that came first stands.
    if (!m_tokens) co_return;
    m_user = user;
  } catch (...) {
    co_return;
  }
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

QFuture<void> AccountController::changePassword(QString currentPassword, QString newPassword, QString confirmPassword) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> change = authorized<void>([api, currentPassword, newPassword, confirmPassword](const QString& token) {
    return api ? api->changePassword(token, currentPassword, newPassword, confirmPassword) : noClient<void>();
  });
  // A failed change throws here, before the reload. reloadUser() drops its own failures, so a
  // password that did change is not reported as failed.
  co_await change;
  QFuture<void> reload = reloadUser();
  co_await reload;
}

QFuture<void> AccountController::deleteAccount(std::optional<QString> password) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> removal = authorized<void>([api, password](const QString& token) {
    return api ? api->deleteAccount(token, password) : noClient<void>();
  });
  // A refusal by the service throws here, before anything local is cleared.
  co_await removal;
  // The account is gone: the keyring lets go of the pair before anything else is told.
  QFuture<void> removed = clearSession();
  QFuture<void> saved = saveCache();
  co_await saved;
  co_await removed;
  Q_EMIT changed();
}

QFuture<TwoFactorSetup> AccountController::setupTwoFactor() {
  QPointer<ApiClient> api = m_api;
  return authorized<TwoFactorSetup>([api](const QString& token) {
    return api ? api->setupTwoFactor(token) : noClient<TwoFactorSetup>();
  });
}

QFuture<void> AccountController::login(QString identifier, QString password) {
  // A throw inside a coroutine ends up in its future. The plain methods further down return
  // noClient() instead, to fail in the same way.
  if (!m_api) throw noClientError();
  QFuture<LoginResult> request = m_api->login(identifier.trimmed(), std::move(password));
  LoginResult result = co_await request;
  QFuture<void> applied = applyLogin(std::move(result));
  co_await applied;
}

QFuture<void> AccountController::verifyTwoFactor(QString twoFactorToken, QString code) {
  if (!m_api) throw noClientError();
  QFuture<LoginResult> request = m_api->verifyTwoFactor(std::move(twoFactorToken), code.trimmed());
  LoginResult result = co_await request;
  QFuture<void> applied = applyLogin(std::move(result));
  co_await applied;
}

QFuture<DesktopLoginStart> AccountController::startDesktopLogin(QString provider, int port) {
  if (!m_api) return noClient<DesktopLoginStart>();
  return m_api->startDesktopLogin(std::move(provider), port);
}

// Takes the whole start answer by value but uses only its verifier, which must come from the same
// start as the grant.
QFuture<void> AccountController::exchangeDesktopGrant(DesktopLoginStart start, QString grant) {
  if (!m_api) throw noClientError();
  QFuture<LoginResult> request = m_api->exchangeDesktopGrant(std::move(grant), start.verifier);
  LoginResult result = co_await request;
  QFuture<void> applied = applyLogin(std::move(result));
  co_await applied;
}

QFuture<AuthProviders> AccountController::getAuthProviders() {
  if (!m_api) return noClient<AuthProviders>();
  return m_api->getAuthProviders();
}

QFuture<DeviceIdentity> AccountController::deviceIdentity() {
  if (m_identity) co_return *m_identity;
  if (!m_identitySource) throw AppError(QStringLiteral("chưa có mã máy"));
  QFuture<DeviceIdentity> lookup = m_identitySource();
  const DeviceIdentity identity = co_await lookup;
  // Kept only after a successful lookup, so a failed one is tried again at the next call. Calls
  // made during the first lookup each run the source.
  m_identity = identity;
  co_return identity;
}

QFuture<OtpSent> AccountController::sendRegisterOtp(QString email) {
  if (!m_api) return noClient<OtpSent>();
  return m_api->sendRegisterOtp(email.trimmed());
}

QFuture<void> AccountController::registerAccount(QString displayName, QString username, std::optional<QString> email,
                                                 std::optional<QString> code, QString password) {
  if (!m_api) throw noClientError();
  // None stays none, while an address of blanks becomes an empty text and is still sent as
  // present.
  if (email) email = email->trimmed();
  if (code) code = code->trimmed();
  // The client takes the password before the code, the reverse of this method's order.
  QFuture<LoginResult> request =
      m_api->registerAccount(displayName.trimmed(), username.trimmed(), std::move(email), std::move(password), std::move(code));
  LoginResult result = co_await request;
  QFuture<void> applied = applyLogin(std::move(result));
  co_await applied;
}

QFuture<OtpSent> AccountController::forgotPassword(QString email) {
  if (!m_api) return noClient<OtpSent>();
  return m_api->forgotPassword(email.trimmed());
}

QFuture<QString> AccountController::verifyResetOtp(QString email, QString code) {
  if (!m_api) return noClient<QString>();
  return m_api->verifyResetOtp(email.trimmed(), code.trimmed());
}

QFuture<void> AccountController::resetPassword(QString resetToken, QString password) {
  if (!m_api) return noClient<void>();
  return m_api->resetPassword(std::move(resetToken), std::move(password));
}

QFuture<std::optional<QString>> AccountController::sendUnlockOtp(QString identifier) {
  if (!m_api) return noClient<std::optional<QString>>();
  return m_api->sendUnlockOtp(identifier.trimmed());
}

QFuture<void> AccountController::unlockDevice(QString identifier, QString code) {
  if (!m_api) return noClient<void>();
  return m_api->unlockDevice(identifier.trimmed(), code.trimmed());
}

QFuture<NotificationPage> AccountController::loadNotifications() {
  QPointer<ApiClient> api = m_api;
  QFuture<NotificationPage> request = authorized<NotificationPage>([api](const QString& token) {
    return api ? api->getNotifications(token, 30) : noClient<NotificationPage>();
  });
  NotificationPage page = co_await request;
  if (page.unreadCount != m_unread) {
    m_unread = page.unreadCount;
    Q_EMIT changed();
  }
  co_return page;
}

QFuture<void> AccountController::markNotificationRead(QString id) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> request = authorized<void>([api, id](const QString& token) {
    return api ? api->markNotificationRead(token, id) : noClient<void>();
  });
  co_await request;
  // Adjusted here without asking the service, for example from 3 to 2; the next
  // refreshUnreadCount() replaces it. An unknown count stays unknown.
  if (m_unread && *m_unread > 0) m_unread = *m_unread - 1;
  Q_EMIT changed();
}

QFuture<void> AccountController::markAllNotificationsRead() {
  QPointer<ApiClient> api = m_api;
  QFuture<void> request = authorized<void>([api](const QString& token) {
    return api ? api->markAllNotificationsRead(token) : noClient<void>();
  });
  co_await request;
  m_unread = 0;
  Q_EMIT changed();
}

QFuture<void> AccountController::refreshUnreadCount() {
  const std::optional<int> before = m_unread;
  QPointer<ApiClient> api = m_api;
  try {
    QFuture<int> count = authorized<int>([api](const QString& token) {
      return api ? api->getUnreadCount(token) : noClient<int>();
    });
    const int n = co_await count;
    m_unread = n;
    // An unknown count differs from every number, so the first answer notifies even when it is 0.
    if (before != n) Q_EMIT changed();
    QFuture<void> fresh = notifyNewNotifications();
    co_await fresh;
  } catch (const AccountException& e) {
    // A 401 has to reach syncAccount() and checkSession(), which sign out on it. The handler also
    // covers the notification check above, whose other service errors are only logged.
    if (e.status() == 401) throw;
    logFailure("Đếm thông báo lỗi: ", e);
  }
}

QFuture<void> AccountController::notifyNewNotifications() {
  if (!m_notificationHook) co_return;
  // With nothing unread and a marker set, nothing can be new and the request is saved. Without a
  // marker the page is still needed to set one.
  if (m_unread.value_or(0) == 0 && m_notifiedAt) co_return;
  QPointer<ApiClient> api = m_api;
  QFuture<NotificationPage> request = authorized<NotificationPage>([api](const QString& token) {
    return api ? api->getNotifications(token, 10)
               : noClient<NotificationPage>();
  });
  const NotificationPage page = co_await request;
  // An item whose time did not read is never new: dated "now" at each look, it would be shown
  // again at every check.
  std::optional<Timestamp> newestKnown;
  // The latest time is searched for over the whole page, so the order of the items does not
  // matter.
  for (const AccountNotification& n : page.items)
    if (n.createdAtKnown) newestKnown = newestKnown ? std::max(*newestKnown, n.createdAt) : n.createdAt;
  if (!newestKnown) co_return;
  const Timestamp newest = *newestKnown;
  if (!m_notifiedAt) {
    // The first look after a fresh cache only marks where to start.
    m_notifiedAt = newest;
    QFuture<void> saved = saveCache();
    co_await saved;
    co_return;
  }
  // Collected before the marker moves. With the marker at 100 and items at 105 unread, 102 read
  // and 90 unread, only 105 is handed over and the marker becomes 105.
  QList<AccountNotification> fresh;
  for (const AccountNotification& n : page.items)
    if (!n.readAt && n.createdAtKnown && n.createdAt > *m_notifiedAt) fresh.append(n);
  if (newest > *m_notifiedAt) {
    // Moved and saved before the hook runs, so an overlapping check or a later start does not show
    // the same items again. It only moves forward.
    m_notifiedAt = newest;
    QFuture<void> saved = saveCache();
    co_await saved;
  }
  // The hook is tested again because it can be replaced or removed during the waits.
  if (!fresh.isEmpty() && m_notificationHook) m_notificationHook(fresh);
}

QFuture<QList<UserSession>> AccountController::listSessions() {
  QPointer<ApiClient> api = m_api;
  return authorized<QList<UserSession>>([api](const QString& token) {
    return api ? api->getSessions(token) : noClient<QList<UserSession>>();
  });
}

QFuture<void> AccountController::revokeSession(QString sessionId) {
  QPointer<ApiClient> api = m_api;
  return authorized<void>([api, sessionId](const QString& token) {
    return api ? api->revokeSession(token, sessionId) : noClient<void>();
  });
}

QFuture<int> AccountController::revokeOtherSessions() {
  QFuture<QList<UserSession>> listed = listSessions();
  const QList<UserSession> sessions = co_await listed;
  int revoked = 0;
  for (const UserSession& s : sessions) {
    // Of four sessions, one current, one inactive and two others, the result is 2.
    if (!s.active || s.current) continue;
    // Each one goes through authorized(), so a token that expires partway through the list is
    // refreshed and the loop goes on.
    QFuture<void> one = revokeSession(s.id);
    co_await one;
    ++revoked;
  }
  co_return revoked;
}
