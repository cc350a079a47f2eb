/*
 * Settles the base URL and the extra CA certificates from environment variables, where a value
 * that cannot be used is logged and gives way to the default.
 */
#include "account/api_defaults.h"

#include <QFile>
#include <QUrl>

#include "base/app_log.h"

#ifndef KV_API_BASE_URL
#error "KV_API_BASE_URL is set by the build (app/account/extra.cmake)"
#endif

QString defaultApiBaseUrl() { return QStringLiteral(KV_API_BASE_URL); }

QString apiBaseUrlFrom(QString given) {
  given = given.trimmed();
  if (given.isEmpty()) return defaultApiBaseUrl();
  while (given.endsWith(QLatin1Char('/'))) given.chop(1);
  const QUrl url(given, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    appLog(QStringLiteral("Bỏ qua VQX_API_BASE_URL (cần địa chỉ https): ") + given);
    return defaultApiBaseUrl();
  }
  return given;
}

QString apiBaseUrlSetting() {
  static const QString url = apiBaseUrlFrom(qEnvironmentVariable("VQX_API_BASE_URL"));
  return url;
}

QList<QSslCertificate> apiExtraCaCertificates() {
  const QString path = qEnvironmentVariable("VQX_API_CA_FILE");
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    appLog(QStringLiteral("Không đọc được VQX_API_CA_FILE: ") + path);
    return {};
  }
  // At most 1 MiB is read, so a path to a huge file cannot fill memory; certificates beyond that
  // are not seen.
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.read(1024 * 1024), QSsl::Pem);
  if (certificates.isEmpty()) appLog(QStringLiteral("VQX_API_CA_FILE không có chứng chỉ: ") + path);
  return certificates;
}
