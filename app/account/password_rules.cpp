/*
 * Turns the account record and the typed texts into what the password and deletion pages show,
 * keeping nothing between calls. The mode picked from the user record steers the title, the local
 * check and the list of request fields. That same list then decides whether a failed request is
 * reported under a field or in the banner.
 */
#include "account/password_rules.h"

#include "account/sign_in_rules.h"
#include "base/text_case.h"

PasswordMode passwordMode(const std::optional<AccountUser>& user) {
  return user && user->hasPassword == false ? PasswordMode::Set : PasswordMode::Change;
}

QString passwordTitle(PasswordMode mode) {
  return mode == PasswordMode::Set ? QStringLiteral("Đặt Mật Khẩu") : QStringLiteral("Đổi Mật Khẩu");
}

std::optional<QString> checkPasswordForm(PasswordMode mode, const QString& current, const QString& next,
                                         const QString& confirm) {
  // The first failing field wins, so one message shows at a time: in Set mode "abc" with "abd"
  // gives "next", not "confirm".
  if (mode == PasswordMode::Change && current.isEmpty()) return QStringLiteral("current");
  if (next.size() < 4) return QStringLiteral("next");
  if (confirm != next) return QStringLiteral("confirm");
  return std::nullopt;
}

QString passwordCheckText(const QString& failed) {
  if (failed == QLatin1String("current")) return QStringLiteral("Nhập Mật Khẩu Hiện Tại");
  if (failed == QLatin1String("next")) return QStringLiteral("Mật Khẩu Mới Ít Nhất 4 Ký Tự");
  // Any other key ends here, so a new result of checkPasswordForm needs its own branch above.
  return QStringLiteral("Mật Khẩu Nhập Lại Không Khớp");
}

QStringList passwordFormFields(PasswordMode mode) {
  QStringList fields{QStringLiteral("newPassword"), QStringLiteral("confirmPassword")};
  if (mode == PasswordMode::Change) fields.prepend(QStringLiteral("currentPassword"));
  return fields;
}

bool passwordErrorInBanner(const std::exception_ptr& error, PasswordMode mode) {
  if (!error) return false;
  // Only shown fields count: in Set mode an error on "currentPassword" has no place in the form
  // and goes to the banner.
  for (const QString& field : passwordFormFields(mode))
    if (fieldErrorText(error, field)) return false;
  return true;
}

QString deleteAccountSubtitle(const std::optional<AccountUser>& user) {
  return user ? QStringLiteral("Tài Khoản ") + user->username : QStringLiteral("Xóa Vĩnh Viễn Tài Khoản");
}

QStringList deleteBlockedLines(const QList<QString>& blockers) {
  QStringList shown;
  for (const QString& blocker : blockers) shown << titleCase(blocker);
  return {QStringLiteral("Tài Khoản Còn: ") + shown.join(QStringLiteral(", ")) + QLatin1Char('.'),
          QStringLiteral("Vui Lòng Liên Hệ Hỗ Trợ Để Được Xử Lý.")};
}

bool deleteAllowed(bool confirmed, bool needsPassword, const QString& password) {
  // The password is not trimmed, so a single blank counts as typed.
  return confirmed && (!needsPassword || !password.isEmpty());
}

std::optional<QString> supportAddress(const AppConfig& config) {
  const QString trimmed = config.supportUrl.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}
