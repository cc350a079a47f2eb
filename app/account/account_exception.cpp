/*
 * Builds the errors of service calls and turns any error into the text a screen shows. Code,
 * message, status and fields stay readable apart, next to the joined log text held by the base
 * class. apiErrorText judges by the dynamic type first, then by code or status, and falls back to
 * the message last; the exception_ptr form rethrows to reach those same rules.
 */
#include "account/account_exception.h"

#include "base/text_case.h"

// The base is initialised before the members, so the log text copies code and message while they
// are still whole; the moves empty them only afterwards.
AccountException::AccountException(QString code, QString message, int status, QHash<QString, QString> fields)
    : AppError(QStringLiteral("AccountException(") + code + QStringLiteral(", ") + QString::number(status) +
               QStringLiteral("): ") + message),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_status(status),
      m_fields(std::move(fields)) {}

TwoFactorRequired::TwoFactorRequired(QString twoFactorToken, std::optional<QString> username)
    : AccountException(QStringLiteral("TWO_FACTOR_REQUIRED"), QStringLiteral("Nhập Mã 6 Số Từ Ứng Dụng Xác Thực")),
      m_token(std::move(twoFactorToken)),
      m_username(std::move(username)) {}

AccountException badResponseError() {
  return AccountException(QStringLiteral("BAD_RESPONSE"), QStringLiteral("Phản hồi máy chủ không hợp lệ."));
}

AccountException notSignedInError() {
  return AccountException(QStringLiteral("AUTH_UNAUTHENTICATED"), QStringLiteral("Vui lòng đăng nhập."), 401);
}

QString apiErrorText(const std::exception& error) {
  const auto* e = dynamic_cast<const AccountException*>(&error);
  if (!e) return QStringLiteral("Có Lỗi Xảy Ra — Thử Lại Sau");
  // Either sign is enough: a 404 that carries some other code gets this text too.
  if (e->code() == QLatin1String("NOT_FOUND") || e->status() == 404) return QStringLiteral("Máy Chủ Chưa Hỗ Trợ App — Thử Lại Sau");
  if (e->code() == QLatin1String("RATE_LIMITED")) return QStringLiteral("Thử Quá Nhiều Lần — Đợi Một Lát Rồi Thử Lại");
  return titleCase(e->message());
}

QString apiErrorText(const std::exception_ptr& error) {
  try {
    // Rethrowing a null pointer is not allowed, so it skips to the general text below, as does a
    // thrown object that isn't a std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return apiErrorText(e);
  } catch (...) {
  }
  return QStringLiteral("Có Lỗi Xảy Ra — Thử Lại Sau");
}
