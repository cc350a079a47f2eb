// The rules of the sign-in and account pages that need no widgets: the local checks of the
// forms and their texts, the field messages of a service error, which provider buttons show,
// how the sign-in form is laid out for a page size, and the account tab's notice.
#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include "account/account_records.h"

// The local messages of the sign-in form; none where the field is fine. The identifier must
// hold more than blanks; the password is taken exactly as typed, blanks included.
struct SignInChecks {
  std::optional<QString> identifier;
  std::optional<QString> password;
  bool passed() const { return !identifier && !password; }
};
SignInChecks checkSignIn(const QString& identifier, const QString& password);

// The six digits of a typed two-factor code with every blank removed; none (the message
// "Nhập Mã 6 Số") for anything else.
std::optional<QString> twoFactorDigits(const QString& typed);
QString twoFactorCodeMessage();

// The service's message for a field of the error, in title case; none for other errors.
std::optional<QString> fieldErrorText(const std::exception_ptr& error, const QString& field);
// A field shows its page's own message first, else the error's message for it.
std::optional<QString> fieldMessage(const std::optional<QString>& own, const std::exception_ptr& error,
                                    const QString& field);
// The code of an AccountException; empty for other errors and none.
QString accountErrorCode(const std::exception_ptr& error);

// The provider buttons in order: "google" when enabled with a client id, then "apple" when enabled.
QList<QString> offeredProviders(const std::optional<AuthProviders>& providers);

// The sign-in form for a page width and window height.
struct SignInLayout {
  int sideMargin = 20;
  bool fieldsSideBySide = false;
  bool roomy = true;
  bool forgotBesideSubmit = false;
};
SignInLayout signInLayout(int pageWidth, int windowHeight);

// Registration is offered unless the configuration says false.
bool registrationAllowed(const AppConfig& config);
// The maintenance banner's text; none without maintenance.
std::optional<QString> maintenanceNotice(const AppConfig& config);
