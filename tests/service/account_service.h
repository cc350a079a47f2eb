// The account module of the test service: accounts with passwords (and, per account, a
// two-factor code or a device lock), sign-in with a token pair, the sign-in providers, the
// browser sign-in (start, the provider's page that sends the browser to the application's
// loopback callback, the exchange) and the site's end page "/app-login",
// refresh with rotation (a used refresh token is spent), sign-out, the user, the configuration
// and the signed web links. Access and refresh tokens are random texts held only here. Other
// modules ask authenticate() who a request's bearer token belongs to.
//
// Knobs for the tests: the access lifetime sent at sign-in, expireAccessTokens() (every access
// token issued so far answers 401, as after a server-side expiry), replaceSessions() (the account
// signed in on another PC: refresh answers AUTH_SESSION_REPLACED) and the configuration value.
// A password change signs out the account's other sessions; a deleted account signs in no more.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <optional>

#include "https_server.h"

namespace testservice {

class AccountService {
 public:
  struct Account {
    QString id;
    QString username;
    QString email;
    QString password;
    Json user;  // the user object as the service sends it
    // With a code, a password sign-in answers a two-factor challenge that this code passes.
    std::optional<QString> twoFactorCode{};
    // A password sign-in is refused with AUTH_DEVICE_LOCKED.
    bool deviceLocked = false;
    // What GET /v1/app/me/delete-check answers: {blockers, needsPassword} unless deleteCheckData
    // replaces the whole data (broken answers).
    Json deleteBlockers = Json::array();
    bool deleteNeedsPassword = true;
    std::optional<Json> deleteCheckData{};
    // Set: the deletion is refused with USER_DELETE_BLOCKED and these become the check's blockers
    // (something blocking turned up between the check and the deletion).
    std::optional<Json> blockersAtDelete{};
    bool deleted = false;
    // Profile and security: the code an e-mail verification takes (the address it was last
    // sent to), the key of a two-factor setup with its QR picture (none: no data URL) or a
    // whole data replacing the setup answer, and an expired setup refused at enabling.
    QString emailCode = QStringLiteral("246810");
    std::optional<QString> emailCodeSentTo{};
    QString setupSecret = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
    QString setupCode = QStringLiteral("135790");
    std::optional<QByteArray> setupQrPng{};
    std::optional<Json> setupData{};
    bool setupExpired = false;
    int avatarUploads = 0;
  };

  // The browser sign-in: the start answer names this service's page for the provider, which
  // sends the browser to the application's loopback callback with a grant; the exchange takes
  // the grant and the start's verifier and signs in browserAccount.
  struct DesktopStart {
    QString provider;
    int port = 0;
    QString verifier;
    QString grant;
  };

  // Registers the module's routes on the server, which must outlive this object's use.
  explicit AccountService(Server& server);

  Account& addAccount(const QString& username, const QString& password, const QString& email = QString());
  Account* account(const QString& username);
  Account* accountByEmail(const QString& email);
  // The account a request's bearer token signs in; none for no, an unknown or a spent token.
  Account* authenticate(const Request& request);
  // The 401 answer of a request without a usable access token.
  static Response unauthenticated();

  // A sign-in answer ({user, accessToken, refreshToken, accessTtlSec}) with a new pair.
  Json signIn(Account& account);

  void expireAccessTokens();
  void replaceSessions() { m_replaced = true; }

  int accessTtlSec = 900;
  Json config = Json::object();
  // Told every code this module sends as a mail or expects from an authenticator (the e-mail
  // verification code, the two-factor code of a challenge and of a setup): "what", "to whom",
  // "the code". The demo program prints them; tests read the account's fields instead.
  std::function<void(const QString& what, const QString& to, const QString& code)> mailed;
  // The data of GET /v1/app/auth/providers.
  Json providers = {{"google", {{"enabled", true}, {"clientId", "test-client"}}}, {"apple", {{"enabled", true}}}};
  // The account the browser sign-in signs in; none: the exchange is refused.
  QString browserAccount;
  // Replaces the start answer's data when set (broken answers).
  std::optional<Json> desktopStartData{};
  // The start answer's lifetime; none leaves it out.
  std::optional<int> desktopExpiresIn{};
  const QList<DesktopStart>& desktopStarts() const { return m_starts; }
  // The grants the exchange was asked for, in order.
  const QList<QString>& exchangedGrants() const { return m_exchanged; }
  int refreshes() const { return m_refreshes; }
  int logouts() const { return m_logouts; }
  // The refresh tokens still usable (spent ones are gone).
  int liveRefreshTokens() const { return int(m_refreshTokens.size()); }

 private:
  Response login(const Request& request);
  Response refresh(const Request& request);
  Response logout(const Request& request);
  Response me(const Request& request);
  Response webLink(const Request& request);
  Response twoFactor(const Request& request);
  Response desktopStart(const Request& request);
  Response providerPage(const Request& request);
  Response desktopExchange(const Request& request);
  Response changePassword(const Request& request);
  Response deleteCheck(const Request& request);
  Response deleteAccount(const Request& request);
  // PATCH /v1/me/profile, POST /v1/me/avatar, the e-mail code and its check, the two-factor
  // setup, enable and disable, and the device lock (POST sets, DELETE lifts).
  Response profileRequest(const Request& request);

  Server* m_server;
  QList<DesktopStart> m_starts;
  QList<QString> m_exchanged;
  QHash<QString, QString> m_challenges;  // two-factor token -> account id

  std::list<Account> m_accounts;  // stable references
  QHash<QByteArray, QString> m_accessTokens;   // token -> account id
  QHash<QByteArray, QString> m_refreshTokens;  // token -> account id
  QHash<QByteArray, QByteArray> m_refreshOf;   // access token -> the refresh token of its pair
  bool m_replaced = false;
  int m_refreshes = 0;
  int m_logouts = 0;
};

}  // namespace testservice
