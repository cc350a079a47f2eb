// The signed-out module of the test service: registration (with the e-mail code when the
// configuration asks for a verified address), password recovery (a code for the account's
// e-mail, traded for a reset token that sets the password once) and the removal of a device
// lock by a code sent to the account's e-mail. Codes are random six digits kept only here; a
// test reads the last one sent to an address from codeFor() as a user reads the mail.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include "account_service.h"

namespace testservice {

class RecoveryService {
 public:
  RecoveryService(Server& server, AccountService& accounts);

  // The last code sent to the address; none before one was sent.
  std::optional<QString> codeFor(const QString& email) const;
  // The "resendAfterSeconds" of code answers; none leaves it out.
  std::optional<Json> resendAfterSeconds{};
  // The device-lock code answer names the masked address unless this is false.
  bool sendsMaskedEmail = true;
  int codesSent() const { return m_sent; }
  // Told every code mailed and every reset token handed out: "what", "to whom", the code. The
  // demo program prints them; tests read codeFor() instead.
  std::function<void(const QString& what, const QString& to, const QString& code)> mailed;

 private:
  Response sendCode(const QString& email);
  Response registerAccount(const Request& request);
  Response verifyResetCode(const Request& request);
  Response resetPassword(const Request& request);
  Response sendUnlockCode(const Request& request);
  Response unlock(const Request& request);
  AccountService::Account* byIdentifier(const QString& identifier);

  AccountService& m_accounts;
  QHash<QString, QString> m_codes;        // e-mail -> code
  QHash<QString, QString> m_resetTokens;  // token -> account's user name
  int m_sent = 0;
};

}  // namespace testservice
