#include "startup/trusted_roots.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include "base/tls_trust.h"

namespace {

struct Root {
  const char* subjectHash;  // empty when the build had no openssl program
  const char* pem;
};

// Generated at build time from /usr/share/ca-certificates/mozilla (app/startup/extra.cmake).
constexpr Root kRoots[] = {
#include "trusted_roots_pem.inc"
};

// OpenSSL takes "<hash>.0", "<hash>.1" ... in turn until one is missing.
bool inSystemFolder(const QSslCertificate& root, const QString& hash, const QString& folder) {
  if (hash.isEmpty() || folder.isEmpty()) return false;
  const QDir dir(folder);
  for (int n = 0; n < 10; ++n) {
    QFile file(dir.filePath(hash + QLatin1Char('.') + QString::number(n)));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A root file is a few kilobytes; more is not one.
    const QByteArray bytes = file.read(64 * 1024);
    for (const QSslCertificate& c : QSslCertificate::fromData(bytes, QSsl::Pem))
      if (c == root) return true;
  }
  return false;
}

}  // namespace

QList<QByteArray> trustedRootCertificatePems() {
  QList<QByteArray> out;
  for (const Root& root : kRoots) out.append(QByteArray(root.pem));
  return out;
}

QStringList trustedRootSubjectHashes() {
  QStringList out;
  for (const Root& root : kRoots) out.append(QString::fromLatin1(root.subjectHash));
  return out;
}

QList<QSslCertificate> missingTrustedRoots(const QList<QSslCertificate>& present, const QString& systemFolder) {
  QList<QSslCertificate> missing;
  for (const Root& root : kRoots) {
    const QList<QSslCertificate> certs = QSslCertificate::fromData(QByteArray(root.pem), QSsl::Pem);
    if (certs.size() != 1 || certs.first().isNull()) continue;
    const QSslCertificate& cert = certs.first();
    if (present.contains(cert) || missing.contains(cert)) continue;
    if (present.isEmpty() && inSystemFolder(cert, QString::fromLatin1(root.subjectHash), systemFolder)) continue;
    missing.append(cert);
  }
  return missing;
}

void addTrustedRootCertificates() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> present = config.caCertificates();
  const QList<QSslCertificate> missing = missingTrustedRoots(present, QStringLiteral("/etc/ssl/certs"));
  if (missing.isEmpty()) return;
  // The list set here is all the configuration will trust: the system's roots go in it too.
  if (present.isEmpty()) present = QSslConfiguration::systemCaCertificates();
  present.append(missing);
  config.setCaCertificates(present);
  QSslConfiguration::setDefaultConfiguration(config);
}

void installTrustedRoots() { setTlsTrustCompletion(&addTrustedRootCertificates); }
