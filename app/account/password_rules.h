// The rules of the password and account-deletion pages that need no widgets: which password
// form an account gets, the form's local checks, when a failure shows in the banner, and the
// texts and the button state of the deletion page.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include "account/account_records.h"

// Set a first password only when the user is known to have none; change otherwise.
enum class PasswordMode { Change, Set };
PasswordMode passwordMode(const std::optional<AccountUser>& user);
// "Đổi Mật Khẩu" or "Đặt Mật Khẩu".
QString passwordTitle(PasswordMode mode);

// The local check of the form on the texts as typed (nothing trimmed): "current" (empty, in
// change mode), "next" (fewer than 4 characters) or "confirm" (differs); none when it passes.
std::optional<QString> checkPasswordForm(PasswordMode mode, const QString& current, const QString& next,
                                         const QString& confirm);
// The message a local check shows under its field.
QString passwordCheckText(const QString& failed);
// The request's fields the form shows: "currentPassword" (change mode only), "newPassword",
// "confirmPassword".
QStringList passwordFormFields(PasswordMode mode);
// A failure goes to the banner unless one of the form's shown fields carries its message.
bool passwordErrorInBanner(const std::exception_ptr& error, PasswordMode mode);

// "Xóa Vĩnh Viễn Tài Khoản" without a user, else "Tài Khoản " + username.
QString deleteAccountSubtitle(const std::optional<AccountUser>& user);
// The two lines of the card that says what blocks the deletion.
QStringList deleteBlockedLines(const QList<QString>& blockers);
// The delete button needs the mark and, when the service asks for it, a typed password.
bool deleteAllowed(bool confirmed, bool needsPassword, const QString& password);
// The support address to open in the browser: the configuration's, trimmed; none when empty.
std::optional<QString> supportAddress(const AppConfig& config);
