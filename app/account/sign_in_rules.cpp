/*
 * Decides what the sign-in pages accept and show, as functions that keep no state between calls
 * and work only from their arguments. Typed text is checked locally, configuration becomes
 * buttons, layout and notices, and service errors become field messages or codes. Both error
 * lookups unwrap the exception through one helper, which turns anything but an AccountException
 * into an absent answer.
 */
#include "account/sign_in_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "account/account_exception.h"
#include "base/text_case.h"

SignInChecks checkSignIn(const QString& identifier, const QString& password) {
  SignInChecks checks;
  if (identifier.trimmed().isEmpty()) checks.identifier = QStringLiteral("Nhập Tên Đăng Nhập Hoặc Email");
  if (password.isEmpty()) checks.password = QStringLiteral("Nhập Mật Khẩu");
  return checks;
}

std::optional<QString> twoFactorDigits(const QString& typed) {
  QString code;
  // "123 456" becomes "123456" and passes; "12345" and "123-456" give none, since only blanks are
  // dropped.
  for (const QChar c : typed)
    if (!c.isSpace()) code.append(c);
  // In this pattern $ would also accept a final newline, but the loop above has already removed
  // it.
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  if (!sixDigits.match(code).hasMatch()) return std::nullopt;
  return code;
}

QString twoFactorCodeMessage() { return QStringLiteral("Nhập Mã 6 Số"); }

namespace {

// The pointer returned leads into the exception object, so the caller must hold keep for as long
// as it uses the pointer. Rethrowing is how the type behind an exception_ptr is found out.
const AccountException* accountError(const std::exception_ptr& error, std::exception_ptr& keep) {
  keep = error;
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const AccountException& e) {
    return &e;  // the exception object lives as long as keep
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::optional<QString> fieldErrorText(const std::exception_ptr& error, const QString& field) {
  std::exception_ptr keep;
  const AccountException* e = accountError(error, keep);
  if (!e) return std::nullopt;
  const auto it = e->fields().constFind(field);
  if (it == e->fields().constEnd()) return std::nullopt;
  return titleCase(*it);
}

std::optional<QString> fieldMessage(const std::optional<QString>& own, const std::exception_ptr& error,
                                    const QString& field) {
  if (own) return own;
  return fieldErrorText(error, field);
}

QString accountErrorCode(const std::exception_ptr& error) {
  std::exception_ptr keep;
  const AccountException* e = accountError(error, keep);
  return e ? e->code() : QString();
}

QList<QString> offeredProviders(const std::optional<AuthProviders>& providers) {
  QList<QString> out;
  if (!providers) return out;
  if (providers->googleEnabled && providers->googleClientId && !providers->googleClientId->isEmpty())
    out.append(QStringLiteral("google"));
  if (providers->appleEnabled) out.append(QStringLiteral("apple"));
  return out;
}

SignInLayout signInLayout(int pageWidth, int windowHeight) {
  SignInLayout layout;
  const bool wide = pageWidth >= 400;
  // From 400 to 760 px the margin stays 20. Beyond that half the excess goes to each side: at 1000
  // it is 20 + 240 / 2 = 140, which leaves 720 for the form.
  layout.sideMargin = wide ? 20 + std::max(0, pageWidth - 760) / 2 : 20;
  layout.fieldsSideBySide = wide;
  // With 100 px set aside, a window is roomy from a height of 400 on.
  layout.roomy = windowHeight - 100 >= 300;
  // Only a wide and low page qualifies: 800 by 380 leaves 280, under 300, so the link moves beside
  // the button.
  layout.forgotBesideSubmit = wide && !layout.roomy;
  return layout;
}

bool registrationAllowed(const AppConfig& config) { return config.allowRegistration != false; }

std::optional<QString> maintenanceNotice(const AppConfig& config) {
  if (!config.maintenance) return std::nullopt;
  const QString message = config.maintenanceMessage.trimmed();
  // A message of nothing but blanks counts as missing, so maintenance always has a text to show.
  if (message.isEmpty()) return QStringLiteral("App Đang Bảo Trì — Vẫn Chơi Được Game Đã Có");
  return titleCase(config.maintenanceMessage);
}
