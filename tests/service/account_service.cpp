/*
 * Answers the account requests of an application under test from memory, with handlers that the
 * constructor binds to the server's routes. Password login, the two-factor step, refresh and the
 * desktop exchange all end in signIn, which issues an access and a refresh token and records the
 * account behind each. Later requests bring the access token back, and authenticate turns it into
 * an account or leads to a 401. Tests steer the answers through fields of the service and of
 * single accounts, which the handlers read on each request. Codes that a user would receive
 * elsewhere go to the `mailed` callback when one is set.
 */
#include "account_service.h"

#include <QRandomGenerator>
#include <QUrl>

namespace testservice {
namespace {

// Gives the kind, a dot and 48 hexadecimal digits. The 24 bytes are filled as six 32-bit words, so
// the length must stay a multiple of 4, or the last bytes would remain uninitialised.
QByteArray randomToken(const char* kind) {
  QByteArray bytes(24, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QByteArray(kind) + "." + bytes.toHex();
}

// A key that is missing or holds something other than a string gives an empty string, so the
// handlers need no type checks of their own and treat both like an empty field.
std::string text(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The handlers capture `this`, so the service must outlive the server's use of these routes and
// must not be moved.
AccountService::AccountService(Server& server) : m_server(&server) {
  server.route("/v1/app/auth/login", [this](const Request& r) { return login(r); });
  server.route("/v1/app/auth/refresh", [this](const Request& r) { return refresh(r); });
  server.route("/v1/app/auth/logout", [this](const Request& r) { return logout(r); });
  server.route("/v1/app/me", [this](const Request& r) { return me(r); });
  // Read when the request comes, not at registration, so a test can change it between two
  // requests; the same goes for `providers`.
  server.route("/v1/app/config", [this](const Request&) { return Response::data(config); });
  server.route("/v1/app/web-link", [this](const Request& r) { return webLink(r); });
  server.route("/v1/app/auth/2fa", [this](const Request& r) { return twoFactor(r); });
  server.route("/v1/app/auth/providers", [this](const Request&) { return Response::data(providers); });
  server.route("/v1/app/auth/desktop/start", [this](const Request& r) { return desktopStart(r); });
  server.route("/v1/app/auth/desktop/exchange", [this](const Request& r) { return desktopExchange(r); });
  server.route("/v1/me/password", [this](const Request& r) { return changePassword(r); });
  server.route("/v1/app/me/delete-check", [this](const Request& r) { return deleteCheck(r); });
  server.route("/v1/app/me/delete-account", [this](const Request& r) { return deleteAccount(r); });
  // Eight paths share one handler, which tells them apart by the request's path and, for the
  // device lock, by its method.
  for (const char* path : {"/v1/me/profile", "/v1/me/avatar", "/v1/me/email-verification/otp",
                           "/v1/me/email-verification/verify", "/v1/app/security/2fa/setup", "/v1/app/security/2fa/enable",
                           "/v1/app/security/2fa/disable", "/v1/app/security/device-lock"})
    server.route(path, [this](const Request& r) { return profileRequest(r); });
  // The provider's page and the web site's end page (outside the API).
  server.route("/v1/test/provider", [this](const Request& r) { return providerPage(r); });
  server.route("/app-login", [](const Request&) {
    Response page;
    page.contentType = "text/html; charset=utf-8";
    page.body = "<!doctype html><title>done</title>";
    return page;
  });
}

AccountService::Account& AccountService::addAccount(const QString& username, const QString& password,
                                                    const QString& email) {
  Account a;
  // Ids follow the number of accounts: u1, then u2. Deleted accounts stay in the list, so a number
  // is not given out twice.
  a.id = QStringLiteral("u%1").arg(m_accounts.size() + 1);
  a.username = username;
  a.email = email;
  a.password = password;
  // The profile as clients see it. The password is kept outside, because this object is sent whole
  // in replies. A missing email becomes null, not an empty string.
  a.user = {{"id", a.id.toStdString()},
            {"username", username.toStdString()},
            {"displayName", username.toStdString()},
            {"email", email.isEmpty() ? Json() : Json(email.toStdString())},
            {"avatarUrl", nullptr},
            {"hasPassword", true},
            {"emailVerifiedAt", nullptr},
            {"twoFactorEnabled", false}};
  m_accounts.push_back(std::move(a));
  return m_accounts.back();
}

AccountService::Account* AccountService::account(const QString& username) {
  for (Account& a : m_accounts)
    if (a.username == username) return &a;
  return nullptr;
}

AccountService::Account* AccountService::accountByEmail(const QString& email) {
  // An empty address matches nobody, so accounts without an email are not found by it.
  for (Account& a : m_accounts)
    if (!email.isEmpty() && a.email == email) return &a;
  return nullptr;
}

// Goes from token to account id and from there to the account. Null means an unknown token, and
// every caller has to answer that with unauthenticated().
AccountService::Account* AccountService::authenticate(const Request& request) {
  const auto it = m_accessTokens.constFind(request.bearer());
  if (it == m_accessTokens.constEnd()) return nullptr;
  for (Account& a : m_accounts)
    if (a.id == *it) return &a;
  return nullptr;
}

Response AccountService::unauthenticated() {
  return Response::error(401, QStringLiteral("AUTH_UNAUTHENTICATED"), QStringLiteral("Vui lòng đăng nhập."));
}

// Adds a new pair and leaves earlier ones alone, so an account can have several sessions at once.
// The access token is also linked to its refresh token, which changePassword needs to spare the
// caller's session. The lifetime is only reported: no token here ends by the clock.
Json AccountService::signIn(Account& account) {
  const QByteArray access = randomToken("a");
  const QByteArray refresh = randomToken("r");
  m_accessTokens.insert(access, account.id);
  m_refreshTokens.insert(refresh, account.id);
  m_refreshOf.insert(access, refresh);
  return {{"user", account.user},
          {"accessToken", access.toStdString()},
          {"refreshToken", refresh.toStdString()},
          {"accessTtlSec", accessTtlSec}};
}

// Refresh tokens survive, so the next request gets a 401 and the client can then renew its
// session.
void AccountService::expireAccessTokens() { m_accessTokens.clear(); }

Response AccountService::login(const Request& request) {
  const Json body = request.json();
  const QString identifier = QString::fromStdString(text(body, "identifier"));
  for (Account& a : m_accounts) {
    // The identifier may be the username or the email, and the empty email of an account without
    // one is not compared. Deleted accounts are passed over and end in the same 401 as a wrong
    // password.
    if (!a.deleted && (a.username == identifier || (!a.email.isEmpty() && a.email == identifier)) &&
        a.password == QString::fromStdString(text(body, "password"))) {
      // Looked at only once the password was right, so a wrong one still gives the plain 401 and
      // not the 403.
      if (a.deviceLocked)
        return Response::error(403, QStringLiteral("AUTH_DEVICE_LOCKED"), QStringLiteral("tài khoản đang khóa vào máy khác"));
      // No session yet: the client receives a challenge token, which twoFactor exchanges for one
      // when the code is right.
      if (a.twoFactorCode) {
        const QString token = QString::fromLatin1(randomToken("2fa"));
        m_challenges.insert(token, a.id);
        if (mailed) mailed(QStringLiteral("mã xác thực 2 lớp"), a.username, *a.twoFactorCode);
        return Response::data({{"status", "TWO_FACTOR_REQUIRED"},
                               {"twoFactorToken", token.toStdString()},
                               {"username", a.username.toStdString()}});
      }
      return Response::data(signIn(a));
    }
  }
  return Response::error(401, QStringLiteral("AUTH_INVALID_CREDENTIALS"), QStringLiteral("sai tên đăng nhập hoặc mật khẩu"));
}

Response AccountService::refresh(const Request& request) {
  // Counts every request, including those that are refused.
  ++m_refreshes;
  const QByteArray token = QByteArray::fromStdString(text(request.json(), "refreshToken"));
  // Stands for an account taken over by a sign-in elsewhere: every refresh is refused with a code
  // of its own, and the token is gone afterwards.
  if (m_replaced) {
    m_refreshTokens.remove(token);
    return Response::error(401, QStringLiteral("AUTH_SESSION_REPLACED"), QStringLiteral("tài khoản đã đăng nhập trên máy khác"));
  }
  // take() removes the token as it reads it, so each refresh token works once; using it again
  // finds an empty id and ends in the 401 below.
  const QString id = m_refreshTokens.take(token);
  for (Account& a : m_accounts)
    if (!id.isEmpty() && a.id == id) return Response::data(signIn(a));
  return Response::error(401, QStringLiteral("AUTH_REFRESH_INVALID"), QStringLiteral("phiên đăng nhập không còn hiệu lực"));
}

Response AccountService::logout(const Request& request) {
  ++m_logouts;
  // An unknown token is no error: logging out twice succeeds both times.
  m_refreshTokens.remove(QByteArray::fromStdString(text(request.json(), "refreshToken")));
  return Response::data(nullptr);
}

Response AccountService::me(const Request& request) {
  const Account* a = authenticate(request);
  if (!a) return unauthenticated();
  return Response::data({{"user", a->user}});
}

Response AccountService::webLink(const Request& request) {
  if (!authenticate(request)) return unauthenticated();
  const std::string path = text(request.json(), "path");
  // The path is joined on as it comes, so the client has to send it with its leading slash.
  return Response::data({{"url", "https://kavrilo.example" + path + "?signed=1"}});
}

Response AccountService::twoFactor(const Request& request) {
  const Json body = request.json();
  const QString token = QString::fromStdString(text(body, "token"));
  const auto it = m_challenges.constFind(token);
  if (it == m_challenges.constEnd())
    return Response::error(400, QStringLiteral("AUTH_2FA_CHALLENGE_INVALID"), QStringLiteral("phiên xác thực đã hết hạn"));
  for (Account& a : m_accounts) {
    if (a.id != *it) continue;
    // A wrong code leaves the challenge in place, so the user can try again with the same token.
    // An account whose two-factor code has been removed since then matches no code at all.
    if (a.twoFactorCode != QString::fromStdString(text(body, "code"))) {
      Response wrong = Response::error(400, QStringLiteral("AUTH_2FA_INVALID"), QStringLiteral("mã không đúng"));
      return wrong;
    }
    // A challenge is used up by the first right code.
    m_challenges.remove(token);
    return Response::data(signIn(a));
  }
  return Response::error(400, QStringLiteral("AUTH_2FA_CHALLENGE_INVALID"), QStringLiteral("phiên xác thực đã hết hạn"));
}

Response AccountService::desktopStart(const Request& request) {
  const Json body = request.json();
  DesktopStart start;
  start.provider = QString::fromStdString(text(body, "provider"));
  // The body is checked first, because it may be something other than an object. A port that is
  // missing or no integer becomes 0.
  const auto port = body.is_object() ? body.find("port") : body.end();
  start.port = port != body.end() && port->is_number_integer() ? port->get<int>() : 0;
  start.verifier = QString::fromLatin1(randomToken("v"));
  start.grant = QString::fromLatin1(randomToken("g"));
  m_starts.append(start);
  // A reply set by the test replaces the normal one, but the start is recorded before that, so the
  // numbering and the later exchange work the same way.
  if (desktopStartData) return Response::data(*desktopStartData);
  // The address carries the position of the start in the list, so the first one gets start=0. The
  // verifier goes straight to the application, while the grant is left out here and travels only
  // through the browser, so that the exchange needs both.
  Json data = {{"url", (m_server->baseUrl() + QStringLiteral("/v1/test/provider?start=") +
                        QString::number(m_starts.size() - 1)).toStdString()},
               {"verifier", start.verifier.toStdString()}};
  if (desktopExpiresIn) data["expiresInSeconds"] = *desktopExpiresIn;
  return Response::data(data);
}

Response AccountService::providerPage(const Request& request) {
  // A missing or unreadable number becomes 0 and so means the first start; with none recorded, the
  // check below gives a 404.
  const int index = request.queryValue(QStringLiteral("start")).value_or(QString()).toInt();
  if (index < 0 || index >= m_starts.size()) return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có"));
  const DesktopStart& start = m_starts[index];
  Response go;
  go.status = 302;
  go.contentType = "text/plain";
  // Sends the browser back to the port on which the application said it listens, with the grant in
  // the query.
  go.headers.append({"Location", "http://127.0.0.1:" + QByteArray::number(start.port) + "/callback?grant=" +
                                     QUrl::toPercentEncoding(start.grant)});
  return go;
}

Response AccountService::desktopExchange(const Request& request) {
  const Json body = request.json();
  const QString grant = QString::fromStdString(text(body, "grant"));
  const QString verifier = QString::fromStdString(text(body, "verifier"));
  // Recorded before any check, so a test can also see grants that were refused.
  m_exchanged.append(grant);
  for (const DesktopStart& start : m_starts) {
    // Grant and verifier must belong to the same start; a right grant with the verifier of another
    // start is refused.
    if (start.grant != grant || start.verifier != verifier) continue;
    // `browserAccount` names who is signed in at the provider. If there is no such account, the
    // request ends in the 400 below.
    if (Account* a = account(browserAccount)) return Response::data(signIn(*a));
  }
  return Response::error(400, QStringLiteral("AUTH_DESKTOP_GRANT_INVALID"), QStringLiteral("mã đăng nhập không hợp lệ"));
}

namespace {

// Builds a 400 whose message hangs on one input field: for "newPassword" the text lies under
// error, details, fields, newPassword, where a form can pick it up.
Response fieldError(const char* field, const char* message) {
  const Json envelope = {{"success", false},
                         {"error",
                          {{"code", "VALIDATION_ERROR"},
                           {"message", "dữ liệu không hợp lệ"},
                           {"details", {{"fields", {{field, message}}}}}}}};
  return Response{400, QByteArray::fromStdString(envelope.dump())};
}

}  // namespace

Response AccountService::changePassword(const Request& request) {
  Account* a = authenticate(request);
  if (!a) return unauthenticated();
  const Json body = request.json();
  // An account without a password has nothing to confirm, so the current one is not asked for. The
  // checks run in order and only the first failure is reported.
  const bool hasPassword = a->user.value("hasPassword", true) != false;
  if (hasPassword && QString::fromStdString(text(body, "currentPassword")) != a->password)
    return fieldError("currentPassword", "mật khẩu hiện tại không đúng");
  const QString next = QString::fromStdString(text(body, "newPassword"));
  // Three characters are refused and four pass.
  if (next.size() < 4) return fieldError("newPassword", "mật khẩu mới quá ngắn");
  if (QString::fromStdString(text(body, "confirmPassword")) != next) return fieldError("confirmPassword", "không khớp");
  a->password = next;
  a->user["hasPassword"] = true;
  if (body.value("logoutOtherSessions", false) == true) {
    // Every session of the account but the caller's.
    const QByteArray own = request.bearer();
    // Found through the access token of this request, because the request itself does not carry
    // the refresh token. Both halves of the caller's session must be spared, or it would end at
    // its next refresh.
    const QByteArray ownRefresh = m_refreshOf.value(own);
    // erase() returns the entry after the removed one, so the loop advances by either that or
    // std::next, never both.
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
      it = it.value() == a->id && it.key() != own ? m_accessTokens.erase(it) : std::next(it);
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
      it = it.value() == a->id && it.key() != ownRefresh ? m_refreshTokens.erase(it) : std::next(it);
  }
  return Response::data(nullptr);
}

Response AccountService::deleteCheck(const Request& request) {
  const Account* a = authenticate(request);
  if (!a) return unauthenticated();
  // A whole reply set by the test takes precedence over the one built from the account's fields.
  if (a->deleteCheckData) return Response::data(*a->deleteCheckData);
  return Response::data({{"blockers", a->deleteBlockers}, {"needsPassword", a->deleteNeedsPassword}});
}

Response AccountService::deleteAccount(const Request& request) {
  Account* a = authenticate(request);
  if (!a) return unauthenticated();
  const Json body = request.json();
  if (body.value("confirm", false) != true)
    return Response::error(400, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("chưa xác nhận"));
  // Plays a blocker that turns up between the check and the deletion. It is copied into the
  // account and the fixed check reply is dropped, so a new delete-check shows the same blockers
  // that caused this 409.
  if (a->blockersAtDelete) {
    a->deleteBlockers = *a->blockersAtDelete;
    a->deleteCheckData.reset();
    return Response::error(409, QStringLiteral("USER_DELETE_BLOCKED"), QStringLiteral("tài khoản còn dịch vụ đang dùng"));
  }
  if (a->deleteNeedsPassword && QString::fromStdString(text(body, "password")) != a->password)
    return fieldError("password", "mật khẩu không đúng");
  // The account is only marked, and login skips it from now on. Its open sessions have to be ended
  // separately, because authenticate looks at tokens and not at this mark.
  a->deleted = true;
  for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
    it = it.value() == a->id ? m_accessTokens.erase(it) : std::next(it);
  for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
    it = it.value() == a->id ? m_refreshTokens.erase(it) : std::next(it);
  return Response::data(nullptr);
}

}  // namespace testservice

namespace testservice {

Response AccountService::profileRequest(const Request& request) {
  Account* a = authenticate(request);
  if (!a) return unauthenticated();
  const Json body = request.json();
  const QByteArray path = request.path;
  if (path == "/v1/me/profile") {
    if (text(body, "displayName").empty()) return fieldError("displayName", "họ tên không được để trống");
    // The form replaces all five fields: one that is absent becomes null, so a request with only a
    // display name clears the phone number.
    for (const char* key : {"displayName", "phone", "birthDate", "gender", "address"})
      a->user[key] = body.contains(key) ? body[key] : Json();
    return Response::data(a->user);
  }
  if (path == "/v1/me/avatar") {
    // Only the content type is looked at; the picture itself is not read.
    if (!request.header("content-type").startsWith("multipart/form-data")) return Response::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("cần ảnh"));
    // The counter goes up first, so the first upload ends in avatar-1.png and each further one
    // gets a new address.
    const std::string url = "/uploads/avatar-" + std::to_string(++a->avatarUploads) + ".png";
    a->user["avatarUrl"] = url;
    return Response::data({{"avatarUrl", url}});
  }
  const QString own = a->user.value("email", Json()).is_string() ? QString::fromStdString(a->user["email"].get<std::string>()) : QString();
  // Without an email in the request the account's own address is meant; with one, it is the
  // address to change to.
  const QString target = body.contains("email") ? QString::fromStdString(text(body, "email")) : own;
  if (path == "/v1/me/email-verification/otp") {
    // The short answer applies only when no address was sent. Naming one, even the current one,
    // always leads to a new code.
    if (!body.contains("email") && !own.isEmpty() && !a->user.value("emailVerifiedAt", Json()).is_null())
      return Response::data({{"alreadyVerified", true}});
    if (target.isEmpty()) return fieldError("email", "nhập email");
    a->emailCodeSentTo = target;
    if (mailed) mailed(QStringLiteral("mã xác minh email"), target, a->emailCode);
    return Response::data({{"alreadyVerified", false}, {"resendAfterSeconds", 60}});
  }
  if (path == "/v1/me/email-verification/verify") {
    // The code counts only for the address it was last sent to, so a code asked for one address
    // cannot confirm another.
    if (QString::fromStdString(text(body, "otp")) != a->emailCode || a->emailCodeSentTo != target)
      return fieldError("otp", "mã xác minh không đúng");
    // The address is kept twice: this copy is what login compares, and the one in the profile is
    // what clients see.
    a->email = target;
    a->user["email"] = target.toStdString();
    a->user["emailVerifiedAt"] = "2026-12-17T10:00:00Z";
    return Response::data(nullptr);
  }
  if (path == "/v1/app/security/2fa/setup") {
    // Setup changes nothing on the account: two-factor login starts only when enable receives the
    // setup code.
    if (a->setupData) return Response::data(*a->setupData);
    Json data = {{"secret", a->setupSecret.toStdString()},
                 {"otpauthUrl", "otpauth://totp/Kavrilo:" + a->username.toStdString() + "?secret=" + a->setupSecret.toStdString()},
                 {"issuer", "Kavrilo"},
                 {"account", a->username.toStdString()},
                 {"expiresInSeconds", 600}};
    if (a->setupQrPng) data["qrDataUrl"] = "data:image/png;base64," + a->setupQrPng->toBase64().toStdString();
    if (mailed) mailed(QStringLiteral("mã ứng dụng xác thực (thiết lập)"), a->username, a->setupCode);
    return Response::data(data);
  }
  if (path == "/v1/app/security/2fa/enable") {
    // Checked before the code, so even the right code is refused once the setup has expired.
    if (a->setupExpired)
      return Response::error(400, QStringLiteral("AUTH_2FA_SETUP_EXPIRED"), QStringLiteral("mã thiết lập đã hết hạn, lấy mã qr mới"));
    if (QString::fromStdString(text(body, "code")) != a->setupCode) return fieldError("code", "mã không đúng");
    // From here on login asks for this code, and disable accepts only this one.
    a->twoFactorCode = a->setupCode;
    a->user["twoFactorEnabled"] = true;
    return Response::data(nullptr);
  }
  if (path == "/v1/app/security/2fa/disable") {
    // With two-factor login already off, every code is refused, so disabling twice fails the
    // second time.
    if (!a->twoFactorCode || QString::fromStdString(text(body, "code")) != *a->twoFactorCode)
      return fieldError("code", "mã không đúng");
    a->twoFactorCode.reset();
    a->user["twoFactorEnabled"] = false;
    return Response::data(nullptr);
  }
  // The device lock.
  if (request.method == "DELETE") {
    // Removes the entry from the profile and also lifts the refusal at login.
    a->user.erase("deviceLock");
    a->deviceLocked = false;
    return Response::data(nullptr);
  }
  // Every method but DELETE gets here and sets the lock, which needs a confirmed email first.
  if (a->user.value("emailVerifiedAt", Json()).is_null())
    return Response::error(400, QStringLiteral("EMAIL_NOT_VERIFIED"), QStringLiteral("cần xác minh email trước"));
  // Records the machine in the profile only; the flag that makes login answer 403 is not touched
  // here.
  a->user["deviceLock"] = {{"mac", text(body, "mac")}, {"name", text(body, "name")}};
  return Response::data(nullptr);
}

}  // namespace testservice
