// The controller's profile, e-mail and security operations. Each runs its endpoint through
// authorized() and changes the user only after the request succeeded; a sign-out that came
// while the request ran stands (the answer is not applied to a signed-out controller).

#include "account/account_controller.h"
#include "base/app_errors.h"
#include "base/async.h"

namespace profileops {

// Gives the lambdas below a failed future of the type their other branch returns, so a missing
// client reaches the caller through the same co_await as a failed request.
template <typename T>
QFuture<T> withoutClient() {
  return failedFuture<T>(AppError(QStringLiteral("không có máy khách API")));
}

}  // namespace profileops

QFuture<void> AccountController::updateProfile(QString displayName, QString phone, std::optional<QString> birthDate,
                                               std::optional<QString> gender, std::optional<QString> address) {
  // QPointer turns null when the client is destroyed, and the lambda tests it when it runs, not
  // when it is made. The token is an argument and not a capture, so authorized() decides which one
  // each run uses.
  QPointer<ApiClient> api = m_api;
  QFuture<AccountUser> update = authorized<AccountUser>([api, displayName, phone, birthDate, gender, address](const QString& token) {
    return api ? api->updateProfile(token, displayName, phone, birthDate, gender, address)
               : profileops::withoutClient<AccountUser>();
  });
  const AccountUser user = co_await update;
  // The tokens are tested after the await because a sign-out may have happened meanwhile; storing
  // the answer then would bring the user back. The request itself has already succeeded, so this
  // is a quiet return and not an error.
  if (!m_tokens) co_return;
  m_user = user;
  // Listeners hear of the change only after the cache has been saved, so what they read in memory
  // has been handed to the cache as well.
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

QFuture<void> AccountController::uploadAvatar(QByteArray image, QString fileName) {
  QPointer<ApiClient> api = m_api;
  QFuture<QString> upload = authorized<QString>([api, image, fileName](const QString& token) {
    return api ? api->uploadAvatar(token, image, fileName) : profileops::withoutClient<QString>();
  });
  const QString avatarUrl = co_await upload;
  // Only one field is replaced here, so a user must exist to receive it; updateProfile() needs no
  // such test because it stores a whole new one.
  if (!m_user || !m_tokens) co_return;
  m_user->avatarUrl = avatarUrl;
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

QFuture<bool> AccountController::sendEmailOtp(std::optional<QString> email) {
  QPointer<ApiClient> api = m_api;
  QFuture<bool> send = authorized<bool>([api, email](const QString& token) {
    return api ? api->sendEmailOtp(token, email) : profileops::withoutClient<bool>();
  });
  const bool alreadyVerified = co_await send;
  // The service knows the address as verified, so the user held here may be out of date and is
  // loaded again. When a code was really sent, nothing about the user has changed yet.
  if (alreadyVerified) {
    QFuture<void> reload = reloadUser();
    co_await reload;
  }
  co_return alreadyVerified;
}

QFuture<void> AccountController::verifyEmail(QString code, std::optional<QString> email) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> verify = authorized<void>([api, code, email](const QString& token) {
    return api ? api->verifyEmail(token, code, email) : profileops::withoutClient<void>();
  });
  co_await verify;
  // The verification answers with no user data, so the new state has to be fetched by a second
  // request, made only once the first has succeeded.
  QFuture<void> reload = reloadUser();
  co_await reload;
}

QFuture<void> AccountController::enableTwoFactor(QString code) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> enable = authorized<void>([api, code](const QString& token) {
    return api ? api->enableTwoFactor(token, code) : profileops::withoutClient<void>();
  });
  co_await enable;
  // The new state is known from the success of the request, so the flag is set locally and no
  // reload is made. A rejected code throws at the await above and leaves the flag as it was.
  QFuture<void> set = setTwoFactorEnabled(true);
  co_await set;
}

QFuture<void> AccountController::disableTwoFactor(QString code) {
  QPointer<ApiClient> api = m_api;
  QFuture<void> disable = authorized<void>([api, code](const QString& token) {
    return api ? api->disableTwoFactor(token, code) : profileops::withoutClient<void>();
  });
  co_await disable;
  QFuture<void> set = setTwoFactorEnabled(false);
  co_await set;
}

QFuture<void> AccountController::setTwoFactorEnabled(bool enabled) {
  // The callers have awaited a request before this, so the user may be gone by now and is tested
  // again.
  if (m_user) m_user->twoFactorEnabled = enabled;
  QFuture<void> saved = saveCache();
  co_await saved;
  Q_EMIT changed();
}

QFuture<void> AccountController::enableDeviceLock() {
  QFuture<DeviceIdentity> lookup = deviceIdentity();
  const DeviceIdentity identity = co_await lookup;
  // The value is derived from the device id. isLockedToThisDevice() uses the same function, and
  // the two must stay in step, or a lock set here would not be recognised on this machine.
  const QString mac = deviceMacFromId(identity.deviceId);
  const QString name = identity.deviceName;
  QPointer<ApiClient> api = m_api;
  QFuture<void> lock = authorized<void>([api, mac, name](const QString& token) {
    return api ? api->enableDeviceLock(token, mac, name) : profileops::withoutClient<void>();
  });
  co_await lock;
  QFuture<void> reload = reloadUser();
  co_await reload;
}

// The request carries the token alone and names no device. The identity lookup still comes first,
// so its failure ends the call before anything is sent.
QFuture<void> AccountController::disableDeviceLock() {
  QFuture<DeviceIdentity> lookup = deviceIdentity();
  co_await lookup;
  QPointer<ApiClient> api = m_api;
  QFuture<void> unlock = authorized<void>([api](const QString& token) {
    return api ? api->disableDeviceLock(token) : profileops::withoutClient<void>();
  });
  co_await unlock;
  QFuture<void> reload = reloadUser();
  co_await reload;
}

bool AccountController::isLockedToThisDevice() const {
  // False also covers the case where the identity hasn't been looked up yet, so it doesn't prove
  // that the account is unlocked or locked to another device.
  if (!m_user || !m_user->deviceLockMac || !m_identity) return false;
  // Both sides are raised to upper case, so "aa:bb" from the service matches "AA:BB" derived here;
  // differing separators would still count as different.
  return deviceMacFromId(m_identity->deviceId).toUpper() == m_user->deviceLockMac->toUpper();
}
