/*
 * Plays the signed-out account flows: registering, resetting a forgotten password and lifting a
 * device lock. Each flow first has sendCode() store a code under an e-mail address, then a second
 * request presents that code as "otp". A password reset has one step more, since verifyResetCode()
 * trades the code for a token that resetPassword() takes. The accounts themselves live in the
 * AccountService, while the codes and tokens are kept here. The route handlers capture this, so
 * the object must outlive the requests sent to them.
 */
#include "recovery_service.h"

#include <QRandomGenerator>

namespace testservice {
namespace {

// Gives an empty text for a missing key, a value that is not a string, or a body that is not an
// object, so the handlers can read fields without checking the JSON first.
QString bodyText(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Builds the error envelope with one entry under details.fields, for example {"fields": {"otp":
// "..."}}, so that a form can show the message beside the input it belongs to.
Response fieldError(int status, const QString& code, const QString& message, const QString& field, const QString& fieldMessage) {
  const Json envelope = {{"success", false},
                         {"error",
                          {{"code", code.toStdString()},
                           {"message", message.toStdString()},
                           {"details", {{"fields", {{field.toStdString(), fieldMessage.toStdString()}}}}}}}};
  return Response{status, QByteArray::fromStdString(envelope.dump())};
}

QString maskedEmail(const QString& email) {
  const qsizetype at = email.indexOf(u'@');
  if (at < 1) return email;
  return email.left(1) + QStringLiteral("***") + email.mid(at);
}

}  // namespace

RecoveryService::RecoveryService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/app/auth/register/otp", [this](const Request& r) { return sendCode(bodyText(r.json(), "email")); });
  server.route("/v1/app/auth/register", [this](const Request& r) { return registerAccount(r); });
  server.route("/v1/app/auth/forgot-password", [this](const Request& r) {
    const QString email = bodyText(r.json(), "email");
    // The same answer whether or not the address has an account.
    if (!m_accounts.accountByEmail(email)) {
      Json data = Json::object();
      if (resendAfterSeconds) data["resendAfterSeconds"] = *resendAfterSeconds;
      return Response::data(data);
    }
    return sendCode(email);
  });
  server.route("/v1/app/auth/verify-otp", [this](const Request& r) { return verifyResetCode(r); });
  server.route("/v1/app/auth/reset-password", [this](const Request& r) { return resetPassword(r); });
  server.route("/v1/app/auth/device-lock/send-otp", [this](const Request& r) { return sendUnlockCode(r); });
  server.route("/v1/app/auth/device-lock/unlock", [this](const Request& r) { return unlock(r); });
}

// There is also none once a registration, a password reset or an unlock has used the code up.
std::optional<QString> RecoveryService::codeFor(const QString& email) const {
  const auto it = m_codes.constFind(email);
  if (it == m_codes.constEnd()) return std::nullopt;
  return *it;
}

// The user name is tried first, so a name that equals another account's e-mail wins over that
// e-mail.
AccountService::Account* RecoveryService::byIdentifier(const QString& identifier) {
  if (AccountService::Account* a = m_accounts.account(identifier)) return a;
  return m_accounts.accountByEmail(identifier);
}

Response RecoveryService::sendCode(const QString& email) {
  // bounded(900000) yields 0 to 899999, so the code runs from 100000 to 999999 and has six digits
  // without padding.
  const QString code = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
  // Replaces any earlier code of the address, so only the latest one is accepted. The map has one
  // entry per address, whichever flow asked for it.
  m_codes.insert(email, code);
  ++m_sent;
  if (mailed) mailed(QStringLiteral("mã email"), email, code);
  Json data = Json::object();
  if (resendAfterSeconds) data["resendAfterSeconds"] = *resendAfterSeconds;
  data["expiresInSeconds"] = 600;
  return Response::data(data);
}

// Looks for a taken user name first, then a taken e-mail, then checks the code. A refused request
// leaves the accounts and the stored code as they were, so the client can correct the field and
// send the same code again.
Response RecoveryService::registerAccount(const Request& request) {
  const Json body = request.json();
  const QString username = bodyText(body, "username");
  const QString email = bodyText(body, "email");
  if (m_accounts.account(username))
    return fieldError(409, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("dữ liệu không hợp lệ"), QStringLiteral("username"),
                      QStringLiteral("tên đăng nhập đã có người dùng"));
  if (!email.isEmpty() && m_accounts.accountByEmail(email))
    return fieldError(409, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("dữ liệu không hợp lệ"), QStringLiteral("email"),
                      QStringLiteral("email đã được dùng"));
  // Verification is on unless the configuration holds an explicit false; a missing key counts as
  // on.
  const bool verify = !(m_accounts.config.contains("requireEmailVerification") &&
                        m_accounts.config["requireEmailVerification"] == false);
  if (verify) {
    if (email.isEmpty())
      return fieldError(400, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("dữ liệu không hợp lệ"), QStringLiteral("email"),
                        QStringLiteral("cần email"));
    const std::optional<QString> code = codeFor(email);
    if (!code || bodyText(body, "otp") != *code)
      return fieldError(400, QStringLiteral("OTP_INVALID"), QStringLiteral("mã không đúng"), QStringLiteral("otp"),
                        QStringLiteral("mã không đúng hoặc đã hết hạn"));
    // Removed only after it matched, so a wrong guess does not cost the user the code, and a used
    // code cannot register a second time.
    m_codes.remove(email);
  }
  AccountService::Account& account = m_accounts.addAccount(username, bodyText(body, "password"), email);
  account.user["displayName"] = bodyText(body, "displayName").toStdString();
  return Response::data(m_accounts.signIn(account));
}

// Leaves the code in place, because resetPassword() removes it once the new password is set. Until
// then the same code can be traded for another token.
Response RecoveryService::verifyResetCode(const Request& request) {
  const Json body = request.json();
  const QString email = bodyText(body, "email");
  const std::optional<QString> code = codeFor(email);
  AccountService::Account* account = byIdentifier(email);
  if (!account || !code || bodyText(body, "otp") != *code)
    return Response::error(400, QStringLiteral("OTP_INVALID"), QStringLiteral("mã không đúng hoặc đã hết hạn"));
  QRandomGenerator* random = QRandomGenerator::system();
  // Two random 64-bit numbers in hexadecimal follow the "reset." prefix. The token is stored with
  // the user name rather than a pointer, and the account is looked up again when the token comes
  // back.
  const QString token = QStringLiteral("reset.%1%2").arg(random->generate64(), 0, 16).arg(random->generate64(), 0, 16);
  m_resetTokens.insert(token, account->username);
  if (mailed) mailed(QStringLiteral("token đặt lại mật khẩu"), account->username, token);
  return Response::data({{"resetToken", token.toStdString()}});
}

Response RecoveryService::resetPassword(const Request& request) {
  const Json body = request.json();
  // take() removes the token while reading it, so it is spent even when the passwords below
  // differ; the client then has to verify the code again. An unknown token gives an empty name and
  // so no account.
  const QString username = m_resetTokens.take(bodyText(body, "resetToken"));
  AccountService::Account* account = username.isEmpty() ? nullptr : m_accounts.account(username);
  if (!account) return Response::error(400, QStringLiteral("RESET_TOKEN_INVALID"), QStringLiteral("phiên đặt lại đã hết hạn"));
  if (bodyText(body, "password") != bodyText(body, "confirmPassword"))
    return Response::error(400, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("mật khẩu không khớp"));
  account->password = bodyText(body, "password");
  m_codes.remove(account->email);
  return Response::data(nullptr);
}

Response RecoveryService::sendUnlockCode(const Request& request) {
  AccountService::Account* account = byIdentifier(bodyText(request.json(), "identifier"));
  // An unknown or unlocked account gets the same answer, without an address.
  if (!account || !account->deviceLocked || account->email.isEmpty()) return Response::data(Json::object());
  // The answer of sendCode() is dropped here, so its waiting and expiry times do not reach the
  // client. With sendsMaskedEmail off, the reply is the same empty object as for an unknown
  // account.
  sendCode(account->email);
  if (!sendsMaskedEmail) return Response::data(Json::object());
  return Response::data({{"emailMasked", maskedEmail(account->email).toStdString()}});
}

Response RecoveryService::unlock(const Request& request) {
  const Json body = request.json();
  AccountService::Account* account = byIdentifier(bodyText(body, "identifier"));
  if (!account)
    return fieldError(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("không có tài khoản"), QStringLiteral("identifier"),
                      QStringLiteral("không tìm thấy tài khoản"));
  // The code is looked up by the account's own e-mail, so it is found whether the client named the
  // account by user name or by address.
  const std::optional<QString> code = codeFor(account->email);
  if (!code || bodyText(body, "otp") != *code)
    return fieldError(400, QStringLiteral("OTP_INVALID"), QStringLiteral("mã không đúng"), QStringLiteral("otp"),
                      QStringLiteral("mã không đúng hoặc đã hết hạn"));
  // The code goes together with the lock, so a later lock needs a newly sent one.
  m_codes.remove(account->email);
  account->deviceLocked = false;
  return Response::data(nullptr);
}

}  // namespace testservice
