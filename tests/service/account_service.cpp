#include "account_service.h"

#include <QRandomGenerator>

namespace testservice {
namespace {

QByteArray randomToken(const char* kind) {
  QByteArray bytes(24, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QByteArray(kind) + "." + bytes.toHex();
}

std::string text(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

AccountService::AccountService(Server& server) {
  server.route("/v1/app/auth/login", [this](const Request& r) { return login(r); });
  server.route("/v1/app/auth/refresh", [this](const Request& r) { return refresh(r); });
  server.route("/v1/app/auth/logout", [this](const Request& r) { return logout(r); });
  server.route("/v1/app/me", [this](const Request& r) { return me(r); });
  server.route("/v1/app/config", [this](const Request&) { return Response::data(config); });
  server.route("/v1/app/web-link", [this](const Request& r) { return webLink(r); });
}

AccountService::Account& AccountService::addAccount(const QString& username, const QString& password,
                                                    const QString& email) {
  Account a;
  a.id = QStringLiteral("u%1").arg(m_accounts.size() + 1);
  a.username = username;
  a.email = email;
  a.password = password;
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

Json AccountService::signIn(Account& account) {
  const QByteArray access = randomToken("a");
  const QByteArray refresh = randomToken("r");
  m_accessTokens.insert(access, account.id);
  m_refreshTokens.insert(refresh, account.id);
  return {{"user", account.user},
          {"accessToken", access.toStdString()},
          {"refreshToken", refresh.toStdString()},
          {"accessTtlSec", accessTtlSec}};
}

void AccountService::expireAccessTokens() { m_accessTokens.clear(); }

Response AccountService::login(const Request& request) {
  const Json body = request.json();
  const QString identifier = QString::fromStdString(text(body, "identifier"));
  for (Account& a : m_accounts) {
    if ((a.username == identifier || (!a.email.isEmpty() && a.email == identifier)) &&
        a.password == QString::fromStdString(text(body, "password")))
      return Response::data(signIn(a));
  }
  return Response::error(401, QStringLiteral("AUTH_INVALID_CREDENTIALS"), QStringLiteral("sai tên đăng nhập hoặc mật khẩu"));
}

Response AccountService::refresh(const Request& request) {
  ++m_refreshes;
  const QByteArray token = QByteArray::fromStdString(text(request.json(), "refreshToken"));
  if (m_replaced) {
    m_refreshTokens.remove(token);
    return Response::error(401, QStringLiteral("AUTH_SESSION_REPLACED"), QStringLiteral("tài khoản đã đăng nhập trên máy khác"));
  }
  const QString id = m_refreshTokens.take(token);
  for (Account& a : m_accounts)
    if (!id.isEmpty() && a.id == id) return Response::data(signIn(a));
  return Response::error(401, QStringLiteral("AUTH_REFRESH_INVALID"), QStringLiteral("phiên đăng nhập không còn hiệu lực"));
}

Response AccountService::logout(const Request& request) {
  ++m_logouts;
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
  return Response::data({{"url", "https://kavrilo.example" + path + "?signed=1"}});
}

}  // namespace testservice
