#include "account/api_client.h"

QString apiUserAgent(const QString& version, const QString& system, const QString& systemVersion) {
  return QStringLiteral("Kavrilo/") + version + QStringLiteral(" (") + system + QStringLiteral("; ") + systemVersion + QLatin1Char(')');
}
