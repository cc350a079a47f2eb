#include "account/account_controller.h"

#include <QCryptographicHash>

QString displayLabel(const AccountUser& user) {
  const QString name = user.displayName.trimmed();
  return name.isEmpty() ? user.username : name;
}

AccountException notSignedInError() {
  return AccountException(QStringLiteral("AUTH_UNAUTHENTICATED"), QStringLiteral("Vui lòng đăng nhập."), 401);
}

QFuture<QString> AccountController::accessToken() {
  const std::optional<AuthTokens> pair = tokens();
  if (!pair) return failedFuture<QString>(notSignedInError());
  return readyFuture(pair->accessToken);
}

QFuture<QString> AccountController::refreshAccessToken() { return failedFuture<QString>(notSignedInError()); }

QString deviceMacFromId(const QString& deviceId) {
  QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("kavrilo") + deviceId.toUtf8(), QCryptographicHash::Sha256);
  digest.truncate(6);
  digest[0] = char((quint8(digest[0]) & 0xFC) | 0x02);
  QStringList pairs;
  for (const char byte : std::as_const(digest)) pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
  return pairs.join(QLatin1Char(':'));
}
