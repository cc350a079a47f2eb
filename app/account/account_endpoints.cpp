// The account side of the service's API: one thin request shape per endpoint over
// requestJson, with the reading of its answer. Body keys go out in the order they are added.

#include <QUrl>

#include "account/account_exception.h"
#include "account/api_client.h"
#include "base/coroutine.h"
#include "base/json_fields.h"

namespace {

using jsonfields::fromQString;

QString get() { return QStringLiteral("GET"); }
QString post() { return QStringLiteral("POST"); }

// Percent-encodes everything but letters, digits and "-._~", so an id stays one segment of the
// path: "a/b" becomes "a%2Fb" and can't point the request at another endpoint.
QString encoded(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// The text under key of an object's data; BAD_RESPONSE otherwise.
QString requiredDataText(const Json& data, const char* key) {
  // A missing key, a null and a number all fall through to the same exception. An empty string
  // counts as text and is returned.
  if (data.is_object()) {
    const auto it = data.find(key);
    if (it != data.end() && it->is_string()) return jsonfields::toQString(*it);
  }
  throw badResponseError();
}

}  // namespace

// Parameters are taken by value here and in the other coroutines: the frame owns its copies across
// co_await, where a reference to the caller's string could dangle. A failed request throws at
// co_await, so the code after it only sees data that arrived.
QFuture<LoginResult> ApiClient::login(QString identifier, QString password) {
  Json body = {{"identifier", fromQString(identifier)}, {"password", fromQString(password)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/login"), std::move(body));
  const Json data = co_await request;
  // now() is read after the answer has arrived, so the result is built against the time of the
  // answer and not of the sending.
  co_return LoginResult::fromJson(data, now());
}

// Finishes a sign-in that login() could not complete alone and yields the same LoginResult. The
// token goes out untouched, while blanks around the typed code are dropped: " 123456 " is sent as
// "123456", but a blank inside the code stays.
QFuture<LoginResult> ApiClient::verifyTwoFactor(QString twoFactorToken, QString code) {
  Json body = {{"token", fromQString(twoFactorToken)}, {"code", fromQString(code.trimmed())}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/2fa"), std::move(body));
  const Json data = co_await request;
  co_return LoginResult::fromJson(data, now());
}

// The refresh token travels in the body and no access token is passed to requestJson, so this call
// doesn't need a session token that still works.
QFuture<LoginResult> ApiClient::refresh(QString refreshToken) {
  Json body = {{"refreshToken", fromQString(refreshToken)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/refresh"), std::move(body));
  const Json data = co_await request;
  co_return LoginResult::fromJson(data, now());
}

QFuture<void> ApiClient::logout(QString refreshToken) {
  Json body = {{"refreshToken", fromQString(refreshToken)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/logout"), std::move(body));
  // Only AccountException is absorbed, which takes in both refusals by the service and transport
  // failures with status 0. An exception of another type still ends up in the returned future, so
  // callers can't treat this as a call that cannot fail.
  try {
    co_await request;
  } catch (const AccountException&) {
    // The local sign-out never depends on the service's answer.
  }
}

QFuture<LoginResult> ApiClient::registerAccount(QString displayName, QString username, std::optional<QString> email,
                                                QString password, std::optional<QString> otp) {
  // The body is built in steps because two keys are optional and the order counts: a full one
  // reads displayName, username, email, password, otp. An absent or empty email or otp leaves its
  // key out instead of sending null or "", so the shortest body ends at password.
  Json body = {{"displayName", fromQString(displayName)}, {"username", fromQString(username)}};
  if (email && !email->isEmpty()) body["email"] = fromQString(*email);
  body["password"] = fromQString(password);
  if (otp && !otp->isEmpty()) body["otp"] = fromQString(*otp);
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/register"), std::move(body));
  const Json data = co_await request;
  co_return LoginResult::fromJson(data, now());
}

QFuture<OtpSent> ApiClient::sendRegisterOtp(QString email) {
  Json body = {{"email", fromQString(email)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/register/otp"), std::move(body));
  const Json data = co_await request;
  co_return OtpSent::fromJson(data);
}

QFuture<OtpSent> ApiClient::forgotPassword(QString email) {
  Json body = {{"email", fromQString(email)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/forgot-password"), std::move(body));
  const Json data = co_await request;
  co_return OtpSent::fromJson(data);
}

// Middle step of password recovery: forgotPassword() has a code sent, this call trades address and
// code for a reset token, and resetPassword() spends that token. Without the token the last step
// can't be made, so an answer lacking it is an error and not an empty string.
QFuture<QString> ApiClient::verifyResetOtp(QString email, QString otp) {
  Json body = {{"email", fromQString(email)}, {"otp", fromQString(otp)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/verify-otp"), std::move(body));
  const Json data = co_await request;
  co_return requiredDataText(data, "resetToken");
}

// The one password fills both password and confirmPassword, so a second typed entry has to be
// compared before this call; the service can't notice a mismatch. The null token marks a request
// made without a session: the reset token in the body identifies the user.
QFuture<void> ApiClient::resetPassword(QString resetToken, QString password) {
  Json body = {{"resetToken", fromQString(resetToken)},
               {"password", fromQString(password)},
               {"confirmPassword", fromQString(password)}};
  return requestNothing(post(), QStringLiteral("/v1/app/auth/reset-password"), std::move(body), std::nullopt);
}

QFuture<std::optional<QString>> ApiClient::sendUnlockOtp(QString identifier) {
  Json body = {{"identifier", fromQString(identifier.trimmed())}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/device-lock/send-otp"), std::move(body));
  const Json data = co_await request;
  // The masked address is extra information, so an answer without a data object gives nullopt and
  // not an exception. Callers must treat nullopt as "request accepted, address unknown"; a refused
  // request throws at the co_await above.
  if (!data.is_object()) co_return std::nullopt;
  co_return jsonfields::optionalText(data, "emailMasked");
}

// Trims the identifier just as sendUnlockOtp() does, so both steps name the same account when the
// field holds blanks around the text.
QFuture<void> ApiClient::unlockDevice(QString identifier, QString otp) {
  Json body = {{"identifier", fromQString(identifier.trimmed())}, {"otp", fromQString(otp.trimmed())}};
  return requestNothing(post(), QStringLiteral("/v1/app/auth/device-lock/unlock"), std::move(body), std::nullopt);
}

QFuture<AuthProviders> ApiClient::getAuthProviders() {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/app/auth/providers?platform=windows"));
  const Json data = co_await request;
  co_return AuthProviders::fromJson(data);
}

// Asks the service for the address at which a provider's sign-in begins, and hands it over only
// once it has been checked. The port is forwarded as given, with no range check here.
QFuture<DesktopLoginStart> ApiClient::startDesktopLogin(QString provider, int port) {
  Json body = {{"provider", fromQString(provider)}, {"port", port}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/desktop/start"), std::move(body));
  const Json data = co_await request;
  const std::optional<DesktopLoginStart> start = DesktopLoginStart::fromJson(data);
  // The address goes to the system's browser: only a web address, never a file or a program's
  // scheme that a broken or hostile answer could name.
  const QUrl url(start ? start->url : QString(), QUrl::StrictMode);
  // Strict parsing refuses malformed text where the tolerant mode would repair it. The host test
  // turns away an address made of a scheme and a path alone. QUrl keeps schemes in lower case, so
  // "HTTPS" in the answer matches as well.
  const bool web = url.isValid() && !url.host().isEmpty() &&
                   (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
  // An unreadable answer and an unsuitable address end in the same error. The dereference below
  // relies on this throw: past it, start holds a value.
  if (!start || !web) throw AccountException(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Máy Chủ Trả Dữ Liệu Lạ — Thử Lại Sau."));
  co_return *start;
}

// Ends the browser sign-in with the same LoginResult as login(), so callers can handle both ways
// in alike. Grant and verifier are sent unchanged and no session token is needed.
QFuture<LoginResult> ApiClient::exchangeDesktopGrant(QString grant, QString verifier) {
  Json body = {{"grant", fromQString(grant)}, {"verifier", fromQString(verifier)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/auth/desktop/exchange"), std::move(body));
  const Json data = co_await request;
  co_return LoginResult::fromJson(data, now());
}

QFuture<AppConfig> ApiClient::getConfig() {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/app/config"));
  const Json data = co_await request;
  // An answer that can't be read falls back to a default AppConfig and so doesn't fail the caller.
  // A request that failed still throws at co_await; the fallback covers the content only.
  co_return AppConfig::fromJson(data).value_or(AppConfig());
}

QFuture<AccountUser> ApiClient::getMe(QString token) {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/app/me"), std::nullopt, std::move(token));
  const Json data = co_await request;
  // The user sits under "user" here, unlike the answer of updateProfile(), which is the user
  // itself. contains() must come first, because operator[] on a const Json requires the key to
  // exist. The pointer refers into data, which lives until the coroutine ends.
  const Json* user = data.is_object() && data.contains("user") ? &data["user"] : nullptr;
  const std::optional<AccountUser> read = user ? AccountUser::fromJson(*user) : std::nullopt;
  if (!read) throw badResponseError();
  co_return *read;
}

QFuture<DeleteAccountCheck> ApiClient::getDeleteCheck(QString token) {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/app/me/delete-check"), std::nullopt, std::move(token));
  const Json data = co_await request;
  co_return DeleteAccountCheck::fromJson(data);
}

// No password leaves the key out, while a present but empty one is sent as "". The confirm flag is
// always true, so asking the user for confirmation has to happen before this call.
QFuture<void> ApiClient::deleteAccount(QString token, std::optional<QString> password) {
  Json body = Json::object();
  if (password) body["password"] = fromQString(*password);
  body["confirm"] = true;
  return requestNothing(post(), QStringLiteral("/v1/app/me/delete-account"), std::move(body), std::move(token));
}

QFuture<QString> ApiClient::createWebLink(QString token, QString path) {
  // The path is a JSON value here and not part of the request's address, so it isn't
  // percent-encoded as the ids of sessions and notifications are.
  Json body = {{"path", fromQString(path)}};
  QFuture<Json> request = requestJson(post(), QStringLiteral("/v1/app/web-link"), std::move(body), std::move(token));
  const Json data = co_await request;
  co_return requiredDataText(data, "url");
}

// Posts an empty object where other calls without arguments post no body at all. The answer must
// parse completely, since a caller has nothing to show the user without the setup data.
QFuture<TwoFactorSetup> ApiClient::setupTwoFactor(QString token) {
  QFuture<Json> request =
      requestJson(post(), QStringLiteral("/v1/app/security/2fa/setup"), Json::object(), std::move(token));
  const Json data = co_await request;
  const std::optional<TwoFactorSetup> setup = TwoFactorSetup::fromJson(data);
  if (!setup) throw badResponseError();
  co_return *setup;
}

QFuture<void> ApiClient::enableTwoFactor(QString token, QString code) {
  Json body = {{"code", fromQString(code.trimmed())}};
  return requestNothing(post(), QStringLiteral("/v1/app/security/2fa/enable"), std::move(body), std::move(token));
}

QFuture<void> ApiClient::disableTwoFactor(QString token, QString code) {
  Json body = {{"code", fromQString(code.trimmed())}};
  return requestNothing(post(), QStringLiteral("/v1/app/security/2fa/disable"), std::move(body), std::move(token));
}

// The controller derives mac from the device id with deviceMacFromId() and later compares the
// account's lock with the same derivation, so the value must go out as it was passed.
// disableDeviceLock() uses the same path with DELETE and needs no device data.
QFuture<void> ApiClient::enableDeviceLock(QString token, QString mac, QString name) {
  Json body = {{"mac", fromQString(mac)}, {"name", fromQString(name)}};
  return requestNothing(post(), QStringLiteral("/v1/app/security/device-lock"), std::move(body), std::move(token));
}

QFuture<void> ApiClient::disableDeviceLock(QString token) {
  return requestNothing(QStringLiteral("DELETE"), QStringLiteral("/v1/app/security/device-lock"), std::nullopt,
                        std::move(token));
}

QFuture<void> ApiClient::changePassword(QString token, QString currentPassword, QString newPassword,
                                        QString confirmPassword) {
  Json body = Json::object();
  // An empty current password leaves the key out instead of sending "". Unlike resetPassword(),
  // both entries of the new password go out as typed, so a mismatch reaches the service. Signing
  // out the other sessions is fixed to true and not a choice of the caller.
  if (!currentPassword.isEmpty()) body["currentPassword"] = fromQString(currentPassword);
  body["newPassword"] = fromQString(newPassword);
  body["confirmPassword"] = fromQString(confirmPassword);
  body["logoutOtherSessions"] = true;
  return requestNothing(post(), QStringLiteral("/v1/me/password"), std::move(body), std::move(token));
}

QFuture<AccountUser> ApiClient::updateProfile(QString token, std::optional<QString> displayName,
                                              std::optional<QString> phone, std::optional<QString> birthDate,
                                              std::optional<QString> gender, std::optional<QString> address) {
  // All five keys are always sent, so an absent argument does not mean "leave it out". Name, phone
  // and gender become null, while birth date and address become an empty string. With only the
  // name "An" the body is displayName "An", phone null, birthDate "", gender null, address "".
  auto orNull = [](const std::optional<QString>& t) { return t ? fromQString(*t) : Json(); };
  Json body = Json::object();
  body["displayName"] = orNull(displayName);
  body["phone"] = orNull(phone);
  body["birthDate"] = fromQString(birthDate.value_or(QString()));
  body["gender"] = orNull(gender);
  body["address"] = fromQString(address.value_or(QString()));
  QFuture<Json> request = requestJson(QStringLiteral("PATCH"), QStringLiteral("/v1/me/profile"), std::move(body), std::move(token));
  const Json data = co_await request;
  const std::optional<AccountUser> user = AccountUser::fromJson(data);
  if (!user) throw badResponseError();
  co_return *user;
}

QFuture<QString> ApiClient::uploadAvatar(QString token, QByteArray image, QString fileName) {
  const QString lower = fileName.toLower();
  // The type comes from the file's name alone, not from the bytes. Lower case first lets
  // "Photo.PNG" count as image/png; any other ending, or none, is sent as image/jpeg.
  const QString type = lower.endsWith(QLatin1String(".png"))    ? QStringLiteral("image/png")
                       : lower.endsWith(QLatin1String(".webp")) ? QStringLiteral("image/webp")
                                                                : QStringLiteral("image/jpeg");
  // A multipart body doesn't fit requestJson, so this call uses send() directly and has to unpack
  // the envelope itself. The read timeout is set to one minute for the upload.
  ApiSendOptions options;
  options.multipart = multipartFileBody(QStringLiteral("file"), fileName, type, image, now());
  options.readTimeoutMs = 60000;
  QFuture<ApiResponse> sent = send(post(), QStringLiteral("/v1/me/avatar"), QStringLiteral("application/json"),
                                   std::move(token), std::move(options));
  const ApiResponse r = co_await sent;
  // send() yields only a status and raw bytes. Both go to parseApiEnvelope, which gives the same
  // kind of data object that the other endpoints get from requestJson.
  const Json data = parseApiEnvelope(r.status, QString::fromUtf8(r.body));
  co_return requiredDataText(data, "avatarUrl");
}

QFuture<bool> ApiClient::sendEmailOtp(QString token, std::optional<QString> email) {
  Json body = Json::object();
  // Only nullopt leaves the address out; a present but empty one is sent as "", which differs from
  // registerAccount().
  if (email) body["email"] = fromQString(*email);
  QFuture<Json> request =
      requestJson(post(), QStringLiteral("/v1/me/email-verification/otp"), std::move(body), std::move(token));
  const Json data = co_await request;
  // True only for a JSON true: the text "true", the number 1 or a missing key all give false. The
  // controller reloads the user on true, so a doubtful answer costs no extra request.
  co_return data.is_object() && data.contains("alreadyVerified") && data["alreadyVerified"] == true;
}

QFuture<void> ApiClient::verifyEmail(QString token, QString otp, std::optional<QString> email) {
  Json body = {{"otp", fromQString(otp.trimmed())}};
  if (email) body["email"] = fromQString(*email);
  return requestNothing(post(), QStringLiteral("/v1/me/email-verification/verify"), std::move(body), std::move(token));
}

QFuture<QList<UserSession>> ApiClient::getSessions(QString token) {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/me/sessions"), std::nullopt, std::move(token));
  const Json data = co_await request;
  QList<UserSession> out;
  // Entries that can't be read are skipped and the rest keep their order: three entries with one
  // broken give a list of two. Data that isn't an array gives an empty list, so an empty result
  // alone doesn't prove that there are no sessions.
  if (data.is_array()) {
    for (const Json& entry : data)
      if (std::optional<UserSession> s = UserSession::fromJson(entry)) out.append(*s);
  }
  co_return out;
}

QFuture<void> ApiClient::revokeSession(QString token, QString sessionId) {
  return requestNothing(QStringLiteral("DELETE"), QStringLiteral("/v1/me/sessions/") + encoded(sessionId), std::nullopt,
                        std::move(token));
}

// Uses requestEnvelope because the page is built from meta as well as data, and requestJson hands
// back data alone. Only the first page is ever asked for, so a caller who wants more entries must
// raise pageSize, which isn't checked here.
QFuture<NotificationPage> ApiClient::getNotifications(QString token, int pageSize) {
  QFuture<ApiEnvelope> request =
      requestEnvelope(get(), QStringLiteral("/v1/notifications?page=1&pageSize=") + QString::number(pageSize),
                      std::nullopt, std::move(token));
  const ApiEnvelope e = co_await request;
  co_return NotificationPage::fromEnvelope(e.data, e.meta, now());
}

QFuture<int> ApiClient::getUnreadCount(QString token) {
  QFuture<Json> request = requestJson(get(), QStringLiteral("/v1/notifications/unread-count"), std::nullopt, std::move(token));
  const Json data = co_await request;
  // An answer without a usable count reads as 0 and not as an error. A fractional number or a
  // number sent as text counts as unusable too.
  if (!data.is_object()) co_return 0;
  const auto count = data.find("count");
  if (count == data.end() || !count->is_number_integer()) co_return 0;
  // The limits are applied in 64 bits before the narrowing to int, which would otherwise garble
  // large values: -3 becomes 0 and 5000000000 becomes 2147483647.
  co_return int(jsonfields::clamped<qint64>(jsonfields::wholeNumber(*count), 0, std::numeric_limits<int>::max()));
}

QFuture<void> ApiClient::markNotificationRead(QString token, QString id) {
  // The id stands in the middle of the path, so an unencoded "/" or "?" in it would cut off or
  // shift the "/read" that selects the action.
  return requestNothing(post(), QStringLiteral("/v1/notifications/") + encoded(id) + QStringLiteral("/read"), std::nullopt,
                        std::move(token));
}

QFuture<void> ApiClient::markAllNotificationsRead(QString token) {
  return requestNothing(post(), QStringLiteral("/v1/notifications/read-all"), std::nullopt, std::move(token));
}
