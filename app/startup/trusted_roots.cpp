#include "startup/trusted_roots.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Generated at build time from /usr/share/ca-certificates/mozilla (app/startup/extra.cmake).
constexpr const char* kPems[] = {
#include "trusted_roots_pem.inc"
};

}  // namespace

QList<QByteArray> trustedRootCertificatePems() {
  QList<QByteArray> out;
  for (const char* pem : kPems) out.append(QByteArray(pem));
  return out;
}

void addTrustedRootCertificates() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> present = config.caCertificates();
  bool added = false;
  for (const QByteArray& pem : trustedRootCertificatePems()) {
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.size() != 1 || certs.first().isNull() || present.contains(certs.first())) continue;
    present.append(certs.first());
    added = true;
  }
  if (!added) return;
  config.setCaCertificates(present);
  QSslConfiguration::setDefaultConfiguration(config);
}
