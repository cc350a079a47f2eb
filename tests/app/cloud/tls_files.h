// A self-signed certificate for 127.0.0.1 and its key, made once per test program with openssl
// in the run's temporary folder, for the wss servers of the tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QString>

namespace cloudtest {

struct TlsFiles {
  QString cert;
  QString key;
};

inline const TlsFiles& tlsFiles() {
  static const TlsFiles files = [] {
    const QString dir = QDir::tempPath() + QStringLiteral("/cloud-tls");
    QDir().mkpath(dir);
    TlsFiles f{dir + QStringLiteral("/cert.pem"), dir + QStringLiteral("/key.pem")};
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   f.key, QStringLiteral("-out"), f.cert});
    openssl.waitForFinished(30000);
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return f;
  }();
  return files;
}

}  // namespace cloudtest
