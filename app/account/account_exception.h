// The error of every call to the service: a code for programs ("NETWORK", "HTTP_503", a code of
// the service), a message for the user, the HTTP status of the answer that produced it (0 for
// failures found on this side) and the per-field messages of a validation error. An AppError,
// so that it travels in a QFuture with its type kept; its text is the log form
// "AccountException(<code>, <status>): <message>", never shown to the user as it is.
#pragma once

#include <QHash>
#include <QString>

#include <exception>
#include <optional>

#include "base/async.h"

class AccountException : public AppError {
 public:
  AccountException(QString code, QString message, int status = 0, QHash<QString, QString> fields = {});
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  int status() const { return m_status; }
  const QHash<QString, QString>& fields() const { return m_fields; }
  void raise() const override { throw *this; }
  AccountException* clone() const override { return new AccountException(*this); }

 private:
  QString m_code;
  QString m_message;
  int m_status;
  QHash<QString, QString> m_fields;
};

// A password sign-in that needs the code of the user's authenticator app: the sign-in page
// answers it with the two-factor step.
class TwoFactorRequired : public AccountException {
 public:
  TwoFactorRequired(QString twoFactorToken, std::optional<QString> username);
  const QString& twoFactorToken() const { return m_token; }
  const std::optional<QString>& username() const { return m_username; }
  void raise() const override { throw *this; }
  TwoFactorRequired* clone() const override { return new TwoFactorRequired(*this); }

 private:
  QString m_token;
  std::optional<QString> m_username;
};

// The messages of the transport failures ("NETWORK", status 0).
inline QString networkFailureText() { return QStringLiteral("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."); }
inline QString networkTimeoutText() { return QStringLiteral("Máy chủ không phản hồi. Thử lại sau."); }
inline QString networkTlsText() {
  return QStringLiteral(
      "Lỗi kết nối bảo mật tới máy chủ. Kiểm tra ngày giờ máy hoặc tắt quét HTTPS của phần mềm diệt virus.");
}
// An account answer that lacks a part the caller needs.
AccountException badResponseError();
// A signed-in call without a token pair.
AccountException notSignedInError();

// The text a screen shows for any error: fixed texts for errors that are not the service's and
// for "not found" and "rate limited", else the message in Title Case.
QString apiErrorText(const std::exception& error);
QString apiErrorText(const std::exception_ptr& error);
